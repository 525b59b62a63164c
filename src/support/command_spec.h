#pragma once
// How a subsystem offers its commands to the dispatcher. Each backend
// subsystem exposes one function in its commands.h returning its specs,
// e.g. `std::vector<CommandSpec> workspace_commands();`, and start-up
// gathers them into the command table. Bodies are plain functions of the
// argument object: they run on a blocking pool (or on the main thread when
// `synchronous`), so a body may block on files and processes.

#include "support/command_args.h"

#include <functional>
#include <string>
#include <vector>

namespace brin::support {

struct CommandSpec {
    std::string name;
    std::function<CommandReply(const CommandArgs&)> body;
    /// Answered at once on the main thread (small commands only).
    bool synchronous = false;
    /// Documents this call writes: calls naming the same document are
    /// applied in arrival order. Empty for commands that write no document.
    std::function<std::vector<std::string>(const CommandArgs&)> written_documents;
    /// May hold its thread for minutes (a provider call, a download, an
    /// installer, an export): runs on a pool of its own, so that file
    /// commands never wait behind it.
    bool long_running = false;
};

/// A command whose body runs on the blocking pool, naming the documents it
/// writes when it writes any.
inline CommandSpec background_command(std::string name, std::function<CommandReply(const CommandArgs&)> body,
    std::function<std::vector<std::string>(const CommandArgs&)> written_documents = {})
{
    return { std::move(name), std::move(body), false, std::move(written_documents) };
}

/// A command whose body may hold its thread for minutes; it writes no
/// document.
inline CommandSpec long_running_command(std::string name, std::function<CommandReply(const CommandArgs&)> body)
{
    return { std::move(name), std::move(body), false, {}, true };
}

} // namespace brin::support
