#pragma once

#include <filesystem>

namespace brin::shell {

// Rewrites a printed PDF so that each embedded TrueType font of a CID font
// keeps only the glyphs the document uses (glyph numbers unchanged). The
// web engine's PDF writer embeds every font whole, several hundred kilobytes
// each. The file is replaced only by a complete smaller copy; answers whether
// it was.
bool subset_pdf_fonts(const std::filesystem::path& pdf);

} // namespace brin::shell
