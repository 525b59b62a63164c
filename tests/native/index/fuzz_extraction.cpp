// libFuzzer entry for the Markdown extraction and the front-matter reader.
// Any input must extract without crashing, and every link range must lie
// inside the text on character boundaries; a wiki link's range holds its
// target exactly, a Markdown link's range the target as written (escapes
// and character references decoded).

#include "index/front_matter.h"
#include "index/metadata.h"
#include "index/text_helpers.h"
#include "support/utf8.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto text = brin::support::make_valid_utf8(std::string_view(reinterpret_cast<const char*>(data), size));
    auto front_matter = brin::index::parse_front_matter(brin::index::split_lines(text));
    auto body = brin::index::collect_headings_and_links(text, front_matter.body_start_line);
    auto boundary = [&](std::uint64_t at) { return at == text.size() || (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80); };
    for (const auto& link : body.links) {
        if (link.start > link.end || link.end > text.size() || !boundary(link.start) || !boundary(link.end))
            std::abort();
        auto written = std::string_view(text).substr(link.start, link.end - link.start);
        if (link.kind == brin::index::LinkKind::wiki && written != link.target)
            std::abort();
        if (link.kind == brin::index::LinkKind::markdown && link.target.size() < 1000 && brin::index::decode_link_destination(written) != link.target)
            std::abort();
    }
    static_cast<void>(brin::index::extract_document_metadata("/w", "/w/fuzz.md", text, size, std::nullopt));
    return 0;
}
