#include "shell/asset_request.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace brin::shell {
namespace {

TEST(AssetRequest, ServesPicturesBelowTheHomeFolderOnly)
{
    auto home = std::filesystem::temp_directory_path() / ("brin-asset-home-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    PathMatcher home_paths(home);
    auto h = home.string();
    // The path /etc/passwd is neither below home nor an image and is reported as forbidden, so the
    // folder verdict wins. A doubled slash after the host, a single one and %2F each give one
    // leading slash.
    struct Case {
        std::string address;
        std::string expected;
    } cases[] = {
        { "asset://localhost/" + h + "/notes/photo.png", h + "/notes/photo.png image/png" },
        { "asset://localhost/%2F" + h.substr(1) + "%2Fnotes%2Fa%20b.JPG?x=1#top", h + "/notes/a b.JPG image/jpeg" },
        { "asset://localhost/" + h + "/diagram.svg", h + "/diagram.svg image/svg+xml" },
        { "asset://localhost/" + h + "/.ssh/id_rsa", "not an image asset: " + h + "/.ssh/id_rsa" },
        { "asset://localhost/" + h + "/.local/share/app.brindlemar/settings.json",
            "not an image asset: " + h + "/.local/share/app.brindlemar/settings.json" },
        { "asset://localhost/" + h + "/notes/plan.md", "not an image asset: " + h + "/notes/plan.md" },
        { "asset://localhost/" + h + "/photo.png/..", "not an image asset: " + h + "/photo.png/.." },
        { "asset://localhost/" + h + "/a.png.d/key", "not an image asset: " + h + "/a.png.d/key" },
        { "asset://localhost/" + h + "/../outside.png", "forbidden path: " + h + "/../outside.png" },
        { "asset://localhost/etc/passwd", "forbidden path: /etc/passwd" },
    };
    for (const auto& c : cases) {
        auto file = asset_file(c.address, home_paths);
        EXPECT_EQ(file ? file->path + " " + std::string(file->mime_type) : file.error().message(), c.expected) << c.address;
    }
    std::filesystem::remove_all(home);
}

} // namespace
} // namespace brin::shell
