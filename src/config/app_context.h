#pragma once
// The application's configuration: one immutable record fixed at build
// time and built once at start-up, before the shell creates anything.
//
//   auto context = brin::config::build_app_context(brin::config::embedded_assets());
//   create_window(context.windows.front());

#include "config/asset_table.h"
#include "config/security_policy.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brin::config {

struct AppIdentity {
    std::string_view product_name;  // "Brindlemar"
    std::string_view version;       // "0.3.11"; what app_version answers
    std::string_view identifier;    // "app.brindlemar"
};

/// The settings of one window. Options not listed keep the shell's defaults.
struct WindowSettings {
    std::string_view label;
    std::string_view url;
    std::string_view title;
    int width, height;
    int min_width, min_height;
    std::optional<int> max_width, max_height;
    std::optional<int> x, y;
    bool center, create, visible, focus, focusable;
    bool resizable, maximizable, minimizable, closable;
    bool fullscreen, maximized, decorations, shadow, transparent;
    bool always_on_top, always_on_bottom, visible_on_all_workspaces, skip_taskbar, content_protected;
    bool drag_drop_enabled, zoom_hotkeys_enabled, incognito, javascript_disabled;
    std::optional<std::string_view> theme;   // unset: follow the desktop
    std::string_view title_bar_style;        // read by macOS only
    bool hidden_title;                       // read by macOS only
    bool use_https_scheme;
};

struct BuildSettings {
    std::string_view frontend_dist;  // the embedded output folder
    std::optional<std::string_view> dev_url;  // release builds never load one
    std::vector<std::string_view> icons;
    std::array<std::string_view, 3> other_platform_values;
};

struct SemanticVersion {
    unsigned major, minor, patch;
    std::string pre_release, build;
};

struct PackageRecord {
    std::string_view product_name;
    SemanticVersion version;
    std::string_view authors;
    std::string_view description;
    std::string_view package_identifier;
};

/// 32 × 32 RGBA, rows top to bottom.
using WindowIcon = std::array<std::uint8_t, 32 * 32 * 4>;

struct AppContext {
    AppIdentity identity;
    std::vector<WindowSettings> windows;
    SecurityPolicy security;
    bool global_script_interface;  // off: the page carries its own bindings
    bool private_platform_interfaces;
    bool register_gtk_application_id;
    BuildSettings build;
    PackageRecord package;
    const WindowIcon* default_icon;
    const AssetTable* assets;
};

/// Parses "MAJOR.MINOR.PATCH[-pre][+build]"; none when malformed.
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

/// The icon made at build time from icons/32x32.png.
const WindowIcon& default_window_icon();

AppContext build_app_context(const AssetTable& assets);

} // namespace brin::config
