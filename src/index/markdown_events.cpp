#include "index/markdown_events.h"

#include "index/reference_definitions.h"
#include "index/source_lines.h"
#include "index/unicode_text.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>

namespace brin::index {

namespace {

// Wiki links are not CommonMark. Before parsing, each "[[…]]" outside code
// and autolinks is overwritten in the parser's copy by a mask of the same
// length: a start byte, four digit bytes holding the link's number and
// filler bytes. The parser sees plain text, so the link stays one piece
// (even in a table row), and every offset still matches the input.
constexpr char mask_start = 0x0E;
constexpr char mask_fill = 0x0F;
constexpr unsigned char mask_digit = 0x10;
constexpr std::size_t max_masks = 0x10000;
// Control bytes that could be mistaken for a mask, and NUL (which the
// parser would widen to three bytes), become this byte in the parser's copy
// and U+FFFD in delivered text.
constexpr char control_stand_in = 0x01;
constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

struct WikiMask {
    ByteRange brackets; // "[[" … "]]"
    bool embed = false;
    std::string target;
    std::string text; // what the link shows: its label, else its target
};

bool is_ascii_alpha(char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

// "<scheme:…>" starting at `pos`; returns the offset after ">" or 0.
std::size_t autolink_end(std::string_view text, std::size_t pos)
{
    std::size_t i = pos + 1;
    if (i >= text.size() || !is_ascii_alpha(text[i]))
        return 0;
    std::size_t scheme_start = i;
    while (i < text.size() && (is_ascii_alpha(text[i]) || (text[i] >= '0' && text[i] <= '9') || text[i] == '+' || text[i] == '.' || text[i] == '-'))
        ++i;
    if (i - scheme_start < 2 || i - scheme_start > 32 || i >= text.size() || text[i] != ':')
        return 0;
    for (++i; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '>')
            return i + 1;
        if (c <= ' ' || c == '<' || c == 0x7F)
            return 0;
    }
    return 0;
}

void replace_control_byte(char& c)
{
    auto u = static_cast<unsigned char>(c);
    if (u == 0 || (u >= 0x0E && u <= 0x1F))
        c = control_stand_in;
}

// Gives NUL and the bytes that could pass for a mask their stand-in. They
// are rare, so eight bytes at a time are first tested for any byte below
// 0x20 and only such words are looked at byte by byte.
void replace_control_bytes(std::string& text)
{
    constexpr std::uint64_t ones = 0x0101010101010101;
    constexpr std::uint64_t high_bits = 0x8080808080808080;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, sizeof word);
        if (((word - ones * 0x20) & ~word & high_bits) == 0)
            continue;
        for (std::size_t j = i; j < i + 8; ++j)
            replace_control_byte(text[j]);
    }
    for (; i < text.size(); ++i)
        replace_control_byte(text[i]);
}

std::string restore_stand_ins(std::string_view literal)
{
    std::string out;
    out.reserve(literal.size());
    for (std::size_t start = 0;;) {
        auto at = literal.find(control_stand_in, start);
        out.append(literal.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos)
            return out;
        out += replacement_character;
        start = at + 1;
    }
}

// The next of a few bytes at or after a position, for scans that only
// move forward: each byte's next place is searched again (with memchr)
// only once the scan has passed it, so the scan stays linear and fast.
template<std::size_t N>
class NextOfBytes {
public:
    NextOfBytes(std::string_view text, std::array<char, N> bytes)
        : m_text(text)
        , m_bytes(bytes)
    {
        for (std::size_t i = 0; i < N; ++i)
            m_next[i] = m_text.find(m_bytes[i]);
    }

    /// npos when none follows.
    std::size_t at(std::size_t from)
    {
        std::size_t nearest = std::string_view::npos;
        for (std::size_t i = 0; i < N; ++i) {
            if (m_next[i] < from)
                m_next[i] = m_text.find(m_bytes[i], from);
            nearest = std::min(nearest, m_next[i]);
        }
        return nearest;
    }

private:
    std::string_view m_text;
    std::array<char, N> m_bytes;
    std::array<std::size_t, N> m_next {};
};

std::vector<WikiMask> mask_wiki_links(std::string& input, std::string_view body)
{
    std::vector<WikiMask> masks;
    std::string_view text = input;
    std::size_t next_close = 0;
    std::size_t next_stop = 0;
    std::size_t next_opener = 0;
    NextOfBytes<3> specials(text, { '\\', '<', '[' });
    auto next_special = [&](std::size_t from) { return std::min(specials.at(from), text.size()); };
    for (std::size_t pos = next_special(0); pos < text.size(); pos = next_special(pos)) {
        char c = text[pos];
        if (c == '\\') {
            pos += 2;
            continue;
        }
        if (c == '<') {
            std::size_t end = autolink_end(text, pos);
            pos = end ? end : pos + 1;
            continue;
        }
        if (c != '[' || pos + 1 >= text.size() || text[pos + 1] != '[' || masks.size() >= max_masks) {
            ++pos;
            continue;
        }
        // The next "]]", line end or backtick and "[[" after this opener;
        // each is searched again only once passed, so the scan stays
        // linear however many openers a line holds.
        auto next_at = [&](std::size_t& cached, auto&& find) {
            if (cached != std::string_view::npos && (cached == 0 || cached < pos + 2))
                cached = find(pos + 2);
            return cached;
        };
        auto close = next_at(next_close, [&](std::size_t from) { return text.find("]]", from); });
        auto stop = next_at(next_stop, [&](std::size_t from) {
            while (from < text.size() && text[from] != '\n' && text[from] != '\r' && text[from] != '`')
                ++from;
            return from < text.size() ? from : std::string_view::npos;
        });
        auto opener = next_at(next_opener, [&](std::size_t from) { return text.find("[[", from); });
        if (close == std::string_view::npos || stop < close || opener < close) {
            ++pos;
            continue;
        }
        auto inner = text.substr(pos + 2, close - pos - 2);
        auto [target_part, label_part] = split_wiki_link(inner);
        auto target = trim_white_space(target_part);
        if (target.empty()) {
            pos = close + 2;
            continue;
        }
        WikiMask mask;
        mask.brackets = { pos, close + 2 };
        mask.embed = pos > 0 && text[pos - 1] == '!';
        // The target as written (NUL bytes included): it is what a rewrite
        // of these bytes compares against.
        mask.target = std::string(body.substr(static_cast<std::size_t>(target.data() - text.data()), target.size()));
        auto label = label_part ? trim_white_space(*label_part) : std::string_view();
        mask.text = restore_stand_ins(label.empty() ? target_part : *label_part);
        std::size_t number = masks.size();
        input[pos] = mask_start;
        for (int digit = 0; digit < 4; ++digit)
            input[pos + 1 + digit] = static_cast<char>(mask_digit + ((number >> (12 - 4 * digit)) & 0xF));
        for (std::size_t i = pos + 5; i < close + 2; ++i)
            input[i] = mask_fill;
        masks.push_back(std::move(mask));
        pos = close + 2;
    }
    return masks;
}

bool is_mask_byte(char c) { return c == mask_start || c == mask_fill || (static_cast<unsigned char>(c) >= mask_digit && static_cast<unsigned char>(c) < mask_digit + 16); }

std::size_t mask_number(std::string_view text, std::size_t pos)
{
    std::size_t number = 0;
    for (int digit = 0; digit < 4; ++digit)
        number = (number << 4) | (static_cast<unsigned char>(text[pos + 1 + digit]) - mask_digit);
    return number;
}

// The original source of masks found inside code, HTML or a destination,
// where a wiki link is only text, with stand-ins shown as U+FFFD.
bool needs_restoring(std::string_view literal)
{
    return literal.find(control_stand_in) != std::string_view::npos || literal.find(mask_start) != std::string_view::npos;
}

std::string restore_literal(std::string_view literal, const std::vector<WikiMask>& masks, std::string_view body)
{
    std::string out;
    out.reserve(literal.size());
    for (std::size_t i = 0; i < literal.size();) {
        char c = literal[i];
        if (c == mask_start && i + 5 <= literal.size()) {
            auto number = mask_number(literal, i);
            if (number < masks.size()) {
                auto range = masks[number].brackets;
                out += body.substr(range.start, range.end - range.start);
                i += range.end - range.start;
                continue;
            }
        }
        if (c == control_stand_in)
            out += replacement_character;
        else
            out += c;
        ++i;
    }
    return out;
}

MarkdownEvent event_of(MarkdownEventKind kind, std::string_view text = {})
{
    MarkdownEvent event;
    event.kind = kind;
    event.text = text;
    return event;
}

struct NodeFree {
    void operator()(cmark_node* node) const { cmark_node_free(node); }
};
struct ParserFree {
    void operator()(cmark_parser* parser) const { cmark_parser_free(parser); }
};
struct IterFree {
    void operator()(cmark_iter* iter) const { cmark_iter_free(iter); }
};

void ensure_extensions()
{
    static std::once_flag once;
    std::call_once(once, [] { cmark_gfm_core_extensions_ensure_registered(); });
}

// A leaf block whose inlines are being walked.
struct InlineBlock {
    int start_line = 0;
    int start_column = 0;
    ByteRange range;
    int quote_depth = 0;
    bool single_line = false;
};

class EventBuilder {
public:
    EventBuilder(std::string_view body, const MarkdownEventSink& sink)
        : m_body(body)
        , m_input(body)
        , m_sink(sink)
    {
    }

    void run()
    {
        replace_control_bytes(m_input);
        m_masks = mask_wiki_links(m_input, m_body);
        m_lines.emplace(m_input);

        ensure_extensions();
        std::unique_ptr<cmark_parser, ParserFree> parser(cmark_parser_new(CMARK_OPT_FOOTNOTES));
        for (const char* name : { "table", "strikethrough" })
            if (auto* extension = cmark_find_syntax_extension(name))
                cmark_parser_attach_syntax_extension(parser.get(), extension);
        cmark_parser_feed(parser.get(), m_input.data(), m_input.size());
        std::unique_ptr<cmark_node, NodeFree> document(cmark_parser_finish(parser.get()));
        m_document = document.get();
        walk(document.get());
    }

private:
    std::size_t line_start(int line) const { return m_lines->start(line); }
    std::size_t line_end(int line) const { return m_lines->end(line); }
    bool valid_line(int line) const { return m_lines->valid(line); }

    std::optional<std::size_t> block_position(int line, int column, bool end) const
    {
        if (!valid_line(line) || column < 1)
            return std::nullopt;
        std::size_t offset = line_start(line) + static_cast<std::size_t>(column) - (end ? 0 : 1);
        return std::min(offset, line_end(line));
    }

    // The parser strips container markers and indentation from the lines
    // after a block's first, but keeps counting columns from the first
    // line's offset: undo that.
    std::optional<std::size_t> inline_position(int line, int column, bool end) const
    {
        const auto& block = m_block;
        if (!valid_line(line) || column < 1)
            return std::nullopt;
        std::size_t base = line_start(line);
        std::size_t limit = line_end(line);
        std::size_t offset;
        if (line == block.start_line || block.single_line) {
            offset = base + static_cast<std::size_t>(column) - 1;
        } else {
            std::size_t content = base;
            for (int depth = 0; depth <= block.quote_depth; ++depth) {
                while (content < limit && (m_input[content] == ' ' || m_input[content] == '\t'))
                    ++content;
                if (depth < block.quote_depth && content < limit && m_input[content] == '>')
                    ++content;
            }
            long shift = static_cast<long>(column) - block.start_column;
            if (shift < 0 && static_cast<std::size_t>(-shift) > content - base)
                return std::nullopt;
            offset = static_cast<std::size_t>(static_cast<long>(content) + shift);
        }
        if (end)
            ++offset;
        if (offset > limit)
            return std::nullopt;
        return offset;
    }

    void walk(cmark_node* root)
    {
        std::unique_ptr<cmark_iter, IterFree> iter(cmark_iter_new(root));
        cmark_event_type event;
        while ((event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE) {
            cmark_node* node = cmark_iter_get_node(iter.get());
            bool enter = event == CMARK_EVENT_ENTER;
            switch (cmark_node_get_type(node)) {
            case CMARK_NODE_BLOCK_QUOTE:
                m_quote_depth += enter ? 1 : -1;
                break;
            case CMARK_NODE_HEADING:
                if (enter) {
                    enter_block(node, false);
                    auto start = event_of(MarkdownEventKind::heading_start);
                    start.level = cmark_node_get_heading_level(node);
                    auto offset = block_position(cmark_node_get_start_line(node), 1, false);
                    start.range = { offset.value_or(0), offset.value_or(0) };
                    m_sink(start);
                } else {
                    m_sink(event_of(MarkdownEventKind::heading_end));
                }
                break;
            case CMARK_NODE_PARAGRAPH:
                if (enter)
                    enter_block(node, false);
                break;
            case CMARK_NODE_CODE_BLOCK:
                m_sink(event_of(MarkdownEventKind::code_block_start));
                m_sink(event_of(MarkdownEventKind::code_block_end));
                break;
            case CMARK_NODE_TEXT:
                add_text(node);
                break;
            case CMARK_NODE_CODE:
                m_sink(event_of(MarkdownEventKind::inline_code, restored(literal_of(node))));
                break;
            case CMARK_NODE_SOFTBREAK:
                m_sink(event_of(MarkdownEventKind::soft_break));
                break;
            case CMARK_NODE_LINEBREAK:
                m_sink(event_of(MarkdownEventKind::hard_break));
                break;
            case CMARK_NODE_LINK:
            case CMARK_NODE_IMAGE:
                if (enter)
                    add_link(node);
                break;
            default:
                if (enter && is_table_cell(node))
                    enter_block(node, true);
                break;
            }
        }
    }

    static bool is_table_cell(cmark_node* node)
    {
        const char* type = cmark_node_get_type_string(node);
        return type && std::string_view(type) == "table_cell";
    }

    void enter_block(cmark_node* node, bool single_line)
    {
        m_block.start_line = cmark_node_get_start_line(node);
        m_block.start_column = cmark_node_get_start_column(node);
        m_block.quote_depth = m_quote_depth;
        m_block.single_line = single_line;
        m_reference_cursor = 0;
        m_search_cursor = 0;
        auto start = block_position(m_block.start_line, m_block.start_column, false);
        auto end = block_position(cmark_node_get_end_line(node), cmark_node_get_end_column(node), true);
        m_block.range = { start.value_or(0), std::max(start.value_or(0), end.value_or(m_input.size())) };
    }

    static std::string_view literal_of(cmark_node* node)
    {
        const char* literal = cmark_node_get_literal(node);
        return literal ? std::string_view(literal) : std::string_view();
    }

    // The literal as the input wrote it; restored copies live in a buffer
    // reused for each event.
    std::string_view restored(std::string_view literal)
    {
        if (!needs_restoring(literal))
            return literal;
        m_scratch = restore_literal(literal, m_masks, m_body);
        return m_scratch;
    }

    const WikiMask* mask_at(std::string_view literal, std::size_t i) const
    {
        if (literal[i] != mask_start || i + 5 > literal.size())
            return nullptr;
        auto number = mask_number(literal, i);
        return number < m_masks.size() ? &m_masks[number] : nullptr;
    }

    // The "!" of an embed belongs to the link, not to the text before it,
    // whether the parser kept it in the same text node or the one before.
    bool embed_follows(cmark_node* node) const
    {
        cmark_node* next = cmark_node_next(node);
        if (!next || cmark_node_get_type(next) != CMARK_NODE_TEXT)
            return false;
        auto* mask = mask_at(literal_of(next), 0);
        return mask && mask->embed;
    }

    void add_text(cmark_node* node)
    {
        auto literal = literal_of(node);
        std::size_t plain_start = 0;
        auto emit_plain = [&](std::size_t end, bool before_embed) {
            auto plain = literal.substr(plain_start, end - plain_start);
            if (before_embed && plain.ends_with('!'))
                plain.remove_suffix(1);
            if (!plain.empty())
                m_sink(event_of(MarkdownEventKind::text, restored(plain)));
        };
        for (std::size_t i = literal.find(mask_start); i < literal.size(); i = literal.find(mask_start, i)) {
            const auto* mask = mask_at(literal, i);
            if (!mask) {
                ++i;
                continue;
            }
            emit_plain(i, mask->embed);
            auto link = event_of(MarkdownEventKind::link_start, mask->target);
            link.link_type = MarkdownLinkType::wiki;
            link.range = { mask->brackets.start - (mask->embed ? 1 : 0), mask->brackets.end };
            m_sink(link);
            m_sink(event_of(MarkdownEventKind::text, mask->text));
            i += mask->brackets.end - mask->brackets.start;
            while (i < literal.size() && is_mask_byte(literal[i]) && literal[i] != mask_start)
                ++i;
            plain_start = i;
        }
        emit_plain(literal.size(), embed_follows(node));
    }

    std::string_view source(ByteRange range) const { return std::string_view(m_body).substr(range.start, range.end - range.start); }

    void add_link(cmark_node* node)
    {
        bool image = cmark_node_get_type(node) == CMARK_NODE_IMAGE;
        auto link = event_of(MarkdownEventKind::link_start);
        const char* url = cmark_node_get_url(node);
        link.text = restored(url ? std::string_view(url) : std::string_view());
        if (!locate_from_positions(node, image, link) && !locate_by_search(node, image, link)) {
            link.link_type = MarkdownLinkType::unlocated;
            link.range = line_of_link(node);
        }
        m_sink(link);
    }

    // An empty range at the start of the line where a link ends (the line
    // the parser gets right), for links whose source text was not found.
    ByteRange line_of_link(cmark_node* node) const
    {
        int line = cmark_node_get_end_line(node);
        std::size_t at = valid_line(line) ? std::clamp(line_start(line), m_block.range.start, m_block.range.end) : m_block.range.start;
        return { at, at };
    }

    // Tries the parser's own positions: the end is right on its line, the
    // start column is right but may belong to an earlier line.
    bool locate_from_positions(cmark_node* node, bool image, MarkdownEvent& link)
    {
        int end_line = cmark_node_get_end_line(node);
        auto end = inline_position(end_line, cmark_node_get_end_column(node), true);
        if (!end)
            return false;
        int column = cmark_node_get_start_column(node);
        // A link's text rarely spans more than a few lines; longer ones
        // are found by the search instead.
        constexpr int max_lines_tried = 8;
        for (int line = end_line; line >= m_block.start_line && line >= 1 && line > end_line - max_lines_tried; --line) {
            auto start = inline_position(line, column, false);
            if (!start || *start >= *end)
                continue;
            if (classify_span({ *start, *end }, image, link))
                return true;
        }
        return false;
    }

    bool classify_span(ByteRange span, bool image, MarkdownEvent& link)
    {
        auto text = source(span);
        if (text.starts_with('<')) {
            link.range = span;
            link.link_type = link.text.starts_with("mailto:") && text.find("mailto:") == std::string_view::npos ? MarkdownLinkType::email : MarkdownLinkType::autolink;
            return !image;
        }
        if (!text.starts_with(image ? "![" : "["))
            return false;
        if (text.ends_with(')')) {
            auto candidate = pick_link_candidate(text, LinkKind::markdown);
            if (candidate && decode_link_destination(text.substr(candidate->range.start, candidate->range.end - candidate->range.start)) == link.text) {
                link.range = span;
                link.link_type = MarkdownLinkType::inline_link;
                m_used_destinations.insert(span.start + candidate->range.start);
                return true;
            }
        }
        if (text.ends_with(']')) {
            auto definition = find_definition(reference_label(text, image), link.text);
            if (definition) {
                link.range = span;
                link.link_type = MarkdownLinkType::reference;
                link.destination = definition->destination;
                m_reference_cursor = std::max(m_reference_cursor, span.end - std::min(span.end, m_block.range.start));
                return true;
            }
        }
        return false;
    }

    // "[text][label]", "[text][]" or "[text]": the label used for lookup.
    static std::string_view reference_label(std::string_view text, bool image)
    {
        std::size_t open = image ? 1 : 0;
        std::size_t close = text.size() - 1;
        auto last_open = text.rfind('[', close);
        if (last_open != std::string_view::npos && last_open > open && text[last_open - 1] == ']') {
            auto label = text.substr(last_open + 1, close - last_open - 1);
            if (!trim_white_space(label).empty())
                return label;
            return text.substr(open + 1, last_open - 1 - open - 1);
        }
        return text.substr(open + 1, close - open - 1);
    }

    // When the parser's positions are off (a code span or link spanning
    // lines shifts everything after it), search the block's source for a
    // destination that decodes to the reported one and was not used yet.
    bool locate_by_search(cmark_node* node, bool image, MarkdownEvent& link)
    {
        if (auto* child = cmark_node_first_child(node); child && cmark_node_get_type(child) == CMARK_NODE_TEXT) {
            std::string_view shown = cmark_node_get_literal(child) ? cmark_node_get_literal(child) : "";
            if (!image && (link.text == shown || link.text == "mailto:" + std::string(shown))) {
                std::string bracketed = "<" + std::string(shown) + ">";
                if (source(m_block.range).find(bracketed) != std::string_view::npos) {
                    link.link_type = link.text == shown ? MarkdownLinkType::autolink : MarkdownLinkType::email;
                    link.range = m_block.range;
                    return true;
                }
            }
        }
        auto block = source(m_block.range);
        // Links come in source order, so the search resumes after the last
        // one it found (and falls back to the whole block, for an image
        // inside a link's text).
        for (std::size_t from : { m_search_cursor, std::size_t(0) }) {
            if (auto found = search_inline_destination(block, from, image, link)) {
                m_search_cursor = *found;
                return true;
            }
            if (from == 0)
                break;
        }
        if (auto definition = find_reference_in_block(link.text)) {
            link.range = line_of_link(node);
            link.link_type = MarkdownLinkType::reference;
            link.destination = definition->destination;
            return true;
        }
        return false;
    }

    // The first unused inline destination at or after `from` that decodes
    // to the link's; returns the block offset after its ")".
    std::optional<std::size_t> search_inline_destination(std::string_view block, std::size_t from, bool image, MarkdownEvent& link)
    {
        for (std::size_t marker = block.find("](", from); marker != std::string_view::npos; marker = block.find("](", marker + 1)) {
            auto found_close = closing_parenthesis(block, marker + 2);
            if (!found_close)
                continue;
            std::size_t close = *found_close;
            auto destination = find_link_destination(block.substr(marker + 2, close - marker - 2));
            if (!destination)
                continue;
            std::size_t absolute = m_block.range.start + marker + 2 + destination->start;
            if (m_used_destinations.contains(absolute))
                continue;
            if (decode_link_destination(block.substr(marker + 2 + destination->start, destination->end - destination->start)) != link.text)
                continue;
            // Prefer the span from the nearest "[" so that the label is
            // seen; fall back to the bare "](…)" when that span hides the
            // destination.
            auto open = block.rfind('[', marker);
            std::size_t span_start = marker;
            if (open != std::string_view::npos) {
                span_start = image && open > 0 && block[open - 1] == '!' ? open - 1 : open;
                auto candidate = pick_link_candidate(block.substr(span_start, close + 1 - span_start), LinkKind::markdown);
                if (!candidate || m_block.range.start + span_start + candidate->range.start != absolute)
                    span_start = marker;
            }
            link.range = { m_block.range.start + span_start, m_block.range.start + close + 1 };
            link.link_type = MarkdownLinkType::inline_link;
            m_used_destinations.insert(absolute);
            return close + 1;
        }
        return std::nullopt;
    }

    // The next "[label]" of the block, after those already taken, whose
    // definition holds the destination.
    const ReferenceDefinition* find_reference_in_block(std::string_view destination)
    {
        auto block = source(m_block.range);
        for (std::size_t close = block.find(']', m_reference_cursor); close != std::string_view::npos; close = block.find(']', close + 1)) {
            auto open = block.rfind('[', close);
            if (open == std::string_view::npos || open < m_reference_cursor || (close + 1 < block.size() && block[close + 1] == '('))
                continue;
            auto label = block.substr(open + 1, close - open - 1);
            if (trim_white_space(label).empty())
                continue;
            if (auto* found = find_definition(label, destination)) {
                m_reference_cursor = close + 1;
                return found;
            }
        }
        return nullptr;
    }

    // The definition for a label, when it holds the destination the parser
    // reported: a wrong match is never recorded.
    const ReferenceDefinition* find_definition(std::string_view label, std::string_view destination)
    {
        if (!m_definitions)
            m_definitions.emplace(m_input, m_body, *m_lines, line_roles());
        auto* found = m_definitions->find(label);
        return found && found->decoded == destination ? found : nullptr;
    }

    // Each line's role by the parsed document's leaf blocks.
    std::vector<LineRole> line_roles() const
    {
        std::vector<LineRole> roles(static_cast<std::size_t>(m_lines->count()), LineRole::open);
        auto mark = [&](cmark_node* node, LineRole first, LineRole rest) {
            int last = std::min(cmark_node_get_end_line(node), m_lines->count());
            for (int line = std::max(cmark_node_get_start_line(node), 1); line <= last; ++line)
                roles[static_cast<std::size_t>(line - 1)] = line == cmark_node_get_start_line(node) ? first : rest;
        };
        std::unique_ptr<cmark_iter, IterFree> iter(cmark_iter_new(m_document));
        for (auto event = cmark_iter_next(iter.get()); event != CMARK_EVENT_DONE; event = cmark_iter_next(iter.get())) {
            cmark_node* node = cmark_iter_get_node(iter.get());
            if (event != CMARK_EVENT_ENTER)
                continue;
            switch (cmark_node_get_type(node)) {
            case CMARK_NODE_PARAGRAPH:
                mark(node, LineRole::paragraph_start, LineRole::paragraph_rest);
                break;
            case CMARK_NODE_CODE_BLOCK:
            case CMARK_NODE_HTML_BLOCK:
            case CMARK_NODE_HEADING:
            case CMARK_NODE_THEMATIC_BREAK:
                mark(node, LineRole::closed, LineRole::closed);
                break;
            default:
                if (const char* type = cmark_node_get_type_string(node); type && std::string_view(type) == "table")
                    mark(node, LineRole::closed, LineRole::closed);
                break;
            }
        }
        return roles;
    }

    std::string_view m_body;
    std::string m_input;
    std::vector<WikiMask> m_masks;
    std::optional<SourceLines> m_lines;
    cmark_node* m_document = nullptr;
    const MarkdownEventSink& m_sink;
    std::string m_scratch;
    InlineBlock m_block;
    int m_quote_depth = 0;
    std::set<std::size_t> m_used_destinations;
    std::size_t m_reference_cursor = 0;
    std::size_t m_search_cursor = 0;
    std::optional<ReferenceDefinitions> m_definitions;
};

} // namespace

void parse_markdown_events(std::string_view body, const MarkdownEventSink& sink)
{
    EventBuilder(body, sink).run();
}

} // namespace brin::index
