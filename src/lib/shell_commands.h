#pragma once
// The eleven synchronous commands: the version, the print request, the
// queue of opened documents, the exit handshake, and the cancel and stop
// commands that flip flags in the export and assistant records. Each
// answers at once on the main thread and never waits for the work it stops.

#include "lib/managed_state.h"
#include "support/command_spec.h"

#include <functional>
#include <string_view>
#include <vector>

namespace brin::lib {

struct ShellCommandContext {
    ManagedState& state;
    std::string_view version;
    /// Asks the event loop to exit with a status; never ends the loop before
    /// the calling command has replied.
    std::function<void(int status)> request_exit;
};

std::vector<support::CommandSpec> shell_commands(const ShellCommandContext& context);

} // namespace brin::lib
