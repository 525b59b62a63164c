#pragma once
// The CommonMark events the metadata extraction listens to, with byte
// ranges in the original text. cmark-gfm (tables, strikethrough and
// footnotes) does the parsing; this adapter adds wiki links and embeds,
// tells link types apart from the source text, finds reference
// definitions, and maps every position back to byte offsets of the input,
// which cmark-gfm does not report reliably (links spanning lines,
// continuation lines, NUL bytes, bare carriage returns).

#include "index/link_scan.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brin::index {

enum class MarkdownEventKind {
    heading_start,
    heading_end,
    code_block_start,
    code_block_end,
    text,
    inline_code,
    soft_break,
    hard_break,
    link_start,
};

enum class MarkdownLinkType {
    inline_link,
    reference,
    autolink,
    email,
    wiki,
    /// A link whose source text could not be located exactly; it is
    /// counted but never recorded, so no rewrite can land on wrong bytes.
    unlocated,
};

struct MarkdownEvent {
    MarkdownEventKind kind = MarkdownEventKind::text;
    /// Heading level (1 to 6) for heading_start.
    int level = 0;
    /// Byte range in the input: the heading's first line, or the link's
    /// source text (for an embed, from its "!").
    ByteRange range;
    /// Text and inline code: the text; links: the destination. Valid only
    /// while the event is being handled.
    std::string_view text;
    MarkdownLinkType link_type = MarkdownLinkType::inline_link;
    /// Reference links: the destination as written in the definition.
    std::optional<ByteRange> destination;
};

using MarkdownEventSink = std::function<void(const MarkdownEvent&)>;

/// Hands the events of `body` to `sink` in document order.
void parse_markdown_events(std::string_view body, const MarkdownEventSink& sink);

} // namespace brin::index
