#pragma once
// The lines of a text as the Markdown parser counts them: "\n", "\r\n" and
// a bare "\r" each end a line. Lines are numbered from 1.

#include <cstddef>
#include <string_view>
#include <vector>

namespace brin::index {

class SourceLines {
public:
    explicit SourceLines(std::string_view text);

    int count() const { return static_cast<int>(m_starts.size()); }
    bool valid(int line) const { return line >= 1 && line <= count(); }
    std::size_t start(int line) const { return m_starts[static_cast<std::size_t>(line - 1)]; }
    /// Where the line's text ends, before its line ending.
    std::size_t end(int line) const;

private:
    std::string_view m_text;
    std::vector<std::size_t> m_starts;
};

} // namespace brin::index
