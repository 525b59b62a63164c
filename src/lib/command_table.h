#pragma once
// The one place where every subsystem's commands are gathered into the
// dispatcher's table.

#include "lib/shell_commands.h"
#include "support/command_spec.h"

#include <vector>

namespace brin::lib {

struct CommandServices {
    ShellCommandContext shell;
    /// Progress events of long-running commands go to every page.
    support::EmitEvent emit;
};

std::vector<support::CommandSpec> command_table(const CommandServices& services);

} // namespace brin::lib
