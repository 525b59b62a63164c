#pragma once
// The page side of one transport message: what a call carries, and the
// one-shot answer that resolves or rejects the page's promise.

#include "shell/service_call.h"

#include <functional>
#include <webkit2/webkit2.h>

namespace brin::shell {

struct PageCall {
    std::string command;
    std::string key;
    support::Json arguments = support::Json::object();
    /// Set when the arguments could not be read (a key given twice, say):
    /// the call is answered with it and never runs.
    std::optional<support::Error> refusal;
    std::map<std::string, std::string> headers;
    std::optional<Bytes> body;
};

/// Answers one call, once, on the main thread.
using Replier = std::function<void(ServiceReply)>;

/// Reads {cmd, key, payload, headers, body} as the internals object posts it;
/// none when the message has another form.
std::optional<PageCall> parse_page_message(JSCValue* message);

/// The replier of one message: success as {ok: true, json} or {ok: true,
/// bytes (base64)}, failure as {ok: false, error}.
Replier make_replier(WebKitScriptMessageReply* reply, JSCContext* context);

} // namespace brin::shell
