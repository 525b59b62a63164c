#pragma once
// The one place where every subsystem's commands are gathered into the
// dispatcher's table.

#include "lib/shell_commands.h"
#include "support/command_spec.h"

#include <functional>
#include <string>
#include <vector>

namespace brin::lib {

/// Told of each file a command moved (renamed or moved elsewhere): its old
/// and its new path, as the command answers them.
using FileMoved = std::function<void(const std::string& from, const std::string& to)>;

/// Told of each new file a command made (a new document, a copy): its path,
/// as the command answers it.
using FileMade = std::function<void(const std::string& path)>;

struct CommandServices {
    ShellCommandContext shell;
    /// Progress events of long-running commands go to every page.
    support::EmitEvent emit;
    /// Called on the command's thread once the move is done, before its
    /// caller hears the answer.
    FileMoved file_moved = {};
    /// Called likewise once a new file is made.
    FileMade file_made = {};
};

std::vector<support::CommandSpec> command_table(const CommandServices& services);

} // namespace brin::lib
