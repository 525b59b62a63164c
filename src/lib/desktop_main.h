#pragma once
// Program start-up: builds the configuration, installs the shell's
// services and runs the GTK main loop until the application exits.

namespace brin {

/// The process entry point's body; returns the exit status.
int desktop_main(int argc, char** argv);

} // namespace brin
