#pragma once
// What the main window does with a navigation its page starts. The page is
// a single-page application holding unsaved work, so it is never replaced,
// not even by itself (a reload): web and mail addresses go to the
// desktop's handler, a file the page offers for download (a blob: address
// of its own origin) is saved where the user chooses, everything else that
// would leave the loaded page is refused. Only the shell loads the page: at
// first, and again after its web process ended.

#include <string_view>

namespace brin::shell {

enum class NavigationVerdict {
    Allow,           // the shell's own load, or an in-page #fragment
    OpenExternally,  // http, https, mailto, tel: handed to the desktop
    Download,        // a blob: address of the page's own origin, saved through the save dialog
    Refuse,
};

enum class NavigationKind {
    Load,       // the page follows a link, a form or a script
    Reload,     // the page reloads itself (a key, a menu item, a script)
    NewWindow,  // a link or a script asks for another window
    Shell,      // the shell loads the page: at first, or after its web process ended
};

/// `current` is the address the window shows ("" before the first load).
NavigationVerdict decide_navigation(std::string_view current, std::string_view target, NavigationKind kind);

/// True for the schemes the opener hands to the desktop.
bool is_external_address(std::string_view address);

/// True for a blob: address the program's own page made ("blob:brindlemar://localhost/…").
bool is_page_download(std::string_view address);

} // namespace brin::shell
