/*
 * Finds the links that point at one document. The target text is first resolved to a single
 * indexed document; that document's path then looks up Markdown links and its keys look up wiki
 * links in the snapshot's maps. The matches are sorted, counted and cut to the limit, in that
 * order, before they are written as JSON. The worker does the same after refreshing the shared
 * index.
 */
#include "index/backlinks.h"

#include "index/index_cache.h"
#include "index/link_maps.h"
#include "index/link_resolution.h"
#include "index/records.h"
#include "index/unicode_text.h"
#include "workspace/path_rules.h"
#include "workspace/path_text.h"

#include <algorithm>

namespace brin::index {

using support::Error;
using support::Result;

namespace {

constexpr std::size_t max_target_chars = 4096;
constexpr std::uint64_t default_limit = 500;
constexpr std::uint64_t max_limit = 2000;

const char* ambiguous = "backlink target is ambiguous; use a root-relative path";

// The pointer returned leads into the snapshot, so it must not be used after the snapshot is gone.
Result<const StoredDocument*> resolve_target(const IndexSnapshot& index, const std::string& target)
{
    // An absolute target is matched by path alone. One that exists on disk but was not indexed is
    // an error and does not fall through to the name and key lookups.
    if (target.starts_with('/')) {
        auto canonical = workspace::canonicalize(target);
        if (!canonical)
            return Error("cannot resolve backlink target: " + canonical.error().message());
        for (const auto& entry : index.documents)
            if (workspace::same_path(entry->document.path(), *canonical))
                return &entry->document;
        return Error("backlink target is not in the scanned workspace");
    }
    // First the relative path or the file name, then any key the document
    // answers to; more than one document at the first pass that finds any
    // is ambiguous.
    const auto& maps = index.maps();
    auto key = normalize_link_target(target);
    DocumentList first;
    for_each_listed(maps.documents_by_relative_key, key, [&](std::uint32_t d) { first.push_back(d); });
    for_each_listed(maps.documents_by_name, ascii_lower(trim_white_space(target)), [&](std::uint32_t d) { first.push_back(d); });
    // A document can be listed both by its relative path and by its name. Without removing
    // repeats, a list such as [3, 3] would count as two documents and be called ambiguous.
    std::sort(first.begin(), first.end());
    first.erase(std::unique(first.begin(), first.end()), first.end());
    DocumentList second;
    for_each_listed(maps.documents_by_link_key, key, [&](std::uint32_t d) { second.push_back(d); });
    // The key matches count only when the first list is empty, so a document found by path or name
    // wins over others that merely share a key with the target.
    for (const auto* found : { &first, &second }) {
        if (found->size() > 1)
            return Error(ambiguous);
        if (found->size() == 1)
            return &index.documents[found->front()]->document;
    }
    return Error("backlink target was not found in the workspace");
}

// Copies the texts into strings of its own, so that a result can outlive the snapshot it came
// from.
Backlink backlink_from(const StoredDocument& document, const LinkView& link, const char* kind)
{
    return { std::string(document.path()), std::string(document.relative_path()), std::string(document.title()), link.line, kind,
        std::string(link.target), link.label ? std::optional<std::string>(*link.label) : std::nullopt };
}

} // namespace

bool compare_backlinks(const Backlink& a, const Backlink& b)
{
    // Paths that differ only in case compare equal here and are then ordered by line, kind and
    // target.
    auto left = lower_case(a.source_path);
    auto right = lower_case(b.source_path);
    if (left != right)
        return left < right;
    if (a.line != b.line)
        return a.line < b.line;
    if (a.kind != b.kind)
        return a.kind < b.kind;
    return a.target < b.target;
}

Result<BacklinksResult> find_backlinks(const IndexSnapshot& index, const std::string& target, std::optional<std::uint64_t> limit)
{
    if (trim_white_space(target).empty() || char_count(target) > max_target_chars)
        return Error("backlink target is empty or too long");
    const auto* resolved = BRIN_TRY(resolve_target(index, target));
    const std::string target_path(resolved->path());
    const auto& maps = index.maps();

    std::vector<Backlink> found;
    auto add_markdown = [&](const LinkSource& source) {
        const auto& document = index.documents[source.document]->document;
        found.push_back(backlink_from(document, document.markdown_links()[source.link], "markdown"));
    };
    for_each_listed(maps.markdown_links_by_path, target_path, add_markdown);
    // A link may leave out the "md" extension of the document it names.
    if (target_path.ends_with(".md")) {
        // For "/n/a.md" this also looks up links stored as "/n/a". The check below confirms that
        // such a shortened path really names the target before its links are counted.
        auto without = target_path.substr(0, target_path.size() - 3);
        if (link_path_names_document(without, target_path))
            for_each_listed(maps.markdown_links_by_path, without, add_markdown);
    }
    // Wiki links are stored by key rather than by path, so each key the document answers to needs
    // its own lookup.
    for (const auto& key : document_link_keys(resolved->relative_path(), resolved->name(), resolved->title())) {
        for_each_listed(maps.wiki_links_by_key, key, [&](const LinkSource& source) {
            const auto& document = index.documents[source.document]->document;
            found.push_back(backlink_from(document, document.wiki_links()[source.link], "wiki"));
        });
    }
    // Sorting comes before the cut, so the links kept are the first in order and not the first
    // found. Being stable, the sort leaves links that compare equal in the order they were
    // collected.
    std::stable_sort(found.begin(), found.end(), compare_backlinks);

    BacklinksResult result;
    result.target_path = target_path;
    // Must be taken before the resize below, as it reports all matches and decides `truncated`.
    result.total_matches = found.size();
    // A limit above the maximum is lowered without an error: with 2500 matches and a limit of
    // 3000, 2000 are returned and `truncated` is set. A limit of 0 returns no links but still
    // gives the total.
    std::uint64_t keep = limit ? std::min(*limit, max_limit) : default_limit;
    if (found.size() > keep)
        found.resize(keep);
    result.backlinks = std::move(found);
    result.truncated = result.total_matches > keep;
    result.index_truncated = index.truncated;
    return result;
}

Result<BacklinksResult> workspace_backlinks_worker(
    const std::vector<std::string>& roots, const std::string& target, std::optional<std::uint64_t> limit)
{
    // Holding the snapshot in this local keeps it alive while the search follows pointers into it.
    auto index = BRIN_TRY(shared_index_cache().refresh(roots));
    return find_backlinks(*index, target, limit);
}

support::JsonText backlinks_reply_text(const BacklinksResult& result)
{
    support::JsonWriter out;
    out.begin_object();
    out.string_field("targetPath", result.target_path);
    out.key("backlinks");
    out.begin_array();
    for (const auto& link : result.backlinks) {
        out.begin_object();
        out.string_field("sourcePath", link.source_path);
        out.string_field("sourceRelativePath", link.source_relative_path);
        out.string_field("sourceTitle", link.source_title);
        out.number_field("line", link.line);
        out.string_field("kind", link.kind);
        out.string_field("target", link.target);
        // A link without a label has no "label" key at all, rather than a null one.
        if (link.label)
            out.string_field("label", *link.label);
        out.end_object();
    }
    out.end_array();
    return finish_listing_reply(std::move(out), result.total_matches, result.truncated, result.index_truncated);
}

} // namespace brin::index
