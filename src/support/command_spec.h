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

/// Takes the write order of `documents` for one step of a running command:
/// `step` runs after every write naming one of them that came earlier and
/// before any that comes later; the call returns once `step` has run.
using WriteInOrder = std::function<void(const std::vector<std::string>& documents, const std::function<void()>& step)>;

/// The `WriteInOrder` of callers that order nothing: runs the step at once.
inline void write_without_order(const std::vector<std::string>&, const std::function<void()>& step)
{
    step();
}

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
    /// For a command that learns which documents it writes only as it
    /// runs (a move plans its link rewrites first): the body, handed the
    /// write order to take for its writing step. It runs on the quick lane;
    /// `body` runs it taking no order, for callers in the process.
    std::function<CommandReply(const CommandArgs&, const WriteInOrder&)> ordered_body = {};
};

/// A command whose body runs on the blocking pool, naming the documents it
/// writes when it writes any.
inline CommandSpec background_command(std::string name, std::function<CommandReply(const CommandArgs&)> body,
    std::function<std::vector<std::string>(const CommandArgs&)> written_documents = {})
{
    return { std::move(name), std::move(body), false, std::move(written_documents) };
}

/// A background command that takes the write order itself (see
/// `CommandSpec::ordered_body`).
inline CommandSpec ordered_write_command(std::string name, std::function<CommandReply(const CommandArgs&, const WriteInOrder&)> body)
{
    auto unordered = [body](const CommandArgs& args) { return body(args, write_without_order); };
    return { std::move(name), std::move(unordered), false, {}, false, std::move(body) };
}

/// A command whose body may hold its thread for minutes; it writes no
/// document.
inline CommandSpec long_running_command(std::string name, std::function<CommandReply(const CommandArgs&)> body)
{
    return { std::move(name), std::move(body), false, {}, true };
}

} // namespace brin::support
