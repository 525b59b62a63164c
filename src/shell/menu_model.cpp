// Parsing of the page's menu description and of accelerators.

#include "shell/menu_model.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <gdk/gdkkeysyms.h>
#include <utility>

namespace brin::shell {

namespace {

using support::Error;
using support::Json;
using support::Result;

// Lowers byte by byte. The lambda takes unsigned char because std::tolower is undefined for
// negative values, which a plain char can hold for non-ASCII bytes.
std::string lower(std::string_view text)
{
    std::string out(text);
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Matches without regard to case. "CmdOrCtrl" and "Ctrl" give the same bit, so accelerators
// written either way compare equal, while "Cmd" alone means Super.
std::optional<unsigned> modifier_bit(std::string_view name)
{
    static constexpr std::array<std::pair<std::string_view, unsigned>, 5> names { {
        { "cmdorctrl", kCtrl }, { "cmd", kSuper }, { "ctrl", kCtrl }, { "alt", kAlt }, { "shift", kShift },
    } };
    auto wanted = lower(name);
    for (const auto& [candidate, bit] : names) {
        if (candidate == wanted)
            return bit;
    }
    return std::nullopt;
}

// Tries a single character first, then F keys, then the named keys. A lone "f" is therefore the
// letter, and a space can only be written as "space", since 0x20 lies outside the character range.
std::optional<unsigned> key_value(std::string_view key)
{
    // Printable ASCII keysyms equal their character codes; letters are matched in lower case.
    if (key.size() == 1 && key[0] > 0x20 && key[0] < 0x7f)
        return static_cast<unsigned>(std::tolower(static_cast<unsigned char>(key[0])));
    auto name = lower(key);
    // The length limit and the digit check keep std::stoi from throwing: it sees at most two
    // characters, the first a digit.
    if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f' && std::isdigit(static_cast<unsigned char>(name[1]))) {
        int number = std::stoi(name.substr(1));
        // Comparing the number's text with the input refuses leading zeros and trailing
        // characters: "f05" reads as 5 but "5" is not "05", and "f1x" reads as 1 but "1" is not
        // "1x". F-key keysyms are consecutive, so "f12" gives GDK_KEY_F1 + 11.
        if (number >= 1 && number <= 24 && std::to_string(number) == name.substr(1))
            return GDK_KEY_F1 + static_cast<unsigned>(number - 1);
    }
    static constexpr std::array<std::pair<std::string_view, unsigned>, 19> named { {
        { "escape", GDK_KEY_Escape }, { "esc", GDK_KEY_Escape }, { "enter", GDK_KEY_Return }, { "return", GDK_KEY_Return },
        { "tab", GDK_KEY_Tab }, { "space", GDK_KEY_space }, { "backspace", GDK_KEY_BackSpace }, { "delete", GDK_KEY_Delete },
        { "insert", GDK_KEY_Insert }, { "home", GDK_KEY_Home }, { "end", GDK_KEY_End }, { "pageup", GDK_KEY_Page_Up },
        { "pagedown", GDK_KEY_Page_Down }, { "up", GDK_KEY_Up }, { "down", GDK_KEY_Down }, { "left", GDK_KEY_Left },
        { "right", GDK_KEY_Right }, { "plus", GDK_KEY_plus }, { "minus", GDK_KEY_minus },
    } };
    for (const auto& [candidate, value] : named) {
        if (candidate == name)
            return value;
    }
    return std::nullopt;
}

// Unlike modifier and key names, these are matched with their exact case. A new Predefined value
// needs a row here, and the array size raised, before a page can ask for it.
std::optional<Predefined> predefined_kind(std::string_view name)
{
    static constexpr std::array<std::pair<std::string_view, Predefined>, 16> kinds { {
        { "Separator", Predefined::Separator }, { "About", Predefined::About }, { "Services", Predefined::Services },
        { "Hide", Predefined::Hide }, { "HideOthers", Predefined::HideOthers }, { "ShowAll", Predefined::ShowAll },
        { "Undo", Predefined::Undo }, { "Redo", Predefined::Redo }, { "Cut", Predefined::Cut }, { "Copy", Predefined::Copy },
        { "Paste", Predefined::Paste }, { "SelectAll", Predefined::SelectAll }, { "Fullscreen", Predefined::Fullscreen },
        { "Minimize", Predefined::Minimize }, { "Maximize", Predefined::Maximize }, { "CloseWindow", Predefined::CloseWindow },
    } };
    for (const auto& [candidate, kind] : kinds) {
        if (candidate == name)
            return kind;
    }
    return std::nullopt;
}

Result<std::string> text_field(const Json& item, const char* key, bool required)
{
    // The presence test has to come first: indexing a const Json object with a missing key is
    // undefined. Null counts as absent, so an optional field may be sent as null. A required field
    // may still be an empty string.
    if (!item.contains(key) || item[key].is_null()) {
        if (required)
            return Error(std::string("a menu item has no ") + key);
        return std::string();
    }
    if (!item[key].is_string())
        return Error(std::string("a menu item's ") + key + " must be text");
    return item[key].get<std::string>();
}

Result<bool> flag_field(const Json& item, const char* key, bool fallback)
{
    if (!item.contains(key) || item[key].is_null())
        return fallback;
    if (!item[key].is_boolean())
        return Error(std::string("a menu item's ") + key + " must be true or false");
    return item[key].get<bool>();
}

// Turns one entry into a node and calls parse_menu_items for submenus, so the two recurse through
// the whole tree. Each BRIN_TRY returns the first error at once, and no half-filled node gets out.
Result<MenuNode> parse_item(const Json& item)
{
    if (!item.is_object())
        return Error("a menu item must be an object");
    auto kind = BRIN_TRY(text_field(item, "kind", true));
    MenuNode node;
    // Handled before the common fields because its text is optional; "enabled" is not read here,
    // so the node keeps its default of true.
    if (kind == "Predefined") {
        auto name = BRIN_TRY(text_field(item, "item", true));
        auto predefined = predefined_kind(name);
        if (!predefined)
            return Error("unknown predefined menu item: " + name);
        node.kind = MenuNode::Kind::Predefined;
        node.predefined = *predefined;
        node.text = BRIN_TRY(text_field(item, "text", false));
        return node;
    }
    node.text = BRIN_TRY(text_field(item, "text", true));
    node.enabled = BRIN_TRY(flag_field(item, "enabled", true));
    if (kind == "Submenu") {
        node.kind = MenuNode::Kind::Submenu;
        // A submenu without "items" is simply empty, but an explicit null is not a list and fails
        // in parse_menu_items.
        node.items = BRIN_TRY(parse_menu_items(item.contains("items") ? item["items"] : Json::array()));
        return node;
    }
    // Checked after the common fields, so an entry with both an unknown kind and no text is
    // reported for the missing text.
    if (kind != "MenuItem" && kind != "Check")
        return Error("unknown menu item kind: " + kind);
    node.kind = kind == "Check" ? MenuNode::Kind::Check : MenuNode::Kind::Item;
    node.id = BRIN_TRY(text_field(item, "id", true));
    // Read for plain items too, so a "checked" that is not a boolean fails them as well.
    node.checked = BRIN_TRY(flag_field(item, "checked", false));
    // A missing, null or empty accelerator all arrive as an empty string and leave the node
    // without one.
    auto accelerator = BRIN_TRY(text_field(item, "accelerator", false));
    if (!accelerator.empty())
        node.accelerator = BRIN_TRY(parse_accelerator(accelerator));
    return node;
}

} // namespace

Result<Accelerator> parse_accelerator(std::string_view text)
{
    auto invalid = [&](std::string_view why) { return Error("invalid accelerator \"" + std::string(text) + "\": " + std::string(why)); };
    std::vector<std::string_view> parts;
    // Runs while start is at most the length, so a trailing "+" still yields a last empty part and
    // empty text yields one. `parts` is thus never empty, which the back() calls below rely on.
    // "Ctrl+S" gives "Ctrl" and "S"; "Ctrl+" gives "Ctrl" and an empty part, refused as having no
    // key.
    for (std::size_t start = 0; start <= text.size();) {
        auto plus = text.find('+', start);
        auto end = plus == std::string_view::npos ? text.size() : plus;
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    // "Ctrl++" names the plus key itself: the split leaves two empty parts at the end.
    if (parts.size() >= 3 && parts.back().empty() && parts[parts.size() - 2].empty()) {
        // "Ctrl++" splits into "Ctrl", "" and ""; dropping one empty part and renaming the other
        // leaves "Ctrl" and "+". A bare "+" has only two parts, so it stays as it is and fails on
        // its empty modifier.
        parts.pop_back();
        parts.back() = "+";
    }
    Accelerator accelerator;
    // All parts but the last are modifiers. Their order is free and repeats are harmless, since
    // the bits are only combined.
    for (std::size_t index = 0; index + 1 < parts.size(); ++index) {
        auto bit = modifier_bit(parts[index]);
        if (!bit)
            return invalid("unknown modifier \"" + std::string(parts[index]) + "\"");
        accelerator.modifiers |= *bit;
    }
    if (parts.back().empty())
        return invalid("no key");
    auto key = key_value(parts.back());
    if (!key)
        return invalid("unknown key \"" + std::string(parts.back()) + "\"");
    accelerator.keyval = *key;
    return accelerator;
}

// Extra modifiers prevent a match: Ctrl+S does not answer while Shift is held too. A press whose
// `base_keyval` stayed 0 cannot match by that route, as parse_accelerator never yields keyval 0.
bool accelerator_matches(const Accelerator& accelerator, const KeyPress& press)
{
    return press.modifiers == accelerator.modifiers && (press.keyval == accelerator.keyval || press.base_keyval == accelerator.keyval);
}

// Keeps the page's order, and an empty list is valid. An error in a nested submenu comes back
// through parse_item and fails the outermost list as well.
Result<std::vector<MenuNode>> parse_menu_items(const Json& items)
{
    if (!items.is_array())
        return Error("menu items must be a list");
    std::vector<MenuNode> nodes;
    nodes.reserve(items.size());
    for (const auto& item : items)
        nodes.push_back(BRIN_TRY(parse_item(item)));
    return nodes;
}

} // namespace brin::shell
