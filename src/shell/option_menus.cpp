// A select's list opens inside the window: WebKit's own list opens below the
// select whatever room the window has there, so a select near the window's
// bottom (the sidebar's language choice) showed a list running past the
// window, its last entries out of reach. The list is shown as a GTK menu
// below the select when it fits there, else above it, where there is more room.

#include "shell/shell_state.h"

namespace brin::shell {

namespace {

void on_option_activate(GtkMenuItem* item, gpointer data)
{
    auto index = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(item), "brin-option-index"));
    webkit_option_menu_activate_item(WEBKIT_OPTION_MENU(data), index);
}

gboolean close_option_menu(gpointer data)
{
    webkit_option_menu_close(WEBKIT_OPTION_MENU(data));
    return G_SOURCE_REMOVE;
}

// GTK ends the menu before it activates the chosen item: WebKit is told the
// list closed once the activation has run.
void on_option_list_deactivate(GtkMenuShell*, gpointer data)
{
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, close_option_menu, g_object_ref(data), g_object_unref);
}

// Told once the list has closed, by the menu's end or by WebKit itself (the page went).
void on_option_menu_close(WebKitOptionMenu* options, gpointer data)
{
    g_signal_handlers_disconnect_by_func(data, reinterpret_cast<gpointer>(on_option_list_deactivate), options);
    gtk_widget_destroy(GTK_WIDGET(data));
}

GtkWidget* menu_for(WebKitOptionMenu* options)
{
    GtkWidget* menu = gtk_menu_new();
    GtkWidget* selected = nullptr;
    for (guint index = 0; index < webkit_option_menu_get_n_items(options); ++index) {
        WebKitOptionMenuItem* option = webkit_option_menu_get_item(options, index);
        GtkWidget* item = gtk_menu_item_new_with_label(webkit_option_menu_item_get_label(option));
        gtk_widget_set_sensitive(item, webkit_option_menu_item_is_enabled(option) && !webkit_option_menu_item_is_group_label(option));
        if (const char* tooltip = webkit_option_menu_item_get_tooltip(option); tooltip && *tooltip)
            gtk_widget_set_tooltip_text(item, tooltip);
        g_object_set_data(G_OBJECT(item), "brin-option-index", GUINT_TO_POINTER(index));
        g_signal_connect_object(item, "activate", G_CALLBACK(on_option_activate), options, GConnectFlags(0));
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
        if (webkit_option_menu_item_is_selected(option))
            selected = item;
    }
    gtk_widget_show_all(menu);
    if (selected)
        gtk_menu_shell_select_item(GTK_MENU_SHELL(menu), selected);
    return menu;
}

// The menu's own height is known only once it shows; its entries' heights make up nearly all of it.
int list_height(GtkMenuShell* menu)
{
    int height = 0;
    GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList* item = items; item; item = item->next) {
        int natural = 0;
        gtk_widget_get_preferred_height(GTK_WIDGET(item->data), nullptr, &natural);
        height += natural;
    }
    g_list_free(items);
    return height;
}

gboolean on_show_option_menu(WebKitWebView* view, WebKitOptionMenu* options, GdkEvent* event, GdkRectangle* select, gpointer)
{
    GtkWidget* menu = menu_for(options);
    gtk_menu_attach_to_widget(GTK_MENU(menu), GTK_WIDGET(view), nullptr);
    gtk_widget_set_size_request(menu, select->width, -1);
    g_signal_connect_object(menu, "deactivate", G_CALLBACK(on_option_list_deactivate), options, GConnectFlags(0));
    g_signal_connect_object(options, "close", G_CALLBACK(on_option_menu_close), menu, GConnectFlags(0));

    int height = list_height(GTK_MENU_SHELL(menu));
    int below = gtk_widget_get_allocated_height(GTK_WIDGET(view)) - (select->y + select->height);
    bool downward = height <= below || below >= select->y;
    // Sliding keeps the list on the screen; flipping would weigh the screen's room, not the window's.
    g_object_set(menu, "anchor-hints", GDK_ANCHOR_SLIDE | GDK_ANCHOR_RESIZE, nullptr);
    gtk_menu_popup_at_rect(GTK_MENU(menu), gtk_widget_get_window(GTK_WIDGET(view)), select,
        downward ? GDK_GRAVITY_SOUTH_WEST : GDK_GRAVITY_NORTH_WEST,
        downward ? GDK_GRAVITY_NORTH_WEST : GDK_GRAVITY_SOUTH_WEST, event);
    return TRUE;
}

} // namespace

void connect_option_menus(WebKitWebView* view)
{
    g_signal_connect(view, "show-option-menu", G_CALLBACK(on_show_option_menu), nullptr);
}

} // namespace brin::shell
