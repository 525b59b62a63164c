#pragma once
// "plugin:menu|…" and "plugin:resources|close": the page describes its whole
// application menu in one "new" call (items with ids, accelerators, check
// marks and predefined items), makes it the window's menu bar with
// "set_as_app_menu", and releases the menu it replaced by its resource id.
// While one of the bar's menus is open, "set_as_app_menu" waits until it
// closes: replacing the bar would close the menu under the user, and the
// page keeps the replaced menu's handler until the call is answered, so a
// pick in the open menu still reaches it.
//
// Picking an item calls the page's handler with the item's id. Accelerators
// are matched by the window on GTK keyvals. While the web view has the focus
// the key reaches the page first, whose own key table runs the action after
// the keys typed before it; a key the page leaves picks the item. Without
// the focus there the item is picked at once. The predefined edit items only
// show their shortcuts, so Ctrl+Z, Ctrl+Y, Ctrl+C … keep reaching the
// editors in the page.

#include "shell/menu_model.h"
#include "shell/reply.h"
#include "shell/service_call.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace brin::shell {

struct WebWindow;

/// Puts an empty menu bar above the window's web view, as tall as the bar
/// of a menu, so that the menu the page sets later takes its place and the
/// page keeps its size. The page can then show its first document before it
/// describes its menu.
void reserve_menu_bar(WebWindow& window);

class MenuService {
public:
    MenuService(std::string product_name, std::string version);

    /// "new" answers the menu's resource id; "set_as_app_menu" answers the
    /// id of the menu it replaced, or null, once the bar shows the new menu.
    void run(WebWindow& window, const ServiceCall& call, const Replier& reply);

    /// Releases a menu; a menu bar on screen stays until it is replaced.
    ServiceReply close_resource(const ServiceCall& call);

private:
    ServiceReply create(const ServiceCall& call);
    void show(WebWindow& window, std::uint64_t rid, const Replier& reply);

    struct Menu {
        std::vector<MenuNode> items;
        std::uint64_t handler = 0;
    };

    std::map<std::uint64_t, Menu> m_menus;
    std::uint64_t m_next_rid = 1;
    std::optional<std::uint64_t> m_app_menu;
    std::string m_product_name;
    std::string m_version;
};

} // namespace brin::shell
