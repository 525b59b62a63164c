#include "lib/command_table.h"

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
    std::vector<support::CommandSpec> table;
    append(table, shell_commands(services.shell));
    // Each subsystem's list joins here, e.g. append(table, workspace_commands());
    return table;
}

} // namespace brin::lib
