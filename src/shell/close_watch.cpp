// A close or exit request the page listens for waits for the page two
// seconds at most. The page is sent the request, then a probe script: scripts run in
// order on the page's thread, so the probe's answer means the page has seen
// the request and decides (its own prompt protects unsaved text). A page
// that stays silent (a loop that never ends, say) cannot keep the window
// open: the shell asks the user in a native dialog, worded beforehand by
// the page in its language, whether to close without the page. Waiting is
// the default, and the dialog goes away by itself if the page answers.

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
    window.close_dialog = dialog;
    gtk_widget_show(dialog);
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

} // namespace

void ask_page(WebWindow& window, std::string_view event)
{
    window.shell->deliver(event, nullptr, window.label, &window);
    if (window.close_probe) {
        // The page has not yet answered an earlier request: once the limit
        // has passed, a further request asks the user again.
        if (!window.close_timer)
            show_close_dialog(window);
        return;
    }
    window.close_probe = g_cancellable_new();
    auto* ticket = new ProbeTicket { G_CANCELLABLE(g_object_ref(window.close_probe)), &window };
    webkit_web_view_evaluate_javascript(window.view, "0", -1, nullptr, nullptr, window.close_probe, on_probe_answered, ticket);
    window.close_timer = g_timeout_add(kPageAnswerLimitMs, on_page_silent, &window);
}

void end_close_watch(WebWindow& window)
{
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
