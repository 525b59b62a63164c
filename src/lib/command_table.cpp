/*
 * Joins the subsystems' command lists into one table, then wraps the commands that move or make a
 * file so that a service hears of their applied results. A wrapped command runs its own body
 * first; the wrapper reads the answer, calls the service on the same thread and returns the reply
 * unchanged. A service left empty leaves its commands unwrapped.
 */
#include "lib/command_table.h"

#include "assistant/commands.h"
#include "export/export_commands.h"
#include "export/installer/commands.h"
#include "history/commands.h"
#include "history/git/commands.h"
#include "index/commands.h"
#include "links/commands.h"
#include "workspace/commands.h"

namespace brin::lib {

namespace {

void append(std::vector<support::CommandSpec>& table, std::vector<support::CommandSpec> specs)
{
    for (auto& spec : specs)
        table.push_back(std::move(spec));
}

bool moves_a_file(std::string_view command)
{
    // Matched by exact name: a new command that moves a file must be listed here, or `file_moved`
    // is not told of it.
    return command == "rename_document_file" || command == "rename_workspace_file" || command == "move_workspace_file";
}

bool makes_a_file(std::string_view command)
{
    return command == "create_workspace_file" || command == "duplicate_workspace_file";
}

// The spec, handing `told` the answer of each of its applied runs before
// the caller hears it.
support::CommandSpec reporting(support::CommandSpec spec, std::function<void(const support::Json&)> told)
{
    auto report = [told = std::move(told)](support::CommandReply reply) {
        if (!reply)
            return reply;
        auto answer = reply.json();
        // An answer without "applied" counts as not applied, so a run that changed nothing is not
        // reported.
        if (answer.value("applied", false) && answer.contains("destinationPath"))
            told(answer);
        return reply;
    };
    // The old body moves into the closure that replaces it, while `report` is copied, since the
    // ordered body may need it too.
    spec.body = [body = std::move(spec.body), report](const support::CommandArgs& args) { return report(body(args)); };
    // Wrapped only when set: a closure around an empty function would itself test as set, and
    // calling it would throw.
    if (spec.ordered_body) {
        spec.ordered_body = [body = std::move(spec.ordered_body), report](const support::CommandArgs& args, const support::WriteInOrder& in_order) {
            return report(body(args, in_order));
        };
    }
    return spec;
}

} // namespace

std::vector<support::CommandSpec> command_table(const CommandServices& services)
{
    auto& state = services.shell.state;
    std::vector<support::CommandSpec> table;
    append(table, shell_commands(services.shell));
    append(table, workspace::workspace_commands(services.emit));
    append(table, workspace::rewrite_commands());
    append(table, index::index_commands(services.emit));
    append(table, history::history_commands());
    append(table, history::git_commands());
    append(table, exports::export_commands(state.export_engine));
    append(table, installer::installer_commands(state.export_engine, services.emit));
    append(table, assistant::assistant_commands(state.assistant, services.emit));
    for (auto& spec : table) {
        // The two name lists do not overlap, so a command is wrapped at most once.
        if (services.file_moved && moves_a_file(spec.name)) {
            spec = reporting(std::move(spec), [moved = services.file_moved](const support::Json& answer) {
                moved(answer["sourcePath"].get<std::string>(), answer["destinationPath"].get<std::string>());
            });
        } else if (services.file_made && makes_a_file(spec.name)) {
            spec = reporting(std::move(spec), [made = services.file_made](const support::Json& answer) { made(answer["destinationPath"].get<std::string>()); });
        }
    }
    return table;
}

} // namespace brin::lib
