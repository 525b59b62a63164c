/*
 * Runs the whole export engine install against a local HTTPS release service, with the user data
 * folder redirected into a temporary one. A test publishes a release, picks a fault or edits the
 * state, calls the installer, and then compares the returned JSON, the progress events, the
 * requests the service saw and the files left on disk. The shared state object carries the running
 * and cancel flags, which some tests set from another thread while an install is under way.
 * Between them the tests pin down which failures keep a partial download for resuming and which
 * discard it.
 */
#include "export/installer/export_engine_installer.h"
#include "fake_release_service.h"
#include "test_archive.h"

#include "support/digest.h"
#include "support/http.h"

#include <gtest/gtest.h>
#include <thread>

namespace brin::installer {
namespace {

namespace fs = std::filesystem;
using namespace testing;
using support::Json;

constexpr const char* asset_name = "pandoc-3.1.11-linux-amd64.tar.gz";
// Ends the expected "fallback" messages, leading space included. The "paused" ones go without it,
// since those invite the user to try again.
constexpr const char* suffix = " No unverified software was installed.";

// Member order matters here. The environment override and the paths are built from temp, and the
// profile from service, so both sources must be declared first. Destruction runs the other way,
// which restores the environment before the temporary folder is deleted.
class ExportEngineInstallTest : public ::testing::Test {
protected:
    ExportEngineInstallTest()
    {
        publish(script_release("pandoc-3.1.11/bin/pandoc", "pandoc 3.1.11"));
    }

    // Publishes an archive and keeps its exact bytes in asset, so tests can work out sizes, halves
    // and digests from it. With no digest given the service publishes the true one; a given digest
    // is published as it stands, which is how a mismatch is staged.
    void publish(const std::vector<ArchiveEntry>& entries, std::string digest = {})
    {
        auto file = temp.path() / "release.tar.gz";
        write_tar(file, entries, Compression::Gzip);
        asset = read_file(file);
        service.publish({ "3.1.11", asset_name, asset }, std::move(digest));
    }

    Json install() { return install_export_engine(state, emit, profile); }

    // Tests compare the whole JSON object, so an extra field in the answer fails the comparison as
    // surely as a wrong message does.
    static Json outcome(const std::string& word, const std::string& message)
    {
        return Json { { "outcome", word }, { "message", message }, { "fallbackUrl", "https://pandoc.org/installing.html" } };
    }

    // The phases seen, with runs of download events folded into one.
    std::string phases()
    {
        std::lock_guard lock(events_mutex);
        std::string out;
        for (const auto& event : events) {
            std::string phase = event["phase"];
            // Events metadata, download, download, verify become "metadata download verify": a
            // phase is added only when the text so far does not already end with it.
            if (!out.ends_with(phase))
                out += (out.empty() ? "" : " ") + phase;
        }
        return out;
    }

    // Leaves a runtime folder with a marker but no install record, so the installer does not
    // report it as ready and goes on to install. If the marker can still be read afterwards, the
    // old folder was not replaced.
    void place_previous_engine()
    {
        fs::create_directories(engine_dir / "runtime");
        write_file(engine_dir / "runtime" / "marker", "previous");
    }

    static void write_file(const fs::path& file, const std::string& bytes)
    {
        std::ofstream(file, std::ios::binary) << bytes;
    }

    TempFolder temp;
    ScopedEnv data_home { "XDG_DATA_HOME", (temp.path() / "data").string() };
    fs::path engine_dir = temp.path() / "data" / "brindlemar" / "export-engine";
    fs::path partial = engine_dir / "downloads" / (std::string(asset_name) + ".part");
    FakeReleaseService service;
    InstallerProfile profile = service.profile(export_engine_profile());
    exports::ExportEngineState state;
    std::string asset;
    std::mutex events_mutex;
    std::vector<Json> events;
    // An install may run on a second thread while the test thread makes its own call, so the list
    // of events is filled under a lock.
    support::EmitEvent emit = [this](std::string_view name, const Json& payload) {
        EXPECT_EQ(name, "export-engine-progress");
        std::lock_guard lock(events_mutex);
        events.push_back(payload);
    };
};

TEST_F(ExportEngineInstallTest, InstallsAVerifiedEngineAndThenReportsItReady)
{
    EXPECT_EQ(install(), outcome("installed", "The verified Pandoc export engine is ready. It runs only when you export; no administrator access, background service, or document upload was added."));
    EXPECT_EQ(phases(), "metadata download verify install complete");
    EXPECT_EQ(events.front()["status"], "Checking Pandoc's current official release");
    // The last event must report the full size as both completed and total, and offer neither
    // cancel nor resume, since nothing is left to interrupt.
    EXPECT_EQ(events.back(), (Json { { "phase", "complete" }, { "status", "Verified export engine installed" },
                                 { "completed", asset.size() }, { "total", asset.size() }, { "canCancel", false }, { "canResume", false } }));

    EXPECT_TRUE(fs::exists(engine_dir / "runtime" / "pandoc-3.1.11" / "bin" / "pandoc"));
    auto record = Json::parse(read_file(engine_dir / "runtime" / "brindlemar-install.json"));
    EXPECT_EQ(record["asset"], asset_name);
    EXPECT_EQ(record["release"], "3.1.11");
    EXPECT_EQ(record["sha256"], support::sha256_hex(asset));
    EXPECT_EQ(record["downloadUrl"], service.download_url("3.1.11", asset_name));
    EXPECT_EQ(record["source"], "github.com/jgm/pandoc");
    EXPECT_TRUE(fs::is_empty(engine_dir / "downloads"));
    EXPECT_FALSE(fs::exists(engine_dir / "runtime.installing"));
    EXPECT_FALSE(state.engine_install_running);

    // The second run must be answered from the files on disk alone: the request count stays where
    // it was and no progress event is sent.
    int hits = service.hits();
    events.clear();
    EXPECT_EQ(install(), outcome("installed", "The managed export engine is already ready."));
    EXPECT_EQ(service.hits(), hits);
    EXPECT_TRUE(events.empty());
}

TEST_F(ExportEngineInstallTest, SecondInstallWhileOneRunsIsTurnedAway)
{
    state.engine_install_running = true;
    EXPECT_EQ(install(), outcome("paused", "Export-engine setup is already running."));
    // A call that is turned away must leave the flag set, because it belongs to the install that
    // is still running. Clearing it would let a third call in.
    EXPECT_TRUE(state.engine_install_running);
    EXPECT_EQ(service.hits(), 0);
}

TEST_F(ExportEngineInstallTest, ConcurrentCallsAdmitOneInstall)
{
    service.set_fault(DownloadFault::Stall);
    Json first;
    std::thread running([&] { first = install(); });
    // Bytes in the partial file prove that the first install is inside its download, and the stall
    // holds it there, so the next call is sure to overlap it. A timeout is only an EXPECT failure,
    // so the thread is still joined below.
    EXPECT_TRUE(wait_for([&] { return fs::exists(partial) && fs::file_size(partial) > 0; }));
    EXPECT_EQ(install(), outcome("paused", "Export-engine setup is already running."));
    // Cancelling is what releases the stalled first install. Its answer is read only after the
    // join, because the other thread writes it.
    state.engine_install_cancel_requested = true;
    running.join();
    EXPECT_EQ(first["outcome"], "cancelled");
}

TEST_F(ExportEngineInstallTest, CancelDuringAStallKeepsThePartialFileAndTheNextRunResumes)
{
    service.set_fault(DownloadFault::Stall);
    std::thread canceller([&] {
        // Waits for the whole first half to be saved before cancelling. An earlier cancel could
        // leave a shorter file, and the exact size and range checks below would no longer hold.
        EXPECT_TRUE(wait_for([&] { return fs::exists(partial) && fs::file_size(partial) >= asset.size() / 2; }));
        state.engine_install_cancel_requested = true;
    });
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(install(), outcome("cancelled", "Setup paused. The verified partial download will resume when you choose Try again."));
    canceller.join();
    // The stalled server holds its answer for a minute; the install must not wait for it.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    EXPECT_EQ(fs::file_size(partial), asset.size() / 2);
    EXPECT_FALSE(state.engine_install_running);

    service.set_fault(DownloadFault::None);
    EXPECT_EQ(install()["outcome"], "installed");
    // The resumed request asks for everything from the saved size onwards: with 500 bytes on disk
    // the header is "bytes=500-".
    EXPECT_EQ(service.ranges().back(), "bytes=" + std::to_string(asset.size() / 2) + "-");
}

TEST_F(ExportEngineInstallTest, DownloadFaultsPauseOrFailAsTheyShould)
{
    struct Case {
        DownloadFault fault;
        bool seed_half;  // start with half the file already saved
        std::string word;
        std::string message;
        std::optional<std::size_t> partial_after;  // none: no partial file left
    };
    auto half = asset.size() / 2;
    auto returned = [](const char* status) {
        return std::string("The official download returned ") + status + ". Choose Try again to resume.";
    };
    // Seeded cases start with half the file, so the installer sends a range request. A reply that
    // ignores the range must replace the saved half rather than be appended to it, and one that
    // starts at the wrong place costs the partial file. A 416 or an early end keeps it. A refused
    // redirect surfaces as a plain 302, and the limit lies between four hops and five.
    Case cases[] = {
        { DownloadFault::IgnoreRange, true, "installed", "", std::nullopt },
        { DownloadFault::WrongStart, true, "paused",
            "The server did not confirm the saved download position. The partial file was discarded; choose Try again to restart safely.",
            std::nullopt },
        { DownloadFault::NotSatisfiable, true, "paused", returned("416 Range Not Satisfiable"), half },
        { DownloadFault::ExtraBytes, false, "fallback", std::string("The official download exceeded its published size and was discarded.") + suffix,
            std::nullopt },
        { DownloadFault::EndEarly, false, "paused",
            "Download paused at " + std::to_string(half) + " of " + std::to_string(asset.size()) + " bytes. Choose Try again to resume.", half },
        { DownloadFault::NotFound, false, "paused", returned("404 Not Found"), std::nullopt },
        { DownloadFault::ServerError, false, "paused", returned("500 Internal Server Error"), std::nullopt },
        { DownloadFault::RedirectToHttp, false, "paused", returned("302 Found"), std::nullopt },
        { DownloadFault::RedirectForeignHost, false, "paused", returned("302 Found"), std::nullopt },
        { DownloadFault::RedirectFiveTimes, false, "paused", returned("302 Found"), std::nullopt },
        { DownloadFault::RedirectFourTimes, false, "installed", "", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.fault));
        // The first case ends with an installed engine. Without this removal the next case would
        // be told that the engine is already ready and never reach its fault.
        fs::remove_all(engine_dir);
        if (c.seed_half) {
            fs::create_directories(partial.parent_path());
            write_file(partial, asset.substr(0, half));
        }
        service.set_fault(c.fault);
        auto answer = install();
        EXPECT_EQ(answer["outcome"], c.word);
        if (c.word != "installed") {
            EXPECT_EQ(answer["message"], c.message);
        }
        // A missing file compares as no value rather than as size 0, so an empty partial file left
        // behind would fail the cases that expect none.
        EXPECT_EQ(fs::exists(partial) ? std::optional(fs::file_size(partial)) : std::nullopt, c.partial_after);
    }
}

TEST_F(ExportEngineInstallTest, AFullSizePartialFileGoesStraightToTheDigestCheck)
{
    fs::create_directories(partial.parent_path());
    write_file(partial, asset);
    // Another release's partial file is planted as well. The folder must end up empty, so a
    // successful install clears out old leftovers along with its own files.
    write_file(partial.parent_path() / "pandoc-3.0-linux-amd64.tar.gz.part", "older release");
    EXPECT_EQ(install()["outcome"], "installed");
    EXPECT_EQ(service.download_hits(), 0);
    EXPECT_TRUE(fs::is_empty(partial.parent_path()));
}

TEST_F(ExportEngineInstallTest, RefusedReleasesDownloadNothing)
{
    auto describe = [&](const std::string& tag, const std::string& name, const std::string& digest) {
        return Json { { "tag_name", tag },
            { "assets", Json::array({ { { "name", name }, { "browser_download_url", service.download_url(tag, name) },
                            { "size", 10 }, { "digest", digest } } }) } }
            .dump();
    };
    // Has the right form, 64 hex digits, so the other cases fail for their own reason and not
    // because of the digest. In the same way the bad tags are repeated in their asset names, which
    // leaves the tag as the only fault.
    std::string good_digest = "sha256:" + std::string(64, 'a');
    struct Case {
        std::string json;
        std::string word;
        std::string message;
    } cases[] = {
        { describe("3.1/11", "pandoc-3.1/11-linux-amd64.tar.gz", good_digest), "fallback",
            std::string("Pandoc's release identifier was not safe to use.") + suffix },
        { describe("3.1 11", "pandoc-3.1 11-linux-amd64.tar.gz", good_digest), "fallback",
            std::string("Pandoc's release identifier was not safe to use.") + suffix },
        { describe("3.1.11", "pandoc-3.1.11-linux-arm64.tar.gz", good_digest), "fallback",
            std::string("Pandoc does not publish an automatic setup archive for this device.") + suffix },
        { describe("3.1.11", asset_name, "sha256:abc"), "fallback",
            std::string("Pandoc's release did not include a usable SHA-256 digest and exact official URL.") + suffix },
        { "<html>rate limited</html>", "fallback",
            std::string("Pandoc's release description could not be verified, so no download was started.") + suffix },
    };
    for (const auto& c : cases) {
        service.set_release_json(c.json);
        EXPECT_EQ(install(), outcome(c.word, c.message)) << c.json;
    }
    // The service still holds the HTML body from the last case, so a "paused" answer here shows
    // that the status is judged before the body is parsed.
    service.set_release_status(503);
    EXPECT_EQ(install(), outcome("paused", "Pandoc's release service was unavailable: "
                                     + support::http_status_error_text(503, profile.service.latest_release_url)));
    EXPECT_EQ(service.download_hits(), 0);

    // Nothing is expected to listen on this port, so the connection itself fails. The answer is
    // checked field by field because it carries an extra reason and its error text depends on the
    // system.
    profile.service.latest_release_url = "https://127.0.0.1:1/api/latest";
    auto unreachable = install();
    EXPECT_EQ(unreachable["outcome"], "paused");
    EXPECT_EQ(unreachable["reason"], "offline");
    EXPECT_TRUE(unreachable["message"].get<std::string>().starts_with("Could not check Pandoc's official release: "));
}

TEST_F(ExportEngineInstallTest, WithoutADataFolderNothingIsDownloaded)
{
    // Both variables have to be overridden, since the data folder is normally found under HOME
    // when XDG_DATA_HOME gives none. The fixture's own value comes back when these go out of
    // scope.
    ScopedEnv no_data { "XDG_DATA_HOME", "" };
    ScopedEnv no_home { "HOME", "" };
    auto answer = install();
    EXPECT_EQ(answer, outcome("fallback", std::string("Brindlemar could not find its private user data folder for setup.") + suffix));
    EXPECT_EQ(service.download_hits(), 0);
}

TEST_F(ExportEngineInstallTest, ADigestMismatchDiscardsTheDownloadAndKeepsThePreviousEngine)
{
    place_previous_engine();
    // The digest is well formed but wrong, so the release passes the first checks and the mismatch
    // shows only once the file has been downloaded.
    publish(script_release("pandoc-3.1.11/bin/pandoc", "pandoc 3.1.11"), std::string(64, 'b'));
    EXPECT_EQ(install(), outcome("fallback", std::string("The download did not match Pandoc's published SHA-256 digest and was discarded.") + suffix));
    EXPECT_FALSE(fs::exists(partial));
    EXPECT_EQ(read_file(engine_dir / "runtime" / "marker"), "previous");
}

TEST_F(ExportEngineInstallTest, StagedEnginesThatFailTheirChecksAreRemoved)
{
    // These archives are published with their true digests, so each one passes verification and
    // fails later, during unpacking or when the staged engine is checked. The previous engine must
    // survive, and both staging and downloads must be cleared.
    struct Case {
        std::vector<ArchiveEntry> entries;
        std::string message;
    } cases[] = {
        { script_release("pandoc-3.1.11/bin/pandoc", "pandoc 2.19.2"), "The verified export engine did not report a supported Pandoc 3 version." },
        { script_release("pandoc-3.1.11/bin/pandoc", "pandoc 3.1.11", 1), "The checksum-verified Pandoc engine could not start on this Linux device." },
        { script_release("pandoc-3.1.11/bin/not-pandoc", "pandoc 3.1.11"), "The official archive did not contain the expected Pandoc executable." },
        { { ArchiveEntry::file("../evil", "x") }, "The verified archive contains an unsafe path." },
    };
    for (const auto& c : cases) {
        place_previous_engine();
        publish(c.entries);
        EXPECT_EQ(install(), outcome("fallback", c.message + suffix));
        EXPECT_EQ(read_file(engine_dir / "runtime" / "marker"), "previous");
        EXPECT_FALSE(fs::exists(engine_dir / "runtime.installing"));
        EXPECT_TRUE(fs::is_empty(engine_dir / "downloads"));
    }
}

TEST_F(ExportEngineInstallTest, ARecordThatCannotBeWrittenPausesAndKeepsTheVerifiedFiles)
{
    auto entries = script_release("pandoc-3.1.11/bin/pandoc", "pandoc 3.1.11");
    // A folder with the record's own name is unpacked into staging, so opening that path to write
    // the record fails with "Is a directory". Unlike a failed engine check, this pauses and keeps
    // both the staged files and the finished archive.
    entries.push_back(ArchiveEntry::folder("brindlemar-install.json/"));
    publish(entries);
    EXPECT_EQ(install(), outcome("paused", "The install record could not be saved: Is a directory (os error 21)"));
    EXPECT_TRUE(fs::exists(engine_dir / "runtime.installing" / "pandoc-3.1.11" / "bin" / "pandoc"));
    EXPECT_TRUE(fs::exists(engine_dir / "downloads" / asset_name));
    EXPECT_FALSE(fs::exists(engine_dir / "runtime"));
}

} // namespace
} // namespace brin::installer
