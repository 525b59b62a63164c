/*
 * Decodes UTF-8 one sequence at a time and repairs what is invalid. next_sequence judges the bytes
 * at one position; the repair, the validity check and the character count all advance by the
 * length it gives, so they agree on where a character or a replacement ends. Percent decoding
 * gathers raw bytes first and sends them through the same repair.
 */
#include "support/utf8.h"

namespace brin::support {

namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// One step of decoding at `i`: a whole valid sequence, or the maximal
// invalid subpart (a lead byte and the continuation bytes that still fit
// it), which lossy decoding replaces by one U+FFFD.
struct Step {
    // At least 1 even for an invalid step, so a loop that adds it moves forward.
    std::size_t length;
    bool valid;
};

// `i` must lie inside the text: the lead byte is read without a check. E2 82 41 gives { 2, false
// }, since 82 fits after E2 and 41 does not; decoding then resumes at 41.
Step next_sequence(std::string_view s, std::size_t i)
{
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char lead = byte(i);
    if (lead < 0x80)
        return { 1, true };
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;  // no overlong forms
        if (lead == 0xED)
            high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F;  // nothing above U+10FFFF
    } else {
        // A stray continuation byte, C0 or C1 (which could only begin overlong forms), or F5 and
        // above.
        return { 1, false };
    }
    for (std::size_t k = 1; k < length; ++k) {
        if (i + k >= s.size())
            return { k, false };
        unsigned char min = k == 1 ? low : 0x80;
        unsigned char max = k == 1 ? high : 0xBF;
        if (byte(i + k) < min || byte(i + k) > max)
            return { k, false };
    }
    return { length, true };
}

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::string make_valid_utf8(std::string_view bytes)
{
    // Valid runs are copied whole: most text is valid, and then this is one copy.
    std::string out;
    std::size_t run_start = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        auto step = next_sequence(bytes, i);
        if (!step.valid) {
            out.append(bytes.substr(run_start, i - run_start));
            out += replacement;
            run_start = i + step.length;
        }
        i += step.length;
    }
    // An invalid step leaves run_start at 1 or more, even at index 0, so 0 here means nothing was
    // replaced.
    if (run_start == 0)
        return std::string(bytes);
    out.append(bytes.substr(run_start));
    return out;
}

bool is_valid_utf8(std::string_view bytes)
{
    for (std::size_t i = 0; i < bytes.size();) {
        auto step = next_sequence(bytes, i);
        if (!step.valid)
            return false;
        i += step.length;
    }
    return true;
}

std::size_t count_chars(std::string_view text)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); i += next_sequence(text, i).length)
        ++count;
    return count;
}

std::string percent_decode_lossy(std::string_view text)
{
    std::string raw;
    raw.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            int high = hex_value(text[i + 1]);
            int low = hex_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                raw.push_back(static_cast<char>(high * 16 + low));
                // The loop's own ++i skips the third character. The decoded byte is not scanned
                // again: "%2541" gives "%41".
                i += 2;
                continue;
            }
        }
        raw.push_back(text[i]);
    }
    // One character may be spread over several escapes ("%C3%A9" is "é"), so validity can be
    // judged only on the joined bytes.
    return make_valid_utf8(raw);
}

} // namespace brin::support
