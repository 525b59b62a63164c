/*
 * Checks reading and replacing documents on a real temporary folder, including the limits, file
 * modes and error texts callers see. Reads are tried exactly at a limit and one byte past it.
 * Replacement is judged by what stays on disk: the bytes, the mode, and a folder listing that
 * would show a leftover temporary file. One test needs a tiny tmpfs to run out of space and is
 * skipped where mounting is not allowed.
 */
#include "fs_fixture.h"

#include "workspace/document_io.h"
#include "workspace/read_capped.h"

#include <sys/stat.h>

using namespace brin::workspace;

namespace {

class DocumentIoTest : public brin::testing::TempFolderTest {
protected:
    // Lists one level, hidden names included, so a forgotten temporary file would show. Sorting is
    // needed because directory_iterator promises no order.
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(at()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(DocumentIoTest, ReadsBytesAndTimeWithinTheLimit)
{
    auto exact = write("exact.md", std::string(document_safety_limit, 'a'));
    auto over = write("over.md", std::string(document_safety_limit + 1, 'a'));
    auto folder = mkdir("folder");
    // The target is readable and within the limit, so the later refusal can only come from the
    // link itself.
    ASSERT_EQ(symlink(exact.c_str(), at("link.md").c_str()), 0);

    auto content = read_document_with_mtime(exact);
    ASSERT_TRUE(content);
    EXPECT_EQ(content->bytes.size(), document_safety_limit);
    struct stat info {};
    stat(exact.c_str(), &info);
    // Nanoseconds are cut down to whole milliseconds, not rounded: 5 s and 1,900,000 ns give 5001.
    EXPECT_EQ(content->modified_ms, info.st_mtim.tv_sec * 1000ull + info.st_mtim.tv_nsec / 1000000);

    EXPECT_EQ(read_document_with_mtime(over).error().message(), "document exceeds the 20971520-byte safety limit");
    EXPECT_EQ(read_document_with_mtime(folder).error().message(), "document is not a regular file");
    EXPECT_EQ(read_document_with_mtime(at("link.md")).error().message(), "document is not a regular file");
    EXPECT_EQ(read_document_with_mtime(at("missing.md")).error().message(), "No such file or directory (os error 2)");
}

TEST_F(DocumentIoTest, ReplaceKeepsModeOfExistingAndGivesNewTheModeAsked)
{
    // With umask 027 a file asked for with 0666 ends as 0640, which differs from the owner-only
    // 0600, so the two kinds of access can be told apart.
    auto former = umask(027);
    auto shared = write("shared.md", "old");
    chmod(shared.c_str(), 0640);
    // OwnerOnly applies to new files; this one exists and must keep its 0640.
    ASSERT_TRUE(replace_document_atomically(shared, "new text", NewFileAccess::OwnerOnly));
    EXPECT_EQ(read(shared), "new text");
    EXPECT_EQ(mode_of(shared), 0640u);

    auto fresh = at("fresh.md");
    ASSERT_TRUE(replace_document_atomically(fresh, ""));
    EXPECT_EQ(read(fresh), "");
    auto page = at("page.html");
    ASSERT_TRUE(replace_document_atomically(page, "<p>", NewFileAccess::Umask));
    // The umask belongs to the whole process, so the former value goes back before the checks.
    umask(former);
    EXPECT_EQ(mode_of(fresh), 0600u) << "a new file is its owner's alone unless asked otherwise";
    EXPECT_EQ(mode_of(page), 0640u) << "an export takes 0666 less the umask, so a copied page can be served";
    EXPECT_EQ(entries(), (std::vector<std::string> { "fresh.md", "page.html", "shared.md" })) << "no temporary file stays";
}

TEST_F(DocumentIoTest, ReplaceRefusesMissingFolders)
{
    EXPECT_EQ(replace_document_atomically(at("missing/a.md"), "x").error().message(), "document folder does not exist");
    EXPECT_EQ(replace_document_atomically("a.md", "x").error().message(), "document has no parent folder");
}

TEST_F(DocumentIoTest, FullDiskLeavesDocumentUnchanged)
{
    if (!mount_tmpfs("small", "64k"))
        GTEST_SKIP() << "cannot mount a tmpfs here";
    auto doc = write("small/doc.md", "old text");
    // 256 KiB cannot fit in the 64 KiB file system, so writing the new text fails partway.
    auto result = replace_document_atomically(doc, std::string(256 * 1024, 'x'));
    ASSERT_FALSE(result);
    // The path in the message shows that the new text goes to a temporary file beside the
    // document, which is why the old text survives.
    EXPECT_NE(result.error().message().find("No space left on device (os error 28) at path \"" + at("small") + "/.tmp"), std::string::npos)
        << result.error().message();
    EXPECT_EQ(read(doc), "old text");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(at("small")), {}), 1);
}

TEST_F(DocumentIoTest, CappedReadTakesExactlyTheCap)
{
    // Six bytes on disk, the last not valid UTF-8. It becomes U+FFFD, three bytes long, so the
    // text holds 8 bytes while the count still says 6 were read.
    auto path = write("a.md", "12345\xFF");
    auto text = read_file_capped(path, 6);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text, "12345\xEF\xBF\xBD");
    EXPECT_EQ(text->bytes, 6u);
    EXPECT_EQ(read_file_capped(path, 5).error().message(), "file exceeds the 5-byte limit");
    EXPECT_EQ(read_file_capped(at("none"), 5).error().message(), "No such file or directory (os error 2)");
}

} // namespace
