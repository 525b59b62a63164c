#pragma once
// The page side of one transport message: what a call carries, and the
// one-shot answer that resolves or rejects the page's promise.

#include "shell/page_call.h"

#include <functional>
#include <webkit2/webkit2.h>

namespace brin::shell {

/// Answers one call, once, on the main thread.
using Replier = std::function<void(ServiceReply)>;

/// The fields of a posted message, copied out to be read (see page_call.h);
/// none when it lacks `invoke_key`, is too large or has another form.
std::optional<PostedCall> take_page_message(JSCValue* message, std::string_view invoke_key);

/// The replier of one message: success as {ok: true, json} or {ok: true,
/// bytes (base64)}, failure as {ok: false, error}.
Replier make_replier(WebKitScriptMessageReply* reply, JSCContext* context);

} // namespace brin::shell
