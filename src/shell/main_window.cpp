/*
 * Builds the main window and the web context its view runs in, and decides what happens to each
 * navigation. The context comes first: create_web_context gives it storage and the application
 * scheme, then create_main_window puts a view on it and loads the start page from the application
 * origin. From then on the policy handler lets navigations through, hands them to the desktop or
 * drops them. For an automated launch both functions need the same options, because the context
 * must allow automation and the view must be marked for it.
 */
#include "shell/main_window.h"

#include "shell/app_scheme.h"
#include "shell/navigation_policy.h"
#include "support/app_paths.h"

#include <string>

namespace brin::shell {

namespace {

void open_externally(const char* address)
{
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(address, nullptr, &error)) {
        g_printerr("could not open %s: %s\n", address, error->message);
        g_error_free(error);
    }
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer)
{
    // Responses must leave before the cast below, which only holds for navigation and new-window
    // decisions. FALSE leaves them to WebKit's default handling, while TRUE at the end says the
    // decision was settled here.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        return FALSE;
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
    const char* target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const char* current = webkit_web_view_get_uri(view);
    auto kind = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ? NavigationKind::NewWindow : NavigationKind::TopLevel;
    switch (decide_navigation(current ? current : "", target ? target : "", kind)) {
    case NavigationVerdict::Allow:
        webkit_policy_decision_use(decision);
        break;
    case NavigationVerdict::OpenExternally:
        open_externally(target);
        webkit_policy_decision_ignore(decision);
        break;
    case NavigationVerdict::Refuse:
        webkit_policy_decision_ignore(decision);
        break;
    }
    return TRUE;
}

// Gives the automation session the view that already exists instead of creating another one.
WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer view)
{
    return WEBKIT_WEB_VIEW(view);
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer view)
{
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), view);
}

// Yields an empty string when there is no application data folder; create_web_context then falls
// back to an ephemeral store that keeps nothing on disk.
std::string data_folder(const char* leaf)
{
    auto base = support::app_data_dir();
    return base ? (base.value() / leaf).string() : std::string();
}

} // namespace

WebKitWebContext* create_web_context(const config::AppContext& app, const LaunchOptions& options)
{
    std::string data = data_folder("webview");
    std::string cache = data_folder("webview-cache");
    WebKitWebsiteDataManager* manager = data.empty()
        ? webkit_website_data_manager_new_ephemeral()
        : webkit_website_data_manager_new("base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
    // The context holds its own reference to the manager, so the one from the constructor is
    // dropped here.
    g_object_unref(manager);
    register_app_scheme(context, app);
    if (options.automation)
        webkit_web_context_set_automation_allowed(context, TRUE);
    return context;
}

GtkWidget* create_main_window(GtkApplication* application, WebKitWebContext* context,
    const config::AppContext& app, const config::WindowSettings& settings, const LaunchOptions& options)
{
    GtkWidget* window = gtk_application_window_new(application);
    std::string title(settings.title);
    gtk_window_set_title(GTK_WINDOW(window), title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), settings.width, settings.height);
    GdkGeometry limits {};
    limits.min_width = settings.min_width;
    limits.min_height = settings.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &limits, GDK_HINT_MIN_SIZE);
    gtk_window_set_resizable(GTK_WINDOW(window), settings.resizable);
    gtk_window_set_decorated(GTK_WINDOW(window), settings.decorations);

    // The pixbuf borrows the pixels without copying them, so `default_icon` must be set and
    // outlive the icon's use. It must hold 32 rows of 32 RGBA pixels, 128 bytes a row and 4096 in
    // all.
    GdkPixbuf* icon = gdk_pixbuf_new_from_data(app.default_icon->data(), GDK_COLORSPACE_RGB, TRUE, 8, 32, 32, 32 * 4, nullptr, nullptr);
    gtk_window_set_icon(GTK_WINDOW(window), icon);
    g_object_unref(icon);

    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW,
        "web-context", context,
        "is-controlled-by-automation", options.automation ? TRUE : FALSE,
        nullptr));
    WebKitSettings* web_settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
    webkit_settings_set_enable_javascript(web_settings, !settings.javascript_disabled);
    webkit_settings_set_enable_developer_extras(web_settings, TRUE);
    // Connected before the load below, so the first navigation is already subject to the policy.
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    if (options.automation)
        g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), view);

    gtk_container_add(GTK_CONTAINER(window), view);
    // The slash is added here, so `settings.url` is given without a leading one: "index.html"
    // becomes the origin followed by "/index.html".
    std::string start = std::string(config::kAppOrigin) + "/" + std::string(settings.url);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), start.c_str());
    if (settings.visible)
        gtk_widget_show_all(window);
    return window;
}

} // namespace brin::shell
