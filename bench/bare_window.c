/*
 * The floor of a desktop start and of a heavy note: a GTK 3 window holding
 * one WebKitGTK 4.1 view that shows a file's text as an editable page (no
 * script of its own) and takes the file's name as its title once the page
 * has loaded. Ctrl+S writes the page's text back over the file (written
 * whole, flushed and renamed into place), the floor of a key reaching the
 * disk. bench/startup-bench.mjs and bench/heavy-notes-bench.mjs launch it
 * beside the program and report the two side by side.
 *
 *   bare_window NOTE.md
 */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

static void on_load_changed(WebKitWebView *view, WebKitLoadEvent event, gpointer title)
{
    if (event != WEBKIT_LOAD_FINISHED)
        return;
    GtkWidget *window = gtk_widget_get_toplevel(GTK_WIDGET(view));
    gtk_window_set_title(GTK_WINDOW(window), title);
}

static void on_text_read(GObject *view, GAsyncResult *result, gpointer path)
{
    GError *error = NULL;
    JSCValue *value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (!value) {
        g_printerr("bare_window: %s\n", error->message);
        g_error_free(error);
        return;
    }
    gchar *text = jsc_value_to_string(value);
    if (!g_file_set_contents(path, text, -1, &error)) {
        g_printerr("bare_window: %s\n", error->message);
        g_error_free(error);
    }
    g_free(text);
    g_object_unref(value);
}

static gboolean on_key_press(GtkWidget *window, GdkEventKey *event, gpointer path)
{
    if (!(event->state & GDK_CONTROL_MASK) || gdk_keyval_to_lower(event->keyval) != GDK_KEY_s)
        return FALSE;
    GtkWidget *view = gtk_bin_get_child(GTK_BIN(window));
    webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view), "document.querySelector('pre').textContent", -1, NULL, NULL, NULL, on_text_read, path);
    return TRUE;
}

int main(int argc, char **argv)
{
    gtk_init(&argc, &argv);
    if (argc != 2) {
        g_printerr("usage: bare_window FILE\n");
        return 2;
    }
    gchar *text = NULL;
    GError *error = NULL;
    if (!g_file_get_contents(argv[1], &text, NULL, &error)) {
        g_printerr("bare_window: %s\n", error->message);
        return 1;
    }
    gchar *escaped = g_markup_escape_text(text, -1);
    // The parser drops a newline right after <pre>: the one written here, so
    // that the text's own first line stays.
    gchar *page = g_strdup_printf("<!doctype html><meta charset=utf-8><pre contenteditable style=\"white-space: pre-wrap; font: 16px sans-serif\">\n%s</pre>", escaped);
    gchar *title = g_path_get_basename(argv[1]);

    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
    // Scripts in the page stay off; the shell's own reading of the text for Ctrl+S still runs.
    WebKitSettings *settings = webkit_settings_new_with_settings("enable-javascript-markup", FALSE, NULL);
    GtkWidget *view = webkit_web_view_new_with_settings(settings);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), title);
    // After the view: WebKit hands the page one key at a time and gives back
    // the ones the page leaves, so Ctrl+S comes here after the keys before it.
    g_signal_connect_after(window, "key-press-event", G_CALLBACK(on_key_press), argv[1]);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page, NULL);
    gtk_widget_show_all(window);
    gtk_main();

    g_free(title);
    g_free(page);
    g_free(escaped);
    g_free(text);
    return 0;
}
