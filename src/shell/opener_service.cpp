// "plugin:opener|…": web and mail addresses go to the desktop's handler,
// and a file is shown in the file manager, each within its scope.

#include "shell/opener_scope.h"
#include "shell/shell_state.h"

namespace brin::shell {

namespace {

using support::Error;
using support::Json;

support::Result<void> launch(const std::string& uri)
{
    GError* error = nullptr;
    // GLib fills in `error` only when the launch fails, and the caller then owns it.
    if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error))
        return {};
    // The message is copied into the failure first, since freeing the error frees its text.
    Error failure("failed to open " + uri + ": " + error->message);
    g_error_free(error);
    return failure;
}

// The file manager's own interface selects the file; without one, the
// folder that holds it is opened.
support::Result<void> reveal(const std::string& path)
{
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (!uri)
        return Error("failed to reveal " + path + ": not an absolute path");
    std::string file_uri(uri);
    g_free(uri);
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus) {
        const gchar* items[] = { file_uri.c_str(), nullptr };
        // "^as" takes the null-terminated array of addresses and "s" the startup id, left empty.
        // The call blocks this thread for up to 3000 ms; a failure or timeout shows only as a null
        // result, which leads to the folder instead.
        GVariant* result = g_dbus_connection_call_sync(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
            "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", items, ""), nullptr,
            G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, nullptr);
        g_object_unref(bus);
        if (result) {
            g_variant_unref(result);
            return {};
        }
    }
    gchar* folder = g_filename_to_uri(std::filesystem::path(path).parent_path().c_str(), nullptr, nullptr);
    std::string folder_uri(folder ? folder : "");
    g_free(folder);
    return launch(folder_uri);
}

} // namespace

// Each branch answers through `reply` once, with an error or with a JSON null for success, so a
// new early exit must answer as well.
void run_opener_operation(ShellState& shell, const ServiceCall& call, const Replier& reply)
{
    if (call.operation == "open_url") {
        auto url = url_to_open(call);
        if (!url) {
            reply(url.error());
            return;
        }
        auto opened = launch(*url);
        reply(opened ? ServiceReply(ServiceValue(Json(nullptr))) : ServiceReply(opened.error()));
    } else if (call.operation == "reveal_item_in_dir") {
        auto paths = paths_to_reveal(call, shell.home_paths);
        if (!paths) {
            reply(paths.error());
            return;
        }
        // Files are shown in order and the first failure ends the loop; those before it stay shown
        // although the page gets an error. An empty list answers null.
        for (const auto& path : *paths) {
            if (auto revealed = reveal(path); !revealed) {
                reply(revealed.error());
                return;
            }
        }
        reply(ServiceValue(Json(nullptr)));
    } else {
        reply(Error("Command plugin:opener|" + call.operation + " not found"));
    }
}

} // namespace brin::shell
