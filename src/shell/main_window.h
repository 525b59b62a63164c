#pragma once
// The main window: a GTK window holding the web view that shows the
// interface from the application scheme.

#include "config/app_context.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace brin::shell {

struct LaunchOptions {
    bool automation = false;  // only when a WebDriver session launched us
};

/// The web context shared by every window: persistent website data under
/// the application data folder and the program's URI schemes.
WebKitWebContext* create_web_context(const config::AppContext& app, const LaunchOptions& options);

/// Creates and shows the window described by `settings`, loading its page.
GtkWidget* create_main_window(GtkApplication* application, WebKitWebContext* context,
    const config::AppContext& app, const config::WindowSettings& settings, const LaunchOptions& options);

} // namespace brin::shell
