/*
 * Runs the GTK application and owns the state its windows share. Activation builds the web
 * context, then the configured windows, then tells the hooks that the program is ready. Other
 * threads reach the pages by queueing tasks on the main loop, where events become scripts run in
 * the windows' views. Requests to exit from signals, the last window closing or a command meet in
 * one place, where a hook may hold them back; otherwise the loop quits and run returns the status.
 */
#include "shell/shell.h"

#include "shell/app_scheme.h"
#include "shell/gl_free_start.h"
#include "shell/page_downloads.h"
#include "shell/schemes.h"
#include "shell/shell_state.h"
#include "shell/z85.h"
#include "support/app_paths.h"

#include <csignal>
#include <cstdlib>
#include <glib-unix.h>
#include <unistd.h>

namespace brin::shell {

namespace {

// The home folder the scopes name as "$HOME": refused when it is the root
// folder, missing or someone else's (see path_scope.h).
HomeFolder home_folder()
{
    const char* home = std::getenv("HOME");
    return check_home_folder(home ? std::filesystem::path(home) : std::filesystem::path(), ::getuid());
}

std::string data_folder(const char* leaf)
{
    // An empty string stands for "no data folder"; create_web_context then keeps the website data
    // in memory only.
    auto base = support::app_data_dir();
    return base ? (base.value() / leaf).string() : std::string();
}

WebKitWebContext* create_web_context(ShellState& state)
{
    std::string data = data_folder("webview");
    std::string cache = data_folder("webview-cache");
    WebKitWebsiteDataManager* manager = data.empty()
        ? webkit_website_data_manager_new_ephemeral()
        : webkit_website_data_manager_new("base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
    // The context holds its own reference to the manager.
    g_object_unref(manager);
    // One page, served by the program itself, that never goes back or
    // forward. The document-viewer model keeps no resource without a user,
    // so every module the page preloads would be fetched and compiled a
    // second time when it is imported; the document-browser model keeps
    // them until used.
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
    // The schemes are registered before on_activate creates a window, so the first page load
    // already finds them.
    register_app_scheme(context, state.app);
    register_asset_scheme(context, state);
    register_extension_scheme(context);
    install_page_downloads(context);
    if (state.options.automation)
        webkit_web_context_set_automation_allowed(context, TRUE);
    return context;
}

WindowRequest request_for(const config::WindowSettings& settings)
{
    WindowRequest request;
    request.label = settings.label;
    request.url = settings.url;
    request.title = settings.title;
    request.width = settings.width;
    request.height = settings.height;
    request.min_width = settings.min_width;
    request.min_height = settings.min_height;
    request.resizable = settings.resizable;
    request.decorations = settings.decorations;
    request.visible = settings.visible;
    request.focus = settings.focus;
    request.drag_drop = settings.drag_drop_enabled;
    return request;
}

void on_activate(GtkApplication*, gpointer data)
{
    auto& state = *static_cast<ShellState*>(data);
    // GTK may emit "activate" more than once. The context doubles as the mark that the windows
    // were made, so a later activation does nothing.
    if (state.context)
        return;
    state.context = create_web_context(state);
    end_gl_free_start();
    for (const auto& settings : state.app.windows) {
        if (!settings.create)
            continue;
        auto request = request_for(settings);
        // Automation needs both the launch option and the window labelled "main"; other windows
        // never get it, nor a menu bar.
        request.automation = state.options.automation && settings.label == "main";
        request.menu_bar = settings.label == "main";
        if (!state.create_window(request)) {
            g_printerr("could not create the window %s\n", request.label.c_str());
            std::exit(1);
        }
    }
    // Setup runs once the windows exist, and Ready follows it, so a hook handling Ready can count
    // on both.
    state.hooks.setup();
    state.hooks.on_run_event({ RunEventKind::Ready, std::nullopt });
}

} // namespace

void run_on_main(std::function<void()> task)
{
    // The task is boxed to pass through a C pointer, and the destroy function frees it after the
    // run. Called on the thread that owns the main context, the task runs before this function
    // returns; from another thread it is queued. Callers must not count on a delay.
    auto* boxed = new std::function<void()>(std::move(task));
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

ShellState::ShellState(const config::AppContext& app, LaunchOptions options, ShellHooks hooks)
    : app(app)
    , options(options)
    , hooks(std::move(hooks))
    , invoke_key(new_invoke_key())
    , fs_scope(home_folder())
    , menus(std::string(app.identity.product_name), std::string(app.identity.version))
    , home_paths(home_folder().path)
{
    // Without a data folder the grants are given no file to be kept in.
    if (auto data = support::app_data_dir())
        fs_scope.keep_grants_in(data.value() / "granted-paths.json");
}

WebWindow* ShellState::window(std::string_view label)
{
    auto found = windows.find(label);
    return found == windows.end() ? nullptr : found->second.get();
}

// Drops what belonged to the old page while the window itself stays: its listeners, whose handler
// numbers mean nothing to a new page, and the unfinished pieces of replies and calls. The hook
// comes last, when nothing of the page is left.
void ShellState::forget_page(WebWindow& window)
{
    // A request waiting for the lost page is dropped with it: the window,
    // no longer listening, closes at the next request.
    end_close_watch(window);
    window.listeners.clear();
    window.reply_pieces->clear();
    window.call_pieces.clear();
    hooks.page_lost(window.label);
}

void ShellState::window_destroyed(const std::string& label)
{
    // Extracting takes the window out of the map but keeps it alive in the node until this
    // function returns, so the label stays usable even if it is the window's own. A second call
    // for the same label finds an empty node and asks for no second exit.
    auto node = windows.extract(label);
    if (node.empty())
        return;
    if (windows.empty())
        raise_exit_request(std::nullopt);
}

void ShellState::deliver(std::string_view name, const support::Json& payload, const std::optional<std::string>& to_label, WebWindow* only)
{
    // The payload is pasted into a script, so it is written as pure ASCII, and invalid UTF-8 is
    // replaced instead of throwing. It is dumped once and shared by the listeners.
    auto payload_text = payload.dump(-1, ' ', true, support::Json::error_handler_t::replace);
    auto name_text = support::Json(std::string(name)).dump(-1, ' ', true);
    for (auto& [label, window] : windows) {
        if (only && window.get() != only)
            continue;
        for (const auto& listener : window->listeners.reached_by(name, to_label)) {
            // Handler 7 with id 3 on "saved" and a null payload gives runCallback(7, {event:
            // "saved", id: 3, payload: null}). The "?." skips a page that has not set up its
            // internals.
            auto script = "window.__BRINDLEMAR_INTERNALS__?.runCallback(" + std::to_string(listener.handler) + ", {event: "
                + name_text + ", id: " + std::to_string(listener.id) + ", payload: " + payload_text + "})";
            // A page that cannot run it (gone, crashed) simply misses the event.
            webkit_web_view_evaluate_javascript(window->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
        }
    }
}

void ShellState::raise_exit_request(std::optional<int> status)
{
    // The hook sees the missing status as such; only after it agrees does a missing status become
    // 0.
    if (hooks.on_run_event({ RunEventKind::ExitRequested, status }) == ExitDecision::HoldBack)
        return;
    exit_status = status.value_or(0);
    // Makes g_application_run return in Shell::run, which then raises Exit and reads exit_status.
    g_application_quit(G_APPLICATION(application));
}

Shell::Shell(const config::AppContext& app, LaunchOptions options, ShellHooks hooks)
    : m_state(std::make_unique<ShellState>(app, options, std::move(hooks)))
{
}

Shell::~Shell() = default;

int Shell::run()
{
    auto& state = *m_state;
    begin_gl_free_start();
    state.application = gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE);
    g_signal_connect(state.application, "activate", G_CALLBACK(on_activate), &state);
    // The session ending (or Ctrl+C in a terminal) asks to exit like the
    // Quit action: unsaved work is still asked about.
    for (int signal : { SIGTERM, SIGINT, SIGHUP }) {
        // GLib calls this from the main loop, not inside the signal handler, so it may run hooks
        // and touch GTK. The source stays installed because a held-back exit must be able to be
        // asked for again.
        g_unix_signal_add(signal, [](gpointer data) -> gboolean {
            static_cast<ShellState*>(data)->raise_exit_request(std::nullopt);
            return G_SOURCE_CONTINUE;
        }, &state);
    }
    char program[] = "brindlemar";
    char* argv[] = { program, nullptr };
    int loop_status = g_application_run(G_APPLICATION(state.application), 1, argv);
    // Raised after the loop has ended, so tasks a hook queues on it now are not run by this loop.
    state.hooks.on_run_event({ RunEventKind::Exit, std::nullopt });
    // A failure of the loop itself wins: with loop status 0 and request_exit(3) the result is 3,
    // with loop status 1 it is 1.
    return loop_status != 0 ? loop_status : state.exit_status;
}

void Shell::emit(std::string name, support::Json payload)
{
    // The name and payload move into the task, but the state is a bare pointer, so the Shell must
    // still exist when the task runs.
    run_on_main([state = m_state.get(), name = std::move(name), payload = std::move(payload)] {
        state->deliver(name, payload, std::nullopt);
    });
}

void Shell::emit_to(std::string label, std::string name, support::Json payload)
{
    run_on_main([state = m_state.get(), label = std::move(label), name = std::move(name), payload = std::move(payload)] {
        state->deliver(name, payload, label);
    });
}

void Shell::ask_main_window(std::string event)
{
    run_on_main([state = m_state.get(), event = std::move(event)] {
        auto* main = state->window("main");
        // The window can be in the map without a view, and then there is no page to ask.
        if (main && main->view)
            ask_page(*main, event);
    });
}

void Shell::request_exit(int status)
{
    // Always later, from the loop itself: a command asking to exit replies first.
    struct Request {
        ShellState* state;
        int status;
    };
    // An idle source is used instead of run_on_main, which would raise the request at once when
    // called on the main thread.
    g_idle_add_full(G_PRIORITY_DEFAULT, [](gpointer data) -> gboolean {
        auto* request = static_cast<Request*>(data);
        request->state->raise_exit_request(request->status);
        return G_SOURCE_REMOVE;
    }, new Request { m_state.get(), status }, [](gpointer data) { delete static_cast<Request*>(data); });
}

void Shell::present_main_window()
{
    run_on_main([state = m_state.get()] {
        if (auto* main = state->window("main")) {
            // Showing covers a hidden window and deiconifying a minimised one; presenting then
            // raises it and asks for the focus.
            gtk_widget_show(main->window);
            gtk_window_deiconify(GTK_WINDOW(main->window));
            gtk_window_present(GTK_WINDOW(main->window));
        }
    });
}

bool Shell::has_main_window() const
{
    // Reads the window map directly instead of queueing a task, so it belongs on the main thread,
    // where the map is changed.
    auto* main = m_state->window("main");
    return main && main->view;
}

FsScope& Shell::fs_scope()
{
    return m_state->fs_scope;
}

} // namespace brin::shell
