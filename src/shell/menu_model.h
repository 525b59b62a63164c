#pragma once
// The application menu as the page describes it to "plugin:menu|new", and the
// accelerators of its items. GTK-free, so parsing and key matching are tested
// headless; menu_service.cpp turns the model into GTK widgets.
//
//   auto items = BRIN_TRY(parse_menu_items(call.arguments["options"]["items"]));
//   auto accel = BRIN_TRY(parse_accelerator("CmdOrCtrl+Shift+1"));  // Ctrl+Shift, keyval "1"
//   if (accelerator_matches(accel, { .keyval = exclam, .base_keyval = GDK_KEY_1, .modifiers = kCtrl | kShift })) ...

#include "support/command_args.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brin::shell {

/// Modifier bits of an accelerator and of a key press.
enum Modifier : unsigned {
    kCtrl = 1U << 0,
    kShift = 1U << 1,
    kAlt = 1U << 2,
    kSuper = 1U << 3,
};

/// A key (a GDK keyval, lower case for letters) with the modifiers that must be held.
struct Accelerator {
    unsigned keyval = 0;
    unsigned modifiers = 0;
    bool operator==(const Accelerator&) const = default;
};

/// One key press as the window receives it.
struct KeyPress {
    unsigned keyval = 0;       // the event's keyval, lower-cased
    unsigned base_keyval = 0;  // the same physical key without Shift, lower-cased
    unsigned modifiers = 0;    // Ctrl, Shift, Alt and Super only
};

/// Reads the shell's accelerator syntax: `CmdOrCtrl` (Control here), `Cmd`
/// (Super), `Ctrl`, `Alt`, `Shift` joined by "+" to one key: a printable
/// character, F1–F24 or a named key (Escape, Enter, Tab, Space, arrows…).
support::Result<Accelerator> parse_accelerator(std::string_view text);

/// True when `press` gives `accelerator`: the same modifiers exactly, and the
/// key either as typed or as its unshifted physical key, so "Ctrl+Shift+1"
/// matches although Shift turns the key into "!".
bool accelerator_matches(const Accelerator& accelerator, const KeyPress& press);

enum class Predefined {
    Separator, About, Services, Hide, HideOthers, ShowAll, Undo, Redo, Cut, Copy, Paste, SelectAll,
    Fullscreen, Minimize, Maximize, CloseWindow,
};

struct MenuNode {
    enum class Kind { Item, Check, Predefined, Submenu };
    Kind kind = Kind::Item;
    /// The id the page's handler receives when the item is picked.
    std::string id;
    std::string text;
    std::optional<Accelerator> accelerator;
    bool enabled = true;
    bool checked = false;
    Predefined predefined = Predefined::Separator;
    std::vector<MenuNode> items;
};

/// Reads the page's item list: {kind: "MenuItem"|"Check"|"Predefined"|"Submenu", …}.
/// The first bad entry fails the whole list, naming what is wrong.
support::Result<std::vector<MenuNode>> parse_menu_items(const support::Json& items);

} // namespace brin::shell
