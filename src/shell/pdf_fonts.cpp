#include "shell/pdf_fonts.h"

#include <hb-subset.h>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace brin::shell {

namespace {

using Glyphs = std::set<unsigned>;

// A glyph number read from the widths array; anything else ends the reading.
bool glyph_number(QPDFObjectHandle item, long long& value)
{
    if (!item.isInteger() || item.getIntValue() < 0 || item.getIntValue() > 0xFFFF)
        return false;
    value = item.getIntValue();
    return true;
}

// The glyphs a CID font's widths array names: "c [w1 w2 …]"
// covers c onwards, "c_first c_last w" the range. Glyph 0 is always kept.
Glyphs listed_glyphs(QPDFObjectHandle font)
{
    Glyphs glyphs { 0 };
    QPDFObjectHandle widths = font.getKey("/W");
    if (!widths.isArray())
        return glyphs;
    int count = widths.getArrayNItems();
    for (int at = 0; at < count;) {
        long long first = 0;
        if (!glyph_number(widths.getArrayItem(at), first))
            break;
        QPDFObjectHandle next = widths.getArrayItem(at + 1);
        if (next.isArray()) {
            for (int offset = 0; offset < next.getArrayNItems() && first + offset <= 0xFFFF; ++offset)
                glyphs.insert(static_cast<unsigned>(first + offset));
            at += 2;
            continue;
        }
        long long last = 0;
        if (!glyph_number(next, last) || last < first)
            break;
        for (long long glyph = first; glyph <= last; ++glyph)
            glyphs.insert(static_cast<unsigned>(glyph));
        at += 3;
    }
    return glyphs;
}

struct Blob {
    hb_blob_t* blob;
    ~Blob() { hb_blob_destroy(blob); }
};
struct Face {
    hb_face_t* face;
    ~Face() { hb_face_destroy(face); }
};
struct SubsetInput {
    hb_subset_input_t* input;
    ~SubsetInput() { hb_subset_input_destroy(input); }
};

// The font reduced to `glyphs`, or empty when it cannot be subset.
std::string subset_font(const std::string& font, const Glyphs& glyphs)
{
    Blob source { hb_blob_create(font.data(), static_cast<unsigned>(font.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr) };
    Face face { hb_face_create(source.blob, 0) };
    SubsetInput input { hb_subset_input_create_or_fail() };
    if (!input.input)
        return {};
    hb_set_t* kept = hb_subset_input_glyph_set(input.input);
    for (unsigned glyph : glyphs)
        hb_set_add(kept, glyph);
    // The page's text names glyphs by number, so the numbers must not move.
    hb_subset_input_set_flags(input.input, HB_SUBSET_FLAGS_RETAIN_GIDS);
    Face subset { hb_subset_or_fail(face.face, input.input) };
    if (!subset.face)
        return {};
    Blob result { hb_face_reference_blob(subset.face) };
    unsigned length = 0;
    const char* data = hb_blob_get_data(result.blob, &length);
    return data ? std::string(data, length) : std::string();
}

// The glyphs the text operators of a content stream draw, by CID font. Its
// strings are two-byte glyph numbers (Identity-H); the font is the one the
// last Tf chose, which q and Q save and restore.
class TextGlyphs : public QPDFObjectHandle::ParserCallbacks {
public:
    TextGlyphs(QPDFObjectHandle resources, std::map<QPDFObjGen, Glyphs>& drawn)
        : resources_(resources)
        , drawn_(drawn)
    {
    }

    void handleObject(QPDFObjectHandle object) override
    {
        if (!object.isOperator()) {
            operands_.push_back(object);
            return;
        }
        const std::string name = object.getOperatorValue();
        if (name == "q")
            saved_.push_back(font_);
        else if (name == "Q" && !saved_.empty()) {
            font_ = saved_.back();
            saved_.pop_back();
        } else if (name == "Tf" && !operands_.empty() && operands_.front().isName())
            font_ = cid_font(operands_.front().getName());
        else if ((name == "Tj" || name == "'" || name == "\"") && !operands_.empty())
            add(operands_.back());
        else if (name == "TJ" && !operands_.empty() && operands_.back().isArray()) {
            for (QPDFObjectHandle item : operands_.back().getArrayAsVector())
                add(item);
        }
        operands_.clear();
    }

    void handleEOF() override { }

private:
    std::optional<QPDFObjGen> cid_font(const std::string& name)
    {
        QPDFObjectHandle font = resources_.getKeyIfDict("/Font").getKeyIfDict(name);
        QPDFObjectHandle descendants = font.getKeyIfDict("/DescendantFonts");
        if (!descendants.isArray() || descendants.getArrayNItems() != 1 || !descendants.getArrayItem(0).isIndirect())
            return std::nullopt;
        return descendants.getArrayItem(0).getObjGen();
    }

    void add(QPDFObjectHandle text)
    {
        if (!font_ || !text.isString())
            return;
        const std::string bytes = text.getStringValue();
        for (std::size_t at = 0; at + 1 < bytes.size(); at += 2)
            drawn_[*font_].insert(static_cast<unsigned char>(bytes[at]) << 8 | static_cast<unsigned char>(bytes[at + 1]));
    }

    QPDFObjectHandle resources_;
    std::map<QPDFObjGen, Glyphs>& drawn_;
    std::vector<QPDFObjectHandle> operands_;
    std::optional<QPDFObjGen> font_;
    std::vector<std::optional<QPDFObjGen>> saved_;
};

// The glyphs drawn on every page and in the forms the pages draw.
std::map<QPDFObjGen, Glyphs> drawn_glyphs(QPDF& pdf)
{
    std::map<QPDFObjGen, Glyphs> drawn;
    for (QPDFPageObjectHelper page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        QPDFObjectHandle page_resources = page.getAttribute("/Resources", false);
        TextGlyphs on_page(page_resources, drawn);
        page.parseContents(&on_page);
        page.forEachFormXObject(true, [&](QPDFObjectHandle& form, QPDFObjectHandle&, const std::string&) {
            QPDFObjectHandle resources = form.getDict().getKey("/Resources");
            TextGlyphs in_form(resources.isDictionary() ? resources : page_resources, drawn);
            QPDFPageObjectHelper(form).parseContents(&in_form);
        });
    }
    return drawn;
}

// Each embedded font file with the glyphs of every CID font that uses it:
// those its text draws and, to be safe, those its widths array names.
std::map<QPDFObjGen, std::pair<QPDFObjectHandle, Glyphs>> font_files(QPDF& pdf)
{
    std::map<QPDFObjGen, Glyphs> drawn = drawn_glyphs(pdf);
    std::map<QPDFObjGen, std::pair<QPDFObjectHandle, Glyphs>> files;
    for (QPDFObjectHandle object : pdf.getAllObjects()) {
        if (!object.isDictionary() || !object.getKey("/Subtype").isNameAndEquals("/CIDFontType2"))
            continue;
        // Only glyph numbers that are the character codes can be read from the widths.
        if (!object.getKey("/CIDToGIDMap").isNameAndEquals("/Identity"))
            continue;
        QPDFObjectHandle file = object.getKey("/FontDescriptor").getKeyIfDict("/FontFile2");
        if (!file.isStream() || !file.isIndirect())
            continue;
        auto& entry = files[file.getObjGen()];
        entry.first = file;
        entry.second.merge(listed_glyphs(object));
        entry.second.merge(drawn[object.getObjGen()]);
    }
    return files;
}

} // namespace

bool subset_pdf_fonts(QPDF& pdf)
{
    bool smaller = false;
    for (auto& [id, entry] : font_files(pdf)) {
        auto& [file, glyphs] = entry;
        std::shared_ptr<Buffer> data = file.getStreamData(qpdf_dl_generalized);
        std::string font(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
        std::string subset = subset_font(font, glyphs);
        if (subset.empty() || subset.size() >= font.size())
            continue;
        file.replaceStreamData(subset, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
        file.getDict().replaceKey("/Length1", QPDFObjectHandle::newInteger(static_cast<long long>(subset.size())));
        smaller = true;
    }
    return smaller;
}

} // namespace brin::shell
