/*
 * Builds indexes over temporary folders and checks which Markdown files are found, in what order,
 * with which counters and warnings, and where the limits cut the walk short. Later tests reach the
 * same code through the commands from index_commands, comparing their JSON replies and progress
 * events. Several tests compare two builds of one folder, sequential against parallel or resumed
 * against uninterrupted, and expect equal indexes. Permission tests run in a forked child that has
 * given up root, because root may read files whatever their mode.
 */
#include "index/index_builder.h"
#include "index/commands.h"
#include "index/index_cache.h"

#include "temp_workspace.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace brin::index;

namespace {

std::vector<std::string> relative_paths(const WorkspaceIndex& index)
{
    std::vector<std::string> out;
    for (const auto& document : index.documents)
        out.push_back(document.relative_path);
    return out;
}

using Paths = std::vector<std::string>;

TEST(IndexBuilder, RootChecks)
{
    TempWorkspace workspace;
    workspace.write("file.md", "x");
    EXPECT_EQ(build_workspace_index({}).error().message(), "at least one workspace root is required");
    // The count is checked before equal roots are merged: nine copies of one folder are refused,
    // although they would collapse into a single root.
    EXPECT_EQ(build_workspace_index(Paths(9, workspace.root())).error().message(), "at most 8 workspace roots may be scanned");
    EXPECT_TRUE(build_workspace_index(Paths(8, workspace.root())));
    EXPECT_EQ(build_workspace_index({ std::string(4097, 'a') }).error().message(), "workspace root path is too long");
    EXPECT_EQ(build_workspace_index({ workspace.path("file.md") }).error().message(), "workspace root is not a directory: " + workspace.path("file.md"));
    EXPECT_EQ(build_workspace_index({ workspace.path("missing") }).error().message(),
        "cannot open workspace root " + workspace.path("missing") + ": No such file or directory (os error 2)");
}

TEST(IndexBuilder, SameRootTwiceAndNestedRoots)
{
    TempWorkspace workspace;
    workspace.write("notes/inner/a.md", "# A");
    workspace.write("notes/b.md", "# B");
    symlink(workspace.path("notes").c_str(), workspace.path("link").c_str());
    // The trailing slash and the symlink both lead to the same folder, so roots are compared after
    // being resolved, not as spelled.
    auto twice = build_workspace_index({ workspace.path("notes") + "/", workspace.path("link") }).value();
    EXPECT_EQ(twice.roots.size(), 1u);
    EXPECT_EQ(twice.documents.size(), 2u);

    auto nested = build_workspace_index({ workspace.path("notes/inner"), workspace.path("notes") }).value();
    EXPECT_EQ(nested.roots.size(), 2u);
    // inner/a.md lies under both roots but is indexed once, and its relative path is taken from
    // the outer root even though the inner one was listed first. The second sighting only raises
    // duplicate_files.
    EXPECT_EQ(relative_paths(nested), (Paths { "b.md", "inner/a.md" }));
    EXPECT_EQ(nested.stats.duplicate_files, 1u);
}

TEST(IndexBuilder, WalkRulesOrderAndCounters)
{
    TempWorkspace workspace;
    workspace.write("Beta/one.md", "1");
    workspace.write("alpha/two.md", "2");
    workspace.write("NOTES.MD", "3");
    workspace.write("notes.txt", "not markdown");
    workspace.write(".hidden.md", "h");
    workspace.write(".git/x.md", "g");
    workspace.write("node_modules/y.md", "n");
    workspace.write("target/z.md", "t");
    symlink(workspace.path("NOTES.MD").c_str(), workspace.path("linked.md").c_str());
    symlink(workspace.path("alpha").c_str(), workspace.path("linked-dir").c_str());
    auto index = build_workspace_index({ workspace.root() }).value();
    // Sorting ignores case: by bytes, "Beta" would come before "alpha".
    EXPECT_EQ(relative_paths(index), (Paths { "alpha/two.md", "Beta/one.md", "NOTES.MD" }));
    // The three directories are the root, Beta and alpha; the skipped folders and the symlinked
    // one are not entered. Entries also count what is passed over: ten in the root plus one file
    // in each of the two subfolders makes 12.
    EXPECT_EQ(index.stats.directories_visited, 3u);
    EXPECT_EQ(index.stats.entries_visited, 12u);
    EXPECT_EQ(index.stats.markdown_files_seen, 3u);
    EXPECT_EQ(index.stats.bytes_indexed, 3u);
    EXPECT_FALSE(index.truncated);
}

TEST(IndexBuilder, DepthAndSizeLimits)
{
    TempWorkspace workspace;
    std::string deep;
    // The file levelN.md lies N folders below the root, so the loop goes one level past the
    // deepest folder that is still read.
    for (int i = 1; i <= 17; ++i) {
        deep += "d/";
        workspace.write(deep + "level" + std::to_string(i) + ".md", "x");
    }
    // 2097152 bytes is the largest size still indexed; one byte more counts as skipped_oversized.
    workspace.write("exact.md", std::string(2097152, 'a'));
    workspace.write("over.md", std::string(2097153, 'a'));
    auto index = build_workspace_index({ workspace.root() }).value();
    EXPECT_TRUE(index.truncated);
    EXPECT_EQ(index.stats.skipped_oversized, 1u);
    EXPECT_EQ(index.documents.size(), 17u); // exact.md and levels 1 to 16
    EXPECT_EQ(index.documents.back().relative_path, "exact.md");
}

TEST(IndexBuilder, BudgetStopsKeepSortedDocuments)
{
    TempWorkspace workspace;
    // The files are created from f11 down to f0, so creation order cannot pass for sorted order.
    for (int i = 0; i < 12; ++i)
        workspace.write("f" + std::to_string(11 - i) + ".md", "# doc");
    IndexBudgets small;
    small.max_documents = 10;
    auto index = build_workspace_index({ workspace.root() }, small).value();
    EXPECT_TRUE(index.truncated);
    EXPECT_EQ(index.documents.size(), 10u);
    // The eleventh file is counted as seen before the full budget stops the walk; the twelfth is
    // never reached.
    EXPECT_EQ(index.stats.markdown_files_seen, 11u);
    EXPECT_TRUE(std::is_sorted(index.documents.begin(), index.documents.end(),
        [](const auto& a, const auto& b) { return a.relative_path < b.relative_path; }));
    // A budget equal to the number of files is not a truncation; only a file beyond it sets the
    // flag.
    small.max_documents = 12;
    EXPECT_FALSE(build_workspace_index({ workspace.root() }, small)->truncated);
}

TEST(IndexBuilder, TenThousandAndOneFiles)
{
    TempWorkspace workspace;
    // The loop includes 10000 itself, which makes one file more than the default document budget
    // admits.
    for (int i = 0; i <= 10000; ++i)
        workspace.write("d" + std::to_string(i % 7) + "/n" + std::to_string(i) + ".md", "x");
    auto index = build_workspace_index({ workspace.root() }).value();
    EXPECT_TRUE(index.truncated);
    EXPECT_EQ(index.documents.size(), 10000u);
}

// Runs `body` in a child process without root's right to read every
// folder, returning what it printed.
std::string run_unprivileged(const std::function<std::string()>& body)
{
    // The child sends its result through this pipe, since memory it changes after the fork is not
    // visible to the parent.
    int fds[2];
    if (pipe(fds) != 0)
        return "pipe failed";
    pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        std::string out = "could not drop privileges";
        // The group must be changed first: once the user id is dropped, the process no longer has
        // the right to change its group. A process that is not root to begin with runs the body as
        // it is.
        if (geteuid() != 0 || (setgid(65534) == 0 && setuid(65534) == 0))
            out = body();
        static_cast<void>(write(fds[1], out.data(), out.size()));
        // Leaving with _exit skips exit handlers and the flushing of stdio buffers copied from the
        // parent, which would otherwise repeat the test runner's output.
        _exit(0);
    }
    // The parent has to close its own write end, or read would never report end of file and the
    // loop below would hang.
    close(fds[1]);
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    // Waiting comes after the pipe is drained; a child blocked on a full pipe would never exit.
    waitpid(child, nullptr, 0);
    return out;
}

TEST(IndexBuilder, UnreadableFoldersWarnUpTo32Times)
{
    TempWorkspace workspace;
    // The child may run under another user id, so the root folder must be open to others for
    // listing and entering.
    chmod(workspace.root().c_str(), 0755);
    for (int i = 0; i < 33; ++i) {
        // Numbering from 10 keeps every name at two digits, so locked10 sorts first and supplies
        // the first warning.
        workspace.write("locked" + std::to_string(10 + i) + "/a.md", "x");
        chmod(workspace.path("locked" + std::to_string(10 + i)).c_str(), 0);
    }
    workspace.write("open.md", "x");
    chmod(workspace.path("open.md").c_str(), 0644);
    workspace.write("unreadable.md", "x");
    chmod(workspace.path("unreadable.md").c_str(), 0);
    auto report = run_unprivileged([&] {
        auto index = build_workspace_index({ workspace.root() }).value();
        return std::to_string(index.warnings.size()) + " " + std::to_string(index.stats.skipped_unreadable) + " "
            + std::to_string(index.stats.directories_visited) + " " + std::to_string(index.documents.size()) + " " + index.warnings.front();
    });
    // In order: 32 warnings, the cap; 34 skipped, being 33 folders and unreadable.md; 34
    // directories visited, being the root and the 33 folders that were tried; and one document,
    // open.md.
    EXPECT_EQ(report, "32 34 34 1 could not read " + workspace.path("locked10") + ": Permission denied (os error 13)");
    // Without these rights a user other than root could not delete the files inside.
    for (int i = 0; i < 33; ++i)
        chmod(workspace.path("locked" + std::to_string(10 + i)).c_str(), 0755);
}

// The workers skip and count an unreadable document as a sequential walk
// does, also where the walk stops at a budget just after it.
TEST(IndexBuilder, UnreadableDocumentIsCountedAsInASequentialWalk)
{
    TempWorkspace workspace;
    chmod(workspace.root().c_str(), 0755);
    for (const char* name : { "a.md", "b.md", "c.md", "d.md" }) {
        workspace.write(name, std::string("# ") + name + "\n");
        chmod(workspace.path(name).c_str(), 0644);
    }
    chmod(workspace.path("b.md").c_str(), 0);
    auto report = run_unprivileged([&] {
        std::string out;
        // With a budget of 10 the walk indexes a, c and d and skips b, giving "3 1 whole". With 2
        // it takes a, skips b, takes c and stops at d, giving "2 1 truncated": an unreadable file
        // uses up none of the document budget.
        for (std::uint64_t documents : { 10, 2 }) {
            IndexBudgets sequential;
            sequential.max_documents = documents;
            sequential.extraction_workers = 0;
            // Only the worker count differs, so an unequal result can come only from how the
            // documents are read, not from the limits.
            auto parallel = sequential;
            parallel.extraction_workers = 3;
            auto expected = build_workspace_index({ workspace.root() }, sequential).value();
            out += std::to_string(expected.documents.size()) + " " + std::to_string(expected.stats.skipped_unreadable) + " "
                + (expected.truncated ? "truncated" : "whole") + (build_workspace_index({ workspace.root() }, parallel).value() == expected ? " same; " : " differs; ");
        }
        return out;
    });
    EXPECT_EQ(report, "3 1 whole same; 2 1 truncated same; ");
}

TEST(IndexBuilder, ScanCommandWritesTheIndex)
{
    TempWorkspace workspace;
    workspace.write("a.md", "# Title\n[[b|B]]\n");
    auto commands = index_commands([](std::string_view, const brin::support::Json&) {});
    auto scan = std::find_if(commands.begin(), commands.end(), [](const auto& c) { return c.name == "scan_workspace_index"; });
    ASSERT_NE(scan, commands.end());
    auto reply = scan->body(brin::support::CommandArgs("scan_workspace_index", { { "roots", { workspace.root() } } }));
    ASSERT_TRUE(reply) << reply.error().message();
    auto json = reply.json();
    EXPECT_EQ(json["documents"][0]["title"], "Title");
    EXPECT_EQ(json["documents"][0]["wikiLinks"][0].dump(), R"({"target":"b","label":"B","line":2,"embed":false,"external":false})");
    // Comparing the dumped text pins the order of the keys as well as their values. Each of the
    // two lines in a.md is 8 bytes long, hence 16 bytes indexed.
    EXPECT_EQ(json["stats"].dump(), R"({"directoriesVisited":1,"entriesVisited":1,"markdownFilesSeen":1,"filesIndexed":1,"skippedOversized":0,"skippedUnreadable":0,"duplicateFiles":0,"bytesIndexed":16})");
    EXPECT_EQ(scan->body(brin::support::CommandArgs("scan_workspace_index", brin::support::Json::object())).error().message(),
        "command scan_workspace_index missing required key roots");
}

TEST(IndexBuilder, WarmCommandFillsTheSharedIndex)
{
    TempWorkspace workspace;
    workspace.write("a.md", "# Warm\n");
    auto commands = index_commands([](std::string_view, const brin::support::Json&) {});
    auto command = [&](const char* name) { return *std::find_if(commands.begin(), commands.end(), [&](const auto& c) { return c.name == name; }); };
    auto warm = command("warm_workspace_index");
    EXPECT_TRUE(warm.long_running);
    auto warmed = warm.body(brin::support::CommandArgs("warm_workspace_index", { { "roots", { workspace.root() } } }));
    ASSERT_TRUE(warmed) << warmed.error().message();
    // Warming replies with null, so its effect is looked for through the shared cache, asked for
    // the same root.
    EXPECT_TRUE(warmed.json().is_null());
    auto warm_index = shared_index_cache().refresh({ workspace.root() }).value();
    ASSERT_EQ(warm_index->documents.size(), 1u);
    EXPECT_EQ(warm_index->documents[0]->document.title(), "Warm");

    EXPECT_EQ(warm.body(brin::support::CommandArgs("warm_workspace_index", brin::support::Json::object())).error().message(),
        "command warm_workspace_index missing required key roots");
    EXPECT_FALSE(warm.body(brin::support::CommandArgs("warm_workspace_index", { { "roots", { workspace.path("missing") } } })));
}

TEST(IndexBuilder, LinksThatCannotBePlacedAreWarnedAbout)
{
    TempWorkspace workspace;
    // The explicit length carries the string past the embedded NUL, where construction from a
    // plain C string would end.
    workspace.write("b.md", std::string("fine [x](x.md)\n\n[a](<n\0.md>)\n", 30));
    workspace.write("a.md", std::string("[[w]]\n[a](<n\0.md>) [b](<m\0.md>)\n", 33));
    // Warnings follow document order, so a.md comes first although b.md was written first. Its two
    // links share a line and yield two equal warnings, which are not merged. The ordinary link in
    // b.md yields none.
    const std::vector<std::string> expected {
        "could not locate a link in " + workspace.path("a.md") + " at line 2; renaming its target will not update it",
        "could not locate a link in " + workspace.path("a.md") + " at line 2; renaming its target will not update it",
        "could not locate a link in " + workspace.path("b.md") + " at line 3; renaming its target will not update it",
    };
    EXPECT_EQ(build_workspace_index({ workspace.root() }).value().warnings, expected);

    auto commands = index_commands([](std::string_view, const brin::support::Json&) {});
    auto scan = std::find_if(commands.begin(), commands.end(), [](const auto& c) { return c.name == "scan_workspace_index"; });
    auto reply = scan->body(brin::support::CommandArgs("scan_workspace_index", { { "roots", { workspace.root() } } }));
    ASSERT_TRUE(reply) << reply.error().message();
    auto json = reply.json();
    EXPECT_EQ(json["warnings"], brin::support::Json(expected));
    // A link that could not be placed is left out of the document's list, not reported with a
    // made-up range.
    EXPECT_EQ(json["documents"][0]["markdownLinks"].size(), 0u);
}

// A stopped build keeps the documents read by then, as a walk cut short
// there finds them; the next build goes on from them to the whole index.
TEST(IndexBuilder, ReportsProgressAndStopsWhenCancelled)
{
    TempWorkspace workspace;
    // Three-digit numbers make name order the same as numeric order.
    for (int i = 100; i < 220; ++i)
        workspace.write("n" + std::to_string(i) + ".md", "# Note\n[[n100]]\n");
    auto roots = canonical_index_roots({ workspace.root() }, {}).value();
    // The uninterrupted build is the reference both for what a stopped build may keep and for what
    // a resumed one must reach.
    auto whole = workspace_index_of(*build_index_snapshot(roots, {}, nullptr));
    ASSERT_EQ(whole.documents.size(), 120u);

    struct Case {
        const char* name;
        std::size_t workers;
        /// Stops at the first report when 0, else at this check.
        int stop_at_check;
    };
    // With no workers the checks come at fixed points, so the number of documents kept is known.
    // With workers it depends on timing, and only the properties further down can be required.
    for (const auto& c : { Case { "the walk alone, stopped at its 41st check", 0, 41 }, Case { "workers, stopped at the first report", 2, 0 } }) {
        SCOPED_TRACE(c.name);
        IndexBudgets budgets;
        budgets.extraction_workers = c.workers;
        std::vector<std::pair<std::size_t, std::size_t>> reports;
        int checks = 0;
        // `cancelled` is polled by the build: it either counts its own calls or turns true once a
        // first report has arrived. Both callbacks refer to locals of this loop body, so the
        // control must not outlive one round.
        brin::support::ProgressControl control {
            .report = [&](std::size_t indexed, std::size_t total) { reports.emplace_back(indexed, total); },
            .cancelled = [&] { return c.stop_at_check ? ++checks >= c.stop_at_check : !reports.empty(); },
        };
        auto partial = build_index_snapshot(roots, budgets, nullptr, control);
        EXPECT_TRUE(partial->cancelled);
        EXPECT_TRUE(partial->truncated);
        auto kept = workspace_index_of(*partial);
        if (c.stop_at_check) {
            // Checks 2 to 40 each let one document through and the 41st stops the build, leaving
            // 39.
            EXPECT_EQ(kept.documents.size(), 39u);  // the root folder took the first check
        } else {
            ASSERT_FALSE(reports.empty());
        }
        for (auto [indexed, total] : reports) {
            EXPECT_LE(indexed, total);
            EXPECT_LE(total, 120u);
        }
        ASSERT_LE(kept.documents.size(), 120u);
        // Whatever was kept must be the beginning of the full list, with no gap where a worker had
        // not finished.
        auto first = relative_paths(whole);
        first.resize(kept.documents.size());
        EXPECT_EQ(relative_paths(kept), first);
        EXPECT_EQ(kept.stats.files_indexed, kept.documents.size());

        // The partial snapshot goes in as the earlier one, and with no control passed nothing can
        // stop this build.
        auto resumed = build_index_snapshot(roots, budgets, partial);
        EXPECT_FALSE(resumed->cancelled);
        EXPECT_EQ(workspace_index_of(*resumed), whole);
    }
}

// A first build, whoever asks for it, is heard by its number and stops by
// it; asked again, the index is built to the end under a new number, and
// then it is no longer a first build.
TEST(IndexBuilder, FirstBuildReportsProgressAndStopsByItsNumber)
{
    using brin::support::Json;
    TempWorkspace workspace;
    for (int i = 0; i < 30; ++i)
        workspace.write("n" + std::to_string(i) + ".md", "# Note\n");
    std::vector<Json> events;
    // The event callback below captures this variable by reference, so each phase of the test can
    // change its reaction without creating the commands again.
    std::function<void(const Json&)> heard = [](const Json&) {};
    auto commands = index_commands([&](std::string_view name, const Json& payload) {
        EXPECT_EQ(name, "workspace-index-progress");
        events.push_back(payload);
        heard(payload);
    });
    auto call = [&](const char* name, Json args) {
        return std::find_if(commands.begin(), commands.end(), [&](const auto& c) { return c.name == name; })->body(brin::support::CommandArgs(name, std::move(args)));
    };
    const Json roots { { "roots", { workspace.root() } } };
    heard = [&](const Json& payload) {
        // The finishing event carries no `indexed`, so only progress events trigger the cancel.
        // The cancel command runs inside the event callback, while the scan that sent the event is
        // still under way, and must succeed there.
        if (payload.contains("indexed")) {
            ASSERT_TRUE(call("cancel_workspace_index", { { "build", payload["build"] } }));
        }
    };
    auto stopped = call("scan_workspace_index", roots).json();
    EXPECT_EQ(stopped["truncated"], true);
    // At least one progress event and the finishing event are needed; how many progress events
    // arrive before the stop takes hold is left open.
    ASSERT_GE(events.size(), 2u);
    auto build = events.front()["build"].get<std::uint64_t>();
    EXPECT_LE(events.front()["total"].get<std::size_t>(), 30u);
    EXPECT_EQ(events.back(), (Json { { "build", build }, { "finished", true }, { "stopped", true } }));

    heard = [](const Json&) {};
    events.clear();
    auto whole = call("scan_workspace_index", roots).json();
    EXPECT_EQ(whole["truncated"], false);
    EXPECT_EQ(whole["documents"].size(), 30u);
    // The second scan sends one progress event with the full total and then the finishing event,
    // both under the next build number.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events.front()["build"], build + 1);
    EXPECT_EQ(events.front()["total"], 30);
    EXPECT_EQ(events.back(), (Json { { "build", build + 1 }, { "finished", true }, { "stopped", false } }));

    events.clear();
    EXPECT_EQ(call("scan_workspace_index", roots).json()["documents"].size(), 30u);
    // With a complete index already held, the scan still returns all 30 documents but announces no
    // build.
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(call("cancel_workspace_index", Json::object()).error().message(), "command cancel_workspace_index missing required key build");
}

} // namespace
