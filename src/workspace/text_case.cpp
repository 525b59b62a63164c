/*
 * Lower-cases text, taking the byte-wise path only when no byte has its high bit set.
 */
#include "workspace/text_case.h"

#include "support/unicode.h"

namespace brin::workspace {

std::string lowercase_full(std::string_view text)
{
    if (!is_ascii(text))
        return support::to_lower(text);
    std::string out(text);
    lowercase_ascii(out);
    return out;
}

bool is_ascii(std::string_view text)
{
    unsigned char any = 0;
    for (char c : text)
        any |= static_cast<unsigned char>(c);
    return any < 0x80;
}

void lowercase_ascii(std::string& text)
{
    // The unsigned difference is below 26 only for A to Z: 'Z' gives 25, '[' gives 26.
    for (auto& c : text)
        c = static_cast<char>(c + ((static_cast<unsigned char>(c - 'A') < 26) ? 32 : 0));
}

} // namespace brin::workspace
