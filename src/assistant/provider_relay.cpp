/*
 * Turns the page's request object into one POST and the provider's answer into a JSON reply.
 * Decoding and the id check come first, so a malformed request is refused before it is registered
 * or reaches the network. A cancel entry then goes into the map shared through AssistantState, and
 * the exchange runs with that map's mutex released, so another thread can reach the entry
 * meanwhile. Afterwards the entry is removed, and its flag decides whether the caller gets the
 * reply or the cancellation message.
 */
#include "assistant/provider_relay.h"
#include "assistant/provider_address.h"
#include "support/http.h"
#include "support/utf8.h"

#include <algorithm>
#include <array>
#include <map>

namespace brin::assistant {

using support::CommandReply;
using support::Error;
using support::HttpError;
using support::Json;

namespace {

struct RelayRequest {
    std::string request_id;
    std::string url;
    std::map<std::string, std::string> headers;  // walked in byte order of the names
    std::string body;
    // Stays unset when the page omits the field or sends null; relay_timeout then supplies the
    // default.
    std::optional<std::uint64_t> timeout_ms;
};

support::Result<RelayRequest> decode_request(const support::CommandArgs& args)
{
    auto object = BRIN_TRY(args.required<Json>("request"));
    auto fail = [&](std::string_view detail) { return args.invalid("request", detail); };
    if (!object.is_object())
        return fail(support::describe_mismatch(object, "struct AIHttpRequest"));
    RelayRequest request;
    auto text_field = [&](const char* key, std::string& out) -> support::Result<void> {
        auto found = object.find(key);
        if (found == object.end())
            return fail(std::string("missing field `") + key + "`");
        if (!found->is_string())
            return fail(support::describe_mismatch(*found, "a string"));
        out = found->get<std::string>();
        return {};
    };
    // The first faulty field ends decoding, so this order, followed by the headers and the
    // timeout, decides which fault is reported when there are several.
    for (auto [key, out] : { std::pair { "requestId", &request.request_id }, { "url", &request.url }, { "body", &request.body } }) {
        if (auto decoded = text_field(key, *out); !decoded)
            return decoded.error();
    }
    auto headers = object.find("headers");
    if (headers == object.end())
        return fail("missing field `headers`");
    if (!headers->is_object())
        return fail(support::describe_mismatch(*headers, "a map"));
    for (const auto& [name, value] : headers->items()) {
        if (!value.is_string())
            return fail(support::describe_mismatch(value, "a string"));
        request.headers[name] = value.get<std::string>();
    }
    if (auto timeout = object.find("timeoutMs"); timeout != object.end() && !timeout->is_null()) {
        // The sign is tested before the unsigned read below, which would turn -1 into a huge
        // number that the clamp makes five minutes. A fraction such as 1.5 is not an integer and
        // is refused as well.
        if (!timeout->is_number_integer() || timeout->get<std::int64_t>() < 0)
            return fail(support::describe_mismatch(*timeout, "u64"));
        request.timeout_ms = timeout->get<std::uint64_t>();
    }
    return request;
}

// Compares a lower-case copy because HTTP header names ignore case: "X-API-Key" becomes
// "x-api-key" and passes. Accept and Content-Type are not listed, so the page cannot add second
// copies of the two that relay sets itself.
bool is_allowed_header_name(std::string_view name)
{
    static constexpr std::array<std::string_view, 5> allowed { "authorization", "x-api-key", "anthropic-version",
        "openai-organization", "openai-project" };
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return std::find(allowed.begin(), allowed.end(), lower) != allowed.end();
}

// Tab passes because HTTP allows it inside a header value, and so do bytes from 0x80 up; carriage
// return and line feed are among those caught.
bool has_control_byte(std::string_view value)
{
    return std::any_of(value.begin(), value.end(), [](unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7f; });
}

// An absent header, or one with a byte other than tab or printable ASCII, is reported as JSON, so
// odd bytes from the provider do not reach the page through this field.
std::string visible_content_type(const std::optional<std::string>& value)
{
    if (!value)
        return "application/json";
    for (unsigned char c : *value) {
        if (c != '\t' && (c < 0x20 || c > 0x7e))
            return "application/json";
    }
    return *value;
}

// Steps after registration: checks, the exchange and the answer.
CommandReply relay(const RelayRequest& request, const support::CancelFlag& cancel)
{
    // A body of exactly the limit still passes. This check and the address check come before the
    // client is created, so a refusal here costs no connection.
    if (request.body.size() > max_relay_request_bytes)
        return Error("The assistant request is too large. Select less text and try again.");
    auto url = BRIN_TRY(check_provider_address(request.url));

    auto client = support::HttpClient::create({
        .connect_timeout = std::chrono::seconds(10),
        .total_timeout = relay_timeout(request.timeout_ms),
        .user_agent = {},
        .redirect_policy = {},
    });
    if (!client)
        return client.error();

    support::HttpRequest http { .method = "POST", .url = url, .headers = {}, .body = request.body,
        .max_response_bytes = max_relay_response_bytes };
    http.headers = { { "Accept", "application/json" }, { "Content-Type", "application/json" } };
    for (const auto& [name, value] : request.headers) {
        if (!is_allowed_header_name(name))
            return Error("The provider header " + name + " is not allowed.");
        http.headers.emplace_back(name, value);
    }
    // libcurl would send a line break inside a value as it is, splitting the
    // header block; such a request is never sent. The value itself is a key
    // and never appears in a message.
    for (const auto& [name, value] : request.headers) {
        if (has_control_byte(value))
            return Error("The provider could not be reached: the value of header " + name + " holds a control character");
    }

    auto answer = client->send(http, cancel);
    if (!answer) {
        const auto& error = answer.error();
        switch (error.kind) {
        case HttpError::Kind::Cancelled: return Error("The assistant request was cancelled.");
        case HttpError::Kind::TimedOut: return Error("The provider took too long to respond.");
        case HttpError::Kind::TooLarge: return Error("The provider response is too large.");
        case HttpError::Kind::Body:
        case HttpError::Kind::Stopped: return Error("The provider response was interrupted: " + error.message);
        case HttpError::Kind::Send: return Error("The provider could not be reached: " + error.message);
        }
    }
    // JSON strings hold Unicode text, so a body in another encoding cannot go into the reply and
    // is refused whatever the status was.
    if (!support::is_valid_utf8(answer->body))
        return Error("The provider response is not valid text.");
    return Json {
        { "status", answer->head.status },
        { "contentType", visible_content_type(answer->head.header("Content-Type")) },
        { "body", std::move(answer->body) },
    };
}

} // namespace

// An empty id passes, since all_of holds for an empty range; an id of 81 bytes fails before its
// characters are looked at.
bool is_valid_request_id(std::string_view id)
{
    return id.size() <= 80
        && std::all_of(id.begin(), id.end(), [](unsigned char c) { return std::isalnum(c) || c == '-'; });
}

// 500 becomes 1,000 and 600,000 becomes 300,000. Clamping while the value is still unsigned 64-bit
// keeps a huge one from overflowing the signed millisecond count.
std::chrono::milliseconds relay_timeout(std::optional<std::uint64_t> timeout_ms)
{
    return std::chrono::milliseconds(std::clamp<std::uint64_t>(timeout_ms.value_or(120000), 1000, 300000));
}

CommandReply ai_http_request(AssistantState& state, const support::CommandArgs& args)
{
    auto request = BRIN_TRY(decode_request(args));
    if (!is_valid_request_id(request.request_id))
        return Error("The assistant request identifier is invalid.");

    // Shared ownership keeps the flag alive for this call even after a later call under the same
    // id has replaced the entry in the map.
    auto entry = std::make_shared<AIRequestCancel>();
    {
        std::lock_guard lock(state.active_requests_mutex);
        state.active_requests[request.request_id] = entry;
    }
    auto reply = relay(request, entry->flag);
    {
        // Only this call's own entry goes: a later call under the same id
        // must stay cancellable.
        std::lock_guard lock(state.active_requests_mutex);
        auto found = state.active_requests.find(request.request_id);
        if (found != state.active_requests.end() && found->second == entry)
            state.active_requests.erase(found);
    }
    // Read after the exchange, so a cancel that arrives just as the answer completes still wins
    // over whatever relay returned.
    if (entry->cancelled())
        return Error("The assistant request was cancelled.");
    return reply;
}

} // namespace brin::assistant
