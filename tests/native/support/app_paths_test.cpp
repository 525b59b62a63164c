/*
 * Sets XDG_DATA_HOME and HOME for each case, then checks the user data folder and that the app's
 * data folder has a value in exactly the same cases.
 */
#include "support/app_paths.h"
#include "test_files.h"

#include <gtest/gtest.h>

using namespace brin::support;

namespace {

TEST(AppPathsTest, UserDataHomeFollowsTheXdgRules)
{
    struct Case {
        const char* xdg;   // nullptr: unset
        const char* home;  // nullptr: unset
        std::optional<std::filesystem::path> expected;
    };
    const Case cases[] = {
        { "/data", "/home/u", "/data" },
        { "", "/home/u", "/home/u/.local/share" },
        { "relative/data", "/home/u", "/home/u/.local/share" },  // a relative value is ignored
        { nullptr, "/home/u", "/home/u/.local/share" },
        { "relative", nullptr, std::nullopt },
        { nullptr, "", std::nullopt },
    };
    for (const auto& c : cases) {
        // A null pointer has to become nullopt: building a std::string from it is undefined, and
        // the empty string is a case of its own.
        auto value = [](const char* text) { return text ? std::optional<std::string>(text) : std::nullopt; };
        brin::support::testing::ScopedEnv xdg("XDG_DATA_HOME", value(c.xdg));
        brin::support::testing::ScopedEnv home("HOME", value(c.home));
        EXPECT_EQ(user_data_home(), c.expected) << (c.xdg ? c.xdg : "(unset)") << " / " << (c.home ? c.home : "(unset)");
        auto app = app_data_dir();
        EXPECT_EQ(app.has_value(), c.expected.has_value());
    }
}

} // namespace
