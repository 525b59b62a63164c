#include "lib/desktop_main.h"

#include "config/app_context.h"
#include "shell/main_window.h"

#include <gtk/gtk.h>
#include <string_view>

namespace brin {

namespace {

struct Launch {
    config::AppContext app;
    shell::LaunchOptions options;
    WebKitWebContext* context = nullptr;
};

void on_activate(GtkApplication* application, gpointer data)
{
    auto* launch = static_cast<Launch*>(data);
    if (!launch->context)
        launch->context = shell::create_web_context(launch->app, launch->options);
    for (const auto& settings : launch->app.windows) {
        if (settings.create)
            shell::create_main_window(application, launch->context, launch->app, settings, launch->options);
    }
}

} // namespace

int desktop_main(int argc, char** argv)
{
    Launch launch { config::build_app_context(config::embedded_assets()), {}, nullptr };
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--automation")
            launch.options.automation = true;
    }
    GtkApplication* application = gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE);
    g_signal_connect(application, "activate", G_CALLBACK(on_activate), &launch);
    int status = g_application_run(G_APPLICATION(application), 1, argv);
    g_object_unref(application);
    return status;
}

} // namespace brin
