/*
 * Turns the text of one Markdown document into an IndexDocument. extract_document_metadata parses
 * the front matter first, because its body_start_line tells collect_headings_and_links where the
 * Markdown begins. That scan gives parse_markdown_events a callback which gathers headings, inline
 * tags and links as the events arrive in document order. Event positions are relative to the body,
 * so they are shifted by the body's offset before they are stored or turned into line numbers. The
 * results are then joined with the front matter: tags are merged, links are split by kind and a
 * title is chosen.
 */
#include "index/metadata.h"

#include "index/front_matter.h"
#include "index/markdown_events.h"
#include "index/text_helpers.h"
#include "index/unicode_text.h"
#include "support/documents.h"
#include "workspace/path_text.h"

#include <algorithm>
#include <set>

namespace brin::index {

namespace {

// Counted in code points, dashes included; heading_slug stops once it gets there.
constexpr std::size_t max_slug_chars = 160;
// A longer inline tag is skipped whole instead of cut, and this does not count as truncation.
constexpr std::size_t max_tag_chars = 80;

class TagSet {
public:
    /// Added when there is room or the tag is already known; otherwise
    /// dropped and reported as a truncation.
    bool add(std::string tag)
    {
        // A tag already in the set succeeds even when the set is full, so repeats of a known tag
        // never report a truncation.
        if (m_tags.size() < max_tags || m_tags.contains(tag)) {
            m_tags.insert(std::move(tag));
            return true;
        }
        return false;
    }
    std::vector<std::string> sorted() const { return { m_tags.begin(), m_tags.end() }; }

private:
    std::set<std::string> m_tags; // byte order
};

// With this rule "(#idea)" holds a tag, while "page#part" does not.
bool starts_tag_after(char32_t previous)
{
    return is_white_space(previous) || previous == '"' || previous == '\'' || previous == '(' || previous == '[' || previous == '{';
}

// The slash belongs to a tag, so "#work/plans" is read as one tag.
bool is_tag_char(char32_t c) { return is_alphanumeric(c) || c == '-' || c == '/' || c == '_'; }

void scan_inline_tags(std::string_view text, TagSet& tags, bool& truncated)
{
    if (text.find('#') == std::string_view::npos)
        return;
    // Backticks that arrive as literal text hide what lies between them; an unmatched one hides
    // the rest of this text. The state is local, so it does not carry over to the next text event.
    bool in_code = false;
    char32_t previous = 0;
    bool first = true;
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t start = pos;
        char32_t c = next_code_point(text, pos);
        bool was_first = first;
        // Saved before `previous` is overwritten with the current character; the check below needs
        // the one ahead of it.
        char32_t before = previous;
        first = false;
        previous = c;
        if (c == '`') {
            in_code = !in_code;
            continue;
        }
        if (in_code || c != '#' || !(was_first || starts_tag_after(before)))
            continue;
        std::size_t end = pos;
        if (end >= text.size())
            continue;
        std::size_t probe = end;
        char32_t next = next_code_point(text, probe);
        // A tag must open with a letter, digit or underscore, so "# x", "#-x" and "##x" give none.
        // In "##x" the second "#" fails as well, because the character before it is "#".
        if (!is_alphanumeric(next) && next != '_')
            continue;
        while (end < text.size()) {
            std::size_t after = end;
            if (!is_tag_char(next_code_point(text, after)))
                break;
            // Moves on only after a whole code point was accepted, so `end` stays on a code point
            // boundary.
            end = after;
        }
        // For "(#a/b)" `start` is 1 and `end` is 5, so the tag text is the three bytes "a/b",
        // without the "#". `pos` is not moved to `end`: the outer loop walks over the tag's
        // characters again.
        auto tag = normalize_tag(text.substr(start + 1, end - start - 1));
        if (tag.empty() || char_count(tag) > max_tag_chars)
            continue;
        if (!tags.add(std::move(tag)))
            truncated = true;
    }
}

// Maps byte offsets to line numbers. Only "\n" ends a line here; `starts` is ascending and begins
// with 0, which the binary search relies on.
struct LineTable {
    explicit LineTable(std::string_view text)
    {
        starts.push_back(0);
        for (auto at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1))
            starts.push_back(at + 1);
    }
    std::uint64_t line_of(std::size_t offset) const
    {
        return static_cast<std::uint64_t>(std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin());
    }
    std::vector<std::size_t> starts;
};

// `body_start_line` is the number of lines to skip, and thus the 0-based index of the body's first
// line. For "---\n---\nx" and 2 the result is 8.
std::size_t body_offset(const LineTable& lines, std::size_t body_start_line, std::size_t text_size)
{
    if (body_start_line == 0)
        return 0;
    if (body_start_line < lines.starts.size())
        return lines.starts[body_start_line];
    // Front matter that reaches the end of the text leaves an empty body.
    return text_size;
}

// Builds the record for a link event, or returns nothing when there is no destination range to
// store. `offset` is where `body` starts in the whole text, and the event's range must lie within
// `body`.
std::optional<LinkRecord> record_link(const MarkdownEvent& event, std::string_view body, std::size_t offset, const LineTable& lines)
{
    auto span = body.substr(event.range.start, event.range.end - event.range.start);
    LinkRecord record;
    record.embed = span.starts_with('!');
    record.line = lines.line_of(offset + event.range.start);
    record.target = take_chars(event.text);
    switch (event.link_type) {
    case MarkdownLinkType::inline_link:
    case MarkdownLinkType::wiki: {
        auto kind = event.link_type == MarkdownLinkType::wiki ? LinkKind::wiki : LinkKind::markdown;
        // The event covers the whole link; the candidate narrows it to the destination, which is
        // the part a rename may overwrite.
        auto candidate = pick_link_candidate(span, kind);
        if (!candidate)
            return std::nullopt;
        record.kind = kind;
        record.label = candidate->label;
        // Three bases add up: the body in the file, the link in the body, the destination in the
        // link. With 8, 10 and 4 the destination starts at byte 22.
        record.start = offset + event.range.start + candidate->range.start;
        record.end = offset + event.range.start + candidate->range.end;
        return record;
    }
    case MarkdownLinkType::reference:
        if (!event.destination)
            return std::nullopt;
        record.kind = LinkKind::markdown;
        // The range points at the definition, whereas `line` above is that of the link using it.
        // The destination is already relative to the body, so the link's own start is not added.
        record.start = offset + event.destination->start;
        record.end = offset + event.destination->end;
        return record;
    default:
        return std::nullopt;
    }
}

// Links of these types are recorded when their destination is found.
bool is_recordable(MarkdownLinkType type)
{
    // An unlocated link passes this test although record_link returns nothing for it; that is how
    // it reaches the `unplaced` list.
    return type != MarkdownLinkType::autolink && type != MarkdownLinkType::email;
}

// The heading between its start and end events. Its text arrives in pieces, so the record can be
// made only at the end.
struct OpenHeading {
    int level = 1;
    std::uint64_t line = 0;
    std::string text;
};

} // namespace

std::string unplaced_link_warning(std::string_view path, std::uint64_t line)
{
    return "could not locate a link in " + std::string(path) + " at line " + std::to_string(line) + "; renaming its target will not update it";
}

// Works on one code point at a time, so "C++ - Tips" becomes "c-tips". A heading made only of
// punctuation gives an empty slug.
std::string heading_slug(std::string_view text)
{
    std::string slug;
    std::size_t chars = 0;
    // A separator is only remembered, and written when another word character follows. Runs of
    // spaces and dashes thus shrink to one dash, and none is left at either end.
    bool pending = false;
    std::string lowered;
    for (std::size_t pos = 0; pos < text.size();) {
        lowered.clear();
        append_lower_case(next_code_point(text, pos), lowered);
        // Lower-casing one code point can yield several, so the result is decoded again and each
        // part is judged by itself.
        for (std::size_t i = 0; i < lowered.size();) {
            char32_t c = next_code_point(lowered, i);
            if (is_alphanumeric(c) || c == '_') {
                if (pending && !slug.empty()) {
                    slug += '-';
                    ++chars;
                }
                append_utf8(c, slug);
                ++chars;
                pending = false;
                if (chars >= max_slug_chars)
                    return slug;
            } else if (is_white_space(c) || c == '-') {
                pending = true;
            }
        }
    }
    return slug;
}

// The callback runs while the parser is working and fills `result` directly. Event text is valid
// only during the call, so whatever is kept must be copied there.
BodyMetadata collect_headings_and_links(std::string_view text, std::size_t body_start_line)
{
    BodyMetadata result;
    LineTable lines(text);
    std::size_t offset = body_offset(lines, body_start_line, text.size());
    auto body = text.substr(offset);
    TagSet tags;
    bool in_code_block = false;
    std::optional<OpenHeading> heading;
    parse_markdown_events(body, [&](const MarkdownEvent& event) {
        switch (event.kind) {
        case MarkdownEventKind::heading_start:
            heading = OpenHeading { event.level, lines.line_of(offset + event.range.start), {} };
            break;
        case MarkdownEventKind::heading_end:
            if (heading) {
                if (result.headings.size() < max_headings) {
                    auto heading_text = take_chars(trim_white_space(heading->text));
                    // The slug comes from the trimmed and capped text, and must be computed before
                    // that text is moved into the heading.
                    auto slug = heading_slug(heading_text);
                    result.headings.push_back({ static_cast<std::uint8_t>(heading->level), std::move(heading_text), std::move(slug), heading->line });
                } else {
                    result.truncated = true;
                }
                heading.reset();
            }
            break;
        case MarkdownEventKind::code_block_start:
            in_code_block = true;
            break;
        case MarkdownEventKind::code_block_end:
            in_code_block = false;
            break;
        case MarkdownEventKind::text:
        case MarkdownEventKind::inline_code:
            // Text in a code block counts neither as heading text nor as a source of tags.
            if (in_code_block)
                break;
            if (heading)
                heading->text += event.text;
            // Inline code adds to a heading's text but is not searched for tags.
            if (event.kind == MarkdownEventKind::text)
                scan_inline_tags(event.text, tags, result.truncated);
            break;
        case MarkdownEventKind::soft_break:
        // A heading can span source lines; the space keeps the words on both sides apart.
        case MarkdownEventKind::hard_break:
            if (heading)
                heading->text += ' ';
            break;
        case MarkdownEventKind::link_start:
            // Once the records are full, later links are not added to `unplaced` either.
            if (result.links.size() >= max_link_records) {
                result.truncated = true;
                break;
            }
            if (auto record = record_link(event, body, offset, lines)) {
                result.links.push_back(std::move(*record));
            } else if (is_recordable(event.link_type) && !event.text.empty() && result.unplaced.size() < max_link_records) {
                // Autolinks, email links and links with an empty destination are left out of both
                // lists. An unlocated link is listed as a Markdown link.
                auto kind = event.link_type == MarkdownLinkType::wiki ? LinkKind::wiki : LinkKind::markdown;
                result.unplaced.push_back({ take_chars(event.text), lines.line_of(offset + event.range.start), kind });
            }
            break;
        }
    });
    result.tags = tags.sorted();
    return result;
}

namespace {

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b)
{
    // The size test comes first because std::equal reads as many bytes from `b` as `a` has. Only
    // ASCII letters are folded.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        return lower(x) == lower(y);
    });
}

// Turns "meta.tags" into "tags", so nested tag properties count too.
std::string_view last_key_segment(std::string_view key)
{
    auto dot = key.rfind('.');
    return dot == std::string_view::npos ? key : key.substr(dot + 1);
}

std::string file_name_text(std::string_view path)
{
    auto name = workspace::file_name_of(path);
    return name ? support::path_to_string(*name) : std::string();
}

std::string file_stem_text(std::string_view path)
{
    auto name = workspace::file_name_of(path);
    if (!name)
        return {};
    auto dot = name->rfind('.');
    // Only the last extension goes: "notes.v2.md" gives "notes.v2". A name whose only dot comes
    // first, such as ".md", is kept whole.
    std::string stem = (dot == std::string::npos || dot == 0) ? *name : name->substr(0, dot);
    return support::path_to_string(stem);
}

std::string relative_path_text(std::string_view root, std::string_view path)
{
    auto rest = workspace::strip_path_prefix(path, root);
    // A path that does not lie under the root is shown with all of its components.
    if (!rest)
        return workspace::join_path_components(path);
    std::string joined;
    for (auto component : *rest) {
        if (!joined.empty())
            joined += '/';
        joined += support::path_to_string(std::string(component));
    }
    return joined;
}

} // namespace

IndexDocument extract_document_metadata(std::string_view root, std::string_view path, std::string_view text,
    std::uint64_t bytes, std::optional<std::uint64_t> modified_ms)
{
    IndexDocument document;
    auto front_matter = parse_front_matter(split_lines(text));
    auto body = collect_headings_and_links(text, front_matter.body_start_line);
    bool truncated = front_matter.truncated || body.truncated;

    auto wiki_links = std::count_if(body.links.begin(), body.links.end(), [](const LinkRecord& r) { return r.kind == LinkKind::wiki; });
    document.wiki_links.reserve(std::min<std::size_t>(static_cast<std::size_t>(wiki_links), max_links_per_kind));
    document.markdown_links.reserve(std::min<std::size_t>(body.links.size() - static_cast<std::size_t>(wiki_links), max_links_per_kind));
    for (auto& record : body.links) {
        auto& list = record.kind == LinkKind::wiki ? document.wiki_links : document.markdown_links;
        if (list.size() >= max_links_per_kind) {
            truncated = true;
            // Goes on instead of stopping, since the list for the other kind may still have room.
            continue;
        }
        // Must be decided before the next line moves the target away.
        bool external = is_external_link_target(record.target);
        list.push_back({ std::move(record.target), std::move(record.label), record.line, record.embed, external });
    }

    // Body tags go in first and always fit, since their set had the same cap. When room runs out,
    // it is front matter tags that are dropped.
    TagSet tags;
    for (auto& tag : body.tags)
        tags.add(std::move(tag));
    for (const auto& property : front_matter.properties) {
        auto segment = last_key_segment(property.key);
        if (!equals_ignoring_ascii_case(segment, "tag") && !equals_ignoring_ascii_case(segment, "tags"))
            continue;
        for (const auto& value : property.values) {
            std::size_t start = 0;
            for (std::size_t pos = 0; pos <= value.size();) {
                std::size_t here = pos;
                // The end of the value acts as a separator so that the last tag is taken too.
                // "a,b" is cut at 1 and at 3, giving "a" and "b".
                bool separator = pos == value.size();
                if (!separator) {
                    char32_t c = next_code_point(value, pos);
                    separator = is_white_space(c) || c == ',';
                } else {
                    // Steps past the end, which finishes the loop.
                    ++pos;
                }
                if (!separator)
                    continue;
                auto tag = normalize_tag(std::string_view(value).substr(start, here - start));
                start = pos;
                if (!tag.empty() && !tags.add(std::move(tag)))
                    truncated = true;
            }
        }
    }

    // Sources in order of preference: the "title" property, the first level 1 heading, the file
    // name without its extension, then "Untitled".
    std::optional<std::string> title;
    for (const auto& property : front_matter.properties) {
        // The whole key is compared here, so "book.title" does not set the title.
        if (!equals_ignoring_ascii_case(property.key, "title"))
            continue;
        if (!property.values.empty() && !trim_white_space(property.values.front()).empty())
            title = property.values.front();
        // Only the first "title" property is considered, even if it is blank.
        break;
    }
    if (!title) {
        auto first = std::find_if(body.headings.begin(), body.headings.end(), [](const IndexHeading& h) { return h.level == 1; });
        if (first != body.headings.end())
            title = first->text;
    }
    if (!title) {
        auto stem = file_stem_text(path);
        if (!stem.empty())
            title = stem;
    }
    document.title = take_chars(title.value_or("Untitled"));

    auto name = file_name_text(path);
    document.name = name.empty() ? "Untitled.md" : name;
    document.root = support::path_to_string(std::string(root));
    document.path = support::path_to_string(std::string(path));
    document.relative_path = relative_path_text(root, path);
    document.tags = tags.sorted();
    // The properties and headings are moved out only now, because the tag and title steps above
    // read them.
    document.properties = std::move(front_matter.properties);
    document.headings = std::move(body.headings);
    document.bytes = bytes;
    document.modified_ms = modified_ms;
    document.fields_truncated = truncated;
    document.unplaced_link_lines.reserve(body.unplaced.size());
    for (const auto& link : body.unplaced)
        document.unplaced_link_lines.push_back(link.line);
    return document;
}

} // namespace brin::index
