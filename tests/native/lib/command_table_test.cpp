#include "lib/command_table.h"

#include <gtest/gtest.h>

#include <set>

namespace brin::lib {
namespace {

// The program's whole command set: forty-two names, each offered once.
const std::set<std::string> kSynchronous = {
    "app_version", "print_page", "take_pending_open", "app_exit_renderer_ready", "resolve_app_exit",
    "cancel_pandoc_export", "cancel_export_engine_install", "cancel_ai_request", "cancel_local_ai_install",
    "cancel_local_ai_pull", "stop_owned_local_ai_runtime",
};
const std::set<std::string> kAsynchronous = {
    "read_tree", "search_workspace", "create_workspace_file", "rename_workspace_file", "rename_document_file",
    "move_workspace_file", "duplicate_workspace_file", "trash_workspace_file", "materialize_daily_note",
    "write_text_atomic", "document_content_hash", "save_asset", "scan_workspace_index", "warm_workspace_index", "query_workspace_index",
    "workspace_backlinks", "list_document_versions", "read_document_version", "restore_document_version",
    "git_file_awareness", "git_file_history", "detect_pandoc", "install_export_engine", "remove_export_engine",
    "execute_pandoc", "local_ai_status", "install_local_ai_runtime", "start_local_ai_runtime",
    "pull_local_ai_model", "test_local_ai_model", "ai_http_request",
};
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
    for (const auto& names : { kSynchronous, kAsynchronous }) {
        for (const auto& name : names)
            EXPECT_TRUE(seen.contains(name)) << name << " is missing";
    }
    EXPECT_EQ(table.size(), kSynchronous.size() + kAsynchronous.size());
    // Writes to one document are kept in order; network and installer
    // work runs on the long lane, everything else on the quick one.
    for (const auto& spec : table) {
        if (spec.name == "write_text_atomic" || spec.name == "restore_document_version" || spec.name == "rename_document_file") {
            EXPECT_TRUE(static_cast<bool>(spec.written_documents)) << spec.name;
        }
        EXPECT_EQ(spec.long_running, kLongRunning.contains(spec.name)) << spec.name;
    }
}

} // namespace
} // namespace brin::lib
