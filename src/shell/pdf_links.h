#pragma once
// Clickable links for a printed PDF. The web engine's PDF writer draws links
// as text only. The print view therefore gives each link, and each heading a
// link inside the document points at, a background of its own colour that
// is all but transparent; the colour numbers the mark. Here those boxes are
// found on the pages and a link annotation is laid over each link's boxes:
// a web or mail address, or a jump to the box of the mark it names.

#include "support/command_args.h"

#include <string>
#include <vector>

class QPDF;

namespace brin::shell {

struct PdfMark {
    enum class Kind { Address, Jump, Target };
    Kind kind;
    /// The address (http, https or mailto) or the target's name.
    std::string value;
};

/// The marks the print view lists, the first numbered 1: objects holding
/// "address", "jump" or "target". An entry that is none of these, or an
/// address of another scheme, is kept as a mark that links nowhere.
std::vector<PdfMark> pdf_marks_from(const support::Json& list);

/// Lays a link annotation over each marked box of `marks` on the pages.
/// Answers whether it added any.
bool add_pdf_links(QPDF& pdf, const std::vector<PdfMark>& marks);

} // namespace brin::shell
