/*
 * Checks how an export engine is located: a version is read out of a banner line, scripts are
 * probed for that line, and an engine kept in the data folder competes with one on the system. The
 * engines are shell scripts in the fixture's temporary folder, and environment variables steer the
 * search. Tests change files or variables and then ask again, so the order of steps within a test
 * matters.
 */
#include "export/engine_location.h"
#include "export/pandoc_command.h"
#include "export_fixture.h"

namespace brin::exports {
namespace {

namespace fs = std::filesystem;
using testing::ExportFixture;

class EngineLocationTest : public ExportFixture {
protected:
    fs::path runtime() const { return data_home / "brindlemar" / "export-engine" / "runtime"; }
};

TEST(BannerReportsPandoc3, FirstNumberBeforeADotDecides)
{
    struct Case {
        const char* banner;
        bool accepted;
    };
    // One plus sign before the number is accepted but two are not, and a no-break space separates
    // words like a plain one. 10 passes because the whole number is compared, not its first digit.
    // In the last row the first number exceeds 64 bits, and the banner is refused.
    const Case cases[] = {
        { "pandoc 3.1.11", true },
        { "pandoc 2.19.2", false },
        { "pandoc.exe 3.0", true },
        { "Pandoc", false },
        { "", false },
        { "pandoc +3.1", true },
        { "pandoc ++3.1", false },
        { "pandoc -3.1", false },
        { "pandoc 10", true },
        { "pandoc 2 3", false },
        { "pandoc\u00A04.0", true },
        { "pandoc 99999999999999999999999.1 2.0", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(banner_reports_pandoc_3(c.banner), c.accepted) << c.banner;
    EXPECT_EQ(banner_version("pandoc 2.17.1.1 (compiled)"), (BannerVersion { "2.17.1.1", 2 }));
    EXPECT_EQ(banner_version("Pandoc"), std::nullopt);
}

TEST_F(EngineLocationTest, EngineFolderFollowsTheDataHome)
{
    EXPECT_EQ(export_engine_dir(), data_home / "brindlemar" / "export-engine");
    // An empty or relative XDG_DATA_HOME must count as unset, so the folder falls back to
    // .local/share under HOME.
    for (const char* ignored : { "", "data" }) {
        set_env("XDG_DATA_HOME", ignored);
        EXPECT_EQ(export_engine_dir(), base / "home" / ".local" / "share" / "brindlemar" / "export-engine") << ignored;
    }
    set_env("XDG_DATA_HOME", std::nullopt);
    set_env("HOME", std::nullopt);
    EXPECT_EQ(export_engine_dir(), std::nullopt);
    EXPECT_EQ(managed_pandoc_runtime_dir(), std::nullopt);
}

TEST_F(EngineLocationTest, BannerIsTheFirstLineOfASuccessfulProbe)
{
    EXPECT_EQ(probe_pandoc_banner(write_script(bin / "a", "printf 'pandoc 3.2\\r\\nmore\\n'")), "pandoc 3.2");
    // Success without output gives the default banner "Pandoc". It carries no number, which is why
    // the same script yields no version at the end of this test.
    EXPECT_EQ(probe_pandoc_banner(write_script(bin / "b", "exit 0")), "Pandoc");
    EXPECT_EQ(probe_pandoc_banner(write_script(bin / "c", "echo \"$PAGER\"")), "cat");
    EXPECT_EQ(probe_pandoc_banner(write_script(bin / "d", "echo pandoc 3.0; exit 1")), std::nullopt);
    EXPECT_EQ(probe_pandoc_banner(bin / "missing"), std::nullopt);
    EXPECT_FALSE(pandoc_version_of(bin / "b"));
}

TEST_F(EngineLocationTest, ManagedEngineIsFoundAtDepthFourNotFive)
{
    auto four = fake_pandoc(runtime() / "a/b/c/d/pandoc", "pandoc 3.1.11");
    EXPECT_EQ(managed_pandoc_runtime_dir(), four);
    // The shallower engine has to go first, or it would answer the second lookup too.
    fs::remove_all(runtime());
    fake_pandoc(runtime() / "a/b/c/d/e/pandoc", "pandoc 3.1.11");
    EXPECT_EQ(managed_pandoc_runtime_dir(), std::nullopt);
}

TEST_F(EngineLocationTest, SymbolicLinksInTheRuntimeAreNotFollowed)
{
    auto real = fake_pandoc(base / "elsewhere" / "pandoc", "pandoc 3.1.11");
    fs::create_directories(runtime());
    // Both links, one to a file and one to a folder, lead to an acceptable engine, so an empty
    // result can only come from not following them.
    fs::create_symlink(real, runtime() / "pandoc");
    fs::create_directory_symlink(real.parent_path(), runtime() / "bin");
    EXPECT_EQ(managed_pandoc_runtime_dir(), std::nullopt);
}

TEST_F(EngineLocationTest, OldManagedEngineFallsThroughToTheSystemOne)
{
    fake_pandoc(runtime() / "bin" / "pandoc", "pandoc 2.19.2");
    EXPECT_EQ(find_export_engine(), std::nullopt);
    auto system = fake_pandoc(bin / "pandoc", "pandoc 3.1.1");
    EXPECT_EQ(managed_pandoc_runtime_dir(), std::nullopt);
    EXPECT_EQ(find_export_engine(), system);

    auto managed = fake_pandoc(runtime() / "bin" / "pandoc", "pandoc 3.5");
    EXPECT_EQ(find_export_engine(), managed);
}

TEST_F(EngineLocationTest, SystemSearchOrderAndEachPathProbedOnce)
{
    // Every probe leaves a line in the log, so a path probed twice shows.
    const auto log = base / "probes.log";
    auto counting = [&](const fs::path& path, const std::string& banner) {
        // $0 is the path the script was started by, so the log shows the order of probes as well
        // as their number.
        return write_script(path, "echo \"$0\" >> '" + log.native() + "'\necho '" + banner + "'\n");
    };
    const auto first = base / "first";
    counting(first / "pandoc", "pandoc 2.0");
    const auto fixed = counting(base / "fixed" / "pandoc", "pandoc 3.0");
    fs::create_directories(base / "target");
    const auto linked = counting(base / "target" / "real-pandoc", "pandoc 3.0");
    fs::create_symlink(linked, base / "link-pandoc");

    // The folder `first` is listed twice, once with a trailing slash, yet the log must hold it
    // once. The fixed place comes after it, which shows that PATH is searched first.
    set_env("PATH", first.native() + ":relative:" + first.native() + "/:" + bin.native());
    EXPECT_EQ(find_system_pandoc({ fixed }), fixed);
    EXPECT_EQ(read_file(log), (first / "pandoc").native() + "\n" + fixed.native() + "\n");

    // The Pandoc 2 first on the path is the one named as too old.
    EXPECT_EQ(outdated_system_pandoc({ fixed }), "2.0");
    EXPECT_EQ(outdated_system_pandoc({ base / "nowhere" }), "2.0");
    // With `first` off the PATH only the version 3 engine and a missing path remain, so nothing is
    // outdated.
    set_env("PATH", bin.native());
    EXPECT_EQ(outdated_system_pandoc({ fixed, base / "nowhere" }), std::nullopt);

    // A symbolic link in a fixed place counts when it leads to an engine.
    EXPECT_EQ(find_system_pandoc({ base / "link-pandoc" }), base / "link-pandoc");
    EXPECT_EQ(find_system_pandoc({ base / "nowhere" }), std::nullopt);
}

} // namespace
} // namespace brin::exports
