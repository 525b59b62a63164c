/*
 * The floor of a desktop start: a GTK 3 window holding one WebKitGTK 4.1 view
 * that shows a file's text as a page (no script) and takes the file's name as
 * its title once the page has loaded. bench/startup-bench.mjs launches it
 * beside the program, interleaved, and reports the two side by side.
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
    gchar *page = g_strdup_printf("<!doctype html><meta charset=utf-8><pre style=\"white-space: pre-wrap; font: 16px sans-serif\">%s</pre>", escaped);
    gchar *title = g_path_get_basename(argv[1]);

    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
    WebKitSettings *settings = webkit_settings_new_with_settings("enable-javascript", FALSE, NULL);
    GtkWidget *view = webkit_web_view_new_with_settings(settings);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), title);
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
