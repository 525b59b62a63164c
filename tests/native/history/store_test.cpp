/*
 * Tests the version store on its own: snapshots, listing, reading, pruning, the index and moving a
 * history to another path. A version is a file with a one-line JSON header followed by the
 * content, in a folder named after the digest of the document's path. Listing does more than read:
 * it checks versions when the index does not match the folder, moves broken ones to .corrupt and
 * removes temporaries of dead writers. Many tests therefore plant files by hand and then list, and
 * the order of those steps matters.
 */
#include "fs_fixture.h"

#include "history/relocate.h"
#include "history/store.h"
#include "history/version_index.h"

#include <sys/wait.h>
#include <unistd.h>

using namespace brin::history;

namespace {

class StoreTest : public brin::testing::TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        root = at("history");
        doc = at("doc.md");
    }

    // Lists first and reads each version afterwards, so broken files have already been moved aside
    // and only valid versions are read here.
    std::vector<std::string> contents()
    {
        auto listed = list_history_versions(root, doc);
        EXPECT_TRUE(listed);
        std::vector<std::string> out;
        for (const auto& summary : *listed)
            out.push_back(read_history_version(*history_version_path(root, doc, summary.id))->content);
        return out;
    }

    // Writes a version file directly, with the given header and content.
    std::string plant(const std::string& name, const std::string& header, const std::string& content)
    {
        // Planting bypasses the store, so the folder may not exist yet, and no index entry is
        // written for the file.
        std::filesystem::create_directories(folder());
        return write("history/" + std::filesystem::path(folder()).filename().string() + "/" + name, header + "\n" + content);
    }

    // Builds a header whose size and digest fit the content. Tests that need a broken version
    // change one part or write the header by hand.
    static std::string header_for(const std::string& id, std::uint64_t created, const std::string& content)
    {
        return write_history_version_header({ id, created, content.size(), std::nullopt, sha256_hex(content) });
    }

    std::string folder() const { return document_history_dir(root, doc); }

    // Returns an empty list when nothing was quarantined, since the folder is then absent.
    std::vector<std::string> corrupt_names() const
    {
        std::vector<std::string> names;
        if (exists(folder() + "/.corrupt")) {
            for (const auto& entry : std::filesystem::directory_iterator(folder() + "/.corrupt"))
                names.push_back(entry.path().filename().string());
        }
        return names;
    }

    std::string root, doc;
};

TEST_F(StoreTest, OnlyTheNewestVersionIsCompared)
{
    ASSERT_TRUE(snapshot_document_version(root, doc, "A", 5));
    // Success with an empty value means that nothing needed storing, which is different from an
    // error.
    auto repeated = snapshot_document_version(root, doc, "A", 6);
    ASSERT_TRUE(repeated);
    EXPECT_FALSE(repeated->has_value()) << "the same text twice is stored once";
    ASSERT_TRUE(snapshot_document_version(root, doc, "B", 7));
    // "A" is stored again because only the newest version, "B", is compared; an older copy does
    // not count.
    ASSERT_TRUE(snapshot_document_version(root, doc, "A", 8));
    EXPECT_EQ(contents(), (std::vector<std::string> { "A", "B", "A" }));

    auto newest = (*recent_history_versions(root, doc, 1))[0];
    EXPECT_EQ(newest.bytes, 1u);
    EXPECT_EQ(newest.source_modified_ms, 8u);
    EXPECT_EQ(newest.sha256, sha256_hex("A"));
}

TEST_F(StoreTest, ContentLimit)
{
    // Content of exactly the limit is accepted; one byte more is refused.
    EXPECT_TRUE(snapshot_document_version(root, doc, std::string(version_content_limit, 'x'), std::nullopt));
    auto over = snapshot_document_version(root, doc, std::string(version_content_limit + 1, 'x'), std::nullopt);
    EXPECT_EQ(over.error().message(), "document exceeds the 16777216-byte version-history limit");
}

TEST_F(StoreTest, FilesArePrivateAndHeadersExact)
{
    auto stored = snapshot_document_version(root, doc, "text", std::nullopt);
    ASSERT_TRUE(stored && stored->has_value());
    auto path = *history_version_path(root, doc, (*stored)->id);
    EXPECT_EQ(mode_of(root), 0700u);
    EXPECT_EQ(mode_of(folder()), 0700u);
    EXPECT_EQ(mode_of(path), 0600u);
    // Pins the format byte for byte: the key order, null for an unknown source time, and a single
    // newline between header and content. Versions already on disk depend on it.
    EXPECT_EQ(read(path), R"({"id":")" + (*stored)->id + R"(","createdMs":)" + std::to_string((*stored)->created_ms)
            + R"(,"bytes":4,"sourceModifiedMs":null,"sha256":")" + sha256_hex("text") + "\"}\ntext");
    // The folder name depends on the document's path alone, so a renamed document finds its
    // versions only after they are relocated.
    EXPECT_EQ(folder(), root + "/" + sha256_hex(doc));
}

TEST_F(StoreTest, BrokenFilesAreQuarantined)
{
    // The digest is right but the header says 10 bytes and the content has 11, so the size alone
    // must make it fail.
    plant("1-1.snapshot", R"({"id":"1-1","createdMs":1,"bytes":10,"sourceModifiedMs":null,"sha256":")" + sha256_hex("eleven byte") + "\"}",
        "eleven byte");
    std::string upper = sha256_hex("x");
    for (auto& c : upper)
        c = static_cast<char>(std::toupper(c));
    // Size and content fit here; the digest is refused only because it is in upper case.
    plant("2-1.snapshot", R"({"id":"2-1","createdMs":2,"bytes":1,"sourceModifiedMs":null,"sha256":")" + upper + "\"}", "x");
    plant("3-1.snapshot", header_for("3-2", 3, "y"), "y");  // renamed by hand
    plant("4-1.snapshot", R"({"id":"4-1","id":"4-1","createdMs":4,"bytes":1,"sha256":")" + sha256_hex("z") + "\"}", "z");
    plant("5-1.snapshot", R"({"id":"5-1","createdMs":5,"bytes":1,"sha256":")" + sha256_hex("w") + R"(","extra":true})", "w");
    // A directory with a version's extension is quarantined as well, and makes the fifth entry
    // counted below. Its name is as long as "1-1.snapshot", so the length check holds for it too.
    std::filesystem::create_directories(folder() + "/dir.snapshot");
    plant("notes.txt", "not a version", "");

    // These direct reads must come before the listing, which moves the broken files away from
    // their paths.
    EXPECT_EQ(read_history_version(folder() + "/1-1.snapshot").error().message(), "history version failed its integrity check");
    EXPECT_EQ(read_history_version(folder() + "/2-1.snapshot").error().message(), "history version failed its integrity check");
    EXPECT_EQ(read_history_version(folder() + "/4-1.snapshot").error().message(),
        "history version header is invalid: duplicate field `id`");
    EXPECT_TRUE(read_history_version(folder() + "/3-1.snapshot")) << "the reader does not compare the file name";

    // Only "5-1" survives. "3-1" could be read, but the listing also requires the identifier in
    // the header to match the file name.
    EXPECT_EQ(contents(), std::vector<std::string> { "w" }) << "unknown header keys are ignored";
    auto quarantined = corrupt_names();
    EXPECT_EQ(quarantined.size(), 5u);
    for (const auto& name : quarantined)
        EXPECT_EQ(name.size(), std::string("1-1.snapshot-").size() + 36 + std::string(".corrupt").size()) << name;
    // Files without the version extension are not the store's to move.
    EXPECT_TRUE(exists(folder() + "/notes.txt"));
    EXPECT_EQ(mode_of(folder() + "/.corrupt"), 0700u);
}

TEST_F(StoreTest, CorruptFolderThatIsAFileLeavesBrokenVersionsInPlace)
{
    plant("1-1.snapshot", "garbage", "");
    // A plain file under this name makes it impossible to move anything aside. The listing must
    // still succeed, leave the broken version out and not delete it.
    write("history/" + std::filesystem::path(folder()).filename().string() + "/.corrupt", "a file");
    EXPECT_TRUE(contents().empty());
    EXPECT_TRUE(exists(folder() + "/1-1.snapshot"));
}

TEST_F(StoreTest, InvalidIdentifiers)
{
    // Too long by one, empty, a letter, a slash and a dot: an identifier becomes part of a file
    // name, so the last two must not reach the path.
    for (const auto& id : { std::string(81, '1'), std::string(), std::string("12a"), std::string("1/2"), std::string("1.2") })
        EXPECT_EQ(history_version_path(root, doc, id).error().message(), "invalid history version identifier") << id;
    EXPECT_TRUE(history_version_path(root, doc, std::string(80, '1')));
}

TEST_F(StoreTest, PruningKeepsFiftyWithinSixtyFourMebibytes)
{
    const std::uint64_t mib = 1048576;
    const std::uint64_t sizes[] = { 16, 16, 16, 15, 2, 1 };  // newest first
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        // A different letter for each size keeps the contents distinct, and identifiers falling
        // from 100 make the first one the newest.
        std::string content(sizes[i] * mib, static_cast<char>('a' + i));
        auto id = std::to_string(100 - i) + "-0";
        plant(id + ".snapshot", header_for(id, 100 - i, content), content);
    }
    ASSERT_TRUE(prune_document_history(root, doc));
    std::vector<std::string> kept;
    auto listed = list_history_versions(root, doc);
    for (const auto& summary : *listed)
        kept.push_back(std::to_string(summary.bytes / mib));
    // The first four add up to 63 MiB. The 2 MiB version would make 65 and is dropped, but the
    // pass goes on and the older 1 MiB version fits exactly at 64.
    EXPECT_EQ(kept, (std::vector<std::string> { "16", "16", "16", "15", "1" }));
}

TEST_F(StoreTest, PruningCutsToFifty)
{
    // Identifiers run from 1000 to 1050, one more than may stay, so only 1000 is dropped.
    for (int i = 0; i < 51; ++i) {
        auto id = std::to_string(1000 + i) + "-0";
        plant(id + ".snapshot", header_for(id, 1000 + i, "v"), "v");
    }
    ASSERT_TRUE(prune_document_history(root, doc));
    auto listed = list_history_versions(root, doc);
    ASSERT_EQ(listed->size(), 50u);
    EXPECT_EQ(listed->back().id, "1001-0") << "the oldest goes";
}

TEST_F(StoreTest, TemporariesOfDeadWritersAreRemoved)
{
    pid_t child = fork();
    if (child == 0)
        _exit(0);
    // The child must be reaped, because a process that has ended but was not waited for still
    // holds its number and would look alive.
    waitpid(child, nullptr, 0);
    std::filesystem::create_directories(folder());
    // The writer's process number is part of the temporary's name; that is how a listing tells an
    // abandoned file from one still being written.
    auto dead = write("history/" + std::filesystem::path(folder()).filename().string() + "/partial-" + std::to_string(child) + "-ab.tmp", "half");
    auto live = write("history/" + std::filesystem::path(folder()).filename().string() + "/partial-" + std::to_string(getpid()) + "-cd.tmp", "half");
    ASSERT_TRUE(list_history_versions(root, doc));
    EXPECT_FALSE(exists(dead));
    EXPECT_TRUE(exists(live)) << "a writer still running keeps its temporary";
}

TEST_F(StoreTest, TheIndexIsTrustedOnlyWhileItMatchesTheFolder)
{
    for (const char* text : { "A", "B", "C" })
        ASSERT_TRUE(snapshot_document_version(root, doc, text, std::nullopt));
    auto index = folder() + "/" + std::string(version_index_name);
    ASSERT_TRUE(exists(index));
    // Joins the identifiers newest first. By default it allows the index to be used; passing
    // Listing::verified reads the version files themselves.
    auto ids = [&](Listing listing = Listing::indexed) {
        auto listed = list_history_versions(root, doc, listing);
        std::string out;
        for (const auto& summary : listed.value())
            out += (out.empty() ? "" : " ") + summary.id;
        return out;
    };
    // Newest first, so all[0] is "C", all[1] is "B" and all[2] is "A". The list is taken before
    // anything is damaged, and the steps below refer to it throughout.
    auto all = list_history_versions(root, doc).value();
    ASSERT_EQ(all.size(), 3u);
    auto path_of = [&](std::size_t i) { return *history_version_path(root, doc, all[i].id); };

    // While the index matches, versions are not read: a version damaged in
    // place without changing its size is still listed, and only reading it
    // (or a verified listing, which quarantines it) finds the fault.
    auto damaged = read(path_of(1));
    // Replaces the last byte and keeps the length, so the folder still looks the way the index
    // describes it.
    write(path_of(1), damaged.substr(0, damaged.size() - 1) + "X");
    EXPECT_EQ(ids(), all[0].id + " " + all[1].id + " " + all[2].id);
    EXPECT_EQ(read_history_version(path_of(1)).error().message(), "history version failed its integrity check");
    // This step also moves "B" to .corrupt, so the remaining steps work with two versions.
    EXPECT_EQ(ids(Listing::verified), all[0].id + " " + all[2].id);
    EXPECT_EQ(corrupt_names().size(), 1u);

    // A truncated index, a version deleted behind its back and stray
    // temporary files: the listing reads the folder and loses nothing.
    std::filesystem::resize_file(index, std::filesystem::file_size(index) / 2);
    EXPECT_EQ(ids(), all[0].id + " " + all[2].id);
    std::filesystem::remove(path_of(0));
    // Named with this process's own number, so it counts as a live writer's file and must survive
    // the listing without being listed.
    auto stray = folder() + "/partial-" + std::to_string(getpid()) + "-ef.tmp";
    write(stray, "half an index");
    EXPECT_EQ(ids(), all[2].id);
    EXPECT_TRUE(exists(stray));
    // Its creation time of 7 is far older than that of the others, so it sorts last although it
    // was added last.
    plant("7-7.snapshot", header_for("7-7", 7, "planted"), "planted");
    EXPECT_EQ(ids(), all[2].id + " 7-7");

    // A snapshot taken over an unreadable index must not start a new one holding only "D"; the
    // older versions have to appear in it again.
    write(index, "not an index\n");
    ASSERT_TRUE(snapshot_document_version(root, doc, "D", std::nullopt));
    EXPECT_EQ(contents(), (std::vector<std::string> { "D", "A", "planted" }));
    // The rebuilt index is one version header per line, newest first, with a newline after the
    // last.
    EXPECT_EQ(read(index), write_history_version_header(list_history_versions(root, doc, Listing::verified)->at(0)) + "\n"
            + write_history_version_header(all[2]) + "\n" + header_for("7-7", 7, "planted") + "\n");
}

class RelocateTest : public StoreTest {
protected:
    std::string renamed = at("renamed.md");
};

TEST_F(RelocateTest, MissingHistoryIsNothingToCarry)
{
    ASSERT_TRUE(relocate_document_history(root, doc, renamed));
    // A document without history must not cause an empty store to be created.
    EXPECT_FALSE(exists(root));
}

TEST_F(RelocateTest, MergesKeepingIdenticalVersionsOnce)
{
    const std::string shared_id = "500-1", colliding_id = "600-1";
    // Both folders hold 500-1 with the same content and 600-1 with different content, the two ways
    // in which identifiers can meet in a merge.
    plant(shared_id + ".snapshot", header_for(shared_id, 500, "same"), "same");
    plant(colliding_id + ".snapshot", header_for(colliding_id, 600, "mine"), "mine");
    auto target = document_history_dir(root, renamed);
    std::filesystem::create_directories(target);
    // Written directly, because plant() writes only to the folder of the original document.
    write("history/" + std::filesystem::path(target).filename().string() + "/" + shared_id + ".snapshot",
        header_for(shared_id, 500, "same") + "\nsame");
    write("history/" + std::filesystem::path(target).filename().string() + "/" + colliding_id + ".snapshot",
        header_for(colliding_id, 600, "theirs") + "\ntheirs");

    ASSERT_TRUE(relocate_document_history(root, doc, renamed));
    std::vector<std::string> merged;
    auto listed = list_history_versions(root, renamed);
    for (const auto& summary : *listed)
        merged.push_back(summary.id);
    // The identical version appears once. Of the two called 600-1 both survive, one under a new
    // identifier with "-1" added, so no text is lost.
    EXPECT_EQ(merged, (std::vector<std::string> { colliding_id + "-1", colliding_id, shared_id }));
    EXPECT_FALSE(exists(folder())) << "the emptied source folder is removed";
}

TEST_F(RelocateTest, LinkedSourceFolderIsRefused)
{
    auto elsewhere = mkdir("elsewhere");
    std::filesystem::create_directories(root);
    // The link leads to a real directory, so following it would succeed; the relocation must look
    // at the link itself and refuse it.
    ASSERT_EQ(symlink(elsewhere.c_str(), folder().c_str()), 0);
    EXPECT_EQ(relocate_document_history(root, doc, renamed).error().message(), "source version history is not a safe directory");
}

} // namespace
