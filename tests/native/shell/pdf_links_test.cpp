#include "shell/pdf_links.h"

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <string>
#include <vector>

using namespace brin::shell;

namespace {

// A page drawn as the web engine draws a printed one: flipped to run
// downwards, then scaled, each box filled in a colour under a graphics state
// that sets its opacity. /Faint is a mark's opacity, /Solid the document's.
QPDFObjectHandle add_page(QPDF& pdf, const std::string& content)
{
    QPDFObjectHandle page = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Page /MediaBox [0 0 595 842]"
        " /Resources << /ExtGState << /Faint << /ca .0039 >> /Solid << /ca 1 >> >> >> >>"));
    page.replaceKey("/Contents", pdf.newStream("1 0 0 -1 0 842 cm q .8 0 0 .8 18 18 cm " + content + " Q"));
    QPDFPageDocumentHelper(pdf).addPage(page, false);
    return page;
}

struct Link {
    std::vector<double> rect;
    std::string uri;
    int dest_page = -1;
};

std::vector<Link> links_on(QPDF& pdf, std::size_t page)
{
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
    std::vector<Link> found;
    for (QPDFAnnotationObjectHelper annotation : pages.at(page).getAnnotations("/Link")) {
        QPDFObjectHandle dict = annotation.getObjectHandle();
        Link link;
        for (QPDFObjectHandle value : dict.getKey("/Rect").getArrayAsVector())
            link.rect.push_back(value.getNumericValue());
        if (dict.getKey("/A").isDictionary())
            link.uri = dict.getKey("/A").getKey("/URI").getStringValue();
        if (dict.getKey("/Dest").isArray()) {
            QPDFObjectHandle target = dict.getKey("/Dest").getArrayItem(0);
            for (std::size_t at = 0; at < pages.size(); ++at)
                if (pages[at].getObjectHandle().getObjGen() == target.getObjGen())
                    link.dest_page = static_cast<int>(at);
        }
        found.push_back(link);
    }
    return found;
}

} // namespace

TEST(PdfLinksTest, MarkedBoxesBecomeLinksToTheirAddressOrToTheBoxOfTheirTarget)
{
    const auto marks = pdf_marks_from(brin::support::Json::parse(R"json([
        { "address": "https://harbour.example/tides?day=1" },
        { "jump": "sources" },
        { "address": "javascript:alert(1)" },
        { "target": "sources" },
        { "jump": "nowhere" },
        "not a mark"
    ])json"));
    ASSERT_EQ(marks.size(), 6u);
    QPDF pdf;
    pdf.emptyPDF();
    // Mark 1 wraps over two lines; the same colour drawn solid is the document's own.
    add_page(pdf,
        "0 0 .0039 rg /Faint gs 10 20 100 20 re f 10 45 30 20 re f"
        " /Solid gs 300 300 50 50 re f"
        " q 0 0 .0078 rg /Faint gs 10 100 40 20 re f Q"
        " 0 0 .0118 rg /Faint gs 10 200 40 20 re f"
        " 0 0 .0196 rg /Faint gs 10 250 40 20 re f"
        " 0 0 .0235 rg /Faint gs 10 300 40 20 re f");
    add_page(pdf, "0 0 .0157 rg /Faint gs 0 400 500 30 re f");

    ASSERT_TRUE(add_pdf_links(pdf, marks));
    auto first = links_on(pdf, 0);
    ASSERT_EQ(first.size(), 3u);
    // x = 18 + 0.8 x, y = 842 - (18 + 0.8 y): the box of 10 20 100 20.
    EXPECT_EQ(first[0].rect, (std::vector<double> { 26, 792, 106, 808 }));
    EXPECT_EQ(first[0].uri, "https://harbour.example/tides?day=1");
    EXPECT_EQ(first[1].rect, (std::vector<double> { 26, 772, 50, 788 }));
    EXPECT_EQ(first[1].uri, "https://harbour.example/tides?day=1");
    EXPECT_EQ(first[2].dest_page, 1);
    EXPECT_EQ(first[2].uri, "");
    EXPECT_TRUE(links_on(pdf, 1).empty());
}

TEST(PdfLinksTest, APageWithoutMarksOrAListWithoutThemGetsNoLinks)
{
    QPDF pdf;
    pdf.emptyPDF();
    add_page(pdf, "0 0 .0039 rg /Solid gs 10 20 100 20 re f 0 0 .0039 rg /Faint gs 10 20 100 20 re S");
    EXPECT_FALSE(add_pdf_links(pdf, pdf_marks_from(brin::support::Json::parse(R"([{ "address": "https://harbour.example/" }])"))));
    EXPECT_FALSE(add_pdf_links(pdf, pdf_marks_from(brin::support::Json::parse("{}"))));
    EXPECT_TRUE(links_on(pdf, 0).empty());
}
