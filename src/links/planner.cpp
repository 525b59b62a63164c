#include "links/planner.h"

#include "index/front_matter.h"
#include "index/index_cache.h"
#include "index/link_resolution.h"
#include "index/metadata.h"
#include "index/text_helpers.h"
#include "index/unicode_text.h"
#include "links/link_paths.h"
#include "links/raw_text.h"
#include "links/wiki_words.h"
#include "support/documents.h"
#include "support/unicode.h"
#include "workspace/io_error.h"
#include "workspace/path_rules.h"
#include "workspace/path_text.h"
#include "workspace/read_capped.h"

#include <sys/stat.h>

#include <algorithm>
#include <set>

namespace brin::workspace {

using support::Error;
using support::Result;

namespace {

std::string relative_text(std::string_view path, std::string_view root)
{
    auto rest = strip_path_prefix(path, root);
    if (!rest)
        return join_path_components(path);
    std::string joined;
    for (auto part : *rest)
        joined += (joined.empty() ? "" : "/") + std::string(part);
    return join_path_components(joined);
}

std::optional<std::string> stem_of(std::string_view path)
{
    auto name = file_name_of(path);
    if (!name)
        return std::nullopt;
    auto dot = name->rfind('.');
    return support::path_to_string(dot == std::string::npos || dot == 0 ? *name : name->substr(0, dot));
}

// `path` without a Markdown extension, in any case; other extensions (a
// picture's) stay, as a wiki link writes them.
std::string without_markdown_extension(std::string_view path)
{
    for (std::string_view extension : { ".md", ".markdown", ".mdown", ".mkd" }) {
        if (path.size() > extension.size() && index::lower_case(path.substr(path.size() - extension.size())) == extension)
            return std::string(path.substr(0, path.size() - extension.size()));
    }
    return std::string(path);
}

struct MoveKeys {
    std::string old_path_key;
    std::optional<std::string> old_name_key;
    std::string new_path;  // below the root, as written
    std::string new_path_link;  // new_path as a wiki link names it: no Markdown extension
    std::string new_name;
    /// The path keys of the root's documents, which a link read from its
    /// note's folder may name first.
    std::set<std::string, std::less<>> document_keys;
    /// Another document has the source's name: a link by name alone names
    /// neither.
    bool name_shared = false;
};

MoveKeys move_keys(const MoveEndpoints& move, const index::IndexSnapshot& snapshot)
{
    MoveKeys keys;
    keys.old_path_key = index::normalize_link_target(relative_text(move.source, move.root));
    if (auto stem = stem_of(move.source))
        keys.old_name_key = index::normalize_link_target(*stem);
    keys.new_path = relative_text(move.destination, move.root);
    keys.new_path_link = without_markdown_extension(keys.new_path);
    keys.new_name = stem_of(move.destination).value_or("Untitled");
    std::size_t named = 0;
    for (const auto& entry : snapshot.documents) {
        const auto& document = entry->document;
        keys.document_keys.insert(index::normalize_link_target(document.relative_path()));
        auto stem = stem_of(document.path());
        if (stem && keys.old_name_key && index::normalize_link_target(*stem) == *keys.old_name_key)
            ++named;
    }
    keys.name_shared = named > 1;
    return keys;
}

// The key of the note a wiki link's key names from the folder of the
// linking note (`document_relative`, below the root): "." and ".."
// resolved, never above the root.
std::string key_from_folder(std::string_view document_relative, std::string_view key)
{
    std::vector<std::string> parts;
    auto folder = index::lower_case(document_relative.substr(0, document_relative.find_last_of('/') + 1));
    auto add = [&parts](std::string_view path) {
        for (auto part : components_of(path).names) {
            if (part == "..") {
                if (!parts.empty())
                    parts.pop_back();
            } else if (part != ".") {
                parts.emplace_back(part);
            }
        }
    };
    add(folder);
    add(key);
    std::string joined;
    for (const auto& part : parts)
        joined += (joined.empty() ? "" : "/") + part;
    return joined;
}

// Whether a wiki link of the key, in the document at `document_relative`,
// names the source, as a click on it finds its note: the note at its path
// from the linking note's folder first, else the note of that path in the
// root, else the one note of that name.
bool wiki_key_names_source(std::string_view document_relative, const std::string& key, const MoveKeys& keys)
{
    if (key.empty())
        return false;
    auto from_folder = key_from_folder(document_relative, key);
    if (from_folder == keys.old_path_key)
        return true;
    if (keys.document_keys.contains(from_folder))
        return false;
    return key == keys.old_path_key || (!keys.name_shared && key == keys.old_name_key);
}

// `path` with the leading folders that `written` spells the same, but for
// case, taken as the user wrote them.
std::string with_written_folders(std::string_view written, std::string_view path)
{
    std::string normalised(written);
    std::replace(normalised.begin(), normalised.end(), '\\', '/');
    auto written_parts = components_of(normalised).names;
    auto parts = components_of(path).names;
    std::string joined;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        bool kept = i + 1 < parts.size() && i + 1 < written_parts.size() && index::lower_case(written_parts[i]) == index::lower_case(parts[i]);
        joined += (i == 0 ? "" : "/") + std::string(kept ? written_parts[i] : parts[i]);
    }
    return joined;
}

std::optional<std::string> relative_target(std::string_view from_document, std::string_view to_path, std::string_view suffix)
{
    auto folder = parent_of(from_document);
    if (!folder)
        return std::nullopt;
    auto relative = relative_link_path(*folder, to_path);
    if (!relative)
        return std::nullopt;
    return percent_encode_path(*relative) + std::string(suffix);
}

// Whether a wiki link names its note by path (with a folder) rather than
// by name alone.
bool names_by_path(std::string_view path_part)
{
    return path_part.find_first_of("/\\") != std::string_view::npos;
}

// Whether a rewritten wiki link still names the moved note. A wiki link
// reads "#" in a name as a heading, "|" as a label, "^" as a block and a
// bracket as its own end; the path key has already lost what follows a
// "#", so the path as written is checked.
bool wiki_rewrite_holds(const index::LinkRecord& link, const MoveKeys& keys)
{
    const auto& written = names_by_path(strip_link_suffix(link.target).first) ? keys.new_path : keys.new_name;
    return written.find_first_of("#|^[]") == std::string::npos;
}

std::optional<std::string> new_target(const index::LinkRecord& link, bool in_moved_document, std::string_view document_path,
    const MoveEndpoints& move, const MoveKeys& keys)
{
    if (link.kind == index::LinkKind::wiki) {
        if (in_moved_document)
            return std::nullopt;
        auto [path_part, suffix] = strip_link_suffix(link.target);
        auto key = index::normalize_link_target(path_part);
        auto document_relative = relative_text(document_path, move.root);
        if (!wiki_key_names_source(document_relative, key, keys))
            return std::nullopt;
        if (!names_by_path(path_part))
            return keys.new_name + suffix;
        // A path from the linking note's folder stays one.
        auto from_folder = key_from_folder(document_relative, key) == keys.old_path_key;
        auto folder = parent_of(document_path);
        auto relative = from_folder && folder ? relative_link_path(*folder, without_markdown_extension(move.destination)) : std::nullopt;
        return with_written_folders(path_part, relative.value_or(keys.new_path_link)) + suffix;
    }
    if (in_moved_document) {
        auto [path_part, suffix] = strip_link_suffix(link.target);
        auto resolved = index::resolve_link_path(move.source, path_part);
        if (!resolved)
            return std::nullopt;
        bool names_itself = index::link_path_names_document(*resolved, move.source);
        // A link that names the same file from the new place (a rename in the
        // same folder, say) is already right as the user wrote it.
        if (!names_itself && index::resolve_link_path(move.destination, path_part) == resolved)
            return std::nullopt;
        std::string path = names_itself ? move.destination : *resolved;
        if (!path_starts_with(path, move.root))
            return std::nullopt;
        return relative_target(move.destination, path, suffix);
    }
    auto resolved = index::resolve_link_path(document_path, link.target);
    if (!resolved || !index::link_path_names_document(*resolved, move.source))
        return std::nullopt;
    return relative_target(document_path, move.destination, strip_link_suffix(link.target).second);
}

// Whether a wiki link already names its new target but for case (a note
// moved to another folder keeps its name): rewriting it would change only
// the words it shows.
bool still_names(const index::LinkRecord& link, std::string_view replacement)
{
    return link.kind == index::LinkKind::wiki
        && index::normalize_link_target(strip_link_suffix(link.target).first) == index::normalize_link_target(strip_link_suffix(replacement).first)
        && strip_link_suffix(link.target).second == strip_link_suffix(replacement).second;
}

bool is_boundary(std::string_view text, std::size_t offset)
{
    return offset == text.size() || (offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80);
}

// Applies decoded-text edits to the raw bytes, from the last to the first.
Result<std::string> apply_edits(const LossyText& decoded, std::string_view raw, std::vector<LinkEdit> edits)
{
    std::stable_sort(edits.begin(), edits.end(), [](const LinkEdit& a, const LinkEdit& b) { return a.start < b.start; });
    for (std::size_t i = 1; i < edits.size(); ++i)
        if (edits[i].start < edits[i - 1].end)
            return Error("overlapping link rewrites were detected");
    std::string result(raw);
    const auto& text = decoded.text();
    for (auto it = edits.rbegin(); it != edits.rend(); ++it) {
        if (it->end < it->start || it->end > text.size() || !is_boundary(text, it->start) || !is_boundary(text, it->end))
            return Error("link rewrite offsets are invalid");
        auto start = decoded.raw_offset(it->start);
        auto end = decoded.raw_offset(it->end);
        result.replace(start, end - start, it->replacement);
    }
    return result;
}

bool component_order(const std::string& a, const std::string& b)
{
    auto left = components_of(a);
    auto right = components_of(b);
    if (left.rooted != right.rooted)
        return left.rooted;
    return std::lexicographical_compare(left.names.begin(), left.names.end(), right.names.begin(), right.names.end());
}

void sort_plan(MovePlan& plan)
{
    std::vector<std::pair<std::string, std::size_t>> keyed;
    for (std::size_t i = 0; i < plan.entries.size(); ++i)
        keyed.emplace_back(support::to_lower(plan.entries[i].document_path), i);
    std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
        if (a.first != b.first)
            return a.first < b.first;
        const auto& x = plan.entries[a.second];
        const auto& y = plan.entries[b.second];
        if (x.line != y.line)
            return x.line < y.line;
        if (x.kind != y.kind)
            return x.kind < y.kind;
        return x.from < y.from;
    });
    std::vector<RewritePlanEntry> sorted;
    for (const auto& [key, i] : keyed)
        sorted.push_back(std::move(plan.entries[i]));
    plan.entries = std::move(sorted);
    std::stable_sort(plan.rewrites.begin(), plan.rewrites.end(),
        [](const DocumentRewrite& a, const DocumentRewrite& b) { return component_order(a.target_path, b.target_path); });
}

// Whether the entry may hold a link the move changes, by the keys and
// paths its links were indexed with. A document whose fields were cut
// short may hold links beyond those, so it is read in full.
bool may_link_to_source(const index::IndexEntry& entry, const MoveEndpoints& move, const MoveKeys& keys)
{
    const auto& document = entry.document;
    if (document.fields_truncated())
        return true;
    auto wiki_links = document.wiki_links();
    for (std::size_t i = 0; i < wiki_links.size(); ++i) {
        auto target = wiki_links[i].target;
        // The indexed key keeps a "?" part that the rewrite cuts off.
        auto key = target.find('?') == std::string_view::npos ? std::string(document.wiki_key(i))
                                                               : index::normalize_link_target(strip_link_suffix(target).first);
        if (wiki_key_names_source(document.relative_path(), key, keys))
            return true;
    }
    for (std::size_t i = 0; i < document.markdown_links().size(); ++i)
        if (auto path = document.markdown_path(i); path && index::link_path_names_document(*path, move.source))
            return true;
    return false;
}

std::vector<index::LinkRecord> distinct_links(std::vector<index::LinkRecord> links)
{
    std::stable_sort(links.begin(), links.end(), [](const auto& a, const auto& b) {
        return a.start != b.start ? a.start < b.start : a.end < b.end;
    });
    // Two reference links sharing one definition report the same range:
    // one edit of the definition serves both.
    std::vector<index::LinkRecord> kept;
    for (auto& link : links)
        if (kept.empty() || kept.back().start != link.start || kept.back().end != link.end)
            kept.push_back(std::move(link));
    return kept;
}

} // namespace

Result<MoveEndpoints> validate_move(std::string_view root, std::string_view source_relative, std::string_view destination_relative)
{
    MoveEndpoints move;
    move.root = BRIN_TRY(validate_workspace_root(root));
    move.source = BRIN_TRY(check_source_document(move.root, source_relative));
    move.destination = BRIN_TRY(resolve_destination(move.root, destination_relative));
    if (same_path(move.source, move.destination))
        return Error("source and destination must be different");
    return move;
}

Result<MovePlan> plan_link_rewrites(const MoveEndpoints& move)
{
    auto index = BRIN_TRY(index::shared_index_cache().refresh({ move.root }));
    struct stat info {};
    if (stat(move.source.c_str(), &info) != 0)
        return Error(last_io_error_text());
    if (static_cast<std::uint64_t>(info.st_size) > link_planning_file_limit)
        return Error("link planning requires the moved file to be at most " + std::to_string(link_planning_file_limit) + " bytes");
    auto keys = move_keys(move, *index);

    MovePlan plan;
    plan.truncated = index->truncated || index->stats.skipped_oversized > 0 || index->stats.skipped_unreadable > 0;
    std::uint64_t budget = 0;
    bool stopped = false;
    for (const auto& entry : index->documents) {
        if (stopped)
            break;
        const auto& document = entry->document;
        // A document with links the index could not place is read too: one
        // of them may name the source, and the plan shows it as not rewritten.
        const std::string document_path(document.path());
        if (!same_path(document_path, move.source) && !may_link_to_source(*entry, move, keys) && document.unplaced_link_lines().empty())
            continue;
        auto raw = BRIN_TRY(read_raw_capped(document_path, link_planning_file_limit));
        LossyText decoded(raw);
        auto front_matter = index::parse_front_matter(index::split_lines(decoded.text()));
        auto body = index::collect_headings_and_links(decoded.text(), front_matter.body_start_line);
        if (front_matter.truncated || body.truncated || document.fields_truncated())
            plan.truncated = true;
        bool moved = same_path(document_path, move.source);
        if (moved)
            plan.moved_text = raw;
        std::string target_path = moved ? move.destination : document_path;

        auto room_for_entry = [&] {
            if (plan.entries.size() < max_rewrite_entries)
                return true;
            plan.truncated = true;
            stopped = true;
            return false;
        };
        auto add_entry = [&](const index::LinkRecord& link, std::string to) {
            plan.entries.push_back({ support::path_to_string(target_path), link.line, link.kind == index::LinkKind::wiki ? "wiki" : "markdown",
                link.target, std::move(to) });
        };
        std::vector<LinkEdit> edits;
        for (const auto& link : distinct_links(std::move(body.links))) {
            if (!room_for_entry())
                break;
            auto replacement = new_target(link, moved, document_path, move, keys);
            if (!replacement || *replacement == link.target || still_names(link, *replacement))
                continue;
            auto written = *replacement;
            if (link.kind == index::LinkKind::wiki) {
                if (!wiki_rewrite_holds(link, keys))
                    plan.wiki_cannot_name = true;
                written = wiki_target_keeping_words(link, decoded.text(), std::move(written));
            }
            add_entry(link, std::move(*replacement));
            edits.push_back({ std::move(written), static_cast<std::size_t>(link.start), static_cast<std::size_t>(link.end) });
        }
        // A link whose destination could not be located is shown as not
        // rewritten, so that the user knows before applying that it will
        // go on naming the old place.
        for (const auto& unplaced : body.unplaced) {
            if (stopped || !room_for_entry())
                break;
            index::LinkRecord link { unplaced.target, std::nullopt, unplaced.line, 0, 0, unplaced.kind, false };
            auto replacement = new_target(link, moved, document_path, move, keys);
            if (replacement && *replacement != link.target)
                add_entry(link, std::string(not_rewritten));
        }
        if (stopped || edits.empty())
            continue;
        budget = budget > UINT64_MAX - 2 * raw.size() ? UINT64_MAX : budget + 2 * raw.size();
        if (budget > rewrite_byte_budget) {
            plan.truncated = true;
            break;
        }
        auto new_text = BRIN_TRY(apply_edits(decoded, raw, std::move(edits)));
        plan.rewrites.push_back({ document_path, target_path, std::move(raw), std::move(new_text) });
    }
    sort_plan(plan);
    return plan;
}

} // namespace brin::workspace
