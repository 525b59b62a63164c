#pragma once
// One call of a shell service ("plugin:<service>|<operation>") after the
// permission check, and its answer: JSON, ready JSON text (an application
// command's reply), or raw bytes for file reads.

#include "shell/permissions.h"
#include "support/command_args.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace brin::shell {

struct ServiceCall {
    std::string operation;
    support::Json arguments = support::Json::object();
    /// Request headers; the file writes carry their path in "path".
    std::map<std::string, std::string> headers;
    /// A raw byte body (file contents of a write).
    std::optional<std::vector<std::uint8_t>> body;
    CallScopes scopes;
    std::string window_label;
};

using Bytes = std::vector<std::uint8_t>;
using ServiceValue = std::variant<support::Json, support::JsonText, Bytes>;
using ServiceReply = support::Result<ServiceValue>;

} // namespace brin::shell
