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
    return command == "rename_document_file" || command == "rename_workspace_file" || command == "move_workspace_file";
}

// The spec, telling `moved` of the file its applied answer says it moved.
support::CommandSpec reporting_moves(support::CommandSpec spec, const FileMoved& moved)
{
    auto report = [moved](support::CommandReply reply) {
        if (!reply)
            return reply;
        auto answer = reply.json();
        if (answer.value("applied", false) && answer.contains("sourcePath"))
            moved(answer["sourcePath"].get<std::string>(), answer["destinationPath"].get<std::string>());
        return reply;
    };
    spec.body = [body = std::move(spec.body), report](const support::CommandArgs& args) { return report(body(args)); };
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
    append(table, workspace::workspace_commands());
    append(table, workspace::rewrite_commands());
    append(table, index::index_commands());
    append(table, history::history_commands());
    append(table, history::git_commands());
    append(table, exports::export_commands(state.export_engine));
    append(table, installer::installer_commands(state.export_engine, services.emit));
    append(table, assistant::assistant_commands(state.assistant, services.emit));
    if (services.file_moved) {
        for (auto& spec : table) {
            if (moves_a_file(spec.name))
                spec = reporting_moves(std::move(spec), services.file_moved);
        }
    }
    return table;
}

} // namespace brin::lib
