/*
 * Turns raw bytes into valid UTF-8 in one pass and maps positions in the result back to the input.
 * The constructor copies well-formed sequences unchanged and records a shift after each
 * replacement. raw_offset searches those shifts by binary search, which works because both offsets
 * only grow as they are recorded.
 */
#include "links/raw_text.h"

#include <algorithm>

namespace brin::workspace {


namespace {

// Length of the UTF-8 sequence a lead byte starts and the range allowed
// for its second byte; 0 for a byte that cannot start one.
struct Lead {
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
};

Lead lead_of(unsigned char byte)
{
    if (byte >= 0xC2 && byte <= 0xDF)
        return { 2 };
    if (byte == 0xE0)
        return { 3, 0xA0, 0xBF };
    if (byte == 0xED)
        return { 3, 0x80, 0x9F };
    if (byte >= 0xE1 && byte <= 0xEF)
        return { 3 };
    if (byte == 0xF0)
        return { 4, 0x90, 0xBF };
    if (byte == 0xF4)
        return { 4, 0x80, 0x8F };
    if (byte >= 0xF1 && byte <= 0xF3)
        return { 4 };
    return {};
}

} // namespace

LossyText::LossyText(std::string_view raw)
{
    m_text.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size();) {
        auto byte = static_cast<unsigned char>(raw[i]);
        if (byte < 0x80) {
            m_text += raw[i++];
            continue;
        }
        auto lead = lead_of(byte);
        std::size_t valid = 0; // continuation bytes that fit
        // Only the second byte can have a narrowed range, which rules out overlong forms,
        // surrogates and values above U+10FFFF.
        for (std::size_t k = 1; lead.length && k < lead.length && i + k < raw.size(); ++k) {
            auto next = static_cast<unsigned char>(raw[i + k]);
            unsigned char low = k == 1 ? lead.low : 0x80;
            unsigned char high = k == 1 ? lead.high : 0xBF;
            if (next < low || next > high)
                break;
            ++valid;
        }
        if (lead.length && valid == lead.length - 1) {
            m_text.append(raw.substr(i, lead.length));
            i += lead.length;
            continue;
        }
        m_text += "\xEF\xBF\xBD";
        // The byte that broke the sequence is looked at again as a possible lead. E2 82 41 gives
        // one U+FFFD, records (3, 2), then copies "A".
        i += 1 + valid;
        m_shifts.emplace_back(m_text.size(), i);
    }
}

std::size_t LossyText::raw_offset(std::size_t decoded_offset) const
{
    // SIZE_MAX makes an entry at exactly this offset count as passed.
    auto after = std::upper_bound(m_shifts.begin(), m_shifts.end(), std::make_pair(decoded_offset, SIZE_MAX));
    if (after == m_shifts.begin())
        return decoded_offset;
    --after;
    return after->second + (decoded_offset - after->first);
}

} // namespace brin::workspace
