#pragma once
// The dispatcher of application commands. It matches the name exactly
// against the command table, runs a synchronous command at once on the
// calling (main) thread, and starts every other command as a task of the
// task runtime whose body runs on a blocking pool: the long lane for
// long-running commands, the quick lane for the rest. A command that
// writes documents runs in their write order: from the start when it names
// them up front, or for the one step it hands to `WriteInOrder`. It never parses
// arguments and never replies itself: the body does both.
//
//   Dispatcher dispatcher(command_table(services));
//   if (!dispatcher.dispatch_command(std::move(call))) reject("Command x not found");

#include "lib/ordered_writes.h"
#include "support/command_call.h"
#include "support/command_spec.h"

#include <array>
#include <string_view>
#include <vector>

namespace brin::lib {

/// Command names are 9 to 28 bytes long; the table is grouped by length.
inline constexpr std::size_t kShortestCommandName = 9;
inline constexpr std::size_t kLongestCommandName = 28;

class CommandTable {
public:
    /// A name outside 9..28 bytes or given twice is a programming error that
    /// stops the program.
    explicit CommandTable(std::vector<support::CommandSpec> specs);

    /// The command whose name equals `name` byte for byte, or null.
    const support::CommandSpec* find(std::string_view name) const;

private:
    std::vector<support::CommandSpec> m_specs;
    std::array<std::vector<std::size_t>, kLongestCommandName + 1> m_by_length;
};

class Dispatcher {
public:
    explicit Dispatcher(std::vector<support::CommandSpec> specs);

    /// True when the name is known: the call now belongs to the command,
    /// which replies (a synchronous one before this returns). False leaves
    /// the call unanswered for the shell to reject.
    bool dispatch_command(support::CommandCall call);

private:
    void start_task(const support::CommandSpec& spec, support::CommandCall call);
    /// Runs `step` in the write order of `documents`, on the calling thread.
    void write_in_order(const std::vector<std::string>& documents, const std::function<void()>& step);

    CommandTable m_table;
    OrderedWrites m_writes;
};

/// The key under which writes to `path` are ordered: its canonical form, or
/// the normalised absolute form when the file does not exist yet.
std::string document_key(const std::string& path);

} // namespace brin::lib
