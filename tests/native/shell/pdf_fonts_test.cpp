#include "shell/pdf_fonts.h"
#include "shell/pdf_rewrite.h"

#include <gtest/gtest.h>
#include <hb.h>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace brin::shell;
namespace fs = std::filesystem;

namespace {

const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::string read_all(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct TempFolder {
    fs::path path = fs::temp_directory_path() / ("pdf-fonts-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    TempFolder() { fs::create_directories(path); }
    ~TempFolder() { fs::remove_all(path); }
};

// A one-page PDF whose CID font embeds the whole font file. Its widths array
// names glyphs 36 to 38 and 68; the page's text draws glyph 60 and, inside a
// form, glyph 70, which the widths leave out.
void write_pdf(const fs::path& path, const std::string& font)
{
    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle file = pdf.newStream(font);
    file.getDict().replaceKey("/Length1", QPDFObjectHandle::newInteger(static_cast<long long>(font.size())));
    QPDFObjectHandle descriptor = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /FontDescriptor /FontName /AAAAAA+DejaVuSans /Flags 4 >>"));
    descriptor.replaceKey("/FontFile2", file);
    QPDFObjectHandle cid = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /AAAAAA+DejaVuSans /CIDToGIDMap /Identity"
        " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /W [36 38 600 68 [500]] >>"));
    cid.replaceKey("/FontDescriptor", descriptor);
    QPDFObjectHandle type0 = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type0 /BaseFont /AAAAAA+DejaVuSans /Encoding /Identity-H >>"));
    type0.replaceKey("/DescendantFonts", QPDFObjectHandle::newArray({ cid }));
    QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
    fonts.replaceKey("/F1", type0);
    QPDFObjectHandle form = pdf.newStream("q BT /F1 12 Tf <0046> Tj ET Q");
    form.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    form.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
    form.getDict().replaceKey("/BBox", QPDFObjectHandle::parse("[0 0 200 200]"));
    form.getDict().replaceKey("/Resources", QPDFObjectHandle::parse("<< >>"));
    form.getDict().getKey("/Resources").replaceKey("/Font", fonts);
    QPDFObjectHandle page = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 200 200] /Resources << /XObject << >> >> >>"));
    page.getKey("/Resources").replaceKey("/Font", fonts);
    page.getKey("/Resources").getKey("/XObject").replaceKey("/X1", form);
    page.replaceKey("/Contents", pdf.newStream("BT /F1 12 Tf 10 10 Td [<003C> -20] TJ ET /X1 Do"));
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(page), false);
    pdf.getRoot().replaceKey("/Fonts", QPDFObjectHandle::newArray({ cid }));
    QPDFWriter writer(pdf, path.c_str());
    writer.write();
}

// The outline extents of `glyph` in the font the PDF at `path` embeds.
hb_glyph_extents_t extents_in(const fs::path& path, unsigned glyph, unsigned& glyph_count)
{
    QPDF pdf;
    pdf.processFile(path.c_str());
    auto file = pdf.getRoot().getKey("/Fonts").getArrayItem(0).getKey("/FontDescriptor").getKey("/FontFile2");
    auto data = file.getStreamData(qpdf_dl_generalized);
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(data->getBuffer()), static_cast<unsigned>(data->getSize()), HB_MEMORY_MODE_DUPLICATE, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* font = hb_font_create(face);
    glyph_count = hb_face_get_glyph_count(face);
    hb_glyph_extents_t extents {};
    hb_font_get_glyph_extents(font, glyph, &extents);
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    return extents;
}

TEST(PdfFontsTest, AnEmbeddedFontKeepsTheGlyphsItsWidthsNameAtTheirNumbers)
{
    TempFolder folder;
    fs::path pdf = folder.path / "notes.pdf";
    write_pdf(pdf, read_all(kFont));
    auto before = fs::file_size(pdf);
    unsigned whole = 0;
    extents_in(pdf, 37, whole);

    ASSERT_TRUE(rewrite_pdf(pdf, subset_pdf_fonts));
    EXPECT_LT(fs::file_size(pdf) * 10, before);
    unsigned kept = 0;
    EXPECT_GT(extents_in(pdf, 37, kept).width, 0);
    EXPECT_GT(extents_in(pdf, 68, kept).width, 0);
    EXPECT_GT(extents_in(pdf, 60, kept).width, 0);
    EXPECT_GT(extents_in(pdf, 70, kept).width, 0);
    // Glyph 61 is not drawn: its outline is gone, its number still counted.
    EXPECT_EQ(extents_in(pdf, 61, kept).width, 0);
    EXPECT_LE(kept, whole);
    EXPECT_GT(kept, 70u);
    EXPECT_FALSE(fs::exists(folder.path / "notes.pdf.partial"));
}

TEST(PdfFontsTest, AFileThatIsNoPdfOrHasNothingToShrinkIsLeftAlone)
{
    TempFolder folder;
    fs::path broken = folder.path / "broken.pdf";
    std::ofstream(broken) << "%PDF-1.4 not really";
    EXPECT_FALSE(rewrite_pdf(broken, subset_pdf_fonts));
    EXPECT_EQ(read_all(broken), "%PDF-1.4 not really");
    EXPECT_FALSE(rewrite_pdf(folder.path / "missing.pdf", subset_pdf_fonts));

    fs::path plain = folder.path / "plain.pdf";
    QPDF empty;
    empty.emptyPDF();
    QPDFWriter(empty, plain.c_str()).write();
    std::string written = read_all(plain);
    EXPECT_FALSE(rewrite_pdf(plain, subset_pdf_fonts));
    EXPECT_EQ(read_all(plain), written);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()), 2);
}

} // namespace
