/*
 * Answers page requests for two private URI schemes. An asset request goes to the blocking pool,
 * where the picture is looked up, and comes back to the main thread to be finished with the bytes
 * or an error. An extension request is answered at once, with the status and headers that come
 * with the sandbox page. Both schemes are registered through one helper, so they get the same
 * security treatment.
 */
#include "shell/schemes.h"

#include "config/security_policy.h"
#include "extensions/sandbox_page.h"
#include "shell/asset_request.h"
#include "shell/shell.h"
#include "shell/shell_state.h"
#include "support/task_runtime.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace brin::shell {

namespace {

void finish_asset(WebKitURISchemeRequest* request, support::Result<Picture> picture)
{
    if (!picture) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, picture.error().message().c_str());
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    // The vector moves to the heap because WebKit reads the stream after this function has
    // returned. The GBytes owns it from here and deletes it when the last reference goes, so the
    // pixels are never copied.
    auto* bytes = new Bytes(std::move(picture->bytes));
    GBytes* body = g_bytes_new_with_free_func(bytes->data(), bytes->size(), [](gpointer held) { delete static_cast<Bytes*>(held); }, bytes);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
    std::string type(picture->mime_type);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(g_bytes_get_size(body)), type.c_str());
    g_object_unref(stream);
    g_bytes_unref(body);
}

// The picture is read on the blocking pool (a picture named where no file
// is may be looked up by name); the request is answered on the main thread.
void serve_asset(WebKitURISchemeRequest* request, gpointer data)
{
    const auto& shell = *static_cast<const ShellState*>(data);
    // This reference keeps the request alive while the worker runs; the main-thread task drops it
    // after finishing. The address is copied out here, so the worker makes no WebKit call.
    g_object_ref(request);
    support::TaskRuntime::instance().post_blocking([&shell, request, address = std::string(webkit_uri_scheme_request_get_uri(request))] {
        // Shared because run_on_main takes a std::function, whose captures must be copyable; the
        // pointer is copied, not the picture.
        auto picture = std::make_shared<support::Result<Picture>>(asset_picture(address, shell.home_paths, shell.fs_scope));
        run_on_main([request, picture] {
            finish_asset(request, std::move(*picture));
            g_object_unref(request);
        });
    });
}

void serve_extension(WebKitURISchemeRequest* request, gpointer)
{
    auto answer = extensions::serve_extension_sandbox(webkit_uri_scheme_request_get_uri(request));
    auto* body = new std::string(std::move(answer.body));
    GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
        [](gpointer text) { delete static_cast<std::string*>(text); }, body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    // The stream holds its own reference to the bytes, so this one can go as soon as the length
    // has been read.
    g_bytes_unref(bytes);
    if (!response) {
        std::fprintf(stderr, "static sandbox response is valid\n");
        std::abort();
    }
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
    webkit_uri_scheme_response_set_content_type(response, "text/html; charset=utf-8");
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : answer.headers)
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    // The response takes ownership of the headers, which is why they are not released below.
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

void register_secure(WebKitWebContext* context, std::string_view name, WebKitURISchemeRequestCallback callback, gpointer data)
{
    // WebKit wants a null-terminated name, which a string_view does not promise.
    std::string scheme(name);
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), callback, data, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

} // namespace

void register_asset_scheme(WebKitWebContext* context, ShellState& shell)
{
    register_secure(context, config::kAssetScheme, serve_asset, &shell);
}

void register_extension_scheme(WebKitWebContext* context)
{
    register_secure(context, config::kExtensionScheme, serve_extension, nullptr);
}

} // namespace brin::shell
