#include "index/stored_document.h"

#include "index/link_resolution.h"
#include "index/unicode_text.h"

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
    m_order_root = add(lower_case(document.root));
    m_order_relative_path = add(lower_case(document.relative_path));
    m_headings.reserve(document.headings.size());
    for (const auto& heading : document.headings)
        m_headings.push_back({ add(heading.text), add(heading.slug), heading.line, heading.level });
    m_wiki_links.reserve(document.wiki_links.size());
    m_wiki_keys.reserve(document.wiki_links.size());
    for (const auto& link : document.wiki_links) {
        m_wiki_links.push_back(pack(link));
        m_wiki_keys.push_back(add(normalize_link_target(link.target)));
    }
    m_markdown_links.reserve(document.markdown_links.size());
    m_markdown_paths.reserve(document.markdown_links.size());
    for (const auto& link : document.markdown_links) {
        m_markdown_links.push_back(pack(link));
        auto path = resolve_link_path(document.path, link.target);
        m_markdown_paths.push_back(path ? std::optional(add(*path)) : std::nullopt);
    }
    m_tags.reserve(document.tags.size());
    for (const auto& tag : document.tags)
        m_tags.push_back(add(tag));
    m_properties.reserve(document.properties.size());
    for (const auto& property : document.properties) {
        PackedProperty packed { add(property.key), static_cast<std::uint32_t>(m_property_values.size()), static_cast<std::uint32_t>(property.values.size()) };
        for (const auto& value : property.values)
            m_property_values.push_back(add(value));
        m_properties.push_back(packed);
    }
    m_arena.shrink_to_fit();
}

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

PackedLink StoredDocument::pack(const IndexLink& link)
{
    return { add(link.target), link.label ? add(*link.label) : TextRef {}, link.line, link.label.has_value(), link.embed, link.external };
}

LinkView StoredDocument::view(const PackedLink& link) const
{
    return { text(link.target), link.has_label ? std::optional(text(link.label)) : std::nullopt, link.line, link.embed, link.external };
}

PropertyView StoredDocument::view(const PackedProperty& property) const
{
    return { text(property.key), TextList(*this, std::span(m_property_values).subspan(property.first_value, property.value_count)) };
}

std::optional<std::string_view> StoredDocument::markdown_path(std::size_t link) const
{
    const auto& path = m_markdown_paths[link];
    return path ? std::optional(text(*path)) : std::nullopt;
}

std::size_t StoredDocument::reply_size_hint() const
{
    auto records = m_headings.size() + m_wiki_links.size() + m_markdown_links.size() + m_tags.size() + m_properties.size() + m_property_values.size();
    return 2 * m_arena.size() + 64 * records + 256;
}

bool StoredDocument::answers_before(const StoredDocument& other) const
{
    for (auto [mine, theirs] : { std::pair(m_order_root, other.m_order_root), std::pair(m_order_relative_path, other.m_order_relative_path), std::pair(m_path, other.m_path) }) {
        auto a = text(mine);
        auto b = other.text(theirs);
        if (a != b)
            return a < b;
    }
    return false;
}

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

void write_links(support::JsonWriter& out, const PackedList<PackedLink, LinkView>& links)
{
    out.begin_array();
    for (auto link : links) {
        out.begin_object();
        out.string_field("target", link.target);
        if (link.label)
            out.string_field("label", *link.label);
        out.number_field("line", link.line);
        out.boolean_field("embed", link.embed);
        out.boolean_field("external", link.external);
        out.end_object();
    }
    out.end_array();
}

void write_texts(support::JsonWriter& out, const TextList& texts)
{
    out.begin_array();
    for (auto text : texts)
        out.string(text);
    out.end_array();
}

} // namespace

void write_index_document(support::JsonWriter& out, const StoredDocument& document)
{
    out.begin_object();
    out.string_field("root", document.root());
    out.string_field("path", document.path());
    out.string_field("relativePath", document.relative_path());
    out.string_field("name", document.name());
    out.string_field("title", document.title());
    out.number_field("bytes", document.bytes());
    if (auto modified = document.modified_ms())
        out.number_field("modifiedMs", *modified);
    out.key("headings");
    out.begin_array();
    for (auto heading : document.headings()) {
        out.begin_object();
        out.number_field("level", heading.level);
        out.string_field("text", heading.text);
        out.string_field("slug", heading.slug);
        out.number_field("line", heading.line);
        out.end_object();
    }
    out.end_array();
    out.key("wikiLinks");
    write_links(out, document.wiki_links());
    out.key("markdownLinks");
    write_links(out, document.markdown_links());
    out.key("tags");
    write_texts(out, document.tags());
    out.key("properties");
    out.begin_array();
    for (auto property : document.properties()) {
        out.begin_object();
        out.string_field("key", property.key);
        out.key("values");
        write_texts(out, property.values);
        out.end_object();
    }
    out.end_array();
    out.boolean_field("fieldsTruncated", document.fields_truncated());
    out.end_object();
}

} // namespace brin::index
