// Files dropped on a window reach its page as kDragDropEvent {paths,
// addresses, position}, instead of the web view opening them. Other drops (text,
// links, drags inside the page) stay with the web view.

#include "shell/path_scope.h"
#include "shell/shell_state.h"
#include "support/utf8.h"

namespace brin::shell {

namespace {

GdkAtom uri_list()
{
    return gdk_atom_intern_static_string("text/uri-list");
}

bool offers_uris(GdkDragContext* context)
{
    for (GList* target = gdk_drag_context_list_targets(context); target; target = target->next) {
        if (GDK_POINTER_TO_ATOM(target->data) == uri_list())
            return true;
    }
    return false;
}

gboolean on_drag_drop(GtkWidget* view, GdkDragContext* context, gint, gint, guint time, gpointer data)
{
    auto& window = *static_cast<WebWindow*>(data);
    if (!offers_uris(context))
        return FALSE;
    window.awaiting_drop = true;
    gtk_drag_get_data(view, context, uri_list(), time);
    return TRUE;
}

void on_drag_data_received(GtkWidget* view, GdkDragContext* context, gint x, gint y, GtkSelectionData* selection,
    guint, guint time, gpointer data)
{
    auto& window = *static_cast<WebWindow*>(data);
    if (!window.awaiting_drop)
        return;  // the web view asked for the data while the drag moved
    window.awaiting_drop = false;
    g_signal_stop_emission_by_name(view, "drag-data-received");
    support::Json paths = support::Json::array();
    // Items that are not files of this computer (a picture dragged from a web
    // page): the page says they cannot be dropped.
    support::Json addresses = support::Json::array();
    gchar** uris = gtk_selection_data_get_uris(selection);
    for (gchar** uri = uris; uri && *uri; ++uri) {
        if (gchar* path = g_filename_from_uri(*uri, nullptr, nullptr)) {
            paths.push_back(support::make_valid_utf8(path));
            g_free(path);
        } else {
            addresses.push_back(support::make_valid_utf8(*uri));
        }
    }
    g_strfreev(uris);
    gtk_drag_finish(context, !paths.empty(), FALSE, time);
    // The user chose these files by dropping them, as in a file dialog: the
    // page may read them (pictures dropped into the editor).
    allow_chosen_paths(window.shell->fs_scope, paths, ChosenPaths::Files);
    if (!paths.empty() || !addresses.empty()) {
        window.shell->deliver(kDragDropEvent,
            { { "paths", paths }, { "addresses", addresses }, { "position", { { "x", x }, { "y", y } } } }, window.label, &window);
    }
}

} // namespace

void connect_drops(WebWindow& window)
{
    g_signal_connect(window.view, "drag-drop", G_CALLBACK(on_drag_drop), &window);
    g_signal_connect(window.view, "drag-data-received", G_CALLBACK(on_drag_data_received), &window);
}

} // namespace brin::shell
