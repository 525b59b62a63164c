/*
 * Pins down how accelerator text becomes a key value plus modifier bits, how a key press is
 * compared with that pair, and how a JSON list becomes a tree of menu nodes. Both parsers return
 * either a value or an error, and the error texts are compared word for word, so rewording a
 * message breaks these tests. Menu parsing passes on accelerator errors unchanged, which ties the
 * two halves together.
 */
#include "shell/menu_model.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

namespace brin::shell {
namespace {

using support::Json;

TEST(Accelerator, ParsesTheShellSyntax)
{
    // Modifier names ignore case, and the key is what follows the last separating plus: "Ctrl++"
    // is Ctrl, a separator and the key "+". Letters give the lowercase key value, so "S" yields
    // GDK_KEY_s and Shift shows up only as a modifier bit. CmdOrCtrl maps to kCtrl, while plain
    // Cmd maps to kSuper.
    struct Case {
        const char* text;
        unsigned keyval;
        unsigned modifiers;
    } cases[] = {
        { "CmdOrCtrl+Shift+1", GDK_KEY_1, kCtrl | kShift },
        { "CmdOrCtrl+S", GDK_KEY_s, kCtrl },
        { "Ctrl+Q", GDK_KEY_q, kCtrl },
        { "cmdorctrl+alt+shift+F", GDK_KEY_f, kCtrl | kAlt | kShift },
        { "Cmd+Q", GDK_KEY_q, kSuper },
        { "CmdOrCtrl+/", GDK_KEY_slash, kCtrl },
        { "F1", GDK_KEY_F1, 0 },
        { "Shift+F24", GDK_KEY_F24, kShift },
        { "Ctrl++", GDK_KEY_plus, kCtrl },
        { "Alt+Escape", GDK_KEY_Escape, kAlt },
        { "Ctrl+PageDown", GDK_KEY_Page_Down, kCtrl },
    };
    for (const auto& c : cases) {
        auto parsed = parse_accelerator(c.text);
        // Stops the test on a failed parse, because the next line dereferences the result.
        ASSERT_TRUE(parsed) << c.text << ": " << parsed.error().message();
        EXPECT_EQ(*parsed, (Accelerator { c.keyval, c.modifiers })) << c.text;
    }
}

TEST(Accelerator, RefusesWhatItCannotMatch)
{
    // Everything before the key is judged as a modifier, from the left: "Ctrl++S" splits into
    // "Ctrl", an empty part and "S", so the empty part is reported. In "S+Ctrl" the "S" is refused
    // before "Ctrl" could be judged as a key. F24 is accepted in the test above, F25 is not.
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        { "", "invalid accelerator \"\": no key" },
        { "Ctrl+", "invalid accelerator \"Ctrl+\": no key" },
        { "Hyper+S", "invalid accelerator \"Hyper+S\": unknown modifier \"Hyper\"" },
        { "Ctrl++S", "invalid accelerator \"Ctrl++S\": unknown modifier \"\"" },
        { "Ctrl+F25", "invalid accelerator \"Ctrl+F25\": unknown key \"F25\"" },
        { "Ctrl+é", "invalid accelerator \"Ctrl+é\": unknown key \"é\"" },
        { "S+Ctrl", "invalid accelerator \"S+Ctrl\": unknown modifier \"S\"" },
    };
    for (const auto& c : cases) {
        auto parsed = parse_accelerator(c.text);
        ASSERT_FALSE(parsed) << c.text;
        EXPECT_EQ(parsed.error().message(), c.message);
    }
}

TEST(Accelerator, MatchesOnTheUnshiftedKeyAndExactModifiers)
{
    auto outline = *parse_accelerator("CmdOrCtrl+Shift+1");
    auto save = *parse_accelerator("CmdOrCtrl+S");
    auto save_as = *parse_accelerator("CmdOrCtrl+Shift+S");
    // A press holds the typed key, the key without Shift, and the modifiers. Either key may match,
    // but the modifiers must be equal: an extra Alt or a missing Shift is enough to fail. That is
    // what keeps Ctrl+S and Ctrl+Shift+S apart.
    struct Case {
        const Accelerator& accelerator;
        KeyPress press;
        bool matches;
    } cases[] = {
        // Shift turns "1" into "!" on most layouts; the physical key still matches.
        { outline, { GDK_KEY_exclam, GDK_KEY_1, kCtrl | kShift }, true },
        { outline, { GDK_KEY_1, GDK_KEY_1, kCtrl }, false },
        { outline, { GDK_KEY_exclam, GDK_KEY_1, kCtrl | kShift | kAlt }, false },
        { save, { GDK_KEY_s, GDK_KEY_s, kCtrl }, true },
        { save, { GDK_KEY_s, GDK_KEY_s, kCtrl | kShift }, false },
        { save_as, { GDK_KEY_s, GDK_KEY_s, kCtrl | kShift }, true },
        { save, { GDK_KEY_s, GDK_KEY_s, 0 }, false },
        // A layout whose "s" key types another letter: the typed letter counts.
        { save, { GDK_KEY_s, GDK_KEY_o, kCtrl }, true },
    };
    for (const auto& c : cases)
        EXPECT_EQ(accelerator_matches(c.accelerator, c.press), c.matches) << c.press.keyval << " " << c.press.modifiers;
}

TEST(MenuItems, ReadsTheTreeThePageSends)
{
    auto items = parse_menu_items(Json::parse(R"([
        {"kind": "Submenu", "text": "File", "items": [
            {"kind": "MenuItem", "id": "1", "text": "Save", "accelerator": "CmdOrCtrl+S", "enabled": true},
            {"kind": "Predefined", "item": "Separator", "text": null},
            {"kind": "Check", "id": "2", "text": "Autosave", "accelerator": null, "checked": true},
            {"kind": "Submenu", "text": "Open Recent", "items": [
                {"kind": "MenuItem", "id": "3", "text": "No Recent Files", "enabled": false}]}]},
        {"kind": "Predefined", "item": "Undo", "text": "Undo"}])"));
    ASSERT_TRUE(items) << items.error().message();
    // Asserted, since the indexing below would read past the end of a shorter list.
    ASSERT_EQ(items->size(), 2u);
    const auto& file = (*items)[0];
    EXPECT_EQ(file.kind, MenuNode::Kind::Submenu);
    ASSERT_EQ(file.items.size(), 4u);
    EXPECT_EQ(file.items[0].id, "1");
    EXPECT_EQ(file.items[0].accelerator, (Accelerator { GDK_KEY_s, kCtrl }));
    EXPECT_EQ(file.items[1].predefined, Predefined::Separator);
    EXPECT_EQ(file.items[2].kind, MenuNode::Kind::Check);
    EXPECT_TRUE(file.items[2].checked);
    // A JSON null accelerator means none and is not an error, just as the separator's null text is
    // accepted.
    EXPECT_FALSE(file.items[2].accelerator.has_value());
    EXPECT_FALSE(file.items[3].items[0].enabled);
    EXPECT_EQ((*items)[1].predefined, Predefined::Undo);
}

TEST(MenuItems, RefusesTheFirstBadEntry)
{
    // Values are not converted: the number 5 is no text and "yes" is no boolean. The last row puts
    // the bad accelerator inside a submenu, and the whole parse still fails with the accelerator's
    // own message.
    struct Case {
        const char* json;
        const char* message;
    } cases[] = {
        { R"({"kind": "MenuItem"})", "menu items must be a list" },
        { R"([{"kind": "Button", "text": "x"}])", "unknown menu item kind: Button" },
        { R"([{"kind": "MenuItem", "text": "x"}])", "a menu item has no id" },
        { R"([{"kind": "MenuItem", "id": "1", "text": 5}])", "a menu item's text must be text" },
        { R"([{"kind": "Check", "id": "1", "text": "x", "checked": "yes"}])", "a menu item's checked must be true or false" },
        { R"([{"kind": "Predefined", "item": "Print"}])", "unknown predefined menu item: Print" },
        { R"([{"kind": "Submenu", "text": "F", "items": [{"kind": "MenuItem", "id": "1", "text": "x", "accelerator": "Ctrl+Nope"}]}])",
            "invalid accelerator \"Ctrl+Nope\": unknown key \"Nope\"" },
    };
    for (const auto& c : cases) {
        auto items = parse_menu_items(Json::parse(c.json));
        ASSERT_FALSE(items) << c.json;
        EXPECT_EQ(items.error().message(), c.message);
    }
}

} // namespace
} // namespace brin::shell
