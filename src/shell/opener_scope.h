#pragma once
// The checks of the opener service ("plugin:opener|…") before anything is
// handed to the desktop: addresses within the call's scope, and files below
// the home folder. Plain text work, no GTK.

#include "shell/path_scope.h"
#include "shell/service_call.h"

#include <string>
#include <vector>

namespace brin::shell {

/// The address of an open_url call; "Not allowed to open url {url}" when
/// the call's scope does not admit it.
support::Result<std::string> url_to_open(const ServiceCall& call);

/// The paths of a reveal_item_in_dir call; "Not allowed to open path
/// {path}" for the first one the call's scope does not admit.
support::Result<std::vector<std::string>> paths_to_reveal(const ServiceCall& call, const PathMatcher& home_paths);

} // namespace brin::shell
