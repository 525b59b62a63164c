#include "shell/reply.h"

#include <cstdint>
#include <memory>
#include <string>

namespace brin::shell {

namespace {

struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using Value = std::unique_ptr<JSCValue, Unref>;

// A string field's text; none when it is absent, no string or longer than
// `longest` characters (read from its own "length", before any copy).
std::optional<std::string> string_field(JSCValue* message, const char* name, std::size_t longest = SIZE_MAX)
{
    Value value(jsc_value_object_get_property(message, name));
    if (!value || !jsc_value_is_string(value.get()))
        return std::nullopt;
    Value size(jsc_value_object_get_property(value.get(), "length"));
    if (jsc_value_to_double(size.get()) > static_cast<double>(longest))
        return std::nullopt;
    char* text = jsc_value_to_string(value.get());
    std::string result(text);
    g_free(text);
    return result;
}

// The message's fields as JavaScriptCore holds them; a length is read from
// the string's own "length", so nothing is copied before it is wanted. A
// payload sent ahead in pieces is the one its "parts" token names.
class JscFields final : public MessageFields {
public:
    JscFields(JSCValue* message, CallPieces& pieces) : m_message(message), m_pieces(pieces) {}

    std::optional<std::size_t> length(const char* name) const override
    {
        if (auto parts = payload_parts(name))
            return m_pieces.size(*parts);
        Value value(jsc_value_object_get_property(m_message, name));
        if (!value || !jsc_value_is_string(value.get()))
            return std::nullopt;
        Value size(jsc_value_object_get_property(value.get(), "length"));
        return static_cast<std::size_t>(jsc_value_to_double(size.get()));
    }

    std::optional<std::string> text(const char* name) const override
    {
        if (auto parts = payload_parts(name))
            return m_pieces.take(*parts);
        return string_field(m_message, name);
    }

private:
    std::optional<std::string> payload_parts(const char* name) const
    {
        return std::string_view(name) == "payload" ? string_field(m_message, "parts", 64) : std::nullopt;
    }

    JSCValue* m_message;
    CallPieces& m_pieces;
};

} // namespace

std::optional<PostedCall> take_page_message(JSCValue* message, std::string_view invoke_key, CallPieces& pieces)
{
    if (!jsc_value_is_object(message))
        return std::nullopt;
    return take_page_call(JscFields(message, pieces), invoke_key);
}

namespace {

// The message's reply and the page context it answers in. A replier is
// copied into jobs on other threads, and the last copy may go there; the
// two are let go on the main thread all the same, as WebKit and
// JavaScriptCore must only be touched there (a context released on a
// worker thread can crash the engine later, at its next collection).
struct PageReply {
    WebKitScriptMessageReply* reply;
    JSCContext* context;
};

void release_on_main(PageReply* held)
{
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto* page = static_cast<PageReply*>(data);
            webkit_script_message_reply_unref(page->reply);
            g_object_unref(page->context);
            delete page;
            return G_SOURCE_REMOVE;
        },
        held, nullptr);
}

void set_string(JSCValue* object, const char* name, const std::string& text)
{
    Value value(jsc_value_new_string(jsc_value_get_context(object), text.c_str()));
    jsc_value_object_set_property(object, name, value.get());
}

// {ok, json: the piece, more: the next piece's token when one is left}.
void set_piece(JSCValue* object, const ReplyPiece& piece)
{
    set_string(object, "json", piece.text);
    if (piece.more)
        set_string(object, "more", *piece.more);
}

Value new_answer(JSCContext* ctx, bool ok)
{
    Value object(jsc_value_new_object(ctx, nullptr, nullptr));
    Value flag(jsc_value_new_boolean(ctx, ok));
    jsc_value_object_set_property(object.get(), "ok", flag.get());
    return object;
}

bool holds_key(JSCValue* message, std::string_view invoke_key)
{
    auto key = string_field(message, "key", invoke_key.size());
    return key && same_key(*key, invoke_key);
}

} // namespace

std::optional<std::string> take_piece_request(JSCValue* message, std::string_view invoke_key)
{
    if (!jsc_value_is_object(message))
        return std::nullopt;
    if (!jsc_value_object_has_property(message, "next") || !holds_key(message, invoke_key))
        return std::nullopt;
    return string_field(message, "next", 64);
}

std::optional<CallPart> take_call_part(JSCValue* message, std::string_view invoke_key)
{
    if (!jsc_value_is_object(message))
        return std::nullopt;
    if (!jsc_value_object_has_property(message, "part") || !holds_key(message, invoke_key))
        return std::nullopt;
    auto to = string_field(message, "to", 64);
    auto piece = string_field(message, "part", kMaxMessageLength);
    return to && piece ? std::optional(CallPart { std::move(*to), std::move(*piece) }) : std::nullopt;
}

void answer_call_part(WebKitScriptMessageReply* reply, JSCContext* context, CallPieces& pieces, const CallPart& part)
{
    auto token = pieces.add(part.to, part.piece, kMaxMessageLength);
    Value object = new_answer(context, token.has_value());
    set_string(object.get(), token ? "token" : "error", token ? *token : "This call's text was not taken");
    webkit_script_message_reply_return_value(reply, object.get());
}

void answer_piece(WebKitScriptMessageReply* reply, JSCContext* context, ReplyPieces& pieces, std::string_view token)
{
    auto piece = pieces.next(token);
    Value object = new_answer(context, piece.has_value());
    if (piece)
        set_piece(object.get(), *piece);
    else
        set_string(object.get(), "error", "The rest of this answer is no longer held");
    webkit_script_message_reply_return_value(reply, object.get());
}

Replier make_replier(WebKitScriptMessageReply* reply, JSCContext* context, std::shared_ptr<ReplyPieces> pieces)
{
    webkit_script_message_reply_ref(reply);
    g_object_ref(context);
    auto holder = std::shared_ptr<PageReply>(new PageReply { reply, context }, release_on_main);
    return [holder, pieces = std::move(pieces)](ServiceReply answer) {
        JSCContext* ctx = holder->context;
        Value object = new_answer(ctx, answer.has_value());
        if (!answer) {
            set_string(object.get(), "error", answer.error().message());
        } else if (auto* json = std::get_if<support::Json>(&answer.value())) {
            set_piece(object.get(), pieces->start(support::JsonText::of(*json).text));
        } else if (auto* ready = std::get_if<support::JsonText>(&answer.value())) {
            set_piece(object.get(), pieces->start(std::move(ready->text)));
        } else {
            const auto& bytes = std::get<Bytes>(answer.value());
            gchar* encoded = g_base64_encode(bytes.data(), bytes.size());
            Value text(jsc_value_new_string(ctx, encoded));
            g_free(encoded);
            jsc_value_object_set_property(object.get(), "bytes", text.get());
        }
        webkit_script_message_reply_return_value(holder->reply, object.get());
    };
}

} // namespace brin::shell
