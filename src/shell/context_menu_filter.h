#pragma once
// Which entries of the web view's own context menu a window keeps: the
// editing ones only (cut, copy, paste, paste as plain text, delete, select
// all, spelling, emoji and the Unicode control characters). Back, forward,
// stop and reload would replace the page and drop unsaved work, so they
// are never offered; "Inspect Element" only with the developer tools on.
// GTK-free: entries are given by their WebKitContextMenuAction values.

#include <cstddef>
#include <vector>

namespace brin::shell {

enum class DeveloperTools { Off, On };

/// On when BRINDLEMAR_DEVTOOLS is "1" (`value` is the variable, or null).
DeveloperTools developer_tools_from(const char* value);

struct ContextMenuEntry {
    int action = 0;  // WebKitContextMenuAction of the item
    bool separator = false;
};

/// The indexes of the entries to keep, in order; separators stay only
/// between two kept items, once.
std::vector<std::size_t> kept_context_menu_entries(const std::vector<ContextMenuEntry>& entries, DeveloperTools tools);

} // namespace brin::shell
