/*
 * Keeps a document compactly: its texts go one after another into a single arena, and the records
 * hold offsets and lengths into it. The constructor packs the extracted document and also stores
 * lower-cased sort keys, normalized wiki targets and resolved link paths, so that later lookups
 * need not work them out again. Views put the records together on reading; record() copies them
 * back into plain form, and write_index_document writes them as JSON by way of a buffer.
 */
#include "index/stored_document.h"

#include "index/link_resolution.h"
#include "index/unicode_text.h"

#include <charconv>
#include <stdexcept>

namespace brin::index {

StoredDocument::StoredDocument(const IndexDocument& document)
    : m_bytes(document.bytes)
    , m_modified_ms(document.modified_ms)
    , m_fields_truncated(document.fields_truncated)
    , m_unplaced_link_lines(document.unplaced_link_lines)
{
    m_root = add(document.root);
    m_path = add(document.path);
    m_relative_path = add(document.relative_path);
    m_name = add(document.name);
    m_title = add(document.title);
    // Lower-cased copies used only for ordering; answers_before compares them without folding case
    // each time.
    m_order_root = add(lower_case(document.root));
    m_order_relative_path = add(lower_case(document.relative_path));
    m_headings.reserve(document.headings.size());
    for (const auto& heading : document.headings)
        m_headings.push_back({ add(heading.text), add(heading.slug), heading.line, heading.level });
    m_wiki_links.reserve(document.wiki_links.size());
    m_wiki_keys.reserve(document.wiki_links.size());
    // Each link gets exactly one key, so the same index serves both lists.
    for (const auto& link : document.wiki_links) {
        m_wiki_links.push_back(pack(link));
        m_wiki_keys.push_back(add(normalize_link_target(link.target)));
    }
    m_markdown_links.reserve(document.markdown_links.size());
    m_markdown_paths.reserve(document.markdown_links.size());
    for (const auto& link : document.markdown_links) {
        m_markdown_links.push_back(pack(link));
        auto path = resolve_link_path(document.path, link.target);
        // A link that resolves to no path still takes a slot, which keeps this list in step with
        // the links for markdown_path.
        m_markdown_paths.push_back(path ? std::optional(add(*path)) : std::nullopt);
    }
    m_tags.reserve(document.tags.size());
    for (const auto& tag : document.tags)
        m_tags.push_back(add(tag));
    m_properties.reserve(document.properties.size());
    for (const auto& property : document.properties) {
        // The values of all properties share one list, and each property notes where its own
        // begin. With two values in the first property and three in the second, the slices are (0,
        // 2) and (2, 3). The start must be read before the values are appended.
        PackedProperty packed { add(property.key), static_cast<std::uint32_t>(m_property_values.size()), static_cast<std::uint32_t>(property.values.size()) };
        for (const auto& value : property.values)
            m_property_values.push_back(add(value));
        m_properties.push_back(packed);
    }
    m_arena.shrink_to_fit();
}

// The reference is an offset and a length rather than a pointer, so it stays good when the arena
// grows and moves. Adding "abc" to an arena of 10 bytes gives offset 10 and size 3.
TextRef StoredDocument::add(std::string_view text)
{
    // Documents are read within a few mebibytes, so their texts stay far
    // below what an offset can reach.
    if (m_arena.size() + text.size() > UINT32_MAX)
        throw std::length_error("an indexed document's texts exceed 4 GiB");
    TextRef ref { static_cast<std::uint32_t>(m_arena.size()), static_cast<std::uint32_t>(text.size()) };
    m_arena.append(text);
    return ref;
}

// A missing label and an empty one both have size zero, so has_label is kept to tell them apart.
PackedLink StoredDocument::pack(const IndexLink& link)
{
    return { add(link.target), link.label ? add(*link.label) : TextRef {}, link.line, link.label.has_value(), link.embed, link.external };
}

LinkView StoredDocument::view(const PackedLink& link) const
{
    return { text(link.target), link.has_label ? std::optional(text(link.label)) : std::nullopt, link.line, link.embed, link.external };
}

// Cuts the property's own slice out of the shared value list, using the start and count set by the
// constructor.
PropertyView StoredDocument::view(const PackedProperty& property) const
{
    return { text(property.key), TextList(*this, std::span(m_property_values).subspan(property.first_value, property.value_count)) };
}

// The index is that of the link among the Markdown links and is not checked here. The result is
// empty when the target resolved to no path.
std::optional<std::string_view> StoredDocument::markdown_path(std::size_t link) const
{
    const auto& path = m_markdown_paths[link];
    return path ? std::optional(text(*path)) : std::nullopt;
}

// An estimate, not a bound: characters that need escaping take more room than is counted here.
std::size_t StoredDocument::reply_size_hint() const
{
    // The texts as written, and about what each record adds around them
    // (keys, numbers, punctuation). Kept close, since a reply reserved far
    // beyond its size would be given fresh pages instead of reused ones.
    std::size_t bytes = 240 + root().size() + path().size() + relative_path().size() + name().size() + title().size();
    for (const auto& heading : m_headings)
        bytes += 48 + heading.text.size + heading.slug.size;
    // The 11 bytes are the label's comma, key, colon and two quotes, which are written only when
    // there is a label.
    for (const auto* links : { &m_wiki_links, &m_markdown_links })
        for (const auto& link : *links)
            bytes += 64 + link.target.size + (link.has_label ? 11 + link.label.size : 0);
    for (const auto& tag : m_tags)
        bytes += 3 + tag.size;
    for (const auto& property : m_properties)
        bytes += 24 + property.key.size;
    for (const auto& value : m_property_values)
        bytes += 3 + value.size;
    return bytes;
}

// Orders by root, then by relative path, both without regard to case, and last by the exact path.
// In one root "Notes.md" and "notes.md" tie on the first two keys, and the path puts the capital
// first.
bool StoredDocument::answers_before(const StoredDocument& other) const
{
    for (auto [mine, theirs] : { std::pair(m_order_root, other.m_order_root), std::pair(m_order_relative_path, other.m_order_relative_path), std::pair(m_path, other.m_path) }) {
        auto a = text(mine);
        auto b = other.text(theirs);
        if (a != b)
            return a < b;
    }
    // Equal documents must compare false both ways, as a sort's strict ordering requires.
    return false;
}

// Undoes the constructor's packing. The strings are copies, so the record does not depend on this
// object; the sort keys, wiki keys and resolved paths have no field there and are left out.
IndexDocument StoredDocument::record() const
{
    auto link_record = [](const LinkView& link) {
        return IndexLink { std::string(link.target), link.label ? std::optional<std::string>(*link.label) : std::nullopt, link.line, link.embed, link.external };
    };
    IndexDocument document;
    document.root = root();
    document.path = path();
    document.relative_path = relative_path();
    document.name = name();
    document.title = title();
    document.bytes = m_bytes;
    document.modified_ms = m_modified_ms;
    // The level comes first in IndexHeading but last in the packed heading, so the order of the
    // values matters here.
    for (auto heading : headings())
        document.headings.push_back({ heading.level, std::string(heading.text), std::string(heading.slug), heading.line });
    for (auto link : wiki_links())
        document.wiki_links.push_back(link_record(link));
    for (auto link : markdown_links())
        document.markdown_links.push_back(link_record(link));
    for (auto tag : tags())
        document.tags.emplace_back(tag);
    for (auto property : properties()) {
        IndexProperty record { std::string(property.key), {} };
        for (auto value : property.values)
            record.values.emplace_back(value);
        document.properties.push_back(std::move(record));
    }
    document.fields_truncated = m_fields_truncated;
    document.unplaced_link_lines = m_unplaced_link_lines;
    return document;
}

namespace {

// The document's object written piece by piece into one string: each
// reply writes thousands of them, and the fixed parts go in whole.
class DocumentJson {
public:
    explicit DocumentJson(std::string& out) : m_out(out) {}

    // Appends as is, without quotes or escaping, so it is for JSON syntax only; document texts go
    // through text().
    DocumentJson& operator<<(std::string_view fixed)
    {
        m_out += fixed;
        return *this;
    }
    DocumentJson& text(std::string_view text)
    {
        support::append_json_string(m_out, text);
        return *this;
    }
    DocumentJson& number(std::uint64_t value)
    {
        // The largest 64-bit value has 20 digits, so the conversion cannot run out of room. Only
        // the digits up to the returned end are appended, as no terminator is written.
        char digits[24];
        m_out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
        return *this;
    }
    DocumentJson& boolean(bool value) { return *this << (value ? "true" : "false"); }

    DocumentJson& texts(const TextList& texts)
    {
        *this << "[";
        // The comma goes before every text but the first, so an empty list gives "[]".
        for (std::size_t i = 0; i < texts.size(); ++i)
            (i ? *this << "," : *this).text(texts[i]);
        return *this << "]";
    }
    DocumentJson& links(const PackedList<PackedLink, LinkView>& links)
    {
        *this << "[";
        for (std::size_t i = 0; i < links.size(); ++i) {
            auto link = links[i];
            *this << (i ? ",{\"target\":" : "{\"target\":");
            text(link.target);
            // Without a label the key is left out altogether, while an empty label is still
            // written as an empty string.
            if (link.label)
                (*this << ",\"label\":").text(*link.label);
            (*this << ",\"line\":").number(link.line) << ",\"embed\":";
            boolean(link.embed) << ",\"external\":";
            boolean(link.external) << "}";
        }
        return *this << "]";
    }

private:
    std::string& m_out;
};

} // namespace

// The object is finished in the buffer and handed over in one call. The next document on this
// thread overwrites the buffer, so nothing may keep a view of it.
void write_index_document(support::JsonWriter& out, const StoredDocument& document)
{
    // One buffer per thread, kept between documents.
    thread_local std::string buffer;
    buffer.clear();
    DocumentJson json(buffer);
    (json << "{\"root\":").text(document.root()) << ",\"path\":";
    json.text(document.path()) << ",\"relativePath\":";
    json.text(document.relative_path()) << ",\"name\":";
    json.text(document.name()) << ",\"title\":";
    json.text(document.title()) << ",\"bytes\":";
    json.number(document.bytes());
    // An unknown modification time leaves the key out rather than writing null or zero.
    if (auto modified = document.modified_ms())
        (json << ",\"modifiedMs\":").number(*modified);
    json << ",\"headings\":[";
    auto headings = document.headings();
    for (std::size_t i = 0; i < headings.size(); ++i) {
        auto heading = headings[i];
        (json << (i ? ",{\"level\":" : "{\"level\":")).number(heading.level) << ",\"text\":";
        json.text(heading.text) << ",\"slug\":";
        json.text(heading.slug) << ",\"line\":";
        json.number(heading.line) << "}";
    }
    json << "],\"wikiLinks\":";
    json.links(document.wiki_links()) << ",\"markdownLinks\":";
    json.links(document.markdown_links()) << ",\"tags\":";
    json.texts(document.tags()) << ",\"properties\":[";
    auto properties = document.properties();
    for (std::size_t i = 0; i < properties.size(); ++i) {
        auto property = properties[i];
        (json << (i ? ",{\"key\":" : "{\"key\":")).text(property.key) << ",\"values\":";
        json.texts(property.values) << "}";
    }
    json << "],\"fieldsTruncated\":";
    json.boolean(document.fields_truncated()) << "}";
    out.raw(buffer);
}

} // namespace brin::index
