#include "shell/reply.h"

#include <memory>

namespace brin::shell {

namespace {

struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using Value = std::unique_ptr<JSCValue, Unref>;

// The message's fields as JavaScriptCore holds them; a length is read from
// the string's own "length", so nothing is copied before it is wanted.
class JscFields final : public MessageFields {
public:
    explicit JscFields(JSCValue* message) : m_message(message) {}

    std::optional<std::size_t> length(const char* name) const override
    {
        Value value(jsc_value_object_get_property(m_message, name));
        if (!value || !jsc_value_is_string(value.get()))
            return std::nullopt;
        Value size(jsc_value_object_get_property(value.get(), "length"));
        return static_cast<std::size_t>(jsc_value_to_double(size.get()));
    }

    std::optional<std::string> text(const char* name) const override
    {
        Value value(jsc_value_object_get_property(m_message, name));
        if (!value || !jsc_value_is_string(value.get()))
            return std::nullopt;
        char* text = jsc_value_to_string(value.get());
        std::string result(text);
        g_free(text);
        return result;
    }

private:
    JSCValue* m_message;
};

} // namespace

std::optional<PostedCall> take_page_message(JSCValue* message, std::string_view invoke_key)
{
    if (!jsc_value_is_object(message))
        return std::nullopt;
    return take_page_call(JscFields(message), invoke_key);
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

} // namespace

Replier make_replier(WebKitScriptMessageReply* reply, JSCContext* context)
{
    webkit_script_message_reply_ref(reply);
    g_object_ref(context);
    auto holder = std::shared_ptr<PageReply>(new PageReply { reply, context }, release_on_main);
    return [holder](ServiceReply answer) {
        JSCContext* ctx = holder->context;
        Value object(jsc_value_new_object(ctx, nullptr, nullptr));
        Value ok(jsc_value_new_boolean(ctx, answer.has_value()));
        jsc_value_object_set_property(object.get(), "ok", ok.get());
        if (!answer) {
            Value error(jsc_value_new_string(ctx, answer.error().message().c_str()));
            jsc_value_object_set_property(object.get(), "error", error.get());
        } else if (auto* json = std::get_if<support::Json>(&answer.value())) {
            Value text(jsc_value_new_string(ctx, support::JsonText::of(*json).text.c_str()));
            jsc_value_object_set_property(object.get(), "json", text.get());
        } else if (auto* ready = std::get_if<support::JsonText>(&answer.value())) {
            Value text(jsc_value_new_string(ctx, ready->text.c_str()));
            jsc_value_object_set_property(object.get(), "json", text.get());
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
