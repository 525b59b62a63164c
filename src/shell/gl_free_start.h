#pragma once
// The program draws without the GPU (see web_window.cpp), yet GTK and WebKit
// would each open an OpenGL display at start-up, loading the system's GL
// driver (tens of megabytes, a large compiler library among them) into the
// main process for nothing. These keep that from happening; the web process,
// which WebKit will not start without a GL display, is left as it is.

namespace brin::shell {

/// Called before GTK starts: asks GTK and WebKit's first display set-up to
/// open no GL display. A choice the user made in the environment is kept.
void begin_gl_free_start();

/// Called once GTK runs and the web context exists, before any window or
/// other program is started: the environment is as it was again.
void end_gl_free_start();

} // namespace brin::shell
