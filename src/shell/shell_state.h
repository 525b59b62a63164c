#pragma once
// The shell's private state, shared by its source files. Main thread only.

#include "shell/event_listeners.h"
#include "shell/menu_service.h"
#include "shell/reply.h"
#include "shell/service_call.h"
#include "shell/shell.h"

#include <gtk/gtk.h>
#include <deque>
#include <map>
#include <memory>
#include <webkit2/webkit2.h>

namespace brin::shell {

struct WindowRequest {
    std::string label;
    std::string url;  // a path of the app's pages, or a full app address
    std::string title;
    int width = 800, height = 600;
    int min_width = 0, min_height = 0;
    bool resizable = true, decorations = true, visible = true, focus = true;
    bool drag_drop = true;    // dropped files become kDragDropEvent
    bool automation = false;  // hand this view to a WebDriver session
    bool menu_bar = false;    // the page sets a menu bar: its height is kept from the start
};

struct ShellState;

/// The page's wording of the question asked when it does not answer a
/// close request, set beforehand in the page's language.
struct CloseFallback {
    std::string message, detail, wait, close;
};

struct WebWindow {
    std::string label;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    EventListeners listeners;
    /// A file drop asked for its data; the next data received is the drop's.
    bool awaiting_drop = false;
    /// The shell loads the page itself (at first, or again after its web
    /// process ended) until that page is committed.
    bool shell_load = false;
    std::optional<CloseFallback> close_fallback;
    /// While a close request waits for the page: the probe of the page's
    /// answer, the limit's timer (0 once passed) and the question shown after.
    GCancellable* close_probe = nullptr;
    guint close_timer = 0;
    GtkWidget* close_dialog = nullptr;
    /// Requests held until the keys WebKit still queues for the page have reached it.
    std::vector<std::string> held_requests;
    /// Long answers the page is still taking, a piece at a time.
    std::shared_ptr<ReplyPieces> reply_pieces = std::make_shared<ReplyPieces>();
    /// Payloads of calls the page is still sending, a piece at a time.
    CallPieces call_pieces;
    ShellState* shell = nullptr;
};

/// A page call waiting for its turn: calls are handled in the order they
/// were posted, and a large one is read off the main thread meanwhile.
struct ArrivingCall {
    std::string label;
    Replier reply;
    /// Set once read; none when the message had another form.
    std::optional<PageCall> call;
    bool read = false;
};

struct ShellState {
    const config::AppContext& app;
    LaunchOptions options;
    ShellHooks hooks;
    std::string invoke_key;
    FsScope fs_scope;
    MenuService menus;
    PathMatcher home_paths;
    GtkApplication* application = nullptr;
    WebKitWebContext* context = nullptr;
    std::map<std::string, std::unique_ptr<WebWindow>, std::less<>> windows;
    std::deque<std::shared_ptr<ArrivingCall>> arriving;
    int exit_status = 0;

    ShellState(const config::AppContext& app, LaunchOptions options, ShellHooks hooks);

    WebWindow* window(std::string_view label);
    WebWindow* create_window(const WindowRequest& request);
    void forget_page(WebWindow& window);
    void window_destroyed(const std::string& label);

    /// Runs each listener of `name` reached by an event sent to `to_label`
    /// (none: every page) in the given windows (null: all).
    void deliver(std::string_view name, const support::Json& payload, const std::optional<std::string>& to_label, WebWindow* only = nullptr);
    void raise_exit_request(std::optional<int> status);

    /// Entry of every keyed page message: reads it (a large one on the
    /// blocking pool), then hands it to handle_call in posting order.
    void receive_call(WebWindow& window, PostedCall posted, Replier reply);
    /// Hands on the calls at the front of `arriving` that have been read.
    void pass_read_calls();
    /// Every page call, in posting order; answers through `reply`.
    void handle_call(WebWindow& window, PageCall call, Replier reply);
    void run_service(WebWindow& window, PageCall call, Replier reply);
};

/// The services behind "plugin:window|…", "plugin:webview|…",
/// "plugin:dialog|…" and "plugin:opener|…".
void run_window_operation(ShellState& shell, WebWindow& window, const ServiceCall& call, const Replier& reply);
void run_dialog_operation(WebWindow& window, const ServiceCall& call, const Replier& reply);
void run_opener_operation(ShellState& shell, const ServiceCall& call, const Replier& reply);

/// Sends `event` (a close or exit request) to the window's page and waits
/// for its answer two seconds at most; a page silent past that, the user is
/// asked whether to close the window without it.
void ask_page(WebWindow& window, std::string_view event);

/// Stops waiting for the page's answer (it answered, or the window goes).
void end_close_watch(WebWindow& window);

/// The window's key handler for the mark `ask_page` queues behind the keys
/// typed ahead of a request: connected before any other, it takes the mark
/// as it comes back from the page and passes the held requests on.
gboolean take_returned_key_mark(GtkWidget* widget, GdkEventKey* event, gpointer window);

/// Files dropped on the window reach its page as kDragDropEvent.
void connect_drops(WebWindow& window);

/// Each primary-button press on the window's web view reaches its page as kPointerPressEvent before the
/// press itself, and each dead key as kDeadKeyEvent before the key.
void connect_press_notices(WebWindow& window);

/// A select's list opens as a GTK menu below or above the select, where the window has room for it.
void connect_option_menus(WebKitWebView* view);

/// The page's window.print() opens GTK's print dialog on the paper of the page's `@page` rule.
void connect_print_dialog(WebKitWebView* view);

} // namespace brin::shell
