#pragma once
// The front-matter block at the top of a document: a "---" line, key and
// value lines, and a closing "---" or "..." line. A line-based reader of
// the part of YAML that notes use; every other line is skipped.

#include "index/records.h"

#include <string_view>
#include <vector>

namespace brin::index {

struct FrontMatter {
    /// Ascending byte order of keys, at most 256.
    std::vector<IndexProperty> properties;
    /// Lines the block takes, both delimiters included; 0 without a block.
    std::size_t body_start_line = 0;
    /// A cap was reached, or the block was never closed.
    bool truncated = false;
};

FrontMatter parse_front_matter(const std::vector<std::string_view>& lines);

/// Trims, removes one pair of matching outer quotes, trims again and cuts
/// to 1,024 characters.
std::string unquote_value(std::string_view text);

} // namespace brin::index
