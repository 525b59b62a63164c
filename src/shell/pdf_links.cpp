/*
 * Finds the boxes that number marks on each printed page and writes link annotations over them.
 * The list from pdf_marks_from sets the numbering: a colour's number less one is the index into
 * it, so order and length must stay as the print view listed them. add_pdf_links runs a
 * MarkedBoxes parser over each page and keeps its rectangles by mark index. It then goes over the
 * pages twice, first to learn where the targets lie and then to write the links, so a jump can
 * lead to a later page.
 */
#include "shell/pdf_links.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <map>
#include <optional>

namespace brin::shell {

namespace {

// Marks are drawn with the least opacity there is; anything seen more
// clearly is the document's own drawing.
constexpr double kMarkOpacity = 0.01;
// The largest number three colour bytes can hold. Zero stands for no mark, so this is also the
// longest list that can be numbered.
constexpr std::size_t kMostMarks = 0xFFFFFF;

bool is_address(const std::string& value)
{
    std::string scheme = value.substr(0, value.find(':'));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return value.size() <= 4096 && value.find(':') != std::string::npos && (scheme == "http" || scheme == "https" || scheme == "mailto");
}

// a b c d e f, as the cm operator gives them.
using Matrix = std::array<double, 6>;
constexpr Matrix kIdentity { 1, 0, 0, 1, 0, 0 };

// Applies `m` first and `ctm` after it, the order cm needs. Doubling as `m` with a shift of 10 to
// the right as `ctm` takes x to 2x + 10, not to 2(x + 10).
Matrix times(const Matrix& m, const Matrix& ctm)
{
    return { m[0] * ctm[0] + m[1] * ctm[2], m[0] * ctm[1] + m[1] * ctm[3], m[2] * ctm[0] + m[3] * ctm[2],
        m[2] * ctm[1] + m[3] * ctm[3], m[4] * ctm[0] + m[5] * ctm[2] + ctm[4], m[4] * ctm[1] + m[5] * ctm[3] + ctm[5] };
}

// Edges in page space, in the order /Rect takes them. fill() makes sure that left is not above
// right, nor bottom above top.
struct Box {
    double left, bottom, right, top;
};

// The filled rectangles of each mark on one page, in the page's space. The
// page's own content stream is read: the colour last set by rg, the opacity
// of the graphics state last chosen by gs and the matrix, as q and Q save
// and restore them.
class MarkedBoxes : public QPDFObjectHandle::ParserCallbacks {
public:
    MarkedBoxes(QPDFObjectHandle resources, std::size_t marks)
        : resources_(resources)
        , marks_(marks)
    {
    }

    // Keyed by index into the mark list, from 0. The caller moves it out once the page is parsed.
    std::map<std::size_t, std::vector<Box>> boxes;

    // Operands come before their operator in a content stream, so they are gathered until one
    // arrives. They are dropped after every operator, known or not; otherwise leftovers would
    // spoil the operand count that numbers() checks.
    void handleObject(QPDFObjectHandle object) override
    {
        if (!object.isOperator()) {
            operands_.push_back(object);
            return;
        }
        const std::string name = object.getOperatorValue();
        if (name == "q")
            saved_.push_back(state_);
        else if (name == "Q" && !saved_.empty()) {
            // A Q without a matching q finds nothing saved and leaves the state alone.
            state_ = saved_.back();
            saved_.pop_back();
        } else if (name == "cm") {
            // The new matrix acts before the one in force, so it is the first factor. With
            // operands missing or not numeric the operator is passed over.
            if (auto m = numbers<6>())
                state_.ctm = times(*m, state_.ctm);
        } else if (name == "rg") {
            if (auto rgb = numbers<3>())
                state_.colour = *rgb;
        } else if (name == "gs" && operands_.size() == 1 && operands_[0].isName())
            state_.opacity = opacity(operands_[0].getName());
        else if (name == "re") {
            // Kept as written; fill() applies the matrix when the path is painted.
            if (auto rect = numbers<4>())
                path_.push_back(*rect);
        } else if (name == "f" || name == "F" || name == "f*") {
            // Only plain fills record boxes. The operators below that stroke or end a path just
            // drop its rectangles, so that they don't turn up in the next fill.
            fill();
            path_.clear();
        } else if (name == "S" || name == "s" || name == "B" || name == "B*" || name == "b" || name == "b*" || name == "n")
            path_.clear();
        operands_.clear();
    }

    // The base class requires it. Nothing is pending at the end, because boxes are recorded at
    // each fill.
    void handleEOF() override { }

private:
    // What q saves and Q brings back. The starting values, black and fully opaque, can't be taken
    // for a mark.
    struct State {
        Matrix ctm = kIdentity;
        std::array<double, 3> colour {};
        double opacity = 1;
    };

    // All or nothing: exactly N operands, each a number, or no value at all, so a malformed
    // operator never changes the state halfway.
    template <std::size_t N> std::optional<std::array<double, N>> numbers()
    {
        if (operands_.size() != N)
            return std::nullopt;
        std::array<double, N> values {};
        for (std::size_t at = 0; at < N; ++at) {
            if (!operands_[at].isNumber())
                return std::nullopt;
            values[at] = operands_[at].getNumericValue();
        }
        return values;
    }

    // /ca is the opacity for fills. getKeyIfDict gives null when a step is missing, so an unknown
    // name or a state without /ca counts as opaque and its fills are not marks.
    double opacity(const std::string& name)
    {
        QPDFObjectHandle fill = resources_.getKeyIfDict("/ExtGState").getKeyIfDict(name).getKeyIfDict("/ca");
        return fill.isNumber() ? fill.getNumericValue() : 1;
    }

    // The mark a colour numbers: its red, green and blue bytes, big end first.
    std::optional<std::size_t> mark() const
    {
        if (state_.opacity >= kMarkOpacity)
            return std::nullopt;
        std::size_t number = 0;
        // Rounding makes up for the few decimals a colour is written with. For 0 0.00392 0.01176
        // the bytes are 0, 1 and 3, so the number is 259 and the index 258; cutting off instead
        // would give 0, 0 and 2.
        for (double part : state_.colour)
            number = number << 8 | static_cast<std::size_t>(std::lround(std::clamp(part, 0.0, 1.0) * 255));
        // Keeps every index below the length of the list, which add_pdf_links relies on when it
        // looks up marks[index].
        if (number == 0 || number > marks_)
            return std::nullopt;
        return number - 1;
    }

    // Records the upright box around each rectangle of the path. All four corners are transformed
    // because the matrix may flip or turn the page: y 20 with height 10 under a flip to 100 - y
    // gives 80 and 70, stored as bottom 70 and top 80.
    void fill()
    {
        auto index = mark();
        if (!index)
            return;
        const Matrix& m = state_.ctm;
        for (const auto& [x, y, width, height] : path_) {
            // Starts inside out, so the first corner sets all four sides.
            Box box { INFINITY, INFINITY, -INFINITY, -INFINITY };
            for (auto [px, py] : { std::pair { x, y }, { x + width, y }, { x, y + height }, { x + width, y + height } }) {
                double page_x = m[0] * px + m[2] * py + m[4];
                double page_y = m[1] * px + m[3] * py + m[5];
                box = { std::min(box.left, page_x), std::min(box.bottom, page_y), std::max(box.right, page_x), std::max(box.top, page_y) };
            }
            // An entry comes into being only together with its first box, so a list in `boxes` is
            // never empty and its front is the box drawn first.
            boxes[*index].push_back(box);
        }
    }

    QPDFObjectHandle resources_;
    std::size_t marks_;
    std::vector<QPDFObjectHandle> operands_;
    State state_;
    std::vector<State> saved_;
    // x, y, width and height of each re since the path was last painted or ended.
    std::vector<std::array<double, 4>> path_;
};

// Numbers are written to two decimals.
QPDFObjectHandle number_array(std::initializer_list<double> values)
{
    std::vector<QPDFObjectHandle> items;
    for (double value : values)
        items.push_back(QPDFObjectHandle::newReal(value, 2));
    return QPDFObjectHandle::newArray(items);
}

// The link has no goal yet; the caller adds /Dest or /A. The zero border keeps viewers from
// drawing their default frame round it.
QPDFObjectHandle link_over(const Box& box)
{
    QPDFObjectHandle link = QPDFObjectHandle::newDictionary();
    link.replaceKey("/Type", QPDFObjectHandle::newName("/Annot"));
    link.replaceKey("/Subtype", QPDFObjectHandle::newName("/Link"));
    link.replaceKey("/Rect", number_array({ box.left, box.bottom, box.right, box.top }));
    link.replaceKey("/Border", number_array({ 0, 0, 0 }));
    return link;
}

} // namespace

std::vector<PdfMark> pdf_marks_from(const support::Json& list)
{
    std::vector<PdfMark> marks;
    if (!list.is_array())
        return marks;
    // Each entry yields one mark, even a useless one. Leaving one out would shift the numbers of
    // all that follow.
    for (const auto& entry : list) {
        if (marks.size() == kMostMarks)
            break;
        // An address without text is the mark that links nowhere; add_pdf_links passes over it.
        PdfMark mark { PdfMark::Kind::Address, {} };
        auto text = [&](const char* key) {
            const auto found = entry.is_object() ? entry.find(key) : entry.end();
            return found != entry.end() && found->is_string() ? std::optional(found->get<std::string>()) : std::nullopt;
        };
        // The first usable key wins. An address that is_address refuses does not end the search: a
        // jump or target in the same entry is still taken.
        if (auto address = text("address"); address && is_address(*address))
            mark.value = *address;
        else if (auto jump = text("jump"))
            mark = { PdfMark::Kind::Jump, *jump };
        else if (auto target = text("target"))
            mark = { PdfMark::Kind::Target, *target };
        marks.push_back(std::move(mark));
    }
    return marks;
}

bool add_pdf_links(QPDF& pdf, const std::vector<PdfMark>& marks)
{
    if (marks.empty())
        return false;
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
    std::vector<std::map<std::size_t, std::vector<Box>>> boxes;
    for (QPDFPageObjectHelper& page : pages) {
        // getAttribute also finds resources a page inherits from the page tree. Passing false
        // leaves shared ones uncopied, as they are only read.
        MarkedBoxes found(page.getAttribute("/Resources", false), marks.size());
        page.parseContents(&found);
        boxes.push_back(std::move(found.boxes));
    }
    // Where each target first shows: its page and the top left of its box.
    std::map<std::string, QPDFObjectHandle> destinations;
    for (std::size_t at = 0; at < pages.size(); ++at) {
        for (const auto& [index, drawn] : boxes[at]) {
            // When several targets share a name, the earliest page wins and, on one page, the
            // lowest mark number.
            if (marks[index].kind != PdfMark::Kind::Target || destinations.count(marks[index].value))
                continue;
            const Box& box = drawn.front();
            // The closing null leaves the reader's zoom as it is.
            destinations[marks[index].value] = QPDFObjectHandle::newArray({ pages[at].getObjectHandle(), QPDFObjectHandle::newName("/XYZ"),
                QPDFObjectHandle::newReal(box.left, 2), QPDFObjectHandle::newReal(box.top, 2), QPDFObjectHandle::newNull() });
        }
    }
    bool added = false;
    for (std::size_t at = 0; at < pages.size(); ++at) {
        QPDFObjectHandle page = pages[at].getObjectHandle();
        for (const auto& [index, drawn] : boxes[at]) {
            const PdfMark& mark = marks[index];
            std::optional<QPDFObjectHandle> destination;
            if (mark.kind == PdfMark::Kind::Jump && destinations.count(mark.value))
                destination = destinations[mark.value];
            // Targets, jumps to a name that was not drawn and addresses without text get no link.
            if (!destination && (mark.kind != PdfMark::Kind::Address || mark.value.empty()))
                continue;
            // Made only once a link is certain; annotations the page already has are kept.
            if (!page.getKey("/Annots").isArray())
                page.replaceKey("/Annots", QPDFObjectHandle::newArray());
            // A mark can have several boxes, for instance when a link runs over two lines; each
            // gets its own annotation with the same goal.
            for (const Box& box : drawn) {
                QPDFObjectHandle link = link_over(box);
                if (destination)
                    link.replaceKey("/Dest", *destination);
                else {
                    QPDFObjectHandle action = QPDFObjectHandle::newDictionary();
                    action.replaceKey("/S", QPDFObjectHandle::newName("/URI"));
                    action.replaceKey("/URI", QPDFObjectHandle::newString(mark.value));
                    link.replaceKey("/A", action);
                }
                page.getKey("/Annots").appendItem(pdf.makeIndirectObject(link));
                added = true;
            }
        }
    }
    return added;
}

} // namespace brin::shell
