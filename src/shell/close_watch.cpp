// A close or exit request the page listens for waits for the page two
// seconds at most. The page is sent the request, then a probe script: scripts run in
// order on the page's thread, so the probe's answer means the page has seen
// the request and decides (its own prompt protects unsaved text). A page
// that stays silent (a loop that never ends, say) cannot keep the window
// open: the shell asks the user in a native dialog, worded beforehand by
// the page in its language, whether to close without the page. Waiting is
// the default, and the dialog goes away by itself if the page answers.
//
// Keys typed just before the request may not have reached the page yet:
// WebKit hands the page one key at a time, each once the page has handled
// the one before, while the request's script goes straight to the page and
// overtakes them (the page then finds nothing unsaved and lets the window
// close without the last words). So the request first waits for a mark: a
// key press no keyboard sends, queued behind those keys. WebKit returns a
// press the page leaves unhandled to the window, and the page's internals
// script keeps the mark from the page's own handlers, so its return means
// every key typed before the request has reached the page.

#include "shell/shell_state.h"

namespace brin::shell {

namespace {

constexpr guint kPageAnswerLimitMs = 2000;

// The probe's answer may arrive after the window is gone; the ticket, not
// the window, carries the cancellable that tells so.
struct ProbeTicket {
    GCancellable* cancellable;
    WebWindow* window;
};

void close_dialog_of(WebWindow& window)
{
    if (!window.close_dialog)
        return;
    GtkWidget* dialog = std::exchange(window.close_dialog, nullptr);
    gtk_widget_destroy(dialog);
}

void on_close_dialog_response(GtkDialog*, gint response, gpointer data)
{
    auto& window = *static_cast<WebWindow*>(data);
    close_dialog_of(window);
    if (response == GTK_RESPONSE_ACCEPT)
        gtk_widget_destroy(window.window);
}

void show_close_dialog(WebWindow& window)
{
    if (window.close_dialog) {
        gtk_window_present(GTK_WINDOW(window.close_dialog));
        return;
    }
    // Without the page's wording there is nothing to ask with: the window
    // keeps waiting for the page, which is the side that keeps the text.
    if (!window.close_fallback)
        return;
    const auto& texts = *window.close_fallback;
    GtkWidget* dialog = gtk_message_dialog_new(GTK_WINDOW(window.window), GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_WARNING,
        GTK_BUTTONS_NONE, "%s", texts.message.c_str());
    // Titled with the question, so that the window list names it.
    gtk_window_set_title(GTK_WINDOW(dialog), texts.message.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", texts.detail.c_str());
    gtk_dialog_add_buttons(GTK_DIALOG(dialog), texts.close.c_str(), GTK_RESPONSE_ACCEPT, texts.wait.c_str(), GTK_RESPONSE_CANCEL, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    g_signal_connect(dialog, "response", G_CALLBACK(on_close_dialog_response), &window);
    // A modal dialog takes the keys, the returning mark among them.
    g_signal_connect(dialog, "key-press-event", G_CALLBACK(take_returned_key_mark), &window);
    window.close_dialog = dialog;
    gtk_widget_show(dialog);
}

bool is_key_mark(const GdkEventKey* event)
{
    return event->keyval == GDK_KEY_VoidSymbol && event->hardware_keycode == 0 && event->send_event;
}

/// Queues the mark behind the keys WebKit still holds for the page; false
/// when WebKit passed it on at once (no page takes keys now).
bool queue_key_mark(WebWindow& window)
{
    // While another modal dialog holds the keys, none reach the page, and
    // the returning mark would go to that dialog.
    GtkWidget* view = GTK_WIDGET(window.view);
    GtkWidget* grab = gtk_grab_get_current();
    if (!gtk_widget_get_realized(view) || (grab && gtk_widget_get_toplevel(grab) != window.window))
        return false;
    GdkWindow* surface = gtk_widget_get_window(window.window);
    GdkEvent* mark = gdk_event_new(GDK_KEY_PRESS);
    mark->key.window = GDK_WINDOW(g_object_ref(surface));
    mark->key.send_event = TRUE;
    mark->key.time = GDK_CURRENT_TIME;
    mark->key.keyval = GDK_KEY_VoidSymbol;
    gdk_event_set_device(mark, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_window_get_display(surface))));
    bool queued = gtk_widget_event(view, mark) != FALSE;
    gdk_event_free(mark);
    return queued;
}

gboolean on_page_silent(gpointer data)
{
    auto& window = *static_cast<WebWindow*>(data);
    window.close_timer = 0;
    show_close_dialog(window);
    return G_SOURCE_REMOVE;
}

void on_probe_answered(GObject* view, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<ProbeTicket> ticket(static_cast<ProbeTicket*>(data));
    GError* error = nullptr;
    if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error))
        g_object_unref(value);
    // Any answer, even a failed evaluation, means the page's thread runs.
    if (error)
        g_error_free(error);
    bool ended = g_cancellable_is_cancelled(ticket->cancellable);
    g_object_unref(ticket->cancellable);
    if (!ended)
        end_close_watch(*ticket->window);
}

/// The typed keys have reached the page: the held requests follow them, then the probe.
void pass_held_requests(WebWindow& window)
{
    for (const auto& event : std::exchange(window.held_requests, {}))
        window.shell->deliver(event, nullptr, window.label, &window);
    auto* ticket = new ProbeTicket { G_CANCELLABLE(g_object_ref(window.close_probe)), &window };
    webkit_web_view_evaluate_javascript(window.view, "0", -1, nullptr, nullptr, window.close_probe, on_probe_answered, ticket);
}

} // namespace

void ask_page(WebWindow& window, std::string_view event)
{
    if (window.close_probe) {
        // The page has not yet answered an earlier request: once the limit
        // has passed, a further request asks the user again.
        if (window.held_requests.empty())
            window.shell->deliver(event, nullptr, window.label, &window);
        else
            window.held_requests.emplace_back(event);
        if (!window.close_timer)
            show_close_dialog(window);
        return;
    }
    // The limit runs from the request: a page too busy to take the mark is
    // as silent as one that does not answer.
    window.close_probe = g_cancellable_new();
    window.close_timer = g_timeout_add(kPageAnswerLimitMs, on_page_silent, &window);
    window.held_requests.emplace_back(event);
    if (!queue_key_mark(window))
        pass_held_requests(window);
}

gboolean take_returned_key_mark(GtkWidget*, GdkEventKey* event, gpointer data)
{
    if (!is_key_mark(event))
        return FALSE;
    auto& window = *static_cast<WebWindow*>(data);
    // WebKit lets the next key through to the page only once the returned
    // press has passed the view again, wherever the focus is now.
    gtk_widget_event(GTK_WIDGET(window.view), reinterpret_cast<GdkEvent*>(event));
    if (!window.held_requests.empty())
        pass_held_requests(window);
    return TRUE;
}

void end_close_watch(WebWindow& window)
{
    window.held_requests.clear();
    if (window.close_timer)
        g_source_remove(std::exchange(window.close_timer, 0));
    if (window.close_probe) {
        GCancellable* probe = std::exchange(window.close_probe, nullptr);
        g_cancellable_cancel(probe);
        g_object_unref(probe);
    }
    close_dialog_of(window);
}

} // namespace brin::shell
