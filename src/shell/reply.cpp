#include "shell/reply.h"

#include "support/json.h"

#include <memory>

namespace brin::shell {

namespace {

struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using Value = std::unique_ptr<JSCValue, Unref>;

std::optional<std::string> string_property(JSCValue* object, const char* name)
{
    Value value(jsc_value_object_get_property(object, name));
    if (!value || !jsc_value_is_string(value.get()))
        return std::nullopt;
    char* text = jsc_value_to_string(value.get());
    std::string result(text);
    g_free(text);
    return result;
}

} // namespace

std::optional<PageCall> parse_page_message(JSCValue* message)
{
    if (!jsc_value_is_object(message))
        return std::nullopt;
    auto command = string_property(message, "cmd");
    auto key = string_property(message, "key");
    auto payload = string_property(message, "payload");
    auto headers = string_property(message, "headers");
    if (!command || !key || !payload || !headers)
        return std::nullopt;
    PageCall call;
    call.command = *command;
    call.key = *key;
    auto header_object = support::Json::parse(*headers, nullptr, false);
    if (!header_object.is_object())
        return std::nullopt;
    if (auto arguments = support::parse_command_arguments(call.command, *payload))
        call.arguments = std::move(*arguments);
    else
        call.refusal = arguments.error();
    for (const auto& [name, value] : header_object.items()) {
        if (value.is_string())
            call.headers[name] = value.get<std::string>();
    }
    if (auto body = string_property(message, "body")) {
        gsize size = 0;
        guchar* data = g_base64_decode(body->c_str(), &size);
        call.body = Bytes(data, data + size);
        g_free(data);
    }
    return call;
}

Replier make_replier(WebKitScriptMessageReply* reply, JSCContext* context)
{
    webkit_script_message_reply_ref(reply);
    g_object_ref(context);
    auto holder = std::shared_ptr<WebKitScriptMessageReply>(reply, webkit_script_message_reply_unref);
    auto scope = std::shared_ptr<JSCContext>(context, g_object_unref);
    return [holder, scope](ServiceReply answer) {
        JSCContext* ctx = scope.get();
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
        webkit_script_message_reply_return_value(holder.get(), object.get());
    };
}

} // namespace brin::shell
