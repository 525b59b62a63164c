/*
 * Connects the workspace index to the command table. A command decodes its arguments, fails on the
 * first bad one before the index is touched, and passes the rest to a worker or to the shared
 * cache. The commands use that one cache, so an index warmed by one call serves the others.
 * Building the table also registers the watch that turns build progress into events.
 */
#include "index/commands.h"

#include "index/backlinks.h"
#include "index/index_cache.h"
#include "index/query.h"
#include "support/background_priority.h"

namespace brin::index {

using support::CommandArgs;
using support::CommandReply;

namespace {

CommandReply scan_workspace_index(const CommandArgs& args)
{
    auto roots = BRIN_TRY(args.required<std::vector<std::string>>("roots"));
    return scan_reply_text(*BRIN_TRY(shared_index_cache().refresh(roots)));
}

CommandReply query_workspace_index(const CommandArgs& args)
{
    auto roots = BRIN_TRY(args.required<std::vector<std::string>>("roots"));
    // The decoder receives the whole argument set as well as the "query" value.
    auto query = BRIN_TRY(decode_workspace_query(args, BRIN_TRY(args.required<support::Json>("query"))));
    auto limit = BRIN_TRY(args.optional<std::uint64_t>("limit"));
    auto result = BRIN_TRY(query_workspace_index_worker(roots, query, limit));
    return workspace_query_reply_text(result);
}

CommandReply workspace_backlinks(const CommandArgs& args)
{
    auto roots = BRIN_TRY(args.required<std::vector<std::string>>("roots"));
    auto target = BRIN_TRY(args.required<std::string>("target"));
    auto limit = BRIN_TRY(args.optional<std::uint64_t>("limit"));
    return backlinks_reply_text(BRIN_TRY(workspace_backlinks_worker(roots, target, limit)));
}

// Reads the roots into the warm index ahead of the Library, backlinks and
// renames, below the priority of everything the user waits for. Answers
// null once the index and its lookup maps are ready.
CommandReply warm_workspace_index(const CommandArgs& args)
{
    auto roots = BRIN_TRY(args.required<std::vector<std::string>>("roots"));
    // The lambda cannot return from the command, so a failed refresh is carried out through this
    // variable. It is captured by reference and read once the background call returns.
    support::Result<void> warmed;
    support::run_at_background_priority([&] {
        auto snapshot = shared_index_cache().refresh(roots);
        if (!snapshot) {
            warmed = snapshot.error();
            return;
        }
        // Called for its effect alone: asking for the maps here has them ready before a later
        // lookup needs them.
        static_cast<void>((*snapshot)->maps());
    });
    if (!warmed)
        return warmed.error();
    return support::Json(nullptr);
}

CommandReply cancel_workspace_index(const CommandArgs& args)
{
    // The reply is null whatever `stop` finds, so it does not tell the caller whether a build was
    // stopped.
    shared_index_cache().stop(BRIN_TRY(args.required<std::uint64_t>("build")));
    return support::Json(nullptr);
}

} // namespace

std::vector<support::CommandSpec> index_commands(support::EmitEvent emit)
{
    // Held by the stop command, so the cache hears the builds as long as
    // the command table lives.
    auto watch = std::make_shared<const BuildWatch>(BuildWatch {
        .progress = [emit](std::uint64_t build, std::size_t indexed, std::size_t total) {
            emit("workspace-index-progress", support::Json { { "build", build }, { "indexed", indexed }, { "total", total } });
        },
        .ended = [emit](std::uint64_t build, bool stopped) {
            // Shares its event name with the progress reports but carries no counts; a listener
            // tells the two apart by "finished".
            emit("workspace-index-progress", support::Json { { "build", build }, { "finished", true }, { "stopped", stopped } });
        },
    });
    // The cancel command below captures `watch` without using it in its body. That capture is the
    // lasting owner, so it must stay.
    shared_index_cache().watch(watch);
    return {
        support::background_command("scan_workspace_index", scan_workspace_index),
        support::background_command("query_workspace_index", query_workspace_index),
        support::background_command("workspace_backlinks", workspace_backlinks),
        support::long_running_command("warm_workspace_index", warm_workspace_index),
        { .name = "cancel_workspace_index",
            .body = [watch](const CommandArgs& args) { return cancel_workspace_index(args); },
            .synchronous = true,
            .written_documents = {} },
    };
}

} // namespace brin::index
