/*
 * Turns command arguments into calls on the version history and the documents, and their results
 * into JSON replies. A handler reads its arguments, asks for the history root, then makes one call
 * that does the work; BRIN_TRY leaves the handler with the first error, so a missing argument is
 * reported before the root is looked up. The writing commands are paired with a function that
 * reads the same arguments separately and names the documents the call will change. Those
 * functions return plain lists and have no way to report an error, so they must give some answer
 * for bad arguments too. history_commands ties names, handlers and path functions together.
 */
#include "history/commands.h"

#include "history/saves.h"
#include "history/store.h"
#include "workspace/path_rules.h"
#include "workspace/path_text.h"

namespace brin::history {

using support::CommandArgs;
using support::CommandReply;
using support::Json;

namespace {

CommandReply list_document_versions_command(const CommandArgs& args)
{
    auto path = BRIN_TRY(args.required<std::string>("path"));
    // An absent limit is passed on as absent, so the default is chosen further down and not here.
    auto limit = BRIN_TRY(args.optional<std::uint64_t>("limit"));
    auto root = BRIN_TRY(version_history_root());
    auto versions = BRIN_TRY(list_document_versions(root, path, limit));
    Json list = Json::array();
    for (const auto& summary : versions)
        list.push_back(summary_json(summary));
    return list;
}

CommandReply read_document_version_command(const CommandArgs& args)
{
    auto path = BRIN_TRY(args.required<std::string>("path"));
    auto id = BRIN_TRY(args.required<std::string>("versionId"));
    auto root = BRIN_TRY(version_history_root());
    auto version = BRIN_TRY(read_document_version(root, path, id));
    return Json { { "summary", summary_json(version.summary) }, { "contents", version.contents } };
}

CommandReply restore_document_version_command(const CommandArgs& args)
{
    auto path = BRIN_TRY(args.required<std::string>("path"));
    auto id = BRIN_TRY(args.required<std::string>("versionId"));
    // The caller states the hash of the contents it believes are current, and it travels with the
    // version id into the restore call.
    auto expected = BRIN_TRY(args.required<std::string>("expectedCurrentSha256"));
    auto root = BRIN_TRY(version_history_root());
    auto outcome = BRIN_TRY(restore_document_version(root, path, id, expected));
    return Json { { "restoredVersion", outcome.restored_version }, { "currentSha256", outcome.current_sha256 } };
}

CommandReply write_text_atomic_command(const CommandArgs& args)
{
    auto path = BRIN_TRY(args.required<std::string>("path"));
    auto contents = BRIN_TRY(args.required<std::string>("contents"));
    auto root = BRIN_TRY(version_history_root());
    // Success carries no value to unwrap, so the error is passed on by hand and a success is
    // answered with JSON null.
    if (auto written = write_text_atomic(root, path, contents); !written)
        return written.error();
    return Json(nullptr);
}

CommandReply rename_document_file_command(const CommandArgs& args)
{
    auto path = BRIN_TRY(args.required<std::string>("path"));
    auto new_name = BRIN_TRY(args.required<std::string>("newName"));
    auto root = BRIN_TRY(version_history_root());
    return workspace::file_operation_result_json(BRIN_TRY(rename_document_file(root, path, new_name)));
}

// The canonical document a path names, or the path itself when the guard
// refuses it (the command then fails without writing anything).
std::string canonical_document(const std::string& path)
{
    auto canonical = workspace::guard_document_path(path);
    return canonical ? *canonical : path;
}

// A missing path yields a list holding one empty string, not an empty list; the handler itself
// then fails on the same missing argument.
std::vector<std::string> written_path(const CommandArgs& args)
{
    auto path = args.required<std::string>("path");
    return { path ? canonical_document(*path) : std::string() };
}

// A rename touches two documents, the old path and the new one, so both must be named. With path
// "/docs/a.md" and newName "b.md" the list is "/docs/a.md" and "/docs/b.md".
std::vector<std::string> renamed_paths(const CommandArgs& args)
{
    auto path = args.required<std::string>("path");
    auto new_name = args.required<std::string>("newName");
    if (!path)
        return {};
    auto source = canonical_document(*path);
    auto folder = workspace::parent_of(source);
    // Without a new name or a parent folder no target can be built, so the source alone is named.
    if (!new_name || !folder)
        return { source };
    return { source, workspace::join_path(*folder, *new_name) };
}

} // namespace

std::vector<support::CommandSpec> history_commands()
{
    // The two reading commands pass no path function because they change no document; a new
    // command that writes needs one.
    return {
        support::background_command("list_document_versions", list_document_versions_command),
        support::background_command("read_document_version", read_document_version_command),
        support::background_command("restore_document_version", restore_document_version_command, written_path),
        support::background_command("write_text_atomic", write_text_atomic_command, written_path),
        support::background_command("rename_document_file", rename_document_file_command, renamed_paths),
    };
}

} // namespace brin::history
