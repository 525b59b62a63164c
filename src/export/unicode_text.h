#pragma once
// Unicode white space (the White_Space property) over UTF-8 text, for the
// checks on what the page and the engine send: diagram contents, version
// banners, error output.

#include <string_view>
#include <vector>

namespace brin::exports {

/// `text` without white space at either end.
std::string_view trim_unicode_white_space(std::string_view text);

/// The non-empty runs of `text` between white space.
std::vector<std::string_view> split_unicode_white_space(std::string_view text);

} // namespace brin::exports
