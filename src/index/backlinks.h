#pragma once
// The links, in any document of the scanned roots, that reach one
// document: wiki links by key, Markdown links by resolved path.

#include "index/snapshot.h"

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

/// Lower-cased source path, then line, kind and target.
bool compare_backlinks(const Backlink& a, const Backlink& b);

/// The links of the snapshot that reach `target`: an absolute path, a
/// root-relative path, a file name or any key the document answers to.
support::Result<BacklinksResult> find_backlinks(const IndexSnapshot& index, const std::string& target, std::optional<std::uint64_t> limit);

/// The same over the warm index of `roots`.
support::Result<BacklinksResult> workspace_backlinks_worker(
    const std::vector<std::string>& roots, const std::string& target, std::optional<std::uint64_t> limit);

support::JsonText backlinks_reply_text(const BacklinksResult& result);

} // namespace brin::index
