#pragma once
// One transport message as the internals object posts it, read field by
// field: {cmd, key, payload (JSON text), headers (JSON text), body (base64
// text or null)}. The key is read and compared first, in constant time, and
// a message without this launch's key is dropped before anything else of it
// is read; frames without the key can post any amount of text, and none of
// it is parsed. Taking the fields (on the main thread, where the page's
// values live) and reading them (on any thread: a 20 MB note's save takes a
// while to parse) are two steps. The reader knows nothing of WebKit: the
// transport hands it the message's fields.

#include "shell/service_call.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace brin::shell {

struct PageCall {
    std::string command;
    support::Json arguments = support::Json::object();
    /// Set when the arguments could not be read (a key given twice, say):
    /// the call is answered with it and never runs.
    std::optional<support::Error> refusal;
    std::map<std::string, std::string> headers;
    std::optional<Bytes> body;
};

/// A keyed message's fields, copied out but not yet read.
struct PostedCall {
    std::string command, payload, headers;
    std::optional<std::string> body;

    /// The characters still to parse.
    std::size_t size() const { return payload.size() + headers.size() + (body ? body->size() : 0); }
};

/// The string fields of a posted message.
class MessageFields {
public:
    virtual ~MessageFields() = default;
    /// The field's length in characters, without copying it; none when it
    /// is absent or no string.
    virtual std::optional<std::size_t> length(const char* name) const = 0;
    /// The field's text; none when it is absent or no string.
    virtual std::optional<std::string> text(const char* name) const = 0;
};

/// The largest message taken: a 20 MiB file write as base64, with room for
/// its command, headers and payload.
inline constexpr std::size_t kMaxMessageLength = (20u * 1024 * 1024 + 2) / 3 * 4 + 64 * 1024;

/// Whether two keys are equal, in time that depends only on their lengths.
bool same_key(std::string_view given, std::string_view expected);

/// The fields of a message holding `invoke_key`; none when it lacks the key,
/// is larger than kMaxMessageLength or lacks a field.
std::optional<PostedCall> take_page_call(const MessageFields& fields, std::string_view invoke_key);

/// The call a message carries; none when its headers are no JSON object.
/// Payload and headers are read strictly (support/json.h, nesting capped
/// there); a payload or body that does not read is kept as the call's
/// refusal, so the page gets an answer.
std::optional<PageCall> read_page_call(PostedCall posted);

} // namespace brin::shell
