#pragma once
// Queries over a fresh index: free text in the indexed fields, tags and
// front-matter property filters, combined with "all" or "any".

#include "index/records.h"
#include "support/command_args.h"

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
    std::vector<IndexDocument> documents;
    std::uint64_t total_matches = 0;
    bool truncated = false;
    bool index_truncated = false;
};

/// The `query` argument: an object, or the same four fields as an array.
support::Result<WorkspaceQuery> decode_workspace_query(const support::CommandArgs& args, const support::Json& value);

bool match_workspace_query(const IndexDocument& document, const WorkspaceQuery& query);

support::Result<WorkspaceQueryResult> query_workspace_index_worker(
    const std::vector<std::string>& roots, const WorkspaceQuery& query, std::optional<std::uint64_t> limit);

support::Json workspace_query_result_json(WorkspaceQueryResult&& result);

} // namespace brin::index
