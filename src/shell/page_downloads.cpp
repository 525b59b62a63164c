// Downloads the page offers (an exported Library board, say): a link with a download
// attribute to a blob: address of the page's own origin. The user picks
// where the file goes in the desktop's save dialog; Cancel saves nothing.
// Any other download is cancelled before it writes anything.

#include "shell/page_downloads.h"

#include "shell/navigation_policy.h"

#include <gtk/gtk.h>
#include <memory>

namespace brin::shell {

namespace {

struct PendingDownload {
    WebKitDownload* download;
    GtkFileChooserNative* dialog;
};

void on_save_response(GtkNativeDialog* dialog, gint response, gpointer data)
{
    std::unique_ptr<PendingDownload> pending(static_cast<PendingDownload*>(data));
    if (response == GTK_RESPONSE_ACCEPT) {
        char* uri = gtk_file_chooser_get_uri(GTK_FILE_CHOOSER(dialog));
        // The chooser has asked before replacing a file.
        webkit_download_set_allow_overwrite(pending->download, TRUE);
        webkit_download_set_destination(pending->download, uri);
        g_free(uri);
    } else {
        webkit_download_cancel(pending->download);
    }
    g_object_unref(pending->download);
    g_object_unref(dialog);
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested_name, gpointer)
{
    WebKitWebView* view = webkit_download_get_web_view(download);
    GtkWidget* top = view ? gtk_widget_get_toplevel(GTK_WIDGET(view)) : nullptr;
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(nullptr, GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr,
        GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    // The page names no folder: start in the home folder, not the one the program was started from.
    gtk_file_chooser_set_current_folder(chooser, g_get_home_dir());
    if (suggested_name && *suggested_name)
        gtk_file_chooser_set_current_name(chooser, suggested_name);
    auto* pending = new PendingDownload { WEBKIT_DOWNLOAD(g_object_ref(download)), dialog };
    g_signal_connect(dialog, "response", G_CALLBACK(on_save_response), pending);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
    // The destination is set when the dialog answers.
    return TRUE;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer)
{
    const char* address = webkit_uri_request_get_uri(webkit_download_get_request(download));
    if (!address || !is_page_download(address)) {
        webkit_download_cancel(download);
        return;
    }
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
}

} // namespace

void install_page_downloads(WebKitWebContext* context)
{
    g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

} // namespace brin::shell
