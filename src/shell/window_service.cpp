// "plugin:window|…" on the calling window, and "plugin:webview|…" to open
// another labelled window (print windows).

#include "shell/shell_state.h"

namespace brin::shell {

namespace {

using support::Error;
using support::Json;

// A window not yet realized has no GDK surface and so no state: the answer is then false for
// whichever flag is asked.
bool has_state(GtkWidget* window, GdkWindowState flag)
{
    GdkWindow* surface = gtk_widget_get_window(window);
    return surface && (gdk_window_get_state(surface) & flag);
}

// Hands the move to the window manager as if button 1 had been pressed on the title bar. The
// page's call brings no GDK event, so the pointer's position is read afresh and the current time
// stands in for the event's.
void begin_move(GtkWidget* window)
{
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(window)));
    gint x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(GTK_WINDOW(window), 1, x, y, GDK_CURRENT_TIME);
}

ServiceReply create_webview_window(ShellState& shell, const ServiceCall& call)
{
    support::CommandArgs args("plugin:webview|create_webview_window", call.arguments);
    WindowRequest request;
    request.label = BRIN_TRY(args.required<std::string>("label"));
    // Text without "://" is taken as a path, and create_window puts the origin and a slash before
    // it. A full address must begin with the origin and that slash, so a longer host name that
    // merely starts like the origin is refused.
    request.url = BRIN_TRY(args.required<std::string>("url"));
    request.title = BRIN_TRY(args.optional<std::string>("title")).value_or("");
    request.width = static_cast<int>(BRIN_TRY(args.optional<std::uint64_t>("width")).value_or(800));
    request.height = static_cast<int>(BRIN_TRY(args.optional<std::uint64_t>("height")).value_or(600));
    // Only the program's own pages are shown in its windows.
    if (request.url.find("://") != std::string::npos && !request.url.starts_with(std::string(config::kAppOrigin) + "/"))
        return args.invalid("url", "expected a page of the application");
    // "main" is refused even when no such window exists, since exit requests and
    // present_main_window address the main window by that label.
    if (request.label.empty() || request.label == "main")
        return args.invalid("label", "expected a new window label");
    // Print windows take no file drops. They get a web process of their own:
    // local storage (the print payload) is shared through the context, and
    // WebKit keeps the print dialog from opening in a process whose views are
    // driven by WebDriver.
    request.drag_drop = false;
    // create_window returns null only for a label already in use, so this one message covers its
    // failure.
    if (!shell.create_window(request))
        return Error("a window labelled " + request.label + " already exists");
    return ServiceValue(Json(nullptr));
}

// The question the shell asks when the page does not answer a close request.
ServiceReply set_close_fallback(WebWindow& window, const ServiceCall& call)
{
    support::CommandArgs args("plugin:window|set_close_fallback", call.arguments);
    constexpr std::size_t kLongest = 2000;
    // Filled in full before it replaces the window's texts: if the third text is invalid, the
    // earlier wording stays whole.
    CloseFallback texts;
    for (auto [key, text] : { std::pair { "message", &texts.message }, { "detail", &texts.detail }, { "wait", &texts.wait }, { "close", &texts.close } }) {
        *text = BRIN_TRY(args.required<std::string>(key));
        // The size counts bytes, not characters: a text of 1000 two-byte letters just fits, one of
        // 1001 is refused.
        if (text->empty() || text->size() > kLongest)
            return args.invalid(key, "expected a text of 1 to 2000 bytes");
    }
    window.close_fallback = std::move(texts);
    return ServiceValue(Json(nullptr));
}

// Answers the operations that only read the window. It is also where unknown names end, since
// run_window_operation passes on whatever it does not handle itself.
ServiceReply query(WebWindow& window, const std::string& operation)
{
    GtkWidget* widget = window.window;
    if (operation == "title")
        return ServiceValue(Json(gtk_window_get_title(GTK_WINDOW(widget)) ?: ""));
    if (operation == "is_maximized")
        return ServiceValue(Json(static_cast<bool>(gtk_window_is_maximized(GTK_WINDOW(widget)))));
    if (operation == "is_minimized")
        return ServiceValue(Json(has_state(widget, GDK_WINDOW_STATE_ICONIFIED)));
    if (operation == "is_fullscreen")
        return ServiceValue(Json(has_state(widget, GDK_WINDOW_STATE_FULLSCREEN)));
    if (operation == "is_focused")
        return ServiceValue(Json(static_cast<bool>(gtk_window_is_active(GTK_WINDOW(widget)))));
    if (operation == "is_visible")
        return ServiceValue(Json(static_cast<bool>(gtk_widget_get_visible(widget))));
    if (operation == "scale_factor")
        return ServiceValue(Json(gtk_widget_get_scale_factor(widget)));
    // Measures the web view, not the window, so a menu bar above it is left out. GTK counts in
    // logical pixels and the page gets device pixels: 1200 by 800 at scale 2 is reported as 2400
    // by 1600.
    if (operation == "inner_size") {
        int scale = gtk_widget_get_scale_factor(widget);
        return ServiceValue(Json { { "width", gtk_widget_get_allocated_width(GTK_WIDGET(window.view)) * scale },
            { "height", gtk_widget_get_allocated_height(GTK_WIDGET(window.view)) * scale } });
    }
    return Error("Command plugin:window|" + operation + " not found");
}

} // namespace

// Picks the operation by its bare name, for both the window and the webview service. Each branch
// must answer `reply` once, or the page's promise is not settled with a result.
void run_window_operation(ShellState& shell, WebWindow& window, const ServiceCall& call, const Replier& reply)
{
    const auto& op = call.operation;
    GtkWidget* widget = window.window;
    if (op == "create_webview_window") {
        reply(create_webview_window(shell, call));
    } else if (op == "set_title") {
        support::CommandArgs args("plugin:window|set_title", call.arguments);
        auto title = args.required<std::string>("value");
        if (title)
            gtk_window_set_title(GTK_WINDOW(widget), title->c_str());
        // A missing or mistyped value leaves the old title in place and sends the page the
        // argument error.
        reply(title ? ServiceReply(ServiceValue(Json(nullptr))) : ServiceReply(title.error()));
    } else if (op == "set_close_fallback") {
        reply(set_close_fallback(window, call));
    } else if (op == "close") {
        // Like the title bar's button: the page decides when it listens.
        reply(ServiceValue(Json(nullptr)));
        // Raises delete-event, so on_delete_event either asks a listening page or lets GTK destroy
        // the window.
        gtk_window_close(GTK_WINDOW(widget));
    } else if (op == "destroy") {
        reply(ServiceValue(Json(nullptr)));
        // Skips delete-event, so the page is not asked. on_destroy runs within this call and gives
        // up the window's record, which is why the reply goes first and `window` must not be used
        // afterwards.
        gtk_widget_destroy(widget);
    } else if (op == "start_dragging") {
        begin_move(widget);
        reply(ServiceValue(Json(nullptr)));
    } else if (op == "internal_toggle_maximize") {
        // The window manager may apply the change later, so the reply means it was requested;
        // is_maximized asked straight after can still give the old state.
        if (gtk_window_is_maximized(GTK_WINDOW(widget)))
            gtk_window_unmaximize(GTK_WINDOW(widget));
        else
            gtk_window_maximize(GTK_WINDOW(widget));
        reply(ServiceValue(Json(nullptr)));
    } else {
        reply(query(window, op));
    }
}

} // namespace brin::shell
