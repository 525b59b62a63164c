// Creating a labelled window with its web view, and the signals that tie
// the window's life to the shell: navigation policy, context menu, page
// loss and recovery, close requests and destruction.

#include "shell/context_menu_filter.h"
#include "shell/internals_script.h"
#include "shell/navigation_policy.h"
#include "shell/shell_state.h"

namespace brin::shell {

namespace {

void open_externally(const char* address)
{
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(address, nullptr, &error)) {
        g_printerr("could not open %s: %s\n", address, error->message);
        g_error_free(error);
    }
}

NavigationKind navigation_kind(const WebWindow& window, WebKitPolicyDecisionType type, WebKitNavigationAction* action,
    std::string_view current, std::string_view target)
{
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return NavigationKind::NewWindow;
    if (window.shell_load)
        return NavigationKind::Shell;
    auto navigation = webkit_navigation_action_get_navigation_type(action);
    if (navigation == WEBKIT_NAVIGATION_TYPE_RELOAD)
        return NavigationKind::Reload;
    // A test driver's Navigate To loads through the view like the shell does
    // (the view names the new address before asking); only a window made
    // for automation follows it.
    if (webkit_web_view_is_controlled_by_automation(window.view) && navigation == WEBKIT_NAVIGATION_TYPE_OTHER && current == target)
        return NavigationKind::Shell;
    return NavigationKind::Load;
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data)
{
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        return FALSE;
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
    const char* target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const char* current = webkit_web_view_get_uri(view);
    std::string_view current_address = current ? current : "";
    std::string_view target_address = target ? target : "";
    auto kind = navigation_kind(*static_cast<WebWindow*>(data), type, action, current_address, target_address);
    switch (decide_navigation(current_address, target_address, kind)) {
    case NavigationVerdict::Allow:
        webkit_policy_decision_use(decision);
        break;
    case NavigationVerdict::OpenExternally:
        open_externally(target);
        webkit_policy_decision_ignore(decision);
        break;
    case NavigationVerdict::Download:
        webkit_policy_decision_download(decision);
        break;
    case NavigationVerdict::Refuse:
        webkit_policy_decision_ignore(decision);
        break;
    }
    return TRUE;
}

WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer view)
{
    return WEBKIT_WEB_VIEW(view);
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer view)
{
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), view);
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data)
{
    auto& window = *static_cast<WebWindow*>(data);
    if (auto token = take_piece_request(message, window.shell->invoke_key)) {
        answer_piece(reply, jsc_value_get_context(message), *window.reply_pieces, *token);
        return TRUE;
    }
    if (auto part = take_call_part(message, window.shell->invoke_key)) {
        answer_call_part(reply, jsc_value_get_context(message), window.call_pieces, *part);
        return TRUE;
    }
    auto call = take_page_message(message, window.shell->invoke_key, window.call_pieces);
    if (!call) {
        // The caller does not hold this launch's key: the call is dropped at
        // once, and WebKit settles it with an empty value; nothing is kept.
        return TRUE;
    }
    window.shell->receive_call(window, std::move(*call), make_replier(reply, jsc_value_get_context(message), window.reply_pieces));
    return TRUE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data)
{
    // A new document replaced the page: its listeners and callbacks are gone.
    if (event == WEBKIT_LOAD_COMMITTED) {
        auto& window = *static_cast<WebWindow*>(data);
        window.shell_load = false;
        window.shell->forget_page(window);
    }
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data)
{
    // The page crashed: it can neither answer a close request nor be asked
    // about an exit, so the window must become closable again. Its work is
    // gone with it; a fresh page makes the window usable again (the page
    // itself may never reload, see navigation_policy.h).
    auto& window = *static_cast<WebWindow*>(data);
    window.shell->forget_page(window);
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API)
        return;
    window.shell_load = true;
    webkit_web_view_reload(view);
}

// The web view's own menu, cut down to the editing entries.
gboolean on_context_menu(WebKitWebView* view, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer)
{
    std::vector<WebKitContextMenuItem*> items;
    std::vector<ContextMenuEntry> entries;
    for (GList* item = webkit_context_menu_get_items(menu); item; item = item->next) {
        auto* entry = WEBKIT_CONTEXT_MENU_ITEM(item->data);
        items.push_back(entry);
        entries.push_back({ static_cast<int>(webkit_context_menu_item_get_stock_action(entry)), webkit_context_menu_item_is_separator(entry) != FALSE });
    }
    auto tools = webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(view)) ? DeveloperTools::On : DeveloperTools::Off;
    auto kept = kept_context_menu_entries(entries, tools);
    for (std::size_t index = 0, next = 0; index < items.size(); ++index) {
        if (next < kept.size() && kept[next] == index)
            ++next;
        else
            webkit_context_menu_remove(menu, items[index]);
    }
    // Nothing left to offer: no menu at all.
    return kept.empty() ? TRUE : FALSE;
}

// The view asks to be closed (a WebDriver session ending, say): treat it as
// the window's close button, so a listening page still decides.
void on_view_close(WebKitWebView*, gpointer data)
{
    gtk_window_close(GTK_WINDOW(static_cast<WebWindow*>(data)->window));
}

gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data)
{
    auto& window = *static_cast<WebWindow*>(data);
    if (!window.listeners.listens_for(kCloseRequestedEvent))
        return FALSE;
    ask_page(window, kCloseRequestedEvent);
    return TRUE;
}

void on_destroy(GtkWidget*, gpointer data)
{
    auto& window = *static_cast<WebWindow*>(data);
    end_close_watch(window);
    // The view outlives this handler for a moment; nothing of it may reach
    // the record that is freed below.
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(window.view), &window);
    g_signal_handlers_disconnect_by_data(window.view, &window);
    window.view = nullptr;
    window.shell->window_destroyed(window.label);
}

WebKitUserContentManager* content_for(ShellState& shell, WebWindow& window)
{
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    std::string pages = std::string(config::kAppOrigin) + "/*";
    const char* allow[] = { pages.c_str(), nullptr };
    auto source = internals_script(shell.invoke_key);
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    std::string handler(kMessageHandler);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, handler.c_str(), nullptr);
    g_signal_connect(content, ("script-message-with-reply-received::" + handler).c_str(), G_CALLBACK(on_message), &window);
    return content;
}

} // namespace

WebWindow* ShellState::create_window(const WindowRequest& request)
{
    if (windows.contains(request.label))
        return nullptr;
    auto owned = std::make_unique<WebWindow>();
    auto& window = *owned;
    window.label = request.label;
    window.shell = this;

    // The view and its load come first: WebKit starts its web and network
    // processes for the first load, the longest wait of a start, and they
    // start up while the window is being made.
    WebKitUserContentManager* content = content_for(*this, window);
    window.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW,
        "web-context", context,
        "user-content-manager", content,
        "is-controlled-by-automation", request.automation ? TRUE : FALSE,
        nullptr));
    g_object_unref(content);
    WebKitSettings* settings = webkit_web_view_get_settings(window.view);
    bool tools = developer_tools_from(g_getenv("BRINDLEMAR_DEVTOOLS")) == DeveloperTools::On;
    webkit_settings_set_enable_developer_extras(settings, tools ? TRUE : FALSE);
    // Documents are text and pictures, drawn well without the GPU; drawing
    // them in the web process alone spares it the GL renderer's libraries and
    // layer buffers, about a third of its memory.
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    g_signal_connect(window.view, "decide-policy", G_CALLBACK(on_decide_policy), &window);
    g_signal_connect(window.view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
    g_signal_connect(window.view, "load-changed", G_CALLBACK(on_load_changed), &window);
    g_signal_connect(window.view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), &window);
    g_signal_connect(window.view, "close", G_CALLBACK(on_view_close), &window);
    connect_print_dialog(window.view);
    connect_option_menus(window.view);
    connect_press_notices(window);
    if (request.drag_drop)
        connect_drops(window);
    if (request.automation)
        g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), window.view);
    std::string start = request.url.find("://") != std::string::npos
        ? request.url
        : std::string(config::kAppOrigin) + "/" + request.url;
    window.shell_load = true;
    webkit_web_view_load_uri(window.view, start.c_str());

    window.window = gtk_application_window_new(application);
    gtk_window_set_title(GTK_WINDOW(window.window), request.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window.window), request.width, request.height);
    if (request.min_width || request.min_height) {
        GdkGeometry limits {};
        limits.min_width = request.min_width;
        limits.min_height = request.min_height;
        gtk_window_set_geometry_hints(GTK_WINDOW(window.window), nullptr, &limits, GDK_HINT_MIN_SIZE);
    }
    gtk_window_set_resizable(GTK_WINDOW(window.window), request.resizable);
    gtk_window_set_decorated(GTK_WINDOW(window.window), request.decorations);
    gtk_window_set_focus_on_map(GTK_WINDOW(window.window), request.focus);
    GdkPixbuf* icon = gdk_pixbuf_new_from_data(app.default_icon->data(), GDK_COLORSPACE_RGB, TRUE, 8, 32, 32, 32 * 4, nullptr, nullptr);
    gtk_window_set_icon(GTK_WINDOW(window.window), icon);
    g_object_unref(icon);
    // Before the menu bar's key handler, which must never see the mark.
    g_signal_connect(window.window, "key-press-event", G_CALLBACK(take_returned_key_mark), &window);
    g_signal_connect(window.window, "delete-event", G_CALLBACK(on_delete_event), &window);
    g_signal_connect(window.window, "destroy", G_CALLBACK(on_destroy), &window);

    // The view sits in a column from the start: a menu bar set later goes
    // above it without taking the view out of the window, which would
    // unrealize the page's surface and drop its focus while it starts. A
    // window whose page sets a menu keeps the bar's room from the start.
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_end(GTK_BOX(column), GTK_WIDGET(window.view), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window.window), column);
    gtk_widget_show_all(column);
    if (request.menu_bar)
        reserve_menu_bar(window);
    if (request.visible)
        gtk_widget_show_all(window.window);
    windows.emplace(request.label, std::move(owned));
    return &window;
}

} // namespace brin::shell
