// The application menu bar over GTK: GtkMenuBar above the web view, check
// items as GtkCheckMenuItem, and one key handler on the window that matches
// the items' accelerators. While the web view has the focus, an accelerator
// goes to the page first, in order with the keys typed ahead of it; a press
// the page leaves comes back from the web view and picks the item then.

#include "shell/menu_service.h"
#include "shell/shell_state.h"

namespace brin::shell {

namespace {

using support::Error;
using support::Json;

constexpr const char* kBarKey = "brin-menu-bar";
constexpr const char* kActionKey = "brin-menu-action";

/// A key press as the web view sends it back when the page left it unhandled.
struct SentPress {
    guint32 time = 0;
    guint16 keycode = 0;
    guint state = 0;

    static SentPress of(const GdkEventKey* event) { return { event->time, event->hardware_keycode, event->state }; }
    bool operator==(const SentPress&) const = default;
};

/// What the window keeps of its menu bar.
struct BarState {
    GtkWidget* box = nullptr;
    GtkWidget* bar = nullptr;
    GtkWidget* view = nullptr;
    std::vector<std::pair<Accelerator, GtkWidget*>> accelerators;
    /// The last accelerator press let through to the page.
    std::optional<SentPress> sent;
    /// Menu bar changes asked for while one of the bar's menus was open, run once it has closed.
    std::vector<std::function<void()>> waiting;
    guint waiting_source = 0;

    ~BarState()
    {
        if (waiting_source)
            g_source_remove(waiting_source);
    }
};

BarState* bar_state(GtkWidget* window)
{
    return static_cast<BarState*>(g_object_get_data(G_OBJECT(window), kBarKey));
}

/// Whether one of the window's menus is open: a bar item is selected from its opening until it closes.
bool menu_open(GtkWidget* window)
{
    auto* state = bar_state(window);
    return state && state->bar && gtk_menu_shell_get_selected_item(GTK_MENU_SHELL(state->bar));
}

gboolean run_waiting(gpointer window)
{
    auto* state = bar_state(static_cast<GtkWidget*>(window));
    state->waiting_source = 0;
    auto waiting = std::move(state->waiting);
    state->waiting.clear();
    for (auto& change : waiting)
        change();
    return G_SOURCE_REMOVE;
}

/// A menu of the bar closed: the changes that waited for it run next, after
/// the item picked to close it (if any) has been activated.
void on_bar_deactivate(GtkMenuShell*, gpointer window)
{
    auto* state = bar_state(static_cast<GtkWidget*>(window));
    if (state && !state->waiting.empty() && !state->waiting_source)
        state->waiting_source = g_idle_add(run_waiting, window);
}

/// What picking an item does: call the page's handler with the item's id.
struct ItemAction {
    WebKitWebView* view = nullptr;
    std::uint64_t handler = 0;
    std::string id;
};

struct BuildContext {
    WebWindow& window;
    std::uint64_t handler;
    const std::string& product_name;
    const std::string& version;
    std::vector<std::pair<Accelerator, GtkWidget*>> accelerators;
};

GdkModifierType gdk_modifiers(unsigned modifiers)
{
    unsigned mask = 0;
    if (modifiers & kCtrl)
        mask |= GDK_CONTROL_MASK;
    if (modifiers & kShift)
        mask |= GDK_SHIFT_MASK;
    if (modifiers & kAlt)
        mask |= GDK_MOD1_MASK;
    if (modifiers & kSuper)
        mask |= GDK_SUPER_MASK;
    return static_cast<GdkModifierType>(mask);
}

unsigned our_modifiers(guint state)
{
    unsigned modifiers = 0;
    if (state & GDK_CONTROL_MASK)
        modifiers |= kCtrl;
    if (state & GDK_SHIFT_MASK)
        modifiers |= kShift;
    if (state & GDK_MOD1_MASK)
        modifiers |= kAlt;
    if (state & GDK_SUPER_MASK)
        modifiers |= kSuper;
    return modifiers;
}

void show_shortcut(GtkWidget* item, const Accelerator& accelerator)
{
    if (auto* label = GTK_IS_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(item))) ? GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(item))) : nullptr)
        gtk_accel_label_set_accel(label, accelerator.keyval, gdk_modifiers(accelerator.modifiers));
}

void on_item_activate(GtkMenuItem* item, gpointer)
{
    auto* action = static_cast<ItemAction*>(g_object_get_data(G_OBJECT(item), kActionKey));
    if (!action || !action->view)
        return;
    auto script = "window.__BRINDLEMAR_INTERNALS__?.runCallback(" + std::to_string(action->handler) + ", "
        + Json(action->id).dump(-1, ' ', true, Json::error_handler_t::replace) + ")";
    // A page that is gone simply misses the pick.
    webkit_web_view_evaluate_javascript(action->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

bool window_has_state(GtkWidget* window, GdkWindowState flag)
{
    GdkWindow* surface = gtk_widget_get_window(window);
    return surface && (gdk_window_get_state(surface) & flag);
}

/// The predefined items act on the window or on the web view's editing, never through the page.
struct Predefinition {
    const char* editing_command = nullptr;
    unsigned shown_keyval = 0;
    unsigned shown_modifiers = 0;
};

Predefinition predefinition(Predefined kind)
{
    switch (kind) {
    case Predefined::Undo: return { WEBKIT_EDITING_COMMAND_UNDO, GDK_KEY_z, kCtrl };
    case Predefined::Redo: return { WEBKIT_EDITING_COMMAND_REDO, GDK_KEY_y, kCtrl };
    case Predefined::Cut: return { WEBKIT_EDITING_COMMAND_CUT, GDK_KEY_x, kCtrl };
    case Predefined::Copy: return { WEBKIT_EDITING_COMMAND_COPY, GDK_KEY_c, kCtrl };
    case Predefined::Paste: return { WEBKIT_EDITING_COMMAND_PASTE, GDK_KEY_v, kCtrl };
    case Predefined::SelectAll: return { WEBKIT_EDITING_COMMAND_SELECT_ALL, GDK_KEY_a, kCtrl };
    default: return {};
    }
}

struct PredefinedAction {
    Predefined kind;
    WebWindow* window;
    std::string product_name;
    std::string version;
};

/// An Undo or Redo picked from the menu, waiting for the page to say whether an editor took it.
struct HistoryPick {
    const char* editing_command;
};

void on_history_answered(GObject* view, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<HistoryPick> pick(static_cast<HistoryPick*>(data));
    GError* error = nullptr;
    bool taken = false;
    if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error)) {
        taken = jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
        g_object_unref(value);
    }
    if (error)
        g_error_free(error);
    if (!taken)
        webkit_web_view_execute_editing_command(WEBKIT_WEB_VIEW(view), pick->editing_command);
}

/// Undo and Redo go to the page's editors first, as the "beforeinput" event
/// their own keys raise: the engine's editing command would replay the
/// engine's record of native edits, which knows nothing of the changes the
/// editors make themselves (it took back typing in a closed search field
/// instead of a replacement). A pick no editor takes, in a plain text field
/// say, runs the engine's command.
void offer_history_to_page(WebKitWebView* view, Predefined kind, const char* editing_command)
{
    std::string script = std::string("(() => { const target = document.activeElement ?? document.body;"
                                     " return !target.dispatchEvent(new InputEvent('beforeinput', { inputType: '")
        + (kind == Predefined::Undo ? "historyUndo" : "historyRedo") + "', bubbles: true, cancelable: true })); })()";
    webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, on_history_answered, new HistoryPick { editing_command });
}

void on_predefined_activate(GtkMenuItem*, gpointer data)
{
    const auto& action = *static_cast<PredefinedAction*>(data);
    GtkWidget* window = action.window->window;
    if (action.kind == Predefined::Undo || action.kind == Predefined::Redo) {
        offer_history_to_page(action.window->view, action.kind, predefinition(action.kind).editing_command);
        return;
    }
    if (auto command = predefinition(action.kind).editing_command) {
        webkit_web_view_execute_editing_command(action.window->view, command);
        return;
    }
    switch (action.kind) {
    case Predefined::About:
        gtk_show_about_dialog(GTK_WINDOW(window), "program-name", action.product_name.c_str(), "version", action.version.c_str(), nullptr);
        break;
    case Predefined::Fullscreen:
        if (window_has_state(window, GDK_WINDOW_STATE_FULLSCREEN))
            gtk_window_unfullscreen(GTK_WINDOW(window));
        else
            gtk_window_fullscreen(GTK_WINDOW(window));
        break;
    case Predefined::Minimize:
        gtk_window_iconify(GTK_WINDOW(window));
        break;
    case Predefined::Maximize:
        if (gtk_window_is_maximized(GTK_WINDOW(window)))
            gtk_window_unmaximize(GTK_WINDOW(window));
        else
            gtk_window_maximize(GTK_WINDOW(window));
        break;
    case Predefined::CloseWindow:
        gtk_window_close(GTK_WINDOW(window));
        break;
    default:
        break;
    }
}

GtkWidget* build_shell(const std::vector<MenuNode>& nodes, GtkWidget* shell, BuildContext& context);

GtkWidget* build_predefined(const MenuNode& node, BuildContext& context)
{
    switch (node.predefined) {
    case Predefined::Separator:
        return gtk_separator_menu_item_new();
    // The macOS application menu's own items mean nothing on this desktop.
    case Predefined::Services:
    case Predefined::Hide:
    case Predefined::HideOthers:
    case Predefined::ShowAll:
        return nullptr;
    default:
        break;
    }
    GtkWidget* item = gtk_menu_item_new_with_label(node.text.c_str());
    auto shown = predefinition(node.predefined);
    if (shown.shown_keyval)
        show_shortcut(item, { shown.shown_keyval, shown.shown_modifiers });
    auto* action = new PredefinedAction { node.predefined, &context.window, context.product_name, context.version };
    g_signal_connect_data(item, "activate", G_CALLBACK(on_predefined_activate), action,
        [](gpointer data, GClosure*) { delete static_cast<PredefinedAction*>(data); }, GConnectFlags(0));
    return item;
}

GtkWidget* build_item(const MenuNode& node, BuildContext& context)
{
    switch (node.kind) {
    case MenuNode::Kind::Predefined:
        return build_predefined(node, context);
    case MenuNode::Kind::Submenu: {
        GtkWidget* item = gtk_menu_item_new_with_label(node.text.c_str());
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), build_shell(node.items, gtk_menu_new(), context));
        gtk_widget_set_sensitive(item, node.enabled);
        return item;
    }
    case MenuNode::Kind::Item:
    case MenuNode::Kind::Check:
        break;
    }
    GtkWidget* item = node.kind == MenuNode::Kind::Check ? gtk_check_menu_item_new_with_label(node.text.c_str())
                                                         : gtk_menu_item_new_with_label(node.text.c_str());
    if (node.kind == MenuNode::Kind::Check)
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), node.checked);
    gtk_widget_set_sensitive(item, node.enabled);
    if (node.accelerator) {
        show_shortcut(item, *node.accelerator);
        context.accelerators.emplace_back(*node.accelerator, item);
    }
    g_object_set_data_full(G_OBJECT(item), kActionKey, new ItemAction { context.window.view, context.handler, node.id },
        [](gpointer data) { delete static_cast<ItemAction*>(data); });
    g_signal_connect(item, "activate", G_CALLBACK(on_item_activate), nullptr);
    return item;
}

GtkWidget* build_shell(const std::vector<MenuNode>& nodes, GtkWidget* shell, BuildContext& context)
{
    for (const auto& node : nodes) {
        if (GtkWidget* item = build_item(node, context))
            gtk_menu_shell_append(GTK_MENU_SHELL(shell), item);
    }
    return shell;
}

gboolean on_window_key_press(GtkWidget* window, GdkEventKey* event, gpointer)
{
    auto* state = bar_state(window);
    if (!state)
        return FALSE;
    KeyPress press { gdk_keyval_to_lower(event->keyval), 0, our_modifiers(event->state) };
    guint base = 0;
    GdkKeymap* keymap = gdk_keymap_get_for_display(gtk_widget_get_display(window));
    if (gdk_keymap_translate_keyboard_state(keymap, event->hardware_keycode, GdkModifierType(0), event->group, &base, nullptr, nullptr, nullptr))
        press.base_keyval = gdk_keyval_to_lower(base);
    for (const auto& [accelerator, item] : state->accelerators) {
        if (!accelerator_matches(accelerator, press))
            continue;
        // Keys typed ahead of the accelerator may still wait for a busy page:
        // the page takes its shortcuts after them, so Ctrl+S saves what was
        // typed before it. A press the page leaves returns here from the web
        // view, which must then receive it once more to finish with it.
        bool returned = state->sent == SentPress::of(event);
        if (!returned && gtk_widget_is_focus(state->view)) {
            state->sent = SentPress::of(event);
            return FALSE;
        }
        state->sent.reset();
        if (gtk_widget_is_sensitive(item))
            gtk_menu_item_activate(GTK_MENU_ITEM(item));
        return returned ? FALSE : TRUE;
    }
    return FALSE;
}

BarState& ensure_bar_state(WebWindow& window)
{
    if (auto* state = bar_state(window.window))
        return *state;
    auto* state = new BarState;
    g_object_set_data_full(G_OBJECT(window.window), kBarKey, state, [](gpointer data) { delete static_cast<BarState*>(data); });
    // The window's column, made with the window, holds the view.
    state->view = GTK_WIDGET(window.view);
    state->box = gtk_bin_get_child(GTK_BIN(window.window));
    g_signal_connect(window.window, "key-press-event", G_CALLBACK(on_window_key_press), nullptr);
    return *state;
}

/// Puts `bar` above the web view, replacing the window's previous menu bar.
void place_bar(BarState& state, GtkWidget* bar)
{
    if (state.bar)
        gtk_widget_destroy(state.bar);
    state.bar = bar;
    gtk_box_pack_start(GTK_BOX(state.box), bar, FALSE, FALSE, 0);
    gtk_box_reorder_child(GTK_BOX(state.box), bar, 0);
    gtk_widget_show_all(bar);
}

void show_menu_bar(WebWindow& window, GtkWidget* bar, std::vector<std::pair<Accelerator, GtkWidget*>> accelerators)
{
    auto& state = ensure_bar_state(window);
    place_bar(state, bar);
    state.accelerators = std::move(accelerators);
    g_signal_connect(bar, "deactivate", G_CALLBACK(on_bar_deactivate), window.window);
}

} // namespace

void reserve_menu_bar(WebWindow& window)
{
    auto& state = ensure_bar_state(window);
    // A bar without items is only as tall as its padding; one item, taken
    // out again once measured, gives it the height of the page's menu.
    GtkWidget* bar = gtk_menu_bar_new();
    GtkWidget* probe = gtk_menu_item_new_with_label("M");
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), probe);
    place_bar(state, bar);
    int height = 0;
    gtk_widget_get_preferred_height(bar, nullptr, &height);
    gtk_widget_destroy(probe);
    gtk_widget_set_size_request(bar, -1, height);
}

MenuService::MenuService(std::string product_name, std::string version)
    : m_product_name(std::move(product_name))
    , m_version(std::move(version))
{
}

void MenuService::run(WebWindow& window, const ServiceCall& call, const Replier& reply)
{
    if (call.operation == "new") {
        reply(create(call));
        return;
    }
    if (call.operation == "set_as_app_menu") {
        support::CommandArgs args("plugin:menu|set_as_app_menu", call.arguments);
        auto rid = args.required<std::uint64_t>("rid");
        if (!rid)
            reply(rid.error());
        else
            show(window, *rid, reply);
        return;
    }
    reply(Error("Command plugin:menu|" + call.operation + " not found"));
}

ServiceReply MenuService::create(const ServiceCall& call)
{
    support::CommandArgs args("plugin:menu|new", call.arguments);
    auto kind = BRIN_TRY(args.optional<std::string>("kind")).value_or("Menu");
    if (kind != "Menu")
        return args.invalid("kind", "expected \"Menu\"");
    auto options = BRIN_TRY(args.required<Json>("options"));
    support::CommandArgs fields("plugin:menu|new", options);
    auto handler = BRIN_TRY(fields.required<std::uint64_t>("handler"));
    auto items = BRIN_TRY(parse_menu_items(options.contains("items") ? options["items"] : Json::array()));
    auto rid = m_next_rid++;
    m_menus.emplace(rid, Menu { std::move(items), handler });
    return ServiceValue(Json(rid));
}

void MenuService::show(WebWindow& window, std::uint64_t rid, const Replier& reply)
{
    if (menu_open(window.window)) {
        bar_state(window.window)->waiting.emplace_back([this, &window, rid, reply] { show(window, rid, reply); });
        return;
    }
    auto found = m_menus.find(rid);
    if (found == m_menus.end()) {
        reply(Error("resource id " + std::to_string(rid) + " is invalid"));
        return;
    }
    BuildContext context { window, found->second.handler, m_product_name, m_version, {} };
    GtkWidget* bar = build_shell(found->second.items, gtk_menu_bar_new(), context);
    show_menu_bar(window, bar, std::move(context.accelerators));
    auto previous = m_app_menu;
    m_app_menu = rid;
    if (previous && *previous != rid && m_menus.contains(*previous))
        reply(ServiceValue(Json(*previous)));
    else
        reply(ServiceValue(Json(nullptr)));
}

ServiceReply MenuService::close_resource(const ServiceCall& call)
{
    support::CommandArgs args("plugin:resources|close", call.arguments);
    auto rid = BRIN_TRY(args.required<std::uint64_t>("rid"));
    if (!m_menus.erase(rid))
        return Error("resource id " + std::to_string(rid) + " is invalid");
    return ServiceValue(Json(nullptr));
}

} // namespace brin::shell
