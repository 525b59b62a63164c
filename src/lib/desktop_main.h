#pragma once
// Program start-up: prepares the process, then `run` assembles the
// application (managed records, configuration, dispatcher, shell, single
// instance) and runs the GTK main loop until an exit is let through.

namespace brin {

/// Before anything else: a write to a closed pipe (a child process that
/// ended) fails with an error instead of ending the program, and a standard
/// stream closed at launch is opened on /dev/null, so the first file the
/// program opens cannot take its place.
void prepare_process();

/// The process entry point's body; ends the process.
[[noreturn]] void desktop_main(int argc, char** argv);

/// Never returns: ends the process with the loop's exit status, 0 after a
/// hand-over to a running instance, or 101 when the configuration fails.
[[noreturn]] void run(int argc, char** argv);

} // namespace brin
