/*
 * Checks that a begin/end pair switches GL off through two environment variables for the span
 * between the calls and then puts the environment back, while values that were set beforehand stay
 * untouched throughout.
 */
#include "shell/gl_free_start.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace brin::shell {
namespace {

std::string value_of(const char* name)
{
    const char* value = std::getenv(name);
    // getenv returns null for an unset variable, and a std::string must not be built from null.
    // The marker also keeps "unset" apart from "set but empty".
    return value ? value : "(unset)";
}

TEST(GlFreeStart, TurnsGlOffForTheStartAndRestoresTheEnvironment)
{
    ::unsetenv("GDK_GL");
    ::unsetenv("__EGL_VENDOR_LIBRARY_FILENAMES");
    begin_gl_free_start();
    EXPECT_EQ(value_of("GDK_GL"), "disable");
    EXPECT_EQ(value_of("__EGL_VENDOR_LIBRARY_FILENAMES"), "/dev/null");
    end_gl_free_start();
    EXPECT_EQ(value_of("GDK_GL"), "(unset)");
    EXPECT_EQ(value_of("__EGL_VENDOR_LIBRARY_FILENAMES"), "(unset)");
}

TEST(GlFreeStart, KeepsWhatTheUserSet)
{
    ::setenv("GDK_GL", "always", 1);
    ::setenv("__EGL_VENDOR_LIBRARY_FILENAMES", "/etc/vendor.json", 1);
    begin_gl_free_start();
    EXPECT_EQ(value_of("GDK_GL"), "always");
    EXPECT_EQ(value_of("__EGL_VENDOR_LIBRARY_FILENAMES"), "/etc/vendor.json");
    end_gl_free_start();
    EXPECT_EQ(value_of("GDK_GL"), "always");
    EXPECT_EQ(value_of("__EGL_VENDOR_LIBRARY_FILENAMES"), "/etc/vendor.json");
    ::unsetenv("GDK_GL");
    ::unsetenv("__EGL_VENDOR_LIBRARY_FILENAMES");
}

} // namespace
} // namespace brin::shell
