#pragma once

class QPDF;

namespace brin::shell {

// Reduces each embedded TrueType font of a CID font in a printed PDF to the
// glyphs the document uses (glyph numbers unchanged). The web engine's PDF
// writer embeds every font whole, several hundred kilobytes each. Answers
// whether any font became smaller; write the PDF with rewrite_pdf.
bool subset_pdf_fonts(QPDF& pdf);

} // namespace brin::shell
