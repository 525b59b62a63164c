// WebKit hands the page pointer events and keys through separate queues, so
// on a busy page keys typed after a press can reach the page before the
// press. The page is told of each primary-button press on the web view as GTK hands it over,
// ahead of every key typed after it, and keeps its commands until the press
// has arrived. Keys typed then reach the page as the engine takes them while
// no text field has the focus: a dead key comes without its accent, so the
// page is told which it is, ahead of the key.

#include "shell/shell_state.h"

#include <string_view>

namespace brin::shell {

namespace {

gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data)
{
    auto& window = *static_cast<WebWindow*>(data);
    // Only the primary button starts an edit; a double or triple click's
    // extra event belongs to a press already told.
    if (event->type == GDK_BUTTON_PRESS && event->button == GDK_BUTTON_PRIMARY)
        window.shell->deliver(kPointerPressEvent, { { "x", event->x }, { "y", event->y } }, window.label, &window);
    return FALSE;
}

gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer data)
{
    const char* name = gdk_keyval_name(event->keyval);
    if (name != nullptr && std::string_view(name).starts_with("dead_")) {
        auto& window = *static_cast<WebWindow*>(data);
        window.shell->deliver(kDeadKeyEvent, { { "name", name } }, window.label, &window);
    }
    return FALSE;
}

} // namespace

void connect_press_notices(WebWindow& window)
{
    g_signal_connect(window.view, "button-press-event", G_CALLBACK(on_button_press), &window);
    g_signal_connect(window.view, "key-press-event", G_CALLBACK(on_key_press), &window);
}

} // namespace brin::shell
