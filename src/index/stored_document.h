#pragma once
// One document of the warm index as it is kept between answers: every text
// of its record (names, headings, links, tags, properties) and the keys
// the lookups use live in one arena string, and the records hold offsets
// into it. A document with many headings and links costs a few
// allocations instead of one or two per heading, link and key, and the
// replies are written from it directly.
//
//   StoredDocument stored(extract_document_metadata(...));
//   for (auto heading : stored.headings()) use(heading.text);

#include "index/records.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brin::index {

/// A piece of a stored document's arena.
struct TextRef {
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
};

struct PackedHeading {
    TextRef text;
    TextRef slug;
    std::uint64_t line = 0;
    std::uint8_t level = 1;
};

struct PackedLink {
    TextRef target;
    TextRef label;
    std::uint64_t line = 0;
    bool has_label = false;
    bool embed = false;
    bool external = false;
};

struct PackedProperty {
    TextRef key;
    /// Its values in the document's list of property values.
    std::uint32_t first_value = 0;
    std::uint32_t value_count = 0;
};

struct HeadingView {
    std::uint8_t level = 1;
    std::string_view text;
    std::string_view slug;
    std::uint64_t line = 0;
};

struct LinkView {
    std::string_view target;
    std::optional<std::string_view> label;
    std::uint64_t line = 0;
    bool embed = false;
    bool external = false;
};

class StoredDocument;

/// A list of a stored document's records, read as views into its arena.
template<typename Packed, typename View>
class PackedList {
public:
    PackedList(const StoredDocument& document, std::span<const Packed> items) : m_document(&document), m_items(items) {}

    class iterator {
    public:
        iterator(const StoredDocument* document, const Packed* at) : m_document(document), m_at(at) {}
        View operator*() const;
        iterator& operator++()
        {
            ++m_at;
            return *this;
        }
        bool operator==(const iterator&) const = default;

    private:
        const StoredDocument* m_document;
        const Packed* m_at;
    };

    std::size_t size() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }
    View operator[](std::size_t index) const { return *iterator(m_document, &m_items[index]); }
    iterator begin() const { return { m_document, m_items.data() }; }
    iterator end() const { return { m_document, m_items.data() + m_items.size() }; }

private:
    const StoredDocument* m_document;
    std::span<const Packed> m_items;
};

using TextList = PackedList<TextRef, std::string_view>;

struct PropertyView {
    std::string_view key;
    TextList values;
};

class StoredDocument {
public:
    /// Packs the record and computes its lookup keys: the key of each wiki
    /// link, the path each Markdown link names, the answer order.
    explicit StoredDocument(const IndexDocument& document);

    /// The record as plain values.
    IndexDocument record() const;

    std::string_view root() const { return text(m_root); }
    std::string_view path() const { return text(m_path); }
    std::string_view relative_path() const { return text(m_relative_path); }
    std::string_view name() const { return text(m_name); }
    std::string_view title() const { return text(m_title); }
    std::uint64_t bytes() const { return m_bytes; }
    std::optional<std::uint64_t> modified_ms() const { return m_modified_ms; }
    bool fields_truncated() const { return m_fields_truncated; }
    const std::vector<std::uint64_t>& unplaced_link_lines() const { return m_unplaced_link_lines; }

    PackedList<PackedHeading, HeadingView> headings() const { return { *this, m_headings }; }
    PackedList<PackedLink, LinkView> wiki_links() const { return { *this, m_wiki_links }; }
    PackedList<PackedLink, LinkView> markdown_links() const { return { *this, m_markdown_links }; }
    TextList tags() const { return { *this, m_tags }; }
    PackedList<PackedProperty, PropertyView> properties() const { return { *this, m_properties }; }

    /// The key of the wiki link at `link`, as `normalize_link_target` gives it.
    std::string_view wiki_key(std::size_t link) const { return text(m_wiki_keys[link]); }
    /// The path the Markdown link at `link` names; none for external or empty targets.
    std::optional<std::string_view> markdown_path(std::size_t link) const;

    /// The order documents are answered in: root, then relative path, both
    /// ignoring case, then the exact path.
    bool answers_before(const StoredDocument& other) const;

    /// About the size of the document's JSON object: a reply reserves it,
    /// so that a long reply is not copied while it grows.
    std::size_t reply_size_hint() const;

    std::string_view text(TextRef ref) const { return std::string_view(m_arena).substr(ref.offset, ref.size); }
    HeadingView view(const PackedHeading& heading) const { return { heading.level, text(heading.text), text(heading.slug), heading.line }; }
    LinkView view(const PackedLink& link) const;
    PropertyView view(const PackedProperty& property) const;
    std::string_view view(TextRef ref) const { return text(ref); }

private:
    TextRef add(std::string_view text);
    PackedLink pack(const IndexLink& link);

    std::string m_arena;
    TextRef m_root, m_path, m_relative_path, m_name, m_title;
    TextRef m_order_root, m_order_relative_path;
    std::uint64_t m_bytes = 0;
    std::optional<std::uint64_t> m_modified_ms;
    bool m_fields_truncated = false;
    std::vector<PackedHeading> m_headings;
    std::vector<PackedLink> m_wiki_links;
    std::vector<PackedLink> m_markdown_links;
    std::vector<TextRef> m_tags;
    std::vector<PackedProperty> m_properties;
    std::vector<TextRef> m_property_values;
    std::vector<TextRef> m_wiki_keys;
    std::vector<std::optional<TextRef>> m_markdown_paths;
    std::vector<std::uint64_t> m_unplaced_link_lines;
};

/// Writes the document object of the scan and query replies, so both
/// answer with identical objects. Optional fields (`modifiedMs`, `label`)
/// are left out when absent, never written as null.
void write_index_document(support::JsonWriter& out, const StoredDocument& document);

template<typename Packed, typename View>
View PackedList<Packed, View>::iterator::operator*() const
{
    return m_document->view(*m_at);
}

} // namespace brin::index
