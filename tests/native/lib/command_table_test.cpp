/*
 * Holds the command table to a fixed list of names and kinds, then runs file commands through a
 * real dispatcher to check what they announce. The first test only inspects the specs and executes
 * nothing. The second works in a temporary workspace where each command builds on the files left
 * by the one before, so its calls cannot be reordered. Its callbacks record moves and new files,
 * and the reply handler counts them at the moment of the answer.
 */
#include "lib/command_table.h"
#include "lib/dispatcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <set>

namespace brin::lib {
namespace {

// The program's whole command set: forty-four names, each offered once.
const std::set<std::string> kSynchronous = {
    "app_version", "print_page", "take_pending_open", "app_exit_renderer_ready", "resolve_app_exit",
    "cancel_pandoc_export", "cancel_export_engine_install", "cancel_ai_request", "cancel_local_ai_install",
    "cancel_local_ai_pull", "stop_owned_local_ai_runtime", "cancel_workspace_search",
    "cancel_workspace_index",
};
// Shares no name with the synchronous set: 13 there and 31 here make the 44. A new command must be
// added to exactly one of them, or the test reports it as unknown.
const std::set<std::string> kAsynchronous = {
    "read_tree", "search_workspace", "create_workspace_file", "rename_workspace_file", "rename_document_file",
    "move_workspace_file", "duplicate_workspace_file", "trash_workspace_file", "materialize_daily_note",
    "write_text_atomic", "document_content_hash", "save_asset", "scan_workspace_index", "warm_workspace_index", "query_workspace_index",
    "workspace_backlinks", "list_document_versions", "read_document_version", "restore_document_version",
    "git_file_awareness", "git_file_history", "detect_pandoc", "install_export_engine", "remove_export_engine",
    "execute_pandoc", "local_ai_status", "install_local_ai_runtime", "start_local_ai_runtime",
    "pull_local_ai_model", "test_local_ai_model", "ai_http_request",
};
// These eight are all asynchronous. Any command not listed here must have long_running unset, so
// moving one between lanes means editing this set.
const std::set<std::string> kLongRunning = {
    "ai_http_request", "install_local_ai_runtime", "start_local_ai_runtime", "pull_local_ai_model",
    "test_local_ai_model", "install_export_engine", "execute_pandoc", "warm_workspace_index",
};

TEST(CommandTable, GathersKnownNamesOnceEachWithTheirKind)
{
    ManagedState state;
    auto table = command_table({ { state, "0.3.11", [](int) {} }, [](std::string_view, const support::Json&) {} });
    std::set<std::string> seen;
    for (const auto& spec : table) {
        EXPECT_TRUE(seen.insert(spec.name).second) << spec.name << " is offered twice";
        EXPECT_TRUE(kSynchronous.contains(spec.name) || kAsynchronous.contains(spec.name)) << spec.name << " is not a command";
        EXPECT_EQ(spec.synchronous, kSynchronous.contains(spec.name)) << spec.name;
    }
    // The loop above catches extra and repeated names, and this one catches names that were
    // dropped from the table.
    for (const auto& names : { kSynchronous, kAsynchronous }) {
        for (const auto& name : names)
            EXPECT_TRUE(seen.contains(name)) << name << " is missing";
    }
    EXPECT_EQ(table.size(), kSynchronous.size() + kAsynchronous.size());
    // Writes to one document are kept in order; network and installer
    // work runs on the long lane, everything else on the quick one.
    for (const auto& spec : table) {
        // Only the presence of the function is checked, and only for these three. Other commands
        // may have one without failing the test.
        if (spec.name == "write_text_atomic" || spec.name == "restore_document_version" || spec.name == "rename_document_file") {
            EXPECT_TRUE(static_cast<bool>(spec.written_documents)) << spec.name;
        }
        EXPECT_EQ(spec.long_running, kLongRunning.contains(spec.name)) << spec.name;
    }
}

// The page reads a renamed or moved note at its new place as soon as the
// answer arrives: whoever keeps the file access hears of each move first.
// A dry run, a refused move and a copy move nothing.
TEST(CommandTable, TellsOfEveryFileACommandMovedOrMadeBeforeAnswering)
{
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "brin-moves-XXXXXX").string();
    // mkdtemp replaces the X's inside the string itself, so `pattern` holds the real folder name
    // afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    // Resolving symbolic links here lets the expected paths below match the announced ones as
    // plain text, even where the temporary folder is itself a link.
    const auto root = fs::canonical(pattern);
    // Whatever the commands store under the user data folder lands inside the temporary one and is
    // removed with it.
    setenv("XDG_DATA_HOME", (root / ".data").c_str(), 1);
    std::ofstream(root / "a.md") << "# A\n";
    std::ofstream(root / "c.md") << "# C\n";

    // The mutex, both lists and `state` are declared before the dispatcher, so they are destroyed
    // after it and its callbacks never refer to dead objects.
    std::mutex mutex;
    std::vector<std::pair<std::string, std::string>> moves;
    std::vector<std::string> made;
    ManagedState state;
    Dispatcher dispatcher { command_table({ { state, "0.3.11", [](int) {} }, [](std::string_view, const support::Json&) {},
        [&](const std::string& from, const std::string& to) {
            std::lock_guard lock(mutex);
            moves.emplace_back(from, to);
        },
        [&](const std::string& path) {
            std::lock_guard lock(mutex);
            made.push_back(path);
        } }) };
    // Whether the command succeeded, and how many moves and new files were told by the time it answered.
    auto run = [&](const std::string& command, support::Json args) {
        // A promise can only be moved, so a shared pointer lets a copyable callback hold it.
        auto answered = std::make_shared<std::promise<std::pair<bool, std::size_t>>>();
        auto answer = answered->get_future();
        EXPECT_TRUE(dispatcher.dispatch_command({ command, std::move(args), {}, "main", [&, answered](support::CommandReply reply) {
            std::lock_guard lock(mutex);
            // The count is taken inside the reply, not after waiting for it. A move announced
            // later than the answer would be missing from the number and fail the comparison.
            answered->set_value({ reply.has_value(), moves.size() + made.size() });
        } }));
        EXPECT_EQ(answer.wait_for(std::chrono::seconds(60)), std::future_status::ready) << command;
        return answer.get();
    };
    auto move = [&](const char* command, const char* source, const char* destination, bool apply) {
        support::Json args { { "root", root.string() }, { "sourceRelative", source }, { "apply", apply }, { "rewriteLinks", false } };
        // Renaming takes a bare new name, while moving and duplicating take a path relative to the
        // root. The std::string makes this a comparison of text and not of pointers.
        args[std::string(command) == "rename_workspace_file" ? "newName" : "destinationRelative"] = destination;
        return run(command, std::move(args));
    };
    using Told = std::pair<bool, std::size_t>;

    // The second number is a running total. The dry run leaves it at 0, the applied rename makes
    // it 1, the move 2, the rename by full path 3 and the duplicate, counted as a new file, 4.
    EXPECT_EQ(move("rename_workspace_file", "a.md", "b.md", false), Told(true, 0));
    EXPECT_EQ(move("rename_workspace_file", "a.md", "b.md", true), Told(true, 1));
    EXPECT_EQ(move("move_workspace_file", "b.md", "beds/b.md", true), Told(true, 2));
    EXPECT_EQ(run("rename_document_file", { { "path", (root / "beds" / "b.md").string() }, { "newName", "d.md" } }), Told(true, 3));
    EXPECT_EQ(move("duplicate_workspace_file", "c.md", "e.md", true), Told(true, 4));
    // Two refusals that leave the total at 4: the source does not exist, then beds/d.md is already
    // taken by the earlier rename.
    EXPECT_EQ(move("rename_workspace_file", "missing.md", "f.md", true), Told(false, 4));
    EXPECT_EQ(move("move_workspace_file", "c.md", "beds/d.md", true), Told(false, 4));
    auto create = [&](const char* relative, bool apply) {
        return run("create_workspace_file", { { "root", root.string() }, { "relativePath", relative }, { "contents", "# New\n" }, { "apply", apply } });
    };
    EXPECT_EQ(create("new.md", false), Told(true, 4));
    EXPECT_EQ(create("new.md", true), Told(true, 5));
    // The file now exists, so creating it again is refused and nothing is announced.
    EXPECT_EQ(create("new.md", true), Told(false, 5));

    const auto at = [&](const char* leaf) { return (root / leaf).string(); };
    // Three moves and two new files make up the final total of 5. The order is checked too, and
    // each move starts where the previous one ended.
    EXPECT_EQ(moves, (std::vector<std::pair<std::string, std::string>> {
                         { at("a.md"), at("b.md") }, { at("b.md"), at("beds/b.md") }, { at("beds/b.md"), at("beds/d.md") } }));
    EXPECT_EQ(made, (std::vector<std::string> { at("e.md"), at("new.md") }));
    // The environment belongs to the whole process, so a later test would otherwise be pointed at
    // the folder removed next.
    unsetenv("XDG_DATA_HOME");
    fs::remove_all(root);
}

} // namespace
} // namespace brin::lib
