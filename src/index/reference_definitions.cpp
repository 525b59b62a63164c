#include "index/reference_definitions.h"

#include "index/unicode_text.h"

#include <cctype>
#include <optional>

namespace brin::index {

namespace {

constexpr std::size_t max_label_chars = 999;

bool is_space_or_tab(char c) { return c == ' ' || c == '\t'; }

// Past the indentation and block-quote markers that open a line.
std::size_t skip_quote_markers(std::string_view text, std::size_t pos, std::size_t limit)
{
    for (;;) {
        while (pos < limit && is_space_or_tab(text[pos]))
            ++pos;
        if (pos >= limit || text[pos] != '>')
            return pos;
        ++pos;
    }
}

// A list item marker at `pos` ("-", "+", "*", or one to nine digits and
// "." or ")"), followed by a space, a tab or the line's end: its length,
// else 0.
std::size_t list_marker_length(std::string_view text, std::size_t pos, std::size_t limit)
{
    std::size_t i = pos;
    if (i < limit && (text[i] == '-' || text[i] == '+' || text[i] == '*')) {
        ++i;
    } else {
        while (i < limit && i - pos < 9 && std::isdigit(static_cast<unsigned char>(text[i])))
            ++i;
        if (i == pos || i >= limit || (text[i] != '.' && text[i] != ')'))
            return 0;
        ++i;
    }
    return i == limit || is_space_or_tab(text[i]) ? i - pos : 0;
}

// Where a line's own text starts, past every quote and list item marker.
std::size_t content_start(std::string_view text, std::size_t pos, std::size_t limit)
{
    for (;;) {
        pos = skip_quote_markers(text, pos, limit);
        auto marker = list_marker_length(text, pos, limit);
        if (marker == 0)
            return pos;
        pos += marker;
    }
}

// A position in the text that moves forward within a paragraph: to the
// next line's text once a line is used up, never across a blank line.
class Cursor {
public:
    Cursor(std::string_view text, const SourceLines& lines, int line, std::size_t pos)
        : m_text(text)
        , m_lines(lines)
        , m_line(line)
        , m_pos(pos)
        , m_limit(lines.end(line))
    {
    }

    int line() const { return m_line; }
    std::size_t pos() const { return m_pos; }
    bool at_line_end() const { return m_pos >= m_limit; }
    /// The current byte; "\n" at the line's end.
    char peek() const { return at_line_end() ? '\n' : m_text[m_pos]; }
    void advance(std::size_t bytes = 1) { m_pos += bytes; }
    std::string_view rest_of_line() const { return m_text.substr(m_pos, m_limit - m_pos); }

    bool skip_spaces()
    {
        std::size_t from = m_pos;
        while (!at_line_end() && is_space_or_tab(m_text[m_pos]))
            ++m_pos;
        return m_pos > from;
    }

    /// False at the end of the text or when the next line is blank.
    bool next_line()
    {
        if (!m_lines.valid(m_line + 1))
            return false;
        ++m_line;
        m_limit = m_lines.end(m_line);
        m_pos = skip_quote_markers(m_text, m_lines.start(m_line), m_limit);
        return !at_line_end();
    }

private:
    std::string_view m_text;
    const SourceLines& m_lines;
    int m_line;
    std::size_t m_pos;
    std::size_t m_limit;
};

struct ParsedDefinition {
    std::string label;
    ByteRange destination;
    int last_line = 0;
};

// "[label]:" with the cursor on "[": the raw label (line breaks kept, quote
// markers of later lines left out), the cursor after the ":".
std::optional<std::string> parse_label(Cursor& cursor)
{
    cursor.advance();
    std::string label;
    std::size_t chars = 0;
    for (;;) {
        if (cursor.at_line_end()) {
            if (!cursor.next_line())
                return std::nullopt;
            label += '\n';
            continue;
        }
        char c = cursor.peek();
        if (c == ']')
            break;
        if (c == '[')
            return std::nullopt;
        std::size_t bytes = c == '\\' && cursor.rest_of_line().size() > 1 ? 2 : 1;
        for (char b : cursor.rest_of_line().substr(0, bytes))
            if ((static_cast<unsigned char>(b) & 0xC0) != 0x80)
                ++chars;
        if (chars > max_label_chars)
            return std::nullopt;
        label += cursor.rest_of_line().substr(0, bytes);
        cursor.advance(bytes);
    }
    cursor.advance();
    if (cursor.peek() != ':')
        return std::nullopt;
    cursor.advance();
    return label;
}

// A quoted or parenthesised title with the cursor on its opener; the
// cursor ends after its closer.
bool parse_title(Cursor& cursor)
{
    char open = cursor.peek();
    char close = open == '(' ? ')' : open;
    if (open != '"' && open != '\'' && open != '(')
        return false;
    cursor.advance();
    for (;;) {
        if (cursor.at_line_end()) {
            if (!cursor.next_line())
                return false;
            continue;
        }
        char c = cursor.peek();
        if (c == close) {
            cursor.advance();
            return true;
        }
        if (open == '(' && c == '(')
            return false;
        cursor.advance(c == '\\' && cursor.rest_of_line().size() > 1 ? 2 : 1);
    }
}

// A title that takes the rest of its line, its last line on success.
std::optional<int> title_to_line_end(Cursor cursor)
{
    if (!parse_title(cursor))
        return std::nullopt;
    cursor.skip_spaces();
    if (!cursor.at_line_end())
        return std::nullopt;
    return cursor.line();
}

std::optional<ParsedDefinition> parse_definition(Cursor cursor)
{
    auto label = parse_label(cursor);
    if (!label)
        return std::nullopt;
    cursor.skip_spaces();
    if (cursor.at_line_end() && !cursor.next_line())
        return std::nullopt;
    cursor.skip_spaces();
    auto found = find_link_destination(cursor.rest_of_line());
    if (!found)
        return std::nullopt;
    ParsedDefinition parsed { std::move(*label), { cursor.pos() + found->start, cursor.pos() + found->end }, cursor.line() };
    bool pointed = cursor.peek() == '<';
    cursor.advance(found->end + (pointed ? 1 : 0));
    bool spaced = cursor.skip_spaces();
    if (cursor.at_line_end()) {
        // A title may follow on a line of its own.
        if (Cursor title = cursor; title.next_line()) {
            title.skip_spaces();
            if (auto last = title_to_line_end(title))
                parsed.last_line = *last;
        }
        return parsed;
    }
    if (!spaced)
        return std::nullopt;
    auto last = title_to_line_end(cursor);
    if (!last)
        return std::nullopt;
    parsed.last_line = *last;
    return parsed;
}

} // namespace

ReferenceDefinitions::ReferenceDefinitions(std::string_view input, std::string_view source, const SourceLines& lines,
    const std::vector<LineRole>& roles)
{
    // The last line of the definition run that a paragraph may continue.
    int run_end = 0;
    for (int line = 1; lines.valid(line); ++line) {
        auto role = static_cast<std::size_t>(line) <= roles.size() ? roles[static_cast<std::size_t>(line - 1)] : LineRole::open;
        if (role == LineRole::closed || (role == LineRole::paragraph_rest && run_end != line - 1))
            continue;
        std::size_t pos = content_start(input, lines.start(line), lines.end(line));
        if (pos >= lines.end(line) || input[pos] != '[')
            continue;
        auto parsed = parse_definition(Cursor(input, lines, line, pos));
        if (!parsed)
            continue;
        run_end = parsed->last_line;
        line = parsed->last_line;
        auto label = normalize_label(parsed->label);
        // "[^…]:" opens a footnote.
        if (label.empty() || label.starts_with('^'))
            continue;
        auto raw = source.substr(parsed->destination.start, parsed->destination.end - parsed->destination.start);
        m_definitions.emplace(std::move(label), ReferenceDefinition { parsed->destination, decode_link_destination(raw) });
    }
}

const ReferenceDefinition* ReferenceDefinitions::find(std::string_view label) const
{
    auto found = m_definitions.find(normalize_label(label));
    return found == m_definitions.end() ? nullptr : &found->second;
}

std::string normalize_label(std::string_view label)
{
    std::string folded = fold_case(trim_white_space(label));
    std::string out;
    bool space = false;
    for (std::size_t pos = 0; pos < folded.size();) {
        std::size_t start = pos;
        char32_t c = next_code_point(folded, pos);
        if (c == '\n') {
            // A label that goes on in a block quote: the markers that open
            // the next line are not part of it.
            pos = skip_quote_markers(folded, pos, folded.size());
            space = true;
            continue;
        }
        if (is_white_space(c)) {
            space = true;
            continue;
        }
        if (space && !out.empty())
            out += ' ';
        space = false;
        out.append(folded, start, pos - start);
    }
    return out;
}

} // namespace brin::index
