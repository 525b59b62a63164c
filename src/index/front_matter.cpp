/*
 * Reads the property block at the top of a document in one pass over its lines. The closing line
 * is found first, which fixes where the body starts; the lines between are then split into keys
 * and values. Two pieces of state link one line to the next: the key that list items belong to,
 * and the stack of parent keys that gives nested keys their dotted names. Values gather in a
 * sorted map, so repeated keys merge and the output is in key order.
 */
#include "index/front_matter.h"

#include "index/text_helpers.h"
#include "index/unicode_text.h"

#include <map>

namespace brin::index {

namespace {

constexpr std::size_t max_closing_distance = 512;
constexpr std::size_t max_key_chars = 128;
constexpr std::size_t max_values = 128;
constexpr std::size_t max_keys = 256;

// Leading white space stays, because the parser measures indentation from it: "  a: b  " becomes "
// a: b".
std::string_view trim_end(std::string_view text)
{
    auto trimmed = trim_white_space(text);
    if (trimmed.empty())
        return {};
    return text.substr(0, static_cast<std::size_t>(trimmed.data() - text.data()) + trimmed.size());
}

bool is_key_char(char32_t c)
{
    return is_alphanumeric(c) || c == ' ' || c == '-' || c == '.' || c == '/' || c == ':' || c == '_';
}

bool is_valid_key(std::string_view key)
{
    if (key.empty() || char_count(key) > max_key_chars)
        return false;
    for (std::size_t pos = 0; pos < key.size();)
        if (!is_key_char(next_code_point(key, pos)))
            return false;
    return true;
}

// Splits at commas outside quotes, so `a, "b, c"` gives two items, `a` and `b, c`. Empty items are
// dropped.
std::vector<std::string> inline_list_items(std::string_view inner)
{
    std::vector<std::string> items;
    char quote = 0;
    std::size_t start = 0;
    auto take = [&](std::size_t end) {
        auto value = unquote_value(inner.substr(start, end - start));
        if (!value.empty())
            items.push_back(std::move(value));
    };
    for (std::size_t i = 0; i < inner.size() && items.size() < max_values; ++i) {
        char c = inner[i];
        if (quote == 0 && (c == '"' || c == '\'')) {
            quote = c;
        } else if (quote != 0 && c == quote) {
            quote = 0;
        } else if (quote == 0 && c == ',') {
            take(i);
            start = i + 1;
        }
    }
    // The last item has no comma after it and is taken here.
    if (items.size() < max_values)
        take(inner.size());
    return items;
}

// Indents on the stack rise strictly from bottom to top, since entries at the same or a deeper
// indent are popped before a push.
struct ParentEntry {
    std::size_t indent;
    std::string key;
};

} // namespace

std::string unquote_value(std::string_view text)
{
    auto value = trim_white_space(text);
    // The length test keeps a lone quote character from passing as both ends of a pair.
    if (value.size() > 1 && ((value.front() == '\'' && value.back() == '\'') || (value.front() == '"' && value.back() == '"')))
        value = trim_white_space(value.substr(1, value.size() - 2));
    return take_chars(value);
}

FrontMatter parse_front_matter(const std::vector<std::string_view>& lines)
{
    FrontMatter result;
    if (lines.empty() || trim_white_space(lines[0]) != "---")
        return result;
    std::size_t closing = 0;
    for (std::size_t i = 1; i < lines.size() && i <= max_closing_distance; ++i) {
        auto trimmed = trim_white_space(lines[i]);
        if (trimmed == "---" || trimmed == "...") {
            closing = i;
            break;
        }
    }
    if (closing == 0) {
        result.truncated = true;
        return result;
    }
    result.body_start_line = closing + 1;

    std::map<std::string, std::vector<std::string>> values;
    std::optional<std::string> current_key;
    std::vector<ParentEntry> parents;
    for (std::size_t i = 1; i < closing; ++i) {
        auto raw = trim_end(lines[i]);
        auto stripped = trim_white_space(raw);
        std::size_t indent = static_cast<std::size_t>(stripped.data() - raw.data());
        if (stripped.empty() || stripped.front() == '#')
            continue;
        // List items are handled before the parent stack is touched, so their indentation does not
        // matter: they may sit level with their key or deeper.
        if (stripped.size() > 1 && stripped.starts_with("- ")) {
            if (!current_key)
                continue;
            auto& entry = values[*current_key];
            if (entry.size() >= max_values) {
                result.truncated = true;
                continue;
            }
            auto value = unquote_value(stripped.substr(2));
            if (!value.empty())
                entry.push_back(std::move(value));
            continue;
        }
        // Splitting at the first colon leaves later ones in the value: "time: 10:30" has the value
        // "10:30".
        auto colon = stripped.find(':');
        if (colon == std::string_view::npos)
            continue;
        auto key = trim_white_space(stripped.substr(0, colon));
        if (!is_valid_key(key))
            continue;
        // After "a:" an indented "b: 1" is stored as "a.b"; a following "c: 2" at the left margin
        // pops "a" and is stored as "c".
        while (!parents.empty() && parents.back().indent >= indent)
            parents.pop_back();
        std::string full_key;
        for (const auto& parent : parents)
            full_key += parent.key + ".";
        full_key += key;
        // Set before the value is examined, so that a key with nothing after its colon can collect
        // the list items below it.
        current_key = full_key;
        auto value = trim_white_space(stripped.substr(colon + 1));
        if (value.empty()) {
            parents.push_back({ indent, std::string(key) });
            continue;
        }
        // At the cap a new key is refused, while a key already present can still gain values.
        if (values.size() >= max_keys && !values.contains(full_key)) {
            result.truncated = true;
            continue;
        }
        std::vector<std::string> new_values;
        if (value.size() >= 2 && value.front() == '[' && value.back() == ']') {
            new_values = inline_list_items(value.substr(1, value.size() - 2));
        } else {
            auto single = unquote_value(value);
            if (!single.empty() && single != ">" && single != "|" && single != "~" && single != "null")
                new_values.push_back(std::move(single));
        }
        // This creates the entry even without values, so "x: null" yields a property with an empty
        // list, while a bare "x:" without items yields none.
        auto& entry = values[full_key];
        // With 120 values stored and 10 new ones, the room is 8 and the last two are dropped.
        std::size_t room = entry.size() >= max_values ? 0 : max_values - entry.size();
        if (room < new_values.size()) {
            result.truncated = true;
            new_values.resize(room);
        }
        for (auto& v : new_values)
            entry.push_back(std::move(v));
    }
    for (auto& [key, list] : values) {
        if (result.properties.size() >= max_keys)
            break;
        result.properties.push_back({ key, std::move(list) });
    }
    return result;
}

} // namespace brin::index
