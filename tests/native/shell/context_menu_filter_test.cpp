/*
 * Checks which entries of a WebKit context menu survive the filter, with the developer tools off
 * and on. Menus are written as short texts: filtered turns the words into entries, passes them to
 * kept_context_menu_entries and joins the words at the returned indices into a text again, so a
 * failure shows two readable menus. The value that switches the developer tools on is checked
 * apart from the menus.
 */
#include "shell/context_menu_filter.h"

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <map>
#include <string>

namespace brin::shell {
namespace {

// A menu written as "Cut Copy | Reload": names of the items, "|" for a separator.
const std::map<std::string, int> kActions {
    { "Back", WEBKIT_CONTEXT_MENU_ACTION_GO_BACK },
    { "Forward", WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD },
    { "Stop", WEBKIT_CONTEXT_MENU_ACTION_STOP },
    { "Reload", WEBKIT_CONTEXT_MENU_ACTION_RELOAD },
    { "Inspect", WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT },
    { "OpenLink", WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK },
    { "OpenLinkWindow", WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW },
    { "DownloadImage", WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK },
    { "Bold", WEBKIT_CONTEXT_MENU_ACTION_BOLD },
    { "Custom", WEBKIT_CONTEXT_MENU_ACTION_CUSTOM },
    { "Cut", WEBKIT_CONTEXT_MENU_ACTION_CUT },
    { "Copy", WEBKIT_CONTEXT_MENU_ACTION_COPY },
    { "Paste", WEBKIT_CONTEXT_MENU_ACTION_PASTE },
    { "PastePlain", WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT },
    { "Delete", WEBKIT_CONTEXT_MENU_ACTION_DELETE },
    { "SelectAll", WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL },
    { "Guess", WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS },
    { "NoGuess", WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND },
    { "Ignore", WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING },
    { "Learn", WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING },
    { "Emoji", WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI },
    { "Unicode", WEBKIT_CONTEXT_MENU_ACTION_UNICODE },
};

// The entries and names vectors grow in step, so an index returned for one is valid in the other.
// Words are split at single spaces; the last has none after it, so min clamps npos to the length
// and the loop ends. A word absent from kActions, or the empty word between two spaces, makes at
// throw.
std::string filtered(const std::string& menu, DeveloperTools tools = DeveloperTools::Off)
{
    std::vector<ContextMenuEntry> entries;
    std::vector<std::string> names;
    for (std::size_t start = 0; start < menu.size();) {
        auto end = std::min(menu.find(' ', start), menu.size());
        auto name = menu.substr(start, end - start);
        entries.push_back(name == "|" ? ContextMenuEntry { WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION, true } : ContextMenuEntry { kActions.at(name), false });
        names.push_back(name);
        start = end + 1;
    }
    std::string kept;
    for (auto index : kept_context_menu_entries(entries, tools))
        kept += (kept.empty() ? "" : " ") + names[index];
    return kept;
}

TEST(ContextMenuFilter, KeepsEditingEntriesOnly)
{
    // Separators survive only between kept entries: in "| Copy | | Back | SelectAll |" the first
    // and last go, and the three around Back collapse to one.
    struct Case {
        const char* menu;
        const char* kept;
    } cases[] = {
        // The page's background: navigation only, so no menu at all.
        { "Back Forward Stop Reload | Inspect", "" },
        { "Cut Copy Paste PastePlain Delete | SelectAll | Emoji Unicode | Inspect", "Cut Copy Paste PastePlain Delete | SelectAll | Emoji Unicode" },
        { "Guess Guess | Ignore Learn | Cut Copy Paste", "Guess Guess | Ignore Learn | Cut Copy Paste" },
        { "NoGuess | Reload | Copy", "NoGuess | Copy" },
        { "| Copy | | Back | SelectAll |", "Copy | SelectAll" },
        { "OpenLink OpenLinkWindow | Copy | DownloadImage", "Copy" },
        { "Bold Custom Stop", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(filtered(c.menu), c.kept) << c.menu;
}

TEST(ContextMenuFilter, InspectElementOnlyWithTheDeveloperTools)
{
    EXPECT_EQ(filtered("Back Reload | Inspect", DeveloperTools::On), "Inspect");
    EXPECT_EQ(filtered("Copy | Reload | Inspect", DeveloperTools::On), "Copy | Inspect");
    EXPECT_EQ(developer_tools_from("1"), DeveloperTools::On);
    // Only the exact text "1" turns the tools on. The null pointer stands for an unset value, and
    // its cast lets the list deduce one element type.
    for (const char* value : { static_cast<const char*>(nullptr), "", "0", "true", "yes", "11" })
        EXPECT_EQ(developer_tools_from(value), DeveloperTools::Off) << (value ? value : "unset");
}

} // namespace
} // namespace brin::shell
