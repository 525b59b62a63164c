#pragma once
// The links, in any document of the scanned roots, that reach one
// document: wiki links by key, Markdown links by resolved path.

#include "index/records.h"
#include "support/command_args.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace brin::index {

struct Backlink {
    std::string source_path;
    std::string source_relative_path;
    std::string source_title;
    std::uint64_t line = 0;
    std::string kind; // "markdown" or "wiki"
    std::string target;
    std::optional<std::string> label;
};

struct BacklinksResult {
    std::string target_path;
    std::vector<Backlink> backlinks;
    std::uint64_t total_matches = 0;
    bool truncated = false;
    bool index_truncated = false;
};

/// First pass of the target resolution: the normalised relative path, or
/// the file name (ASCII case ignored).
bool matches_backlink_target(std::string_view normalized_target, std::string_view raw_target, const IndexDocument& document);

/// Lower-cased source path, then line, kind and target.
bool compare_backlinks(const Backlink& a, const Backlink& b);

support::Result<BacklinksResult> workspace_backlinks_worker(
    const std::vector<std::string>& roots, const std::string& target, std::optional<std::uint64_t> limit);

support::Json backlinks_result_json(const BacklinksResult& result);

} // namespace brin::index
