/*
 * Wraps ICU for text held as UTF-8. to_lower and nfkd convert to ICU's UTF-16 string and back,
 * while trimming and the UTF-32 conversions walk code points with ICU's UTF-8 macros. Lengths are
 * held as int32_t, so a text must stay below 2 GiB.
 */
#include "support/unicode.h"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace brin::support {

namespace {

icu::UnicodeString from_utf8(std::string_view text)
{
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string as_utf8(const icu::UnicodeString& text)
{
    std::string out;
    text.toUTF8String(out);
    return out;
}

} // namespace

std::string to_lower(std::string_view text)
{
    auto unicode = from_utf8(text);
    // The root locale keeps the result the same for every user; Turkish rules would turn "I" into
    // a dotless "ı".
    unicode.toLower(icu::Locale::getRoot());
    return as_utf8(unicode);
}

bool is_white_space(char32_t c)
{
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

bool is_alphanumeric(char32_t c)
{
    auto code = static_cast<UChar32>(c);
    // The three number categories let characters such as "½" pass, not just decimal digits.
    return u_hasBinaryProperty(code, UCHAR_ALPHABETIC) || (U_GET_GC_MASK(code) & (U_GC_ND_MASK | U_GC_NL_MASK | U_GC_NO_MASK)) != 0;
}

std::string_view trim_white_space(std::string_view text)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    auto length = static_cast<int32_t>(text.size());
    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        // U8_NEXT gives a negative value for malformed bytes, which stop the trimming and are
        // kept.
        if (c < 0 || !is_white_space(static_cast<char32_t>(c)))
            break;
        start = next;
    }
    int32_t end = length;
    // The backward scan stops at `start`, so a text of nothing but white space gives an empty
    // view. For "  a " the bounds end as 2 and 3, leaving "a".
    while (end > start) {
        int32_t previous = end;
        UChar32 c;
        U8_PREV(bytes, start, previous, c);
        if (c < 0 || !is_white_space(static_cast<char32_t>(c)))
            break;
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

// Compatibility decomposition splits "é" into "e" and a combining accent, and the ligature "ﬁ"
// into "fi".
std::string nfkd(std::string_view text)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFKDInstance(status);
    if (U_FAILURE(status))
        return std::string(text);  // ICU's data is built into the library; this does not happen
    icu::UnicodeString decomposed = normalizer->normalize(from_utf8(text), status);
    return U_FAILURE(status) ? std::string(text) : as_utf8(decomposed);
}

std::u32string to_utf32(std::string_view text)
{
    std::u32string out;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        // The macro moves `i` past the sequence it read, so the loop header has no step; malformed
        // bytes come out as U+FFFD.
        U8_NEXT_OR_FFFD(bytes, i, length, c);
        out.push_back(static_cast<char32_t>(c));
    }
    return out;
}

std::string to_utf8(std::u32string_view text)
{
    std::string out;
    for (char32_t c : text) {
        uint8_t buffer[U8_MAX_LENGTH];
        int32_t length = 0;
        UBool error = false;
        U8_APPEND(buffer, length, U8_MAX_LENGTH, static_cast<UChar32>(c), error);
        if (error)
            out += "\xEF\xBF\xBD";  // a surrogate or a value past U+10FFFF
        else
            out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
    }
    return out;
}

} // namespace brin::support
