#pragma once
// The script the shell injects at document start into the top-level frame
// of its own pages (never into frames, so never into the extension
// sandbox). It defines the internals object the page's bindings use, holds
// the per-launch invoke key in a closure, replaces `window.alert` with the
// native message dialog, hands modified or "_blank" clicks on web and
// mail links to the desktop's handler and keeps the shell's key mark (see
// close_watch.cpp) from the page's own handlers.

#include <string>
#include <string_view>

namespace brin::shell {

/// Name of the script message handler the internals object posts to.
inline constexpr std::string_view kMessageHandler = "brindlemar";

std::string internals_script(std::string_view invoke_key);

} // namespace brin::shell
