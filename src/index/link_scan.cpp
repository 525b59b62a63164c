/*
 * Locates link destinations in raw source by scanning bytes and reporting offsets into the text
 * passed in. pick_link_candidate runs one of two scanners over a span and keeps the last candidate
 * it is handed. The Markdown scanner first has closing_parenthesis bound the link, then
 * find_link_destination cut the destination out of that piece, and shifts the result back to span
 * offsets. Decoding is a separate step that leaves ranges alone and asks cmark about character
 * references. No state is kept between calls.
 */
#include "index/link_scan.h"

#include "index/text_helpers.h"
#include "index/unicode_text.h"

#include <cmark-gfm.h>

#include <cctype>
#include <memory>

namespace brin::index {

namespace {

// Steps by whole code points, so white space longer than one byte is passed over complete. Gives
// text.size() when nothing else follows.
std::size_t skip_white_space(std::string_view text, std::size_t pos)
{
    while (pos < text.size()) {
        std::size_t next = pos;
        if (!is_white_space(next_code_point(text, next)))
            break;
        pos = next;
    }
    return pos;
}

std::size_t leading_white_space_bytes(std::string_view text)
{
    return skip_white_space(text, 0);
}

// The ">" closing a "<…>" destination that opens at `open`; none when a
// line ends or an unescaped "<" comes first.
std::optional<std::size_t> pointed_destination_end(std::string_view text, std::size_t open)
{
    for (std::size_t i = open + 1; i < text.size(); ++i) {
        char c = text[i];
        // A backslash hides the next byte, but not a line end, which must still stop the search.
        // In "<a\>b>" opened at 0, the ">" at 3 is skipped and 5 is returned.
        if (c == '\\' && i + 1 < text.size() && text[i + 1] != '\n' && text[i + 1] != '\r')
            ++i;
        else if (c == '>')
            return i;
        else if (c == '<' || c == '\n' || c == '\r')
            return std::nullopt;
    }
    return std::nullopt;
}

struct NodeFree {
    void operator()(cmark_node* node) const { cmark_node_free(node); }
};

// "&name;", "&#digits;" or "&#xhex;" at `pos`: its length, else 0.
std::size_t reference_length(std::string_view text, std::size_t pos)
{
    constexpr std::size_t longest = 33;
    std::size_t i = pos + 1;
    while (i < text.size() && i - pos <= longest && (std::isalnum(static_cast<unsigned char>(text[i])) || (i == pos + 1 && text[i] == '#')))
        ++i;
    // The length counts both "&" and ";": for "&amp;" the loop stops at the ";" four bytes on,
    // giving 5. "&;" gives 0.
    return i < text.size() && text[i] == ';' && i > pos + 1 ? i + 1 - pos : 0;
}

// A character reference decoded by the parser itself, from a paragraph
// holding nothing else, so its whole entity table applies; none when the
// parser keeps it as written.
std::optional<std::string> decode_reference(std::string_view reference)
{
    // The document owns the whole tree; paragraph and text only point into it, so the literal is
    // copied out before it is freed.
    std::unique_ptr<cmark_node, NodeFree> document(cmark_parse_document(reference.data(), reference.size(), CMARK_OPT_DEFAULT));
    cmark_node* paragraph = cmark_node_first_child(document.get());
    cmark_node* text = paragraph ? cmark_node_first_child(paragraph) : nullptr;
    if (!text || cmark_node_next(text) || cmark_node_get_type(text) != CMARK_NODE_TEXT)
        return std::nullopt;
    std::string decoded = cmark_node_get_literal(text) ? cmark_node_get_literal(text) : "";
    if (decoded == reference)
        return std::nullopt;
    return decoded;
}

template<typename Visit>
void scan_wiki_candidates(std::string_view span, Visit&& visit)
{
    std::size_t pos = 0;
    for (;;) {
        auto open = span.find("[[", pos);
        if (open == std::string_view::npos)
            return;
        auto close = span.find("]]", open + 2);
        if (close == std::string_view::npos)
            return;
        // Advanced before the empty-target check, since the continue there would otherwise find
        // the same brackets forever.
        pos = close + 2;
        auto inner = span.substr(open + 2, close - open - 2);
        auto [target_part, label_part] = split_wiki_link(inner);
        auto target = trim_white_space(target_part);
        if (target.empty())
            continue;
        LinkCandidate candidate;
        candidate.kind = LinkKind::wiki;
        // The range covers the trimmed target only: "[[ a|b ]]" gives 3 to 4, leaving the blank
        // and the label outside it.
        candidate.range.start = open + 2 + leading_white_space_bytes(target_part);
        candidate.range.end = candidate.range.start + target.size();
        if (label_part) {
            auto label = trim_white_space(*label_part);
            if (!label.empty())
                candidate.label = take_chars(label);
        }
        visit(std::move(candidate));
    }
}

template<typename Visit>
void scan_markdown_candidates(std::string_view span, Visit&& visit)
{
    std::size_t pos = 0;
    for (;;) {
        auto marker = span.find("](", pos);
        if (marker == std::string_view::npos)
            return;
        std::size_t inner_start = marker + 2;
        auto close = closing_parenthesis(span, inner_start);
        if (!close)
            return;
        std::size_t i = *close;
        pos = i + 1;
        auto destination = find_link_destination(span.substr(inner_start, i - inner_start));
        // "<>" yields an empty range rather than none, so both cases are tested.
        if (!destination || destination->start == destination->end)
            continue;
        LinkCandidate candidate;
        candidate.kind = LinkKind::markdown;
        // The destination's offsets count from inner_start. In "[x](a b)" that is 4, so 0 to 1
        // becomes 4 to 5.
        candidate.range = { inner_start + destination->start, inner_start + destination->end };
        auto open = span.rfind('[', marker);
        if (open != std::string_view::npos && marker > open + 1)
            candidate.label = take_chars(span.substr(open + 1, marker - open - 1));
        visit(std::move(candidate));
    }
}

} // namespace

WikiLinkParts split_wiki_link(std::string_view inner)
{
    auto bar = inner.find('|');
    if (bar == std::string_view::npos)
        return { inner, std::nullopt };
    auto target = inner.substr(0, bar);
    // The backslash goes only when a bar follows it: "a\|b" gives "a" and "b", while a target
    // without a bar keeps its trailing backslash.
    if (target.ends_with('\\'))
        target.remove_suffix(1);
    return { target, inner.substr(bar + 1) };
}

std::optional<ByteRange> find_link_destination(std::string_view text)
{
    std::size_t start = skip_white_space(text, 0);
    if (start >= text.size())
        return std::nullopt;
    if (text[start] == '<') {
        auto close = pointed_destination_end(text, start);
        // An unclosed "<" is not retried as a plain destination, unlike in closing_parenthesis,
        // which then just counts parentheses.
        if (!close)
            return std::nullopt;
        return ByteRange { start + 1, *close };
    }
    std::size_t end = start;
    while (end < text.size()) {
        std::size_t next = end;
        if (is_white_space(next_code_point(text, next)))
            break;
        end = next;
    }
    return ByteRange { start, end };
}

std::optional<std::size_t> closing_parenthesis(std::string_view text, std::size_t from)
{
    // A "<" that is never closed opens no pointed destination; the
    // parentheses then count from the start.
    std::size_t i = skip_white_space(text, from);
    if (i < text.size() && text[i] == '<') {
        if (auto end = pointed_destination_end(text, i))
            from = *end + 1;
    }
    // Starts at 1 for the "(" already passed before `from`. In "a(b)c)" the depth goes 2, 1, 0 and
    // the result is 5.
    std::size_t depth = 1;
    for (i = from; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\')
            ++i;
        else if (c == '(')
            ++depth;
        else if (c == ')' && --depth == 0)
            return i;
    }
    return std::nullopt;
}

std::string decode_link_destination(std::string_view raw)
{
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        // Handled before "&", so "\&amp;" comes out as "&amp;" and is not decoded further. A
        // backslash before a letter stays. The cast matters because ispunct is undefined for
        // negative values.
        if (c == '\\' && i + 1 < raw.size() && std::ispunct(static_cast<unsigned char>(raw[i + 1]))) {
            out += raw[++i];
            continue;
        }
        if (c == '&') {
            if (auto length = reference_length(raw, i)) {
                if (auto decoded = decode_reference(raw.substr(i, length))) {
                    out += *decoded;
                    // One less than the length, because the loop's own ++i steps past the ";".
                    i += length - 1;
                    continue;
                }
            }
        }
        out += c;
    }
    return out;
}

std::optional<LinkCandidate> pick_link_candidate(std::string_view span, LinkKind kind)
{
    // Each kind's candidates come in ascending start order, so the last
    // one seen has the greatest start.
    std::optional<LinkCandidate> best;
    // Overwriting is what selects the outer link when its label holds an image: "[![i](a)](b)"
    // yields "a" first, then "b", which stays.
    auto keep = [&best](LinkCandidate&& candidate) { best = std::move(candidate); };
    if (kind == LinkKind::wiki)
        scan_wiki_candidates(span, keep);
    else
        scan_markdown_candidates(span, keep);
    return best;
}

} // namespace brin::index
