#pragma once
// Link reference definitions ("[label]: destination 'title'") located in
// the source text. The parser resolves reference links through them but
// does not say where they are written, so they are found here, line by
// line, wherever the parsed document leaves room for one: never inside
// code, HTML, headings or tables, and inside a paragraph only in the run of
// definitions that opens it. A definition may start a list item, sit in
// block quotes, and spread its label, destination and title over lines.

#include "index/link_scan.h"
#include "index/source_lines.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace brin::index {

/// What the parsed document makes of a line, as far as definitions care.
enum class LineRole : std::uint8_t {
    /// Blank, or holding only containers (quotes, list items).
    open,
    /// Inside code, HTML, a heading, a table or a rule.
    closed,
    paragraph_start,
    paragraph_rest,
};

struct ReferenceDefinition {
    /// The destination as written, without angle brackets.
    ByteRange destination;
    /// The destination as the parser decodes it.
    std::string decoded;
};

class ReferenceDefinitions {
public:
    /// `input` is the text the parser read and `source` the text as
    /// written, at the same offsets; `roles` holds one role per line.
    ReferenceDefinitions(std::string_view input, std::string_view source, const SourceLines& lines, const std::vector<LineRole>& roles);

    /// The definition a label resolves to (the first of several with the
    /// same label), labels compared as the parser compares them.
    const ReferenceDefinition* find(std::string_view label) const;

private:
    std::map<std::string, ReferenceDefinition> m_definitions;
};

/// Case-folded, trimmed, inner white space runs made one space; the quote
/// markers of a label's later lines are dropped.
std::string normalize_label(std::string_view label);

} // namespace brin::index
