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
#include <type_traits>
#include <variant>
#include <vector>

namespace brin::support {

/// JSON with the key order in which the fields were written.
using Json = nlohmann::ordered_json;

/// JSON text a command wrote itself, sent to the page exactly as it is.
/// Large replies (thousands of records) are written this way, straight
/// from their records, so no tree of values is built only to be dumped.
struct JsonText {
    std::string text;

    /// `value` as the page receives it: no indentation, non-ASCII kept,
    /// invalid UTF-8 replaced by U+FFFD.
    static JsonText of(const Json& value);
};

/// A command's answer: a JSON value (null when it has none), ready JSON
/// text, or a message.
class [[nodiscard]] CommandReply {
public:
    CommandReply(Json value) : m_value(std::move(value)) {}
    CommandReply(JsonText text) : m_value(std::move(text)) {}
    CommandReply(Error error) : m_value(std::move(error)) {}
    template<typename T>
        requires std::is_same_v<T, Json> || std::is_same_v<T, JsonText>
    CommandReply(Result<T> result)
        : m_value(result ? Value(std::move(result).value()) : Value(result.error()))
    {
    }

    bool has_value() const { return !std::holds_alternative<Error>(m_value); }
    explicit operator bool() const { return has_value(); }
    const Error& error() const { return std::get<Error>(m_value); }

    /// The answer of a command that built it as a JSON value.
    const Json& value() const { return std::get<Json>(m_value); }
    Json& value() { return std::get<Json>(m_value); }
    const Json* operator->() const { return &value(); }
    Json* operator->() { return &value(); }
    const Json& operator*() const { return value(); }
    Json& operator*() { return value(); }

    /// The answer as a JSON value whichever way it was built; ready text
    /// is parsed. For callers inside the process: tests and benchmarks.
    Json json() const;
    /// The answer as the page receives it.
    std::string text() &&;

private:
    using Value = std::variant<Json, JsonText, Error>;
    Value m_value;
};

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
