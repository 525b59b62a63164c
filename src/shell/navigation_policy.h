#pragma once
// What the main window does with a navigation its page starts. The page is
// a single-page application holding unsaved work, so it is never replaced:
// web and mail addresses go to the desktop's handler, everything else that
// would leave the loaded page is refused.

#include <string_view>

namespace brin::shell {

enum class NavigationVerdict {
    Allow,           // the program's own load, a reload, or an in-page #fragment
    OpenExternally,  // http, https, mailto, tel: handed to the desktop
    Refuse,
};

enum class NavigationKind { TopLevel, NewWindow };

/// `current` is the address the window shows ("" before the first load).
NavigationVerdict decide_navigation(std::string_view current, std::string_view target, NavigationKind kind);

/// True for the schemes the opener hands to the desktop.
bool is_external_address(std::string_view address);

} // namespace brin::shell
