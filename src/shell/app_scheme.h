#pragma once
// The application scheme: serves the embedded web files to the web views.

#include "config/app_context.h"

#include <webkit2/webkit2.h>

namespace brin::shell {

/// Registers the scheme on `context` as secure and CORS-enabled, so the
/// pages get a stable origin (and their local storage) across launches.
void register_app_scheme(WebKitWebContext* context, const config::AppContext& app);

} // namespace brin::shell
