#pragma once
// One incoming call of an application command, as the shell hands it to the
// dispatcher: the name, the page's argument object (or raw bytes), the
// calling window's label and the one-shot reply.

#include "support/command_args.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace brin::support {

struct CommandCall {
    std::string name;
    Json arguments = Json::object();
    /// Set when the page sent a raw byte body instead of an argument object.
    std::optional<std::vector<std::uint8_t>> bytes;
    std::string window_label;
    /// Called exactly once, from any thread; the shell carries the answer
    /// back to the page on the main thread.
    std::function<void(CommandReply)> reply;

    CommandArgs args() const { return CommandArgs(name, arguments, bytes.has_value()); }
};

} // namespace brin::support
