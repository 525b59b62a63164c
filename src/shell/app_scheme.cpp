/*
 * Answers web view requests for the application scheme from memory. register_app_scheme ties
 * answer_request to a web context, and each request is resolved by config::serve, whose body,
 * status, content type and optional security policy are then packed into a WebKit response.
 */
#include "shell/app_scheme.h"

#include "config/serve.h"
#include "support/random.h"

#include <string>

namespace brin::shell {

namespace {

void answer_request(WebKitURISchemeRequest* request, gpointer user_data)
{
    const auto* app = static_cast<const config::AppContext*>(user_data);
    auto served = config::serve(webkit_uri_scheme_request_get_uri(request), *app->assets, app->security, support::random_u64);

    // The stream owns the body until WebKit has read it.
    auto* body = new std::vector<std::uint8_t>(std::move(served.body));
    gsize size = body->size();
    // The free function gets the vector itself, not its data pointer, because deleting the vector
    // is what releases the buffer.
    GBytes* bytes = g_bytes_new_with_free_func(body->data(), size,
        [](gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); }, body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    // The stream holds its own reference to the bytes, so the body outlives this one.
    g_bytes_unref(bytes);

    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(served.status), nullptr);
    webkit_uri_scheme_response_set_content_type(response, served.content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    if (served.content_security_policy)
        soup_message_headers_append(headers, "Content-Security-Policy", served.content_security_policy->c_str());
    // The response takes ownership of the headers, so they are not released here.
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

} // namespace

void register_app_scheme(WebKitWebContext* context, const config::AppContext& app)
{
    std::string scheme(config::kAppScheme);
    // The context keeps a bare pointer to `app` with no destroy callback, so `app` must outlive
    // every request. The const_cast only fits the gpointer parameter; answer_request reads it as
    // const again.
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), answer_request, const_cast<config::AppContext*>(&app), nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

} // namespace brin::shell
