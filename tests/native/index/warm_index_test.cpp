// The warm index must answer exactly what a fresh sequential build answers,
// whatever happened to the files between two calls: edits (also of the
// same size within the same second), new, removed, renamed and touched
// files, new folders. Unchanged files are not read again.

#include "index/backlinks.h"
#include "index/index_cache.h"
#include "index/query.h"

#include "generated_document.h"
#include "temp_workspace.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

using namespace brin::index;

namespace {

// Every reply a caller can get from one snapshot, as text.
std::string replies(const IndexSnapshot& index)
{
    std::string out = scan_reply_text(index).text;
    WorkspaceQuery by_tag;
    by_tag.tags = { "Tag-3", "#one" };
    by_tag.match_all = false;
    WorkspaceQuery by_text_and_property;
    by_text_and_property.text = "heading 1";
    by_text_and_property.properties = { { "TITLE", std::nullopt } };
    for (const auto* query : { &by_tag, &by_text_and_property })
        out += "\n" + workspace_query_reply_text(query_index(index, *query, 7).value()).text;
    for (const char* target : { "note-3", "area-1/note-5.md", "note-12" }) {
        auto found = find_backlinks(index, target, std::nullopt);
        out += "\n" + (found ? backlinks_reply_text(*found).text : found.error().message());
    }
    return out;
}

std::string fresh_sequential_replies(const std::string& root)
{
    IndexBudgets sequential;
    sequential.extraction_workers = 0;
    return replies(*IndexCache().refresh({ root }, sequential).value());
}

TEST(WarmIndex, AnswersAsAFreshBuildAfterEveryKindOfChange)
{
    TempWorkspace workspace;
    std::mt19937 random(11);
    std::vector<std::string> files;
    auto new_name = [&](int number) { return "area-" + std::to_string(number % 3) + "/note-" + std::to_string(number) + ".md"; };
    for (int i = 0; i < 30; ++i)
        files.push_back(workspace.write(new_name(i), generated_document(random, i)));
    int next = 30;

    IndexCache cache;
    for (int round = 0; round < 60; ++round) {
        for (int change = 0, changes = 1 + static_cast<int>(random() % 4); change < changes; ++change) {
            auto& file = files[random() % files.size()];
            switch (random() % 7) {
            case 0: // an edit, usually of another size
                TempWorkspace::write_file(file, generated_document(random, next));
                break;
            case 1: { // an edit of the same size, its old times put back
                struct stat before {};
                stat(file.c_str(), &before);
                auto text = TempWorkspace::read_file(file);
                for (auto& c : text)
                    c = c == 'e' ? 'o' : c == 'o' ? 'e' : c;
                TempWorkspace::write_file(file, text);
                struct timespec times[2] = { before.st_atim, before.st_mtim };
                utimensat(AT_FDCWD, file.c_str(), times, 0);
                break;
            }
            case 2: // touched, bytes unchanged
                utimensat(AT_FDCWD, file.c_str(), nullptr, 0);
                break;
            case 3:
                files.push_back(workspace.write(new_name(next), generated_document(random, next)));
                ++next;
                break;
            case 4:
                if (files.size() > 5) {
                    std::filesystem::remove(file);
                    file = files.back();
                    files.pop_back();
                }
                break;
            case 5: { // renamed: same inode, new path
                auto renamed = workspace.path(new_name(next++));
                std::filesystem::rename(file, renamed);
                file = renamed;
                break;
            }
            default: // a new folder with a document
                files.push_back(workspace.write("new-" + std::to_string(next) + "/deeper/note-" + std::to_string(next) + ".md", generated_document(random, next)));
                ++next;
            }
        }
        auto warm = cache.refresh({ workspace.root() });
        ASSERT_TRUE(warm) << warm.error().message();
        ASSERT_EQ(replies(**warm), fresh_sequential_replies(workspace.root())) << "round " << round;
    }
}

// Waits until the coarse clock is past `time` by more than the window in
// which a file's times cannot tell two writes apart.
void wait_until_safely_after(const struct timespec& time)
{
    for (;;) {
        struct timespec now {};
        clock_gettime(CLOCK_REALTIME_COARSE, &now);
        if (now.tv_sec > time.tv_sec + 2)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

TEST(WarmIndex, ReadsOnlyChangedFilesAndKeepsAnUnchangedSnapshot)
{
    TempWorkspace workspace;
    workspace.write("a.md", "# A\n[[b]]\n");
    auto b = workspace.write("b.md", "# B\n");
    struct stat info {};
    stat(b.c_str(), &info);
    wait_until_safely_after(info.st_ctim);

    IndexCache cache;
    auto first = cache.refresh({ workspace.root() }).value();
    // Changed well before this walk started: trusted from now on.
    auto second = cache.refresh({ workspace.root() }).value();
    EXPECT_EQ(second, first);

    workspace.write("b.md", "# B changed\n");
    auto third = cache.refresh({ workspace.root() }).value();
    ASSERT_EQ(third->documents.size(), 2u);
    EXPECT_EQ(third->documents[0], first->documents[0]);
    EXPECT_EQ(third->documents[1]->document.title(), "B changed");
    // Changed too close to the walk that read it: read again, no matter
    // that its key is unchanged.
    auto fourth = cache.refresh({ workspace.root() }).value();
    EXPECT_NE(fourth->documents[1], third->documents[1]);
    EXPECT_EQ(fourth->documents[0], first->documents[0]);
}

TEST(WarmIndex, KeepsOnlyTheRootsLastAskedFor)
{
    TempWorkspace workspace;
    for (const char* folder : { "a", "b", "c" })
        workspace.write(std::string(folder) + "/x.md", "# X\n");
    IndexCache cache(2);
    auto a = cache.refresh({ workspace.path("a") }).value();
    // The same roots written another way: the snapshot the cache keeps.
    std::weak_ptr<const IndexSnapshot> dropped = cache.refresh({ workspace.path("a") + "/" }).value();
    EXPECT_EQ(dropped.lock()->roots, a->roots);
    a.reset();
    cache.refresh({ workspace.path("b") }).value();
    EXPECT_FALSE(dropped.expired());
    cache.refresh({ workspace.path("c") }).value();
    EXPECT_TRUE(dropped.expired());
    EXPECT_EQ(cache.refresh({ workspace.path("missing") }).error().message(),
        "cannot open workspace root " + workspace.path("missing") + ": No such file or directory (os error 2)");
}

} // namespace
