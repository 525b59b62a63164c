#pragma once
// One running instance per session: the first launch claims a well-known
// name on the D-Bus session bus; a later launch sends it its arguments and
// working directory and ends. The name is our own (the application
// identifier is not registered as the GTK application's).

#include <functional>
#include <string>
#include <vector>

namespace brin::shell {

inline constexpr const char* kSingleInstanceBusName = "app.brindlemar.SingleInstance";

enum class InstanceRole {
    Primary,      // we hold the name; second launches reach `on_second_launch`
    HandedOver,   // another instance took our arguments: end with status 0
    Unavailable,  // no session bus: run alone, without hand-over
};

using SecondLaunch = std::function<void(std::vector<std::string> arguments, std::string working_directory)>;

/// `arguments` includes the program path. `on_second_launch` runs on the
/// main loop's thread, for each later launch.
InstanceRole claim_single_instance(const std::vector<std::string>& arguments, const std::string& working_directory,
    SecondLaunch on_second_launch);

} // namespace brin::shell
