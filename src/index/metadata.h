#pragma once
// Markdown metadata extraction: one document's text becomes one
// IndexDocument (title, headings with slugs, tags, properties, wiki and
// Markdown links). The body scan also reports where each link's
// destination is written, so that a rename can rewrite it in place.
// Nothing here fails; per-document caps cut silently or set
// `fields_truncated`.

#include "index/link_scan.h"
#include "index/records.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brin::index {

/// One link with the byte range of its destination in the whole file text.
struct LinkRecord {
    std::string target;
    std::optional<std::string> label;
    std::uint64_t line = 0;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    LinkKind kind = LinkKind::markdown;
    bool embed = false;
    bool operator==(const LinkRecord&) const = default;
};

/// A link whose destination could not be placed exactly in the source.
/// It gets no record, so nothing rewrites it; callers report it instead.
struct UnplacedLink {
    std::string target;
    std::uint64_t line = 0;
    LinkKind kind = LinkKind::markdown;
    bool operator==(const UnplacedLink&) const = default;
};

struct BodyMetadata {
    std::vector<IndexHeading> headings;
    std::vector<LinkRecord> links;
    /// At most `max_link_records`, in document order.
    std::vector<UnplacedLink> unplaced;
    /// Unique, ascending byte order.
    std::vector<std::string> tags;
    bool truncated = false;
};

inline constexpr std::size_t max_headings = 512;
inline constexpr std::size_t max_link_records = 2048;
inline constexpr std::size_t max_links_per_kind = 1024;
inline constexpr std::size_t max_tags = 256;

/// Scans the whole text, skipping its first `body_start_line` lines.
BodyMetadata collect_headings_and_links(std::string_view text, std::size_t body_start_line);

/// The scan's warning about an unplaced link of the document at `path`.
std::string unplaced_link_warning(std::string_view path, std::uint64_t line);

/// Lower-case words joined by "-"; other punctuation vanishes.
std::string heading_slug(std::string_view text);

IndexDocument extract_document_metadata(std::string_view root, std::string_view path, std::string_view text,
    std::uint64_t bytes, std::optional<std::uint64_t> modified_ms);

} // namespace brin::index
