#include "shell/pdf_fonts.h"

#include <hb-subset.h>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <map>
#include <memory>
#include <set>
#include <system_error>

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

// The glyphs a CID font draws, read from its widths array: "c [w1 w2 …]"
// covers c onwards, "c_first c_last w" the range. Glyph 0 is always kept.
Glyphs used_glyphs(QPDFObjectHandle font)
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

// Each embedded font file with the glyphs of every CID font that uses it.
std::map<QPDFObjGen, std::pair<QPDFObjectHandle, Glyphs>> font_files(QPDF& pdf)
{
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
        entry.second.merge(used_glyphs(object));
    }
    return files;
}

} // namespace

bool subset_pdf_fonts(const std::filesystem::path& path)
{
    std::filesystem::path partial = path;
    partial += ".partial";
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(path.c_str());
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
        if (!smaller)
            return false;
        QPDFWriter writer(pdf, partial.c_str());
        writer.setCompressStreams(true);
        writer.write();
        std::filesystem::rename(partial, path);
        return true;
    } catch (const std::exception&) {
        // A file this cannot read or write stays as the printer left it.
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        return false;
    }
}

} // namespace brin::shell
