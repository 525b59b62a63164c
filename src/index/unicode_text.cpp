/*
 * Decodes, encodes, classifies and case-maps UTF-8 text. The class tests and lower-casing answer
 * ASCII here and pass other characters to the shared support helpers, while case folding goes to
 * ICU. No function keeps state between calls; a walk over a text lives in the position its caller
 * holds.
 */
#include "index/unicode_text.h"

#include "support/unicode.h"
#include "support/utf8.h"

#include <unicode/unistr.h>

namespace brin::index {

char32_t next_code_point(std::string_view text, std::size_t& pos)
{
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // The lead byte is read unchecked, so `pos` must be below the text's size.
    unsigned char lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    std::size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
    if (length == 0 || pos + length > text.size()) {
        ++pos;
        return 0xFFFD;
    }
    // Drops the length marker and keeps the payload: 0xE2 is masked with 0x0F to 2, and with 0x82
    // and 0xAC after it the loop builds 0x20AC.
    char32_t c = lead & (0xFF >> (length + 1));
    for (std::size_t i = 1; i < length; ++i) {
        unsigned char next = byte(pos + i);
        if ((next & 0xC0) != 0x80) {
            // Steps over the lead only, so a character that interrupts a sequence is still read:
            // 0xE2 followed by "abc" gives U+FFFD, then "a".
            ++pos;
            return 0xFFFD;
        }
        c = (c << 6) | (next & 0x3F);
    }
    // Indexed by length, the smallest value that needs that many bytes. It refuses overlong forms:
    // 0xE0 0x80 0xAF yields 0x2F, below 0x800.
    static constexpr char32_t minimum[] = { 0, 0, 0x80, 0x800, 0x10000 };
    if (c < minimum[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++pos;
        return 0xFFFD;
    }
    pos += length;
    return c;
}

bool is_white_space(char32_t c)
{
    if (c < 0x80)
        return c == ' ' || (c >= 0x09 && c <= 0x0D);
    return support::is_white_space(c);
}

bool is_alphanumeric(char32_t c)
{
    // Setting bit 0x20 folds A-Z onto a-z; the neighbours "@" and "[" land just outside, on 0x60
    // and 0x7B.
    if (c < 0x80)
        return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
    return support::is_alphanumeric(c);
}

std::size_t char_count(std::string_view text)
{
    return support::count_chars(text);
}

std::string_view trim_white_space(std::string_view text)
{
    return support::trim_white_space(text);
}

// The value only picks the length, so the caller must pass a valid scalar value. U+00E9 becomes
// 0xC3 0xA9.
void append_utf8(char32_t c, std::string& out)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

static bool is_ascii(std::string_view text)
{
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

std::string lower_case(std::string_view text)
{
    // The text is mapped as a whole because the final-sigma rule depends on neighbouring letters;
    // ASCII has no such cases.
    if (!is_ascii(text))
        return support::to_lower(text);
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return out;
}

void append_lower_case(char32_t c, std::string& out)
{
    if (c < 0x80) {
        out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        return;
    }
    // Mapped alone, the character has no neighbours, so the final-sigma rule cannot apply here.
    std::string single;
    append_utf8(c, single);
    out += support::to_lower(single);
}

// Case folding for reference labels; the shared Unicode helpers have no
// folding, so it is done here over ICU directly.
std::string fold_case(std::string_view text)
{
    // ICU takes the length as `int32_t`, so the text must fit that range. Folding can change the
    // length: "ß" becomes "ss".
    auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    unicode.foldCase();
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

bool is_char_boundary(std::string_view text, std::size_t pos)
{
    // The end is a boundary, a position past it is not.
    if (pos >= text.size())
        return pos == text.size();
    return (static_cast<unsigned char>(text[pos]) & 0xC0) != 0x80;
}

} // namespace brin::index
