/*
 * Checks the archive unpacker at two levels: first its path, link and size rules as plain
 * functions, then whole extractions from tar files written on the spot. Each extraction test gets
 * a temporary folder of its own, unpacks into a staging folder there, and compares the error text
 * or the files on disk. Several tests extract more than once into the same staging folder, so a
 * later run meets whatever an earlier one left.
 */
#include "export/installer/archive_extract.h"
#include "test_archive.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace brin::installer {
namespace {

namespace fs = std::filesystem;
using testing::ArchiveEntry;
using testing::Compression;

class ArchiveExtractTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and test name keep tests that run side by side in separate folders; the
        // removal below clears leftovers if an id comes round again.
        root = fs::temp_directory_path() / ("brin-extract-" + std::to_string(::getpid()) + "-"
                   + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "data");
        // Only the parent folder is created, so the unpacker has to make staging itself. An entry
        // that climbs one step out of staging lands in data, still inside root, where a test can
        // look for it.
        staging = root / "data" / "runtime.installing";
        archive = root / "release.tar.gz";
    }
    void TearDown() override { fs::remove_all(root); }

    // Returns an empty string for success, so accepted and refused archives compare in the same
    // way. Calls in a loop share one archive path and one staging folder, each archive replacing
    // the last.
    std::string extract_error(const std::vector<ArchiveEntry>& entries)
    {
        testing::write_tar(archive, entries, Compression::Gzip);
        auto result = extract_verified_tar(archive, staging, ArchiveCompression::Gzip);
        return result ? "" : result.error().message();
    }

    fs::path root, staging, archive;
};

TEST(ArchivePathRules, NormalisesOrRefusesEntryPaths)
{
    // An empty result is not a refusal: "./" and "" name the root itself, while nullopt means the
    // path is rejected. "a/../b" is rejected even though it would resolve to "b" inside the tree.
    struct Case {
        const char* path;
        std::optional<std::string> normalised;
    } cases[] = {
        { "./bin/tool", "bin/tool" },
        { "bin//tool", "bin/tool" },
        { "./", "" },
        { "", "" },
        { "../evil", std::nullopt },
        { "/etc/passwd", std::nullopt },
        { "a/../b", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(normalize_archive_entry_path(c.path), c.normalised) << c.path;
}

TEST(ArchivePathRules, LinksMustResolveInsideTheirFolderTree)
{
    // Targets are resolved from the folder that holds the entry. From bin, "../lib/pandoc" climbs
    // to the root and down again, but "../../x" climbs one step above it. "top" already sits in
    // the root, so ".." leaves while "." does not.
    struct Case {
        const char* entry;
        const char* target;
        bool inside;
    } cases[] = {
        { "bin/pandoc", "../lib/pandoc", true },
        { "bin/pandoc", "../../x", false },
        { "bin/pandoc", "/usr/bin/pandoc", false },
        { "top", "..", false },
        { "top", ".", true },
        { "r", "q/..", true },
        { "a/b", "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(relative_link_stays_inside(c.entry, c.target), c.inside) << c.entry << " -> " << c.target;
}

TEST(ArchivePathRules, ExpandedSizeMayReachTheLimitButNotPassIt)
{
    EXPECT_EQ(*add_expanded_size(max_expanded_size - 10, 10), max_expanded_size);
    EXPECT_FALSE(add_expanded_size(max_expanded_size - 10, 11));
    // UINT64_MAX + 2 wraps round to 1, which a plain sum and compare would accept, so overflow has
    // to be caught separately from the limit.
    auto overflow = add_expanded_size(UINT64_MAX, 2);
    ASSERT_FALSE(overflow);
    EXPECT_EQ(overflow.error().message(), "The verified archive expands beyond Brindlemar's safety limit.");
}

TEST_F(ArchiveExtractTest, UnpacksFilesWithTheirModesIntoAFreshStagingFolder)
{
    fs::create_directories(staging / "stale");
    // The two link kinds name their targets differently: the symbolic link's is relative to its
    // own folder, the hard link's is a full path from the archive root.
    testing::write_tar(archive,
        { ArchiveEntry::folder("./"), ArchiveEntry::file("./pandoc-3.1.11/bin/pandoc", "#!/bin/sh\n", 0755),
            ArchiveEntry::symlink("pandoc-3.1.11/bin/alias", "pandoc"),
            ArchiveEntry::hardlink("pandoc-3.1.11/bin/copy", "pandoc-3.1.11/bin/pandoc") },
        Compression::Gzip);
    auto executable = extract_verified_archive(archive, staging);
    ASSERT_TRUE(executable) << executable.error().message();
    EXPECT_EQ(executable->lexically_relative(staging), "pandoc-3.1.11/bin/pandoc");
    EXPECT_FALSE(fs::exists(staging / "stale"));
    struct stat info {};
    ASSERT_EQ(::stat(executable->c_str(), &info), 0);
    EXPECT_TRUE(info.st_mode & S_IXUSR);
    EXPECT_TRUE(fs::is_symlink(staging / "pandoc-3.1.11/bin/alias"));
    EXPECT_EQ(fs::hard_link_count(staging / "pandoc-3.1.11/bin/copy"), 2u);
}

TEST_F(ArchiveExtractTest, RefusesHostileEntriesWithTheirMessages)
{
    // The duplicate case spells one path in two ways, so it is caught only if names are normalised
    // before they are compared. "./" as a hard link target normalises to nothing.
    struct Case {
        const char* name;
        std::vector<ArchiveEntry> entries;
        std::string message;
    } cases[] = {
        { "parent", { ArchiveEntry::file("../evil", "x") }, "The verified archive contains an unsafe path." },
        { "absolute", { ArchiveEntry::file("/etc/passwd", "x") }, "The verified archive contains an unsafe path." },
        { "inner parent", { ArchiveEntry::file("a/../b", "x") }, "The verified archive contains an unsafe path." },
        { "empty file path", { ArchiveEntry::file("./", "x") }, "The verified archive contains an empty file path." },
        { "duplicate", { ArchiveEntry::file("a/x", "1"), ArchiveEntry::file("./a/x", "2") },
            "The verified archive contains a duplicate path." },
        { "symlink out", { ArchiveEntry::symlink("bin/pandoc", "../../x") },
            "The verified archive contains an unsafe symbolic link." },
        { "symlink absolute", { ArchiveEntry::symlink("bin/pandoc", "/usr/bin/pandoc") },
            "The verified archive contains an unsafe symbolic link." },
        { "symlink without target", { ArchiveEntry::symlink("bin/pandoc", "") },
            "The verified archive link has no target." },
        { "hard link out", { ArchiveEntry::file("a", "x"), ArchiveEntry::hardlink("b", "../a") },
            "The verified archive contains an unsafe hard link." },
        { "hard link to nothing", { ArchiveEntry::hardlink("b", "./") },
            "The verified archive contains an unsafe hard link." },
        { "fifo", { ArchiveEntry::fifo("pipe") }, "The verified archive contains an unsupported entry type." },
    };
    for (const auto& c : cases)
        EXPECT_EQ(extract_error(c.entries), c.message) << c.name;
}

TEST_F(ArchiveExtractTest, NeverWritesThroughALinkChain)
{
    // q -> ".", r -> "q/.." passes the link rule step by step, yet r/escaped
    // would land beside the staging folder if written through the links.
    auto message = extract_error({ ArchiveEntry::symlink("q", "."), ArchiveEntry::symlink("r", "q/.."),
        ArchiveEntry::file("r/escaped", "outside") });
    // This message, not the one for an unsafe symbolic link, shows that both links were accepted
    // and that the refusal came when the file was about to be written.
    EXPECT_EQ(message, "The verified archive entry escaped its staging folder.");
    EXPECT_FALSE(fs::exists(root / "data" / "escaped"));
    EXPECT_FALSE(fs::exists(staging / "escaped"));
}

TEST_F(ArchiveExtractTest, RefusesADeclaredSizePastTheLimitBeforeReadingData)
{
    testing::write_tar_declaring(archive, "huge.bin", max_expanded_size + 1);
    auto result = extract_verified_tar(archive, staging, ArchiveCompression::Gzip);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "The verified archive expands beyond Brindlemar's safety limit.");
    EXPECT_FALSE(fs::exists(staging / "huge.bin"));
}

TEST_F(ArchiveExtractTest, CountsEveryEntryAgainstTheEntryLimit)
{
    // Skipped "./" folders still count, which keeps this cheap to unpack.
    std::vector<ArchiveEntry> entries(max_archive_entries, ArchiveEntry::folder("./"));
    EXPECT_EQ(extract_error(entries), "");
    entries.push_back(ArchiveEntry::folder("./"));
    EXPECT_EQ(extract_error(entries), "The verified archive contains too many entries.");
}

TEST_F(ArchiveExtractTest, RequiresEachInstallersExecutable)
{
    testing::write_tar(archive, { ArchiveEntry::file("README", "no engine") }, Compression::Gzip);
    auto engine = extract_verified_archive(archive, staging);
    ASSERT_FALSE(engine);
    EXPECT_EQ(engine.error().message(), "The official archive did not contain the expected Pandoc executable.");

    auto zst = root / "runtime.tar.zst";
    // The entry has the expected name but is a folder, so finding the path alone must not count as
    // finding the runtime.
    testing::write_tar(zst, { ArchiveEntry::folder("bin/ollama/") }, Compression::Zstd);
    auto runtime = extract_runtime_archive(zst, staging);
    ASSERT_FALSE(runtime);
    EXPECT_EQ(runtime.error().message(), "The official archive did not contain the expected Ollama runtime.");

    // The same archive and staging paths are used again, so a failed attempt must not get in the
    // way of the next one.
    testing::write_tar(zst, testing::script_release("bin/ollama", "ollama version 0.9.2"), Compression::Zstd);
    auto found = extract_runtime_archive(zst, staging);
    ASSERT_TRUE(found) << found.error().message();
    EXPECT_EQ(*found, staging / "bin" / "ollama");
}

TEST_F(ArchiveExtractTest, ReportsUnreadableArchives)
{
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // unpacker opens the file.
    std::ofstream(archive) << "not an archive at all";
    auto garbage = extract_verified_tar(archive, staging, ArchiveCompression::Gzip);
    ASSERT_FALSE(garbage);
    EXPECT_TRUE(garbage.error().message().starts_with("The verified TAR entry could not be read: "));

    auto missing = extract_verified_tar(root / "missing.tar.gz", staging, ArchiveCompression::Gzip);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "No such file or directory (os error 2)");
}

} // namespace
} // namespace brin::installer
