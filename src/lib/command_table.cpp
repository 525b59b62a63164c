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
    return table;
}

} // namespace brin::lib
