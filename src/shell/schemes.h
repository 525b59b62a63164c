#pragma once
// The private URI schemes besides the app's own pages: `asset:` serves the
// user's pictures below the home folder to the pages (see asset_request.h), and
// `brindlemar-extension:` serves the extension sandbox page.

#include "shell/path_scope.h"

#include <webkit2/webkit2.h>

namespace brin::shell {

struct ShellState;

/// `shell` (its home paths and file scope) must outlive the context.
void register_asset_scheme(WebKitWebContext* context, ShellState& shell);

void register_extension_scheme(WebKitWebContext* context);

} // namespace brin::shell
