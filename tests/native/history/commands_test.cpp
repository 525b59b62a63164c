/*
 * Drives the history commands the way a caller does, by name and with JSON arguments, and checks
 * the replies down to key order. The fixture points XDG_DATA_HOME into the temporary folder, so
 * versions land there and not in the user's own data. Each call looks up a command's spec and runs
 * its body; the same spec also tells which documents a command will write.
 */
#include "fs_fixture.h"

#include "history/commands.h"
#include "workspace/path_rules.h"

#include <cstdlib>

using namespace brin::support;

namespace {

class HistoryCommandsTest : public brin::testing::TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        setenv("XDG_DATA_HOME", mkdir("data").c_str(), 1);
        // Keeps the path as the guard returns it, because later tests compare it with paths the
        // commands have resolved themselves.
        doc = *brin::workspace::guard_document_path(write("doc.md", "first"));
    }
    void TearDown() override
    {
        unsetenv("XDG_DATA_HOME");
        TempFolderTest::TearDown();
    }

    const CommandSpec& spec(const std::string& name)
    {
        // Static, so the reference returned below stays valid after the call and the list is built
        // once.
        static const auto specs = brin::history::history_commands();
        for (const auto& spec : specs) {
            if (spec.name == name)
                return spec;
        }
        throw std::runtime_error("no command " + name);
    }
    CommandReply call(const std::string& name, Json args) { return spec(name).body(CommandArgs(name, std::move(args))); }

    std::string doc;
};

TEST_F(HistoryCommandsTest, SaveListReadRestoreRoundTrip)
{
    // The fixture's "first" is replaced here, so it becomes the single version listed below.
    EXPECT_EQ(*call("write_text_atomic", { { "path", doc }, { "contents", "second" } }), Json(nullptr));
    EXPECT_TRUE(exists(at("data/app.brindlemar/version-history")));

    auto list = call("list_document_versions", { { "path", doc }, { "limit", nullptr } });
    ASSERT_TRUE(list) << list.error().message();
    ASSERT_EQ(list->size(), 1u);
    auto summary = (*list)[0];
    std::vector<std::string> keys;
    for (const auto& [key, value] : summary.items())
        keys.push_back(key);
    // The order is part of the check: it is not alphabetical, so the reply has to keep the order
    // in which the keys were put in.
    EXPECT_EQ(keys, (std::vector<std::string> { "id", "createdMs", "bytes", "sourceModifiedMs", "sha256" }));

    auto version = call("read_document_version", { { "path", doc }, { "versionId", summary["id"] } });
    EXPECT_EQ((*version)["contents"], "first");
    EXPECT_EQ((*version)["summary"], summary);

    // A restore must name the digest of the text now in the document, here "second", and not that
    // of the version being restored.
    auto hash_of_second = "16367aacb67a4a017c8da8ab95682ccb390863780f7114dda0a0e0c55644c7c4";
    auto restored = call("restore_document_version",
        { { "path", doc }, { "versionId", summary["id"] }, { "expectedCurrentSha256", hash_of_second } });
    ASSERT_TRUE(restored) << restored.error().message();
    EXPECT_EQ(restored->dump(), R"({"restoredVersion":")" + summary["id"].get<std::string>() + R"(","currentSha256":")"
            + summary["sha256"].get<std::string>() + "\"}");
    EXPECT_EQ(read(doc), "first");
}

TEST_F(HistoryCommandsTest, WritesNameTheirCanonicalDocuments)
{
    auto via_dots = at("data/../doc.md");
    EXPECT_EQ(spec("write_text_atomic").written_documents(CommandArgs("write_text_atomic", { { "path", via_dots } })),
        std::vector<std::string> { doc });
    // A rename writes two documents, the old path and the new one. Cutting the six characters of
    // "doc.md" off the path leaves the folder with its slash.
    EXPECT_EQ(spec("rename_document_file").written_documents(CommandArgs("rename_document_file", { { "path", via_dots }, { "newName", "b.md" } })),
        (std::vector<std::string> { doc, doc.substr(0, doc.size() - 6) + "b.md" }));
    // A command that only reads leaves this function empty, so callers must test it before calling
    // it.
    EXPECT_FALSE(spec("list_document_versions").written_documents);
}

TEST_F(HistoryCommandsTest, UnknownDataFolderFailsBeforeAnyFileWork)
{
    unsetenv("XDG_DATA_HOME");
    // Copied into a string because the pointer from getenv may not outlive the unsetenv below.
    auto home = std::getenv("HOME") ? std::string(std::getenv("HOME")) : std::string();
    unsetenv("HOME");
    auto result = call("write_text_atomic", { { "path", doc }, { "contents", "changed" } });
    // HOME is put back before the expectations, so later tests in the process see it whatever the
    // result.
    if (!home.empty())
        setenv("HOME", home.c_str(), 1);
    EXPECT_FALSE(result);
    EXPECT_EQ(read(doc), "first");
}

} // namespace
