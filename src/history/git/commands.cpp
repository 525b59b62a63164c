/*
 * Offers two git lookups as commands: each unpacks its arguments, stops at the first bad one, and
 * returns the reply of the function it calls unchanged. Both leave written_documents empty, as
 * they change no document.
 */
#include "history/git/commands.h"

#include "history/git/file_awareness.h"
#include "history/git/file_history.h"

namespace brin::history {

std::vector<support::CommandSpec> git_commands()
{
    return {
        {
            .name = "git_file_awareness",
            .body = [](const support::CommandArgs& args) -> support::CommandReply {
                auto path = BRIN_TRY(args.required<std::string>("path"));
                return git_file_awareness(path);
            },
            .written_documents = {},
        },
        {
            .name = "git_file_history",
            .body = [](const support::CommandArgs& args) -> support::CommandReply {
                auto path = BRIN_TRY(args.required<std::string>("path"));
                // Left optional here; history_limit later supplies the default and the cap.
                auto limit = BRIN_TRY(args.optional<std::uint64_t>("limit"));
                return git_file_history(path, limit);
            },
            .written_documents = {},
        },
    };
}

} // namespace brin::history
