#include "lib/opened_documents.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

namespace brin::lib {
namespace {

namespace fs = std::filesystem;

class OpenedDocuments : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() / ("brin-opened-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "folder.md");
        for (const char* name : { "a.md", "b.txt", "notes.pdf", "Notes.MARKDOWN", ".md", "other.bin" })
            std::ofstream(root / name) << "x";
        fs::create_symlink(root / "a.md", root / "link.md");
        fs::create_symlink(root / "other.bin", root / "disguised.md");
    }
    void TearDown() override { fs::remove_all(root); }

    std::string at(const char* name) { return (fs::canonical(root) / name).string(); }

    fs::path root;
};

TEST_F(OpenedDocuments, KeepsExistingDocumentsOnceInArgumentOrder)
{
    auto found = document_paths_from_args({ "brindlemar", "a.md", "b.txt", "a.md", root.string() + "/./b.txt" }, root);
    EXPECT_EQ(found, (std::vector<std::string> { at("a.md"), at("b.txt") }));
}

TEST_F(OpenedDocuments, SkipsEverythingThatIsNotAnExistingDocument)
{
    auto found = document_paths_from_args({ "brindlemar", "--verbose", "folder.md", "missing.md", "notes.pdf", ".md", "", "disguised.md" }, root);
    EXPECT_TRUE(found.empty()) << found.front();
}

TEST_F(OpenedDocuments, ResolvesLinksAndCaseInsensitiveExtensions)
{
    auto found = document_paths_from_args({ "brindlemar", "Notes.MARKDOWN", "link.md" }, root);
    EXPECT_EQ(found, (std::vector<std::string> { at("Notes.MARKDOWN"), at("a.md") }));
}

TEST_F(OpenedDocuments, QueuesAllowedDocumentsAndAnnouncesEachOnce)
{
    PendingOpen pending;
    std::vector<std::string> allowed, events;
    DocumentIntake intake { pending,
        [&](const std::string& path) -> support::Result<void> {
            if (path.ends_with("b.txt"))
                return support::Error("scope refused");
            allowed.push_back(path);
            return {};
        },
        [&](std::string_view name, const support::Json& payload) { events.push_back(std::string(name) + " " + payload.dump()); } };
    testing::internal::CaptureStderr();
    queue_opened_documents(intake, { "brindlemar", "a.md", "b.txt" }, root);
    queue_opened_documents(intake, { "brindlemar", "a.md", "Notes.MARKDOWN" }, root);  // a second launch
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Cannot authorize the opened document: scope refused\n");
    EXPECT_EQ(events, (std::vector<std::string> { "open-pending null", "open-pending null" }));
    EXPECT_EQ(pending.take(), (std::vector<std::string> { at("a.md"), at("Notes.MARKDOWN") }));
    EXPECT_TRUE(pending.take().empty());
}

} // namespace
} // namespace brin::lib
