#pragma once
// The export engine installer's command for the dispatcher's table.
// `cancel_export_engine_install` is a synchronous shell command that only
// sets `engine_install_cancel_requested`.

#include "export/export_engine_state.h"
#include "support/command_spec.h"

#include <vector>

namespace brin::installer {

/// `install_export_engine` (no arguments) -> the install outcome object.
std::vector<support::CommandSpec> installer_commands(exports::ExportEngineState& state, support::EmitEvent emit);

} // namespace brin::installer
