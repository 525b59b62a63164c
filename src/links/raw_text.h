#pragma once
// Documents as the bytes on disk. Link rewrites parse the text with
// invalid UTF-8 replaced by U+FFFD but edit the raw bytes, so every byte
// outside a rewritten link stays exactly as it was.

#include "support/result.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brin::workspace {

/// Raw bytes decoded with each maximal invalid subpart replaced by U+FFFD,
/// remembering where the two differ so offsets can be mapped back.
class LossyText {
public:
    explicit LossyText(std::string_view raw);

    const std::string& text() const { return m_text; }

    /// The raw offset of a character boundary of the decoded text.
    std::size_t raw_offset(std::size_t decoded_offset) const;

private:
    std::string m_text;
    // (decoded offset, raw offset) just after each replacement.
    std::vector<std::pair<std::size_t, std::size_t>> m_shifts;
};

} // namespace brin::workspace
