#include "index/backlinks.h"

#include "index/index_builder.h"
#include "index/link_resolution.h"
#include "index/unicode_text.h"
#include "workspace/path_rules.h"
#include "workspace/path_text.h"

#include <algorithm>

namespace brin::index {

using support::Error;
using support::Json;
using support::Result;

namespace {

constexpr std::size_t max_target_chars = 4096;
constexpr std::uint64_t default_limit = 500;
constexpr std::uint64_t max_limit = 2000;

bool equals_ascii_case_insensitive(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        return lower(x) == lower(y);
    });
}

const char* ambiguous = "backlink target is ambiguous; use a root-relative path";

Result<const IndexDocument*> resolve_target(const WorkspaceIndex& index, const std::string& target)
{
    if (target.starts_with('/')) {
        auto canonical = workspace::canonicalize(target);
        if (!canonical)
            return Error("cannot resolve backlink target: " + canonical.error().message());
        for (const auto& document : index.documents)
            if (workspace::same_path(document.path, *canonical))
                return &document;
        return Error("backlink target is not in the scanned workspace");
    }
    auto key = normalize_link_target(target);
    for (auto pass : { 1, 2 }) {
        const IndexDocument* found = nullptr;
        for (const auto& document : index.documents) {
            bool matches = pass == 1 ? matches_backlink_target(key, target, document) : document_answers_link_key(key, document);
            if (!matches)
                continue;
            if (found)
                return Error(ambiguous);
            found = &document;
        }
        if (found)
            return found;
    }
    return Error("backlink target was not found in the workspace");
}

Backlink backlink_from(const IndexDocument& document, const IndexLink& link, const char* kind)
{
    return { document.path, document.relative_path, document.title, link.line, kind, link.target, link.label };
}

} // namespace

bool matches_backlink_target(std::string_view normalized_target, std::string_view raw_target, const IndexDocument& document)
{
    return normalize_link_target(document.relative_path) == normalized_target
        || equals_ascii_case_insensitive(trim_white_space(raw_target), document.name);
}

bool compare_backlinks(const Backlink& a, const Backlink& b)
{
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

Result<BacklinksResult> workspace_backlinks_worker(
    const std::vector<std::string>& roots, const std::string& target, std::optional<std::uint64_t> limit)
{
    auto index = BRIN_TRY(build_workspace_index(roots));
    if (trim_white_space(target).empty() || char_count(target) > max_target_chars)
        return Error("backlink target is empty or too long");
    const auto* resolved = BRIN_TRY(resolve_target(index, target));
    const std::string target_path = resolved->path;
    const auto keys = document_link_keys(*resolved);

    std::vector<Backlink> found;
    for (const auto& document : index.documents) {
        for (const auto& link : document.markdown_links) {
            auto path = resolve_link_path(document.path, link.target);
            if (path && link_path_names_document(*path, target_path))
                found.push_back(backlink_from(document, link, "markdown"));
        }
        for (const auto& link : document.wiki_links)
            if (keys.contains(normalize_link_target(link.target)))
                found.push_back(backlink_from(document, link, "wiki"));
    }
    std::stable_sort(found.begin(), found.end(), compare_backlinks);

    BacklinksResult result;
    result.target_path = target_path;
    result.total_matches = found.size();
    std::uint64_t keep = limit ? std::min(*limit, max_limit) : default_limit;
    if (found.size() > keep)
        found.resize(keep);
    result.backlinks = std::move(found);
    result.truncated = result.total_matches > keep;
    result.index_truncated = index.truncated;
    return result;
}

Json backlinks_result_json(const BacklinksResult& result)
{
    Json backlinks = Json::array();
    for (const auto& link : result.backlinks) {
        Json object = object_with_room(7);
        object["sourcePath"] = link.source_path;
        object["sourceRelativePath"] = link.source_relative_path;
        object["sourceTitle"] = link.source_title;
        object["line"] = link.line;
        object["kind"] = link.kind;
        object["target"] = link.target;
        if (link.label)
            object["label"] = *link.label;
        backlinks.push_back(std::move(object));
    }
    Json object = object_with_room(5);
    object["targetPath"] = result.target_path;
    object["backlinks"] = std::move(backlinks);
    object["totalMatches"] = result.total_matches;
    object["truncated"] = result.truncated;
    object["indexTruncated"] = result.index_truncated;
    return object;
}

} // namespace brin::index
