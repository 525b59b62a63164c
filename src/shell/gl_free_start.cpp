#include "shell/gl_free_start.h"

#include <array>
#include <glib.h>

namespace brin::shell {

namespace {

struct Setting {
    const char* name;
    const char* value;
    bool set = false;
};

// GTK's own switch for its GL support, read once when it opens the display;
// the GL vendor list of the system's GL dispatcher, read once when the first
// EGL display is made (WebKit's, with the web context): a list that names no
// vendor opens none.
std::array<Setting, 2> settings { { { "GDK_GL", "disable" }, { "__EGL_VENDOR_LIBRARY_FILENAMES", "/dev/null" } } };

} // namespace

void begin_gl_free_start()
{
    for (auto& setting : settings) {
        if (g_getenv(setting.name))
            continue;
        setting.set = g_setenv(setting.name, setting.value, FALSE) != FALSE;
    }
}

void end_gl_free_start()
{
    // Programs started later (the web process, a link opened in a browser)
    // get the environment the user gave.
    for (auto& setting : settings) {
        if (setting.set)
            g_unsetenv(setting.name);
        setting.set = false;
    }
}

} // namespace brin::shell
