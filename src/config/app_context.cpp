/*
 * Assembles the start-up configuration from constants, the window settings, the security policy
 * and the caller's asset table. One version constant feeds both the identity, as text, and the
 * package record, as parsed numbers. The context points to the icon and the asset table instead of
 * copying them, so both must outlive it.
 */
#include "config/app_context.h"

#include <charconv>

namespace brin::config {

// Cuts the suffixes off, then reads exactly three numbers: "1.2.3-rc.1+b7" gives 1, 2, 3, "rc.1"
// and "b7".
std::optional<SemanticVersion> parse_semantic_version(std::string_view text)
{
    SemanticVersion version;
    // The build part is cut first because it may contain dashes: in "1.0.0+a-b" the dash does not
    // start a pre-release.
    if (auto plus = text.find('+'); plus != std::string_view::npos) {
        version.build = std::string(text.substr(plus + 1));
        text = text.substr(0, plus);
    }
    if (auto dash = text.find('-'); dash != std::string_view::npos) {
        version.pre_release = std::string(text.substr(dash + 1));
        text = text.substr(0, dash);
    }
    unsigned* parts[] = { &version.major, &version.minor, &version.patch };
    for (std::size_t i = 0; i < 3; ++i) {
        auto dot = i < 2 ? text.find('.') : text.size();
        if (dot == std::string_view::npos || dot == 0)
            return std::nullopt;
        auto field = text.substr(0, dot);
        auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), *parts[i]);
        // Catches signs, letters and numbers too large for unsigned.
        if (error != std::errc() || end != field.data() + field.size())
            return std::nullopt;
        text = i < 2 ? text.substr(dot + 1) : std::string_view();
    }
    return version;
}

namespace {

constexpr std::string_view kVersion = "0.3.11";

WindowSettings main_window()
{
    // Everything starts zeroed, so a flag not set below is off, and the maximum size and position
    // stay unset.
    WindowSettings w {};
    w.label = "main";
    w.url = "index.html";
    w.title = "Brindlemar";
    w.width = 1280;
    w.height = 840;
    w.min_width = 680;
    w.min_height = 400;
    w.create = w.visible = w.focus = w.focusable = true;
    w.resizable = w.maximizable = w.minimizable = w.closable = true;
    w.decorations = w.shadow = true;
    w.drag_drop_enabled = true;
    w.title_bar_style = "overlay";
    w.hidden_title = true;
    return w;
}

} // namespace

AppContext build_app_context(const AssetTable& assets)
{
    AppContext context {};
    context.identity = { "Brindlemar", kVersion, "app.brindlemar" };
    context.windows = { main_window() };
    context.security = build_security_policy();
    context.global_script_interface = false;
    context.private_platform_interfaces = false;
    context.register_gtk_application_id = false;
    context.build = {
        "web-dist",
        std::nullopt,
        { "icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico" },
        { "1", "10.13", "14.0" },
    };
    // The version text is a constant of this file; a malformed one is a build fault.
    context.package = {
        "Brindlemar",
        *parse_semantic_version(kVersion),
        "The Brindlemar developers",
        "Write and organise Markdown documents that stay plain files in folders",
        "brindlemar",
    };
    context.default_icon = &default_window_icon();
    context.assets = &assets;
    return context;
}

} // namespace brin::config
