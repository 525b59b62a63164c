// "plugin:dialog|…": message boxes and the desktop's file choosers. Each
// answers when the user has closed the dialog; nothing here blocks the loop.

#include "shell/shell_state.h"
#include "support/utf8.h"

namespace brin::shell {

namespace {

using support::Json;

// What a response handler needs once the dialog is closed. It is allocated when the dialog is
// shown, travels as the signal's data pointer, and is deleted by the handler, which takes it into
// a unique_ptr.
struct Pending {
    Replier reply;
    bool multiple = false;
    bool directory = false;
    FsScope* scope = nullptr;
};

// Each usable entry becomes one named filter with a "*.ext" pattern per extension, so "md" gives
// "*.md". Malformed entries and extensions that are not strings are skipped without an error.
void add_filters(GtkFileChooser* chooser, const Json& filters)
{
    if (!filters.is_array())
        return;
    for (const auto& entry : filters) {
        if (!entry.is_object() || !entry.contains("extensions") || !entry["extensions"].is_array())
            continue;
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, entry.value("name", "").c_str());
        for (const auto& extension : entry["extensions"]) {
            if (extension.is_string())
                gtk_file_filter_add_pattern(filter, ("*." + extension.get<std::string>()).c_str());
        }
        gtk_file_chooser_add_filter(chooser, filter);
    }
}

Json chosen_paths(GtkFileChooser* chooser, bool multiple)
{
    // GTK hands over both the list and its strings, so each name is freed in the loop and the list
    // after it.
    GSList* files = gtk_file_chooser_get_filenames(chooser);
    Json paths = Json::array();
    for (GSList* item = files; item; item = item->next) {
        // File names on disk can be any bytes, while the answer is JSON text.
        paths.push_back(support::make_valid_utf8(static_cast<const char*>(item->data)));
        g_free(item->data);
    }
    g_slist_free(files);
    if (multiple)
        return paths;
    // A single choice is answered as a plain string, not an array of one, and as null when nothing
    // was chosen.
    return paths.empty() ? Json(nullptr) : paths.front();
}

void on_chooser_response(GtkNativeDialog* dialog, gint response, gpointer data)
{
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    // Any response but accept gives null, even when several files could have been chosen, so the
    // page can tell cancelling from a list.
    Json answer = response == GTK_RESPONSE_ACCEPT ? chosen_paths(GTK_FILE_CHOOSER(dialog), pending->multiple) : Json(nullptr);
    // Done before the reply, so that a page acting on the answer at once already has access to
    // what the user chose.
    if (pending->scope)
        allow_chosen_paths(*pending->scope, answer, pending->directory ? ChosenPaths::Folders : ChosenPaths::Documents);
    pending->reply(ServiceValue(answer));
    // A native chooser belongs to its creator, so this drops the reference
    // gtk_file_chooser_native_new returned.
    g_object_unref(dialog);
}

void on_message_response(GtkDialog* dialog, gint response, gpointer data)
{
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    gtk_widget_destroy(GTK_WIDGET(dialog));
    // Closing the box without pressing OK answers false.
    pending->reply(ServiceValue(Json(response == GTK_RESPONSE_OK)));
}

support::Result<void> show_message(WebWindow& window, const support::CommandArgs& args, const Replier& reply)
{
    auto message = BRIN_TRY(args.required<std::string>("message"));
    auto title = BRIN_TRY(args.optional<std::string>("title"));
    auto kind = BRIN_TRY(args.optional<std::string>("kind")).value_or("info");
    // An unknown kind falls back to the information style.
    GtkMessageType type = kind == "warning" ? GTK_MESSAGE_WARNING : kind == "error" ? GTK_MESSAGE_ERROR : GTK_MESSAGE_INFO;
    // The message goes in through "%s" because GTK reads this argument as a format string, and a
    // percent sign in the text would be misread.
    GtkWidget* dialog = gtk_message_dialog_new(GTK_WINDOW(window.window), GTK_DIALOG_DESTROY_WITH_PARENT, type,
        GTK_BUTTONS_OK, "%s", message.c_str());
    if (title && !title->empty())
        gtk_window_set_title(GTK_WINDOW(dialog), title->c_str());
    auto* pending = new Pending { reply };
    g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), pending);
    gtk_widget_show(dialog);
    return {};
}

// All arguments are read before the chooser is created, so a bad one returns early with nothing to
// clean up.
support::Result<void> show_chooser(WebWindow& window, const support::CommandArgs& args, bool save, const Replier& reply)
{
    bool directory = BRIN_TRY(args.optional<bool>("directory")).value_or(false);
    // A save names one file, so "multiple" is not even read for it.
    bool multiple = !save && BRIN_TRY(args.optional<bool>("multiple")).value_or(false);
    auto title = BRIN_TRY(args.optional<std::string>("title")).value_or("");
    auto initial = BRIN_TRY(args.optional<std::string>("defaultPath"));
    auto filters = BRIN_TRY(args.optional<Json>("filters")).value_or(Json());
    // Saving wins over "directory", and the flag stored in Pending below follows the same rule.
    auto action = save ? GTK_FILE_CHOOSER_ACTION_SAVE : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(title.c_str(), GTK_WINDOW(window.window), action, nullptr, nullptr);
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, multiple);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    // A save dialog given no folder starts in the home folder, not the folder
    // the program was started from.
    if (save && !(initial && std::filesystem::path(*initial).is_absolute()))
        gtk_file_chooser_set_current_folder(chooser, g_get_home_dir());
    if (initial) {
        std::filesystem::path path(*initial);
        // Saving with "/home/me/note.md" opens /home/me with "note.md" filled in. A bare "note.md"
        // has no parent, so only the name is set and the home folder chosen above stays. An
        // existing folder is opened with no name suggested.
        if (save && !std::filesystem::is_directory(path)) {
            if (path.has_parent_path())
                gtk_file_chooser_set_current_folder(chooser, path.parent_path().c_str());
            gtk_file_chooser_set_current_name(chooser, path.filename().c_str());
        } else {
            gtk_file_chooser_set_current_folder(chooser, path.c_str());
        }
    }
    add_filters(chooser, filters);
    auto* pending = new Pending { reply, multiple, directory && !save, window.shell ? &window.shell->fs_scope : nullptr };
    g_signal_connect(dialog, "response", G_CALLBACK(on_chooser_response), pending);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
    return {};
}

} // namespace

// Runs one dialog operation and makes sure a failure to show it is answered. On success it returns
// with the dialog still open, and the response handler replies later.
void run_dialog_operation(WebWindow& window, const ServiceCall& call, const Replier& reply)
{
    support::CommandArgs args("plugin:dialog|" + call.operation, call.arguments);
    // Starts as an error, so an operation matched by no branch below is reported as not found.
    support::Result<void> shown = support::Error("Command plugin:dialog|" + call.operation + " not found");
    if (call.operation == "message")
        shown = show_message(window, args, reply);
    else if (call.operation == "open" || call.operation == "save")
        shown = show_chooser(window, args, call.operation == "save", reply);
    // Errors come back before a response handler is connected, so this reply is not followed by a
    // second one.
    if (!shown)
        reply(shown.error());
}

} // namespace brin::shell
