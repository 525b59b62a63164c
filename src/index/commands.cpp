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
    auto index = BRIN_TRY(build_workspace_index(roots));
    return workspace_index_json(std::move(index));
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

support::CommandSpec spec(std::string name, CommandReply (*body)(const CommandArgs&))
{
    support::CommandSpec command;
    command.name = std::move(name);
    command.body = body;
    return command;
}

} // namespace

std::vector<support::CommandSpec> index_commands()
{
    return {
        spec("scan_workspace_index", scan_workspace_index),
        spec("query_workspace_index", query_workspace_index),
        spec("workspace_backlinks", workspace_backlinks),
    };
}

} // namespace brin::index
