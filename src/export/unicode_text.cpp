/*
 * Trims and splits UTF-8 text at Unicode white space without copying it. Both functions lean on
 * helpers that decode one character, forwards or backwards, and give its length in bytes. The
 * results are views into the caller's text, which must outlive them.
 */
#include "export/unicode_text.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace brin::exports {

namespace {

// The byte length of the white-space character starting at `at`, or 0.
size_t white_space_at(std::string_view text, size_t at)
{
    int32_t index = static_cast<int32_t>(at);
    UChar32 c = 0;
    U8_NEXT(text.data(), index, static_cast<int32_t>(text.size()), c);
    // Ill-formed bytes make `c` negative and so count as text. A no-break space (bytes C2 A0)
    // moves `index` by 2, so 2 is returned.
    return c >= 0 && u_isUWhiteSpace(c) ? static_cast<size_t>(index) - at : 0;
}

// The byte length of the white-space character ending at `end`, or 0.
size_t white_space_before(std::string_view text, size_t end)
{
    int32_t index = static_cast<int32_t>(end);
    UChar32 c = 0;
    U8_PREV(text.data(), 0, index, c);
    return c >= 0 && u_isUWhiteSpace(c) ? end - static_cast<size_t>(index) : 0;
}

} // namespace

std::string_view trim_unicode_white_space(std::string_view text)
{
    while (!text.empty()) {
        auto size = white_space_at(text, 0);
        if (size == 0)
            break;
        text.remove_prefix(size);
    }
    while (!text.empty()) {
        auto size = white_space_before(text, text.size());
        if (size == 0)
            break;
        text.remove_suffix(size);
    }
    return text;
}

std::vector<std::string_view> split_unicode_white_space(std::string_view text)
{
    std::vector<std::string_view> words;
    size_t start = 0;
    size_t at = 0;
    while (at < text.size()) {
        if (auto size = white_space_at(text, at)) {
            // Equal positions mean leading or repeated white space, which adds no empty word.
            if (at > start)
                words.push_back(text.substr(start, at - start));
            at += size;
            start = at;
        } else {
            // One byte is enough: a position inside a character decodes as ill-formed, never as
            // white space.
            ++at;
        }
    }
    if (start < text.size())
        words.push_back(text.substr(start));
    return words;
}

} // namespace brin::exports
