/*
 * Records the offset at which each line starts, in one pass, and finds a line's end from the next
 * line's start. The text is only viewed, so it must outlive this object.
 */
#include "index/source_lines.h"

namespace brin::index {

SourceLines::SourceLines(std::string_view text)
    : m_text(text)
{
    // Even an empty text has one line, and "a\n" has two, the second empty.
    m_starts.push_back(0);
    if (text.find('\r') == std::string_view::npos) {
        for (auto at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1))
            m_starts.push_back(at + 1);
        return;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Steps onto the "\n" so that the pair ends one line: in "a\r\nb" the second line starts
        // at 3.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        if (text[i] == '\n' || text[i] == '\r')
            m_starts.push_back(i + 1);
    }
}

std::size_t SourceLines::end(int line) const
{
    std::size_t end = line < count() ? m_starts[static_cast<std::size_t>(line)] : m_text.size();
    // Stopping at the start keeps an empty line from running back into the ending of the line
    // before it.
    while (end > start(line) && (m_text[end - 1] == '\n' || m_text[end - 1] == '\r'))
        --end;
    return end;
}

} // namespace brin::index
