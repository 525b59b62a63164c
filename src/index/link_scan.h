#pragma once
// Locating link destinations in source text: the byte ranges that a rename
// rewrites. Positions are byte offsets into the scanned text.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace brin::index {

struct ByteRange {
    std::size_t start = 0;
    std::size_t end = 0;
    bool operator==(const ByteRange&) const = default;
};

/// After leading white space: "<dest>" without the brackets (a ">" after
/// a backslash does not close it), or the text up to the first white
/// space. None when empty or when "<" is never closed.
std::optional<ByteRange> find_link_destination(std::string_view text);

/// The ")" that closes an inline link whose destination and title start
/// at `from` (just after "](" ): parentheses nest, a character after a
/// backslash is skipped, and a "<…>" destination is passed over whole, so
/// parentheses inside it do not count. None when the text ends first.
std::optional<std::size_t> closing_parenthesis(std::string_view text, std::size_t from);

/// A destination as written, decoded as the Markdown parser decodes it:
/// backslash escapes of punctuation and character references.
std::string decode_link_destination(std::string_view raw);

/// The two sides of a wiki link's inner text: the first "|" parts target
/// from label, and so does "\|", the form an aliased link takes inside a
/// table cell (where a bare "|" would end the cell). No label without a bar.
struct WikiLinkParts {
    std::string_view target;
    std::optional<std::string_view> label;
};
WikiLinkParts split_wiki_link(std::string_view inner);

enum class LinkKind { wiki, markdown };

struct LinkCandidate {
    LinkKind kind = LinkKind::markdown;
    ByteRange range;
    std::optional<std::string> label;
};

/// Among the span's "[[target|label]]" (wiki) or "[label](destination)"
/// (markdown) candidates, the one with the greatest start: the
/// destination of the link whose source text is the span.
std::optional<LinkCandidate> pick_link_candidate(std::string_view span, LinkKind kind);

} // namespace brin::index
