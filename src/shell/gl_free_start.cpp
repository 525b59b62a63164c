#include "shell/gl_free_start.h"

#include <array>
#include <cstdlib>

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
        if (std::getenv(setting.name))
            continue;
        setting.set = ::setenv(setting.name, setting.value, 0) == 0;
    }
}

void end_gl_free_start()
{
    // Programs started later (the web process, a link opened in a browser)
    // get the environment the user gave.
    for (auto& setting : settings) {
        if (setting.set)
            ::unsetenv(setting.name);
        setting.set = false;
    }
}

} // namespace brin::shell
