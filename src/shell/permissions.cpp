/*
 * Holds the rights of each kind of window and answers calls against them. The table is filled
 * once, on the first use of application(), and only read after that. check() finds the exact
 * command key, tries the window label on each of its grants with matches_glob, and gathers the
 * scopes of those that match. No result means the call is refused; a result without scopes means
 * it is permitted, though admits() would then turn down every subject.
 */
#include "shell/permissions.h"

#include <initializer_list>

namespace brin::shell {

namespace {

// Grants refer to command scopes by number, and check() looks the number up only when a call comes
// in. The scopes can therefore be added after the grants, but each number used must be added.
PermissionTable build_application_table()
{
    PermissionTable table;
    // Adds one grant per operation, under keys such as "plugin:fs|read_file". Without further
    // arguments it holds for the main window and carries no command scope.
    auto grant = [&](std::string_view service, std::initializer_list<std::string_view> operations,
                     std::string_view window = "main", std::optional<unsigned> scope = std::nullopt) {
        for (auto operation : operations)
            table.add("plugin:" + std::string(service) + "|" + std::string(operation), { std::string(window), scope });
    };
    // The core defaults and the main window's extra window rights.
    grant("app", { "bundle_type", "identifier", "name", "register_listener", "remove_listener", "supports_multiple_windows", "version", "shell_version" });
    grant("event", { "emit", "emit_to", "listen", "unlisten" });
    grant("image", { "from_bytes", "from_path", "new", "rgba", "size" });
    grant("menu", { "append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup",
                      "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
                      "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
                      "set_text", "text" });
    grant("path", { "basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory" });
    grant("resources", { "close" });
    grant("tray", { "get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
                      "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible" });
    grant("webview", { "create_webview_window", "get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size" });
    grant("window", { "activity_name", "available_monitors", "close", "create", "current_monitor", "cursor_position", "destroy",
                        "get_all_windows", "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top",
                        "is_closable", "is_decorated", "is_enabled", "is_focused", "is_fullscreen", "is_maximizable",
                        "is_maximized", "is_minimizable", "is_minimized", "is_resizable", "is_visible", "monitor_from_point",
                        "outer_position", "outer_size", "primary_monitor", "scale_factor", "scene_identifier", "set_close_fallback",
                        "set_title", "start_dragging", "theme", "title" });
    grant("dialog", { "message", "open", "save" });
    // The file system's default set, then its explicit operations.
    grant("fs", { "mkdir", "read_dir", "read_file", "read_text_file", "read_text_file_lines", "read_text_file_lines_next",
                    "exists", "scope-app-index", "scope-app-recursive" });
    // Names that also stand in the set above, such as exists, get a second grant under the same
    // key. Neither carries a scope, so the answer of check() stays the same and only entry_count()
    // grows.
    grant("fs", { "exists", "home_scope", "mkdir", "open", "picture_folders", "read_dir", "read_file", "read_picture", "read_text_file", "stat", "write",
                    "write_file", "write_text_file" });
    grant("opener", { "open_url", "reveal_item_in_dir" });
    // Joins the grant without a scope above: both match the main window, and this one brings in
    // the paths of scope 1.
    grant("opener", { "reveal_item_in_dir" }, "main", 1);
    // Print windows close themselves and open web addresses.
    grant("window", { "close" }, "print-*");
    grant("opener", { "open_url" }, "print-*", 2);

    table.add_command_scope(1, { { "$HOME/**" }, {} });
    table.add_command_scope(2, { { "http://*", "https://*" }, {} });
    table.add_global_scope("fs", { { "$HOME", "$HOME/**" }, {} });
    table.add_global_scope("opener", { { "mailto:*", "tel:*", "http://*", "https://*" }, {} });
    return table;
}

// Cuts out the part between ":" and "|". In "plugin:fs|read_file" the colon is at 6 and the bar at
// 9, so two characters from 7 are taken: "fs".
std::string_view service_of(std::string_view command_key)
{
    auto start = command_key.find(':') + 1;
    return command_key.substr(start, command_key.find('|') - start);
}

} // namespace

// The static is built on the first call, once even with several threads, and lives until the
// program ends, so the reference can be kept.
const PermissionTable& PermissionTable::application()
{
    static const PermissionTable table = build_application_table();
    return table;
}

// Counts grants, not keys: an operation granted twice counts twice.
std::size_t PermissionTable::entry_count() const
{
    std::size_t count = 0;
    for (const auto& [key, grants] : m_entries)
        count += grants.size();
    return count;
}

std::optional<CallScopes> PermissionTable::check(std::string_view command_key, std::string_view window_label) const
{
    auto found = m_entries.find(command_key);
    if (found == m_entries.end())
        return std::nullopt;
    bool matched = false;
    CallScopes scopes;
    for (const auto& grant : found->second) {
        if (!matches_glob(grant.window_pattern, window_label))
            continue;
        // Noted apart from the scopes, because a grant without a scope permits the call and adds
        // nothing to the list.
        matched = true;
        // at() throws for a number that was never added with add_command_scope.
        if (grant.scope_id)
            scopes.scopes.push_back(m_command_scopes.at(*grant.scope_id));
    }
    if (!matched)
        return std::nullopt;
    // admits() accepts what any scope in the list allows, so the global scope widens a command
    // scope and does not narrow it. A deny pattern in either one wins.
    if (auto global = m_global_scopes.find(service_of(command_key)); global != m_global_scopes.end())
        scopes.scopes.push_back(global->second);
    return scopes;
}

// Case counts, and "*" may stand for nothing: "print-*" matches "print-7" and also "print-".
bool matches_glob(std::string_view pattern, std::string_view text)
{
    // Iterative wildcard match with backtracking to the last "*".
    std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
    while (t < text.size()) {
        // Tested before plain equality, so that a "*" in the text is not paired off with the
        // wildcard as an ordinary character.
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            // Lets the last "*" take one more character and tries again behind it. For "a*bc" on
            // "abbc", "c" fails against the second "b"; the star then takes the first "b" and the
            // rest fits.
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    // Stars left over match nothing; any other character left means the text ended too soon.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

} // namespace brin::shell
