/*
 * Cuts text into lines, shortens fields, normalizes tags and sorts link targets, leaving
 * characters, white space and case to the Unicode helpers. The functions share no state. Lines
 * come back as views, so the caller's text must outlive them; shortened fields and tags are new
 * strings.
 */
#include "index/text_helpers.h"

#include "index/unicode_text.h"

namespace brin::index {

std::vector<std::string_view> split_lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t newline = text.find('\n', start);
        if (newline == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        std::size_t end = newline;
        // An empty line has no byte of its own to test; at the very start of the text, `end - 1`
        // would wrap around.
        if (end > start && text[end - 1] == '\r')
            --end;
        lines.push_back(text.substr(start, end - start));
        start = newline + 1;
    }
    return lines;
}

std::string take_chars(std::string_view text, std::size_t limit)
{
    std::size_t pos = 0;
    for (std::size_t count = 0; count < limit && pos < text.size(); ++count)
        next_code_point(text, pos);
    return std::string(text.substr(0, pos));
}

std::string normalize_tag(std::string_view text)
{
    auto rest = trim_white_space(text);
    while (!rest.empty() && rest.front() == '#')
        rest.remove_prefix(1);
    // White space and commas at both ends, in any mix.
    for (;;) {
        // One pass can expose more to strip: ", a ," becomes " a ", then "a", and a third pass
        // changes nothing and ends the loop.
        auto trimmed = trim_white_space(rest);
        while (!trimmed.empty() && trimmed.front() == ',')
            trimmed.remove_prefix(1);
        while (!trimmed.empty() && trimmed.back() == ',')
            trimmed.remove_suffix(1);
        if (trimmed.size() == rest.size())
            break;
        rest = trimmed;
    }
    return lower_case(rest);
}

bool is_external_link_target(std::string_view target)
{
    auto trimmed = trim_white_space(target);
    if (trimmed.empty())
        return false;
    if (trimmed.front() == '#' || trimmed.front() == '/')
        return true;
    // "notes/a:b.md" has its slash at 5 and its colon at 7, so it is not external; "mailto:x" has
    // no stop character and is.
    auto stop = trimmed.find_first_of("/?#");
    auto colon = trimmed.find(':');
    return colon != std::string_view::npos && (stop == std::string_view::npos || colon < stop);
}

} // namespace brin::index
