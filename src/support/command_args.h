#pragma once
// The backend's command calling convention: a command body receives the
// page's argument object and answers one JSON value or one message.
//
//   CommandReply read_tree(const CommandArgs& args)
//   {
//       auto dir = BRIN_TRY(args.required<std::string>("dir"));
//       auto limit = BRIN_TRY(args.optional<std::uint64_t>("limit"));  // absent or null: none
//       ...
//       return Json { { "root", dir } };
//   }
//
// Decoding failures produce the fixed rejection texts the page relies on,
// each naming the command and the key.

#include "support/result.h"

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brin::support {

/// JSON with the key order in which the fields were written.
using Json = nlohmann::ordered_json;

/// A command's answer: a JSON value (null when it has none) or a message.
using CommandReply = Result<Json>;

class CommandArgs {
public:
    /// `bytes_payload` marks a call whose body was raw bytes, not an object.
    CommandArgs(std::string command, Json object, bool bytes_payload = false);

    const std::string& command() const { return m_command; }

    /// The key's value; "command {} missing required key {}" when absent.
    /// Supported types: std::string, bool, std::uint64_t (counts: no
    /// negative or fractional numbers), std::int64_t, double,
    /// std::vector<std::string>, Json.
    template<typename T>
    Result<T> required(std::string_view key) const;

    /// None when the key is absent or null.
    template<typename T>
    Result<std::optional<T>> optional(std::string_view key) const;

    /// A required string naming a file or folder; one holding a NUL byte is
    /// refused (see `check_path_text`).
    Result<std::string> path(std::string_view key) const;

    /// "invalid args `{key}` for command `{command}`: {detail}".
    Error invalid(std::string_view key, std::string_view detail) const;

private:
    Result<const Json*> lookup(std::string_view key) const;

    std::string m_command;
    Json m_object;
    bool m_bytes_payload;
};

/// The decoder's own description of a mismatch: "invalid type: string \"x\",
/// expected a boolean". Exposed for tests and for commands that decode
/// nested objects themselves.
std::string describe_mismatch(const Json& value, std::string_view expected);

} // namespace brin::support

namespace brin::support {

/// Sends an event to every listening page. Failing to deliver never fails
/// the operation that emits, so this returns nothing.
using EmitEvent = std::function<void(std::string_view name, const Json& payload)>;

} // namespace brin::support
