#pragma once
// Installing the managed export engine: a verified Pandoc 3 release
// unpacked into the program's data folder under export-engine/runtime.

#include "export/export_engine_state.h"
#include "export/installer/installer_profile.h"
#include "support/command_args.h"

namespace brin::installer {

/// `install_export_engine`: answers the install outcome object. A usable
/// managed engine answers "installed" at once, without network access.
support::Json install_export_engine(exports::ExportEngineState& state, const support::EmitEvent& emit,
    const InstallerProfile& profile = export_engine_profile());

} // namespace brin::installer
