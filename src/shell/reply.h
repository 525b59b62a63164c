#pragma once
// The page side of one transport message: what a call carries, and the
// one-shot answer that resolves or rejects the page's promise.

#include "shell/page_call.h"
#include "shell/message_pieces.h"

#include <functional>
#include <memory>
#include <webkit2/webkit2.h>

namespace brin::shell {

/// Answers one call, once, on the main thread.
using Replier = std::function<void(ServiceReply)>;

/// The fields of a posted message, copied out to be read (see page_call.h);
/// none when it lacks `invoke_key`, is too large or has another form. A
/// payload sent ahead in pieces is taken out of `pieces`.
std::optional<PostedCall> take_page_message(JSCValue* message, std::string_view invoke_key, CallPieces& pieces);

/// One piece of a call's payload, {key, to, part}: `to` names the payload
/// so far, empty for a new one.
struct CallPart {
    std::string to, piece;
};

/// The piece a message carries; none when it is another message or lacks
/// `invoke_key`.
std::optional<CallPart> take_call_part(JSCValue* message, std::string_view invoke_key);

/// Adds `part` to its payload and answers {ok, token}, or a refusal when
/// the payload is not held or would outgrow the largest message.
void answer_call_part(WebKitScriptMessageReply* reply, JSCContext* context, CallPieces& pieces, const CallPart& part);

/// The replier of one message: success as {ok: true, json} or {ok: true,
/// bytes (base64)}, failure as {ok: false, error}. A long JSON text goes as
/// its first piece, with `more`: the token that asks `pieces` for the next.
Replier make_replier(WebKitScriptMessageReply* reply, JSCContext* context, std::shared_ptr<ReplyPieces> pieces);

/// The token of a message that asks for an answer's next piece, {key, next};
/// none when it is another message or lacks `invoke_key`.
std::optional<std::string> take_piece_request(JSCValue* message, std::string_view invoke_key);

/// Answers a piece request with the piece `token` asks for, or a refusal
/// when it is not held.
void answer_piece(WebKitScriptMessageReply* reply, JSCContext* context, ReplyPieces& pieces, std::string_view token);

} // namespace brin::shell
