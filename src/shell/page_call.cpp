/*
 * Turns a posted message into a call in two steps. take_page_call compares the key, checks the
 * total size and copies the fields out; read_page_call then parses that copy without touching the
 * message again. A message dropped in either step gives none, while arguments or a body that
 * cannot be read become the call's refusal.
 */
#include "shell/page_call.h"

#include "support/digest.h"
#include "support/json.h"

#include <openssl/crypto.h>

namespace brin::shell {

bool same_key(std::string_view given, std::string_view expected)
{
    // CRYPTO_memcmp takes one length for both sides, so the sizes must match before it runs.
    return given.size() == expected.size() && CRYPTO_memcmp(given.data(), expected.data(), given.size()) == 0;
}

std::optional<PostedCall> take_page_call(const MessageFields& fields, std::string_view invoke_key)
{
    // The key's length first: a key of another size is no key, whatever it
    // holds, and is never copied.
    if (fields.length("key") != invoke_key.size())
        return std::nullopt;
    auto key = fields.text("key");
    if (!key || !same_key(*key, invoke_key))
        return std::nullopt;

    // Lengths are added up before these fields are copied, so an oversized message costs no copy;
    // an absent field counts as 0. The limit works out at 28027564 characters.
    std::size_t total = 0;
    for (const char* name : { "cmd", "payload", "headers", "body" })
        total += fields.length(name).value_or(0);
    if (total > kMaxMessageLength)
        return std::nullopt;
    auto command = fields.text("cmd");
    auto payload = fields.text("payload");
    auto headers = fields.text("headers");
    // The body may be missing, as not every call has one.
    if (!command || !payload || !headers)
        return std::nullopt;
    return PostedCall { std::move(*command), std::move(*payload), std::move(*headers), fields.text("body") };
}

std::optional<PageCall> read_page_call(PostedCall posted)
{
    auto header_object = support::parse_json_strict(posted.headers);
    if (!header_object || !header_object->is_object())
        return std::nullopt;

    PageCall call;
    call.command = std::move(posted.command);
    if (auto arguments = support::parse_command_arguments(call.command, posted.payload))
        call.arguments = std::move(*arguments);
    else
        call.refusal = arguments.error();
    // Headers whose value is not a string are skipped without refusing the call.
    for (const auto& [name, value] : header_object->items()) {
        if (value.is_string())
            call.headers[name] = value.get<std::string>();
    }
    if (posted.body) {
        call.body = support::from_base64(*posted.body);
        // A refusal from the arguments is kept over one from the body.
        if (!call.body && !call.refusal)
            call.refusal = support::Error("the body of " + call.command + " is not Base64");
    }
    return call;
}

} // namespace brin::shell
