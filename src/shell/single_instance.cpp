/*
 * Settles at launch whether this process stays or passes its arguments to one already running,
 * with the session bus as referee. claim_single_instance exports an object with one method, then
 * requests the name, and the bus's answer picks the role. In the process that gets the name,
 * on_method_call unpacks each later launch for the stored callback. A process refused the name
 * calls that same method on the owner through hand_over and blocks until it answers.
 */
#include "shell/single_instance.h"

#include <cstdio>
#include <gio/gio.h>

namespace brin::shell {

namespace {

constexpr const char* kObjectPath = "/app/brindlemar/SingleInstance";
constexpr const char* kInterface = "app.brindlemar.SingleInstance";
// GLib checks incoming calls against this description before on_method_call runs. The argument
// types must stay in step with the unpacking there and the packing in hand_over: a string list,
// then one string.
constexpr const char* kIntrospection = R"(<node>
  <interface name="app.brindlemar.SingleInstance">
    <method name="Open">
      <arg type="as" name="arguments" direction="in"/>
      <arg type="s" name="working_directory" direction="in"/>
    </method>
  </interface>
</node>)";

GVariant* string_list(const std::vector<std::string>& items)
{
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
    for (const auto& item : items)
        g_variant_builder_add(&builder, "s", item.c_str());
    // The result is a floating reference, which the "@as" in hand_over's g_variant_new takes over,
    // so nobody unrefs it separately.
    return g_variant_builder_end(&builder);
}

void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
    GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data)
{
    if (g_strcmp0(method, "Open") != 0) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", "unknown method");
        return;
    }
    GVariantIter* iter = nullptr;
    const gchar* directory = nullptr;
    g_variant_get(parameters, "(as&s)", &iter, &directory);
    std::vector<std::string> arguments;
    const gchar* item = nullptr;
    // With "&s" each item is borrowed from the message, so it is copied into the vector; the order
    // of the arguments is kept.
    while (g_variant_iter_loop(iter, "&s", &item))
        arguments.emplace_back(item);
    g_variant_iter_free(iter);
    // Answered before the callback runs: the second process is blocked in hand_over and should not
    // wait while documents open.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    (*static_cast<SecondLaunch*>(data))(std::move(arguments), directory);
}

const GDBusInterfaceVTable kVTable { on_method_call, nullptr, nullptr, { nullptr } };

bool hand_over(GDBusConnection* bus, const std::vector<std::string>& arguments, const std::string& working_directory)
{
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus, kSingleInstanceBusName, kObjectPath, kInterface, "Open",
        g_variant_new("(@ass)", string_list(arguments), working_directory.c_str()), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 30000, nullptr, &error);
    if (!reply) {
        std::fprintf(stderr, "could not hand the launch to the running instance: %s\n", error->message);
        g_error_free(error);
        return false;
    }
    g_variant_unref(reply);
    return true;
}

} // namespace

InstanceRole claim_single_instance(const std::vector<std::string>& arguments, const std::string& working_directory,
    SecondLaunch on_second_launch)
{
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        std::fprintf(stderr, "no session bus, so a second launch cannot reach this one: %s\n", error->message);
        g_error_free(error);
        return InstanceRole::Unavailable;
    }
    // The object is registered before the name is claimed, so a launch that
    // finds the name finds the method too. Both live as long as the process.
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    // Kept on the heap because the bus calls it long after this function has returned;
    // on_method_call gets it back as `data`.
    auto* callback = new SecondLaunch(std::move(on_second_launch));
    g_dbus_connection_register_object(bus, kObjectPath, node->interfaces[0], &kVTable, callback, nullptr, nullptr);
    g_dbus_node_info_unref(node);

    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
        "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", kSingleInstanceBusName, 4u /* do not queue */),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (!reply) {
        std::fprintf(stderr, "could not claim the single-instance name: %s\n", error->message);
        g_error_free(error);
        return InstanceRole::Unavailable;
    }
    guint32 result = 0;
    g_variant_get(reply, "(u)", &result);
    g_variant_unref(reply);
    // With queueing declined, the bus answers 3 when another process owns the name. That matches
    // neither constant, so the launch goes on to hand_over; 1 or 4 makes this process the primary.
    constexpr guint32 kPrimary = 1, kAlreadyOwner = 4;
    if (result == kPrimary || result == kAlreadyOwner)
        return InstanceRole::Primary;
    // Another instance holds the name; if it cannot take the launch, this
    // process runs on its own rather than losing the documents.
    return hand_over(bus, arguments, working_directory) ? InstanceRole::HandedOver : InstanceRole::Unavailable;
}

} // namespace brin::shell
