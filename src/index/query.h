#pragma once
// Queries over the warm index: free text in the indexed fields, tags and
// front-matter property filters, combined with "all" or "any".

#include "index/snapshot.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brin::index {

struct WorkspacePropertyFilter {
    std::string key;
    std::optional<std::string> value;
};

struct WorkspaceQuery {
    std::optional<std::string> text;
    std::vector<std::string> tags;
    std::vector<WorkspacePropertyFilter> properties;
    bool match_all = true;
};

struct WorkspaceQueryResult {
    std::vector<std::shared_ptr<const IndexEntry>> documents;
    std::uint64_t total_matches = 0;
    bool truncated = false;
    bool index_truncated = false;
};

/// The `query` argument: an object, or the same four fields as an array.
support::Result<WorkspaceQuery> decode_workspace_query(const support::CommandArgs& args, const support::Json& value);

/// The snapshot's documents that match, in answer order, at most `limit`
/// (200 when none, never more than 2000) of them.
support::Result<WorkspaceQueryResult> query_index(const IndexSnapshot& index, const WorkspaceQuery& query, std::optional<std::uint64_t> limit);

/// The same over the warm index of `roots`; a query that cannot be
/// answered fails before any walk.
support::Result<WorkspaceQueryResult> query_workspace_index_worker(
    const std::vector<std::string>& roots, const WorkspaceQuery& query, std::optional<std::uint64_t> limit);

support::JsonText workspace_query_reply_text(const WorkspaceQueryResult& result);

} // namespace brin::index
