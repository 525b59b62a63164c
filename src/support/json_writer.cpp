#include "support/json_writer.h"

#include "support/utf8.h"

#include <array>
#include <charconv>

namespace brin::support {

namespace {

// Text that the dump writes unchanged: no quote, backslash or control
// byte, and valid UTF-8. The bytes are classed through a table with no
// branch per byte, since every string of a large reply passes here.
bool needs_no_escape(std::string_view text)
{
    static constexpr auto classes = [] {
        std::array<unsigned char, 256> table {};
        for (int byte = 0; byte < 0x20; ++byte)
            table[byte] = 1;
        table['"'] = table['\\'] = 1;
        for (int byte = 0x80; byte < 0x100; ++byte)
            table[byte] = 2;
        return table;
    }();
    unsigned found = 0;
    for (char c : text)
        found |= classes[static_cast<unsigned char>(c)];
    return found == 0 || (found == 2 && is_valid_utf8(text));
}

} // namespace

void append_json_string(std::string& out, std::string_view text)
{
    if (needs_no_escape(text)) {
        out += '"';
        out += text;
        out += '"';
        return;
    }
    // Escapes and replacement characters exactly as the dump writes them.
    out += JsonText::of(Json(text)).text;
}

void JsonWriter::separate()
{
    if (m_after_key) {
        m_after_key = false;
        return;
    }
    if (m_written.empty())
        return;
    if (m_written.back())
        m_text += ',';
    m_written.back() = true;
}

void JsonWriter::open(char bracket)
{
    separate();
    m_text += bracket;
    m_written.push_back(false);
}

void JsonWriter::close(char bracket)
{
    m_written.pop_back();
    m_text += bracket;
}

void JsonWriter::key(std::string_view name)
{
    string(name);
    m_text += ':';
    m_after_key = true;
}

void JsonWriter::string(std::string_view text)
{
    separate();
    append_json_string(m_text, text);
}

void JsonWriter::number(std::uint64_t value)
{
    separate();
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    m_text.append(digits, end);
}

void JsonWriter::boolean(bool value)
{
    separate();
    m_text += value ? "true" : "false";
}

void JsonWriter::strings(const std::vector<std::string>& texts)
{
    begin_array();
    for (const auto& text : texts)
        string(text);
    end_array();
}

void JsonWriter::raw(std::string_view json)
{
    separate();
    m_text += json;
}

void JsonWriter::value(const Json& value)
{
    separate();
    m_text += JsonText::of(value).text;
}

} // namespace brin::support
