#include "index/commands.h"

#include "index/backlinks.h"
#include "index/index_builder.h"
#include "index/query.h"

namespace brin::index {

using support::CommandArgs;
using support::CommandReply;

namespace {

CommandReply scan_workspace_index(const CommandArgs& args)
{
    auto roots = BRIN_TRY(args.required<std::vector<std::string>>("roots"));
    return workspace_index_reply(roots);
}

CommandReply query_workspace_index(const CommandArgs& args)
{
    auto roots = BRIN_TRY(args.required<std::vector<std::string>>("roots"));
    auto query = BRIN_TRY(decode_workspace_query(args, BRIN_TRY(args.required<support::Json>("query"))));
    auto limit = BRIN_TRY(args.optional<std::uint64_t>("limit"));
    auto result = BRIN_TRY(query_workspace_index_worker(roots, query, limit));
    return workspace_query_result_json(std::move(result));
}

CommandReply workspace_backlinks(const CommandArgs& args)
{
    auto roots = BRIN_TRY(args.required<std::vector<std::string>>("roots"));
    auto target = BRIN_TRY(args.required<std::string>("target"));
    auto limit = BRIN_TRY(args.optional<std::uint64_t>("limit"));
    return backlinks_result_json(BRIN_TRY(workspace_backlinks_worker(roots, target, limit)));
}

} // namespace

std::vector<support::CommandSpec> index_commands()
{
    return {
        support::background_command("scan_workspace_index", scan_workspace_index),
        support::background_command("query_workspace_index", query_workspace_index),
        support::background_command("workspace_backlinks", workspace_backlinks),
    };
}

} // namespace brin::index
