/*
 * Runs the engine setup from release lookup to installed runtime against a fake release service
 * and a temporary data folder. The fixture publishes a working release up front; a test may
 * replace it, set a download fault or prepare the folders before it calls install(). Results come
 * back as a JSON outcome with a message instead of an error, so the tests compare that value and
 * then check what is left in `downloads`, `runtime` and the staging folder `runtime.installing`.
 */
#include "assistant/local_runtime.h"
#include "engine_fixture.h"
#include "test_archive.h"

#include "support/digest.h"

#include <gtest/gtest.h>
#include <thread>

namespace brin::assistant {
namespace {

namespace fs = std::filesystem;
using namespace installer::testing;
using support::Json;

constexpr const char* asset_name = "ollama-linux-amd64.tar.zst";
// Follows the reason in every fallback message and therefore begins with a space.
constexpr const char* suffix = " No unverified software was installed.";

class RuntimeInstallTest : public testing::EngineTest {
protected:
    // The body runs after all members have been initialised, so publish() can already use
    // `service` and `asset`, although they are declared further down.
    RuntimeInstallTest() { publish(runtime_release(0)); }

    // `version_exit` is the exit code of the script that stands in for the engine; a value other
    // than 0 makes the runtime count as unable to start.
    static std::vector<ArchiveEntry> runtime_release(int version_exit)
    {
        auto entries = script_release("bin/ollama", "ollama version is 0.9.2", version_exit);
        entries.push_back(ArchiveEntry::file("lib/ollama/libggml.so", std::string(4096, 'l')));
        return entries;
    }

    void publish(const std::vector<ArchiveEntry>& entries, const std::string& tag = "v0.9.2")
    {
        auto file = temp.path() / "release.tar.zst";
        write_tar(file, entries, Compression::Zstd);
        // Keeps the archive bytes so that tests can work out the expected digest and the size of a
        // half-finished download.
        asset = read_file(file);
        service.publish({ tag, asset_name, asset });
    }

    Json install() { return install_local_ai_runtime(state, emit, profile); }

    static Json outcome(const std::string& word, const std::string& message)
    {
        return Json { { "outcome", word }, { "message", message }, { "fallbackUrl", "https://ollama.com/download/linux" } };
    }

    fs::path dir = temp.path() / "data" / "brindlemar" / "local-ai";
    // The partial file is named after the version without its "v", then the asset name. `dir` has
    // to be declared before it, as members are initialised in declaration order.
    fs::path partial = dir / "downloads" / "0.9.2-ollama-linux-amd64.tar.zst.part";
    FakeReleaseService service;
    installer::InstallerProfile profile = service.profile(installer::local_runtime_profile());
    AssistantState state;
    std::string asset;
    std::atomic<int> event_count { 0 };
    support::EmitEvent emit = [this](std::string_view name, const Json&) {
        EXPECT_EQ(name, "local-ai-install-progress");
        ++event_count;
    };
};

TEST_F(RuntimeInstallTest, InstallsTheRuntimeWhereTheLookupFindsIt)
{
    EXPECT_EQ(install(), outcome("installed", "Ollama is installed in Brindlemar's user data folder. No administrator access or background login item was added."));
    EXPECT_EQ(find_local_ai_runtime(), dir / "runtime" / "bin" / "ollama");
    auto record = Json::parse(read_file(dir / "runtime" / "brindlemar-install.json"));
    EXPECT_EQ(record["release"], "v0.9.2");
    EXPECT_EQ(record["source"], "github.com/ollama/ollama");
    // The recorded digest is that of the downloaded archive, not of the unpacked files.
    EXPECT_EQ(record["sha256"], support::sha256_hex(asset));
    EXPECT_TRUE(fs::is_empty(dir / "downloads"));
    EXPECT_GE(event_count, 5);
    EXPECT_FALSE(state.runtime_install_running);

    // No "already installed" short-cut: the next call installs again.
    int hits = service.hits();
    EXPECT_EQ(install()["outcome"], "installed");
    EXPECT_GT(service.hits(), hits);
}

TEST_F(RuntimeInstallTest, OneInstallAtATime)
{
    // Setting the flag by hand imitates a setup in progress. The second call must give up before
    // it contacts the service.
    state.runtime_install_running = true;
    EXPECT_EQ(install(), outcome("paused", "Local engine setup is already running."));
    EXPECT_EQ(service.hits(), 0);
}

TEST_F(RuntimeInstallTest, ATagWithoutTheLeadingVIsRefused)
{
    // The archive is the same as in the working release, so the tag alone causes the refusal, and
    // it comes before any download.
    publish(runtime_release(0), "0.9.2");
    EXPECT_EQ(install(), outcome("fallback", std::string("Ollama's release did not include a usable SHA-256 digest and exact official URL.") + suffix));
    EXPECT_EQ(service.download_hits(), 0);
}

TEST_F(RuntimeInstallTest, CancelThenResume)
{
    service.set_fault(DownloadFault::Stall);
    std::thread canceller([&] {
        // The stalled download stops at half the archive. Waiting for that much on disk makes the
        // size checked after the cancel predictable.
        EXPECT_TRUE(wait_for([&] { return fs::exists(partial) && fs::file_size(partial) >= asset.size() / 2; }));
        cancel_local_ai_install(state);
    });
    EXPECT_EQ(install(), outcome("cancelled", "Setup paused. Any safely saved partial download will resume when you choose Install again."));
    canceller.join();
    EXPECT_EQ(fs::file_size(partial), asset.size() / 2);

    service.set_fault(DownloadFault::None);
    EXPECT_EQ(install()["outcome"], "installed");
    // The resumed download asks for the missing part only: for a 1000-byte archive the range would
    // be "bytes=500-".
    EXPECT_EQ(service.ranges().back(), "bytes=" + std::to_string(asset.size() / 2) + "-");
}

TEST_F(RuntimeInstallTest, UnusableRuntimesAreRemovedAndThePreviousOneKept)
{
    fs::create_directories(dir / "runtime");
    // Stands in for an earlier installation, which has to survive each failed attempt.
    std::ofstream(dir / "runtime" / "marker") << "previous";
    // In the first case the program exits with 1 when started; in the second it sits at the top of
    // the archive instead of under `bin`.
    struct Case {
        std::vector<ArchiveEntry> entries;
        std::string message;
    } cases[] = {
        { runtime_release(1), "The checksum-verified Ollama runtime could not start on this Linux device" },
        { script_release("ollama", "ollama version is 0.9.2"), "The official archive did not contain the expected Ollama runtime." },
    };
    for (const auto& c : cases) {
        publish(c.entries);
        EXPECT_EQ(install(), outcome("fallback", c.message + suffix));
        EXPECT_EQ(read_file(dir / "runtime" / "marker"), "previous");
        EXPECT_FALSE(fs::exists(dir / "runtime.installing"));
        EXPECT_TRUE(fs::is_empty(dir / "downloads"));
    }
}

TEST_F(RuntimeInstallTest, ARecordFailurePausesAndRemovesTheStagedFiles)
{
    auto entries = runtime_release(0);
    // A folder in the archive occupies the path of the install record, so writing the record fails
    // after unpacking. Error 21 is the Linux code for "Is a directory".
    entries.push_back(ArchiveEntry::folder("brindlemar-install.json/"));
    publish(entries);
    EXPECT_EQ(install(), outcome("paused", "The install record could not be saved: Is a directory (os error 21)"));
    EXPECT_FALSE(fs::exists(dir / "runtime.installing"));
    EXPECT_TRUE(fs::is_empty(dir / "downloads"));
}

TEST_F(RuntimeInstallTest, OlderDownloadsAreClearedAndAnUnusableSetupFolderPauses)
{
    // The clean-up removes left-over files of other versions but leaves subfolders alone.
    fs::create_directories(dir / "downloads" / "kept-folder");
    std::ofstream(dir / "downloads" / "0.9.1-ollama-linux-amd64.tar.zst.part") << "older";
    EXPECT_EQ(install()["outcome"], "installed");
    EXPECT_FALSE(fs::exists(dir / "downloads" / "0.9.1-ollama-linux-amd64.tar.zst.part"));
    EXPECT_TRUE(fs::exists(dir / "downloads" / "kept-folder"));

    // A downloads "folder" that cannot be listed pauses before any download.
    fs::remove_all(dir / "downloads");
    // An ordinary file where the folder belongs makes listing fail with Linux error 20, which is
    // reported as a pause and not as a fallback.
    std::ofstream(dir / "downloads") << "not a folder";
    auto answer = install();
    EXPECT_EQ(answer["outcome"], "paused");
    EXPECT_EQ(answer["message"], "The setup folder could not be created: Not a directory (os error 20)");
}

} // namespace
} // namespace brin::assistant
