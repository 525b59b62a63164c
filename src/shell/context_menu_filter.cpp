/*
 * Picks the context menu entries to keep by their position in the given list. Actions pass through
 * an allow list, so one that is not named there is dropped, with the inspector as the one addition
 * under developer tools. Separators are held back until a kept item follows.
 */
#include "shell/context_menu_filter.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <webkit2/webkit2.h>

namespace brin::shell {

namespace {

bool is_editing_action(int action)
{
    static constexpr std::array<int, 13> kEditing {
        WEBKIT_CONTEXT_MENU_ACTION_CUT,
        WEBKIT_CONTEXT_MENU_ACTION_COPY,
        WEBKIT_CONTEXT_MENU_ACTION_PASTE,
        WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT,
        WEBKIT_CONTEXT_MENU_ACTION_DELETE,
        WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL,
        WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS,
        WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND,
        WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING,
        WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING,
        WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR,
        WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI,
        WEBKIT_CONTEXT_MENU_ACTION_UNICODE,
    };
    return std::find(kEditing.begin(), kEditing.end(), action) != kEditing.end();
}

} // namespace

DeveloperTools developer_tools_from(const char* value)
{
    // The null test comes first because a string_view cannot be built from null.
    return value && std::string_view(value) == "1" ? DeveloperTools::On : DeveloperTools::Off;
}

std::vector<std::size_t> kept_context_menu_entries(const std::vector<ContextMenuEntry>& entries, DeveloperTools tools)
{
    std::vector<std::size_t> kept;
    // The separator waiting for a kept item after it; `none` while there is none.
    const std::size_t none = entries.size();
    // entries.size() is never a valid index, so it can stand for "no separator".
    std::size_t separator = none;
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const auto& entry = entries[index];
        if (entry.separator) {
            // For Back, separator, Copy, separator, separator, Paste, separator the result is 2,
            // 3, 5: the leading separator finds nothing kept, the second of the pair is ignored
            // and the last one is never followed by an item.
            if (!kept.empty() && separator == none)
                separator = index;
            continue;
        }
        bool keep = is_editing_action(entry.action)
            || (tools == DeveloperTools::On && entry.action == WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT);
        if (!keep)
            continue;
        if (separator != none)
            kept.push_back(separator);
        separator = none;
        kept.push_back(index);
    }
    return kept;
}

} // namespace brin::shell
