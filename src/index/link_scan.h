#pragma once
// Locating link destinations in source text: the byte ranges that a rename
// rewrites. Positions are byte offsets into the scanned text.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brin::index {

struct ByteRange {
    std::size_t start = 0;
    std::size_t end = 0;
    bool operator==(const ByteRange&) const = default;
};

/// After leading white space: "<dest>" without the brackets, or the text up
/// to the first white space. None when empty or when "<" is never closed.
std::optional<ByteRange> find_link_destination(std::string_view text);

enum class LinkKind { wiki, markdown };

struct LinkCandidate {
    LinkKind kind = LinkKind::markdown;
    ByteRange range;
    std::optional<std::string> label;
};

/// Every "[[target|label]]" and "[label](destination)" found in the span,
/// ordered by start.
std::vector<LinkCandidate> scan_link_candidates(std::string_view span);

/// The candidate of the given kind with the greatest start: the
/// destination of the link whose source text is the span.
std::optional<LinkCandidate> pick_link_candidate(std::string_view span, LinkKind kind);

} // namespace brin::index
