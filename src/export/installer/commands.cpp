/*
 * Builds the one-entry command table whose body runs the engine install and returns its outcome
 * object.
 */
#include "export/installer/commands.h"
#include "export/installer/export_engine_installer.h"

namespace brin::installer {

std::vector<support::CommandSpec> installer_commands(exports::ExportEngineState& state, support::EmitEvent emit)
{
    // `state` is captured by reference and must outlive the table; `emit` is copied.
    return {
        { .name = "install_export_engine",
            .body = [&state, emit](const support::CommandArgs&) -> support::CommandReply {
                return install_export_engine(state, emit);
            },
            .synchronous = false,
            .written_documents = {},
            .long_running = true },
    };
}

} // namespace brin::installer
