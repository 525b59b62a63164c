/*
 * Tests saving, listing, reading and restoring documents against real files. A save first writes
 * the new text to a temporary file, then keeps the old text as a version, and then puts the new
 * text in place, so a failure or a kill leaves a whole document. Pruning is queued to run after
 * the save has returned, which is why one test waits for the background jobs before counting
 * files. Restoring goes through the same steps, guarded by a digest of the current text.
 */
#include "fs_fixture.h"

#include "history/saves.h"
#include "history/store.h"
#include "history/version_index.h"
#include "workspace/background_queue.h"
#include "workspace/document_io.h"

#include <csignal>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace brin::history;

namespace {

class SavesTest : public brin::testing::TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        // Only the path is set; the first save that keeps a version creates the folder. One test
        // relies on this by putting a file there.
        root = at("history");
        doc = write("doc.md", "A");
    }

    // Returns the kept texts newest first, read from the version files themselves, so the bytes
    // are exact and not converted for display.
    std::vector<std::string> stored(const std::string& path)
    {
        std::vector<std::string> out;
        auto listed = list_history_versions(root, path);
        for (const auto& summary : *listed)
            out.push_back(read_history_version(*history_version_path(root, path, summary.id))->content);
        return out;
    }

    std::string message(const brin::support::Result<void>& result) { return result ? "ok" : result.error().message(); }

    std::string root, doc;
};

TEST_F(SavesTest, EachOverwriteKeepsThePreviousText)
{
    ASSERT_EQ(message(write_text_atomic(root, doc, "B")), "ok");
    ASSERT_EQ(message(write_text_atomic(root, doc, "A")), "ok");
    ASSERT_EQ(message(write_text_atomic(root, doc, "C")), "ok");
    EXPECT_EQ(read(doc), "C");
    // Three saves over "A" keep the text each one replaced: A, then B, then A again. The final "C"
    // is only in the document.
    EXPECT_EQ(stored(doc), (std::vector<std::string> { "A", "B", "A" }));
}

TEST_F(SavesTest, IdenticalSaveTouchesNothing)
{
    struct stat before {}, after {};
    stat(doc.c_str(), &before);
    // The pause lets the clock move on, so a rewrite would show in the modification time; a
    // replacement by a new file would show in the inode number.
    usleep(20000);
    ASSERT_EQ(message(write_text_atomic(root, doc, "A")), "ok");
    stat(doc.c_str(), &after);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
    EXPECT_TRUE(stored(doc).empty());
}

// Under the usual umask a note saved the first time is its owner's alone;
// a note that exists keeps its bits; an export can be served by others.
TEST_F(SavesTest, ModesAndLimits)
{
    struct Case {
        const char* name;
        std::optional<mode_t> before;
        mode_t after;
    };
    // The expected modes depend on the umask: 0666 under 022 gives the 0644 of a new export. It is
    // fixed here and put back after the loop.
    auto former = umask(022);
    for (const auto& [name, before, after] : {
             Case { "new note.md", std::nullopt, 0600 },
             Case { "new note.markdown", std::nullopt, 0600 },
             Case { "shared.md", 0644, 0644 },
             Case { "group.md", 0640, 0640 },
             Case { "private.md", 0600, 0600 },
             Case { "page.html", std::nullopt, 0644 },
             Case { "board.canvas", std::nullopt, 0644 },
         }) {
        auto path = at(name);
        if (before) {
            write(name, "old");
            // Sets the bits exactly, since those given at creation are subject to the umask.
            chmod(path.c_str(), *before);
        }
        ASSERT_EQ(message(write_text_atomic(root, path, "new")), "ok") << name;
        EXPECT_EQ(read(path), "new") << name;
        EXPECT_EQ(mode_of(path), after) << name;
    }
    umask(former);
    EXPECT_TRUE(stored(at("new note.md")).empty()) << "a new document has no earlier text";

    // The largest note that opens is saved; over the versions' limit, its
    // earlier text is not kept as a version.
    ASSERT_EQ(message(write_text_atomic(root, doc, std::string(20971520, 'x'))), "ok");
    EXPECT_EQ(read(doc).size(), 20971520u);
    auto versions_before = stored(doc).size();
    // The text being replaced is 20 MiB and a version may hold 16 MiB at most, so the save
    // succeeds and the number of versions stays as it was.
    ASSERT_EQ(message(write_text_atomic(root, doc, std::string(20971520, 'y'))), "ok");
    EXPECT_EQ(read(doc), std::string(20971520, 'y'));
    EXPECT_EQ(stored(doc).size(), versions_before);
    // The size is checked before the path: a relative path would be refused as well, but the
    // message is about the size.
    EXPECT_EQ(message(write_text_atomic(root, "not even checked", std::string(20971521, 'x'))),
        "document exceeds the 20971520-byte safety limit");

    ASSERT_EQ(symlink(doc.c_str(), at("link.md").c_str()), 0);
    EXPECT_EQ(message(write_text_atomic(root, at("link.md"), "x")), "symbolic-link documents cannot be overwritten");
    EXPECT_EQ(message(write_text_atomic(root, mkdir("folder"), "x")), "document path is not a regular file");
}

TEST_F(SavesTest, FailedSnapshotLeavesTheDocumentAlone)
{
    // With a plain file at the history root no version can be stored, and the save must then fail
    // instead of overwriting text that was not kept.
    write("history", "a file where the folder should be");
    auto result = write_text_atomic(root, doc, "B");
    EXPECT_EQ(message(result), "Not a directory (os error 20)");
    EXPECT_EQ(read(doc), "A");
}

TEST_F(SavesTest, FullDiskFailsTheSaveAndKeepsTheDocument)
{
    // 64 KiB holds the old text but not the 200 KiB of the new one, so the disk fills while the
    // temporary file is being written.
    if (!mount_tmpfs("small", "64k"))
        GTEST_SKIP() << "cannot mount a tmpfs here";
    auto small = write("small/doc.md", "old text");
    auto result = write_text_atomic(root, small, std::string(200 * 1024, 'x'));
    ASSERT_FALSE(result);
    // A search from position 0 that returns 0 is a prefix test; the rest of the temporary's name
    // is left out of the comparison.
    EXPECT_EQ(result.error().message().rfind("No space left on device (os error 28) at path \"" + at("small") + "/.tmp", 0), 0u)
        << result.error().message();
    EXPECT_EQ(read(small), "old text");
    EXPECT_TRUE(stored(small).empty()) << "the new text is written before the old one is kept, so a failed save keeps nothing";
}

TEST_F(SavesTest, ListingAndReadingVersions)
{
    // The 55 saves replace "A" and "text 0" to "text 53", so 55 texts are offered as versions and
    // the 50 newest remain.
    for (int i = 0; i < 55; ++i)
        ASSERT_EQ(message(write_text_atomic(root, doc, "text " + std::to_string(i))), "ok");
    // No limit means 30, a limit above 50 is cut to 50, and zero gives an empty list instead of
    // the default.
    EXPECT_EQ(list_document_versions(root, doc, std::nullopt)->size(), 30u);
    EXPECT_EQ(list_document_versions(root, doc, 500)->size(), 50u);
    EXPECT_TRUE(list_document_versions(root, doc, 0)->empty());
    EXPECT_TRUE(list_document_versions(root, at("other.md"), std::nullopt)->empty());

    auto newest = (*list_document_versions(root, doc, 1))[0];
    auto version = read_document_version(root, doc, newest.id);
    ASSERT_TRUE(version);
    // The document itself holds "text 54", so the newest version is the text before it.
    EXPECT_EQ(version->contents, "text 53");
    EXPECT_EQ(version->summary, newest);
    // This identifier is well formed but names no version, so the error comes from the file
    // system. Those in the loop below are refused by their form.
    EXPECT_EQ(read_document_version(root, doc, "123-4").error().message(), "No such file or directory (os error 2)");
    for (const char* id : { "../x", "1.2", "" })
        EXPECT_EQ(read_document_version(root, doc, id).error().message(), "invalid history version identifier") << id;
}

// Pruning runs after the save returns; what a save promises must hold for
// the next listing, and the folder holds no pruned version once the queued
// work is done.
TEST_F(SavesTest, TheNextLookSeesEachSaveAndNoPrunedVersion)
{
    // Counts the files on disk instead of asking the listing, which could hide a version that is
    // due for pruning but still there.
    auto snapshot_files = [&] {
        std::size_t count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(document_history_dir(root, doc)))
            count += entry.path().extension() == ".snapshot";
        return count;
    };
    std::string previous = "A";
    for (int i = 0; i < 53; ++i) {
        auto text = "text " + std::to_string(i);
        ASSERT_EQ(message(write_text_atomic(root, doc, text)), "ok");
        // Save number i has offered i + 1 texts, so the count grows by one until it stays at the
        // limit.
        auto kept = std::min<std::size_t>(static_cast<std::size_t>(i) + 1, versions_kept);
        // This listing comes before the wait on purpose: it must already be right while pruning
        // may still be queued.
        auto newest = list_history_versions(root, doc);
        ASSERT_TRUE(newest && newest->size() == kept) << "save " << i;
        ASSERT_EQ(read_document_version(root, doc, newest->front().id)->contents, previous) << "save " << i;
        brin::workspace::wait_for_background_jobs();
        ASSERT_EQ(snapshot_files(), kept) << "save " << i;
        previous = text;
    }
}

TEST_F(SavesTest, RestoreChecksThePreviewedDigestFirst)
{
    ASSERT_EQ(message(write_text_atomic(root, doc, "B")), "ok");
    auto version_a = (*list_document_versions(root, doc, 1))[0];
    auto digest_b = sha256_hex("B");
    std::string upper = digest_b;
    for (auto& c : upper)
        c = static_cast<char>(std::toupper(c));
    // Three digests that must not pass: the right one in upper case, that of another text, and an
    // empty one. The comparison is exact, and an empty digest does not skip it.
    for (const auto& stale : { upper, sha256_hex("A"), std::string("") }) {
        auto refused = restore_document_version(root, doc, version_a.id, stale);
        EXPECT_EQ(refused.error().message(), "document changed after the restore preview; nothing was overwritten");
    }
    EXPECT_EQ(read(doc), "B");
    // A refused restore must not keep the current text as a version either.
    EXPECT_EQ(stored(doc).size(), 1u);
    EXPECT_EQ(restore_document_version(root, doc, "1/2", digest_b).error().message(), "invalid history version identifier");

    auto restored = restore_document_version(root, doc, version_a.id, digest_b);
    ASSERT_TRUE(restored) << restored.error().message();
    EXPECT_EQ(restored->restored_version, version_a.id);
    EXPECT_EQ(restored->current_sha256, sha256_hex("A"));
    EXPECT_EQ(read(doc), "A");
    // Restoring "A" first keeps "B", so the restore can itself be undone; the restored version
    // stays in the list.
    EXPECT_EQ(stored(doc), (std::vector<std::string> { "B", "A" })) << "the replaced text became a version";
}

TEST_F(SavesTest, BytesThatAreNotUtf8AreKeptExactly)
{
    const std::string raw = "caf\xE9 \xFF";
    write("doc.md", raw);
    ASSERT_EQ(message(write_text_atomic(root, doc, "clean")), "ok");
    auto listed = *list_document_versions(root, doc, std::nullopt);
    ASSERT_EQ(listed.size(), 1u) << "kept and not quarantined";
    // For reading, each byte that is not UTF-8 becomes U+FFFD. The version file keeps the raw
    // bytes, which is why the restore below brings back the original and not this text.
    EXPECT_EQ(read_document_version(root, doc, listed[0].id)->contents, "caf\xEF\xBF\xBD \xEF\xBF\xBD");
    ASSERT_TRUE(restore_document_version(root, doc, listed[0].id, sha256_hex("clean")));
    EXPECT_EQ(read(doc), raw);
}

// A child saves in a loop and is killed at random moments; every time the
// document holds one whole text, and in the end every stored version
// reads back whole. The child tells the parent through a pipe once its first
// save has completed, and the random kill comes only after that, so every
// round interrupts a later save however slowly the machine runs.
TEST_F(SavesTest, KilledSavesNeverLeaveAMix)
{
    // The three texts differ in length and letters, so a mix or a cut-off text would equal none of
    // them. The two large ones, 2 MiB and about 1.5 MiB, give the kill time to land inside a
    // write.
    const std::string texts[] = { std::string(2 << 20, 'a'), std::string(3 << 19, 'b') + "end", "short" };
    // A fixed seed repeats the same delays in each run, though where a kill lands still depends on
    // timing.
    std::mt19937 random(42);
    for (int round = 0; round < 40; ++round) {
        int saved[2];
        ASSERT_EQ(pipe(saved), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(saved[0]);
            for (int i = 0;; ++i) {
                // The result is dropped because the parent judges only what it finds on disk.
                static_cast<void>(write_text_atomic(root, doc, texts[i % 3]));
                if (i == 0 && (::write(saved[1], "s", 1) != 1 || close(saved[1]) != 0))
                    _exit(1);
            }
        }
        // The parent has to close its copy of the write end: otherwise the read below would wait
        // forever if the child died before its first save, instead of returning 0.
        close(saved[1]);
        char byte = 0;
        const auto got = ::read(saved[0], &byte, 1);
        close(saved[0]);
        if (got == 1)
            usleep(random() % 20000);
        // The child is killed and reaped before any assertion, because a failed ASSERT leaves the
        // test and would let the child go on saving.
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        ASSERT_EQ(got, 1) << "round " << round << ": the child ended before its first save completed";
        auto now = read(doc);
        ASSERT_TRUE(now == "A" || now == texts[0] || now == texts[1] || now == texts[2]) << "round " << round << ": " << now.size();
    }
    // Has to come before the folder is inspected, since this listing is what removes the
    // temporaries of the killed children.
    auto listed = list_history_versions(root, doc);
    ASSERT_TRUE(listed);
    EXPECT_FALSE(listed->empty());
    // Reading a version checks its size and digest, so success means the file is whole.
    for (const auto& summary : *listed)
        EXPECT_TRUE(read_history_version(*history_version_path(root, doc, summary.id))) << summary.id;
    const auto folder = document_history_dir(root, doc);
    EXPECT_FALSE(exists(folder + "/.corrupt")) << "no version was ever seen half-written";
    if (exists(folder)) {
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            EXPECT_TRUE(entry.path().extension() == ".snapshot" || entry.path().filename() == version_index_name)
                << "leftovers are cleaned by the listing: " << entry.path();
    }
}

} // namespace
