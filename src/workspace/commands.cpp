/*
 * Adapts the workspace functions to the command dispatcher. Each body decodes its named arguments,
 * calls one workspace operation and turns the result into a reply; a failure on the way becomes
 * the command's error. The search and its cancellation also share one SearchStops, through which a
 * cancel reaches a search that is still running. workspace_commands builds the table that ties
 * names to bodies.
 */
#include "workspace/commands.h"

#include "support/digest.h"
#include "workspace/asset.h"
#include "workspace/create_file.h"
#include "workspace/daily_note.h"
#include "workspace/document_io.h"
#include "workspace/path_rules.h"
#include "workspace/search.h"
#include "workspace/search_stops.h"
#include "workspace/trash.h"
#include "workspace/tree.h"

namespace brin::workspace {

using support::CommandArgs;
using support::CommandReply;
using support::Json;

namespace {

CommandReply read_tree_command(const CommandArgs& args)
{
    auto dir = BRIN_TRY(args.path("dir"));
    return tree_reply_text(walk_document_tree(dir));
}

// `apply` is required, so a caller has to say whether it wants a plan or a change on disk; there
// is no default to fall back on.
CommandReply create_workspace_file_command(const CommandArgs& args)
{
    auto root = BRIN_TRY(args.required<std::string>("root"));
    auto relative = BRIN_TRY(args.required<std::string>("relativePath"));
    auto contents = BRIN_TRY(args.optional<std::string>("contents"));
    auto apply = BRIN_TRY(args.required<bool>("apply"));
    return file_operation_result_json(BRIN_TRY(create_workspace_file(root, relative, contents, apply)));
}

// The pattern and the template stay optional down to materialize_daily_note, which supplies the
// defaults. An empty string therefore differs from a missing argument.
CommandReply materialize_daily_note_command(const CommandArgs& args)
{
    auto root = BRIN_TRY(args.required<std::string>("root"));
    auto date = BRIN_TRY(args.required<std::string>("date"));
    auto pattern = BRIN_TRY(args.optional<std::string>("pathPattern"));
    auto note_template = BRIN_TRY(args.optional<std::string>("template"));
    auto apply = BRIN_TRY(args.required<bool>("apply"));
    return daily_note_json(BRIN_TRY(materialize_daily_note(root, date, pattern, note_template, apply)));
}

// A search given a `searchId` reports its progress as
// "workspace-search-progress" events {searchId, searched, total} and stops
// at `cancel_workspace_search` with that id.
CommandReply search_workspace_command(SearchStops& stops, const support::EmitEvent& emit, const CommandArgs& args)
{
    auto dir = BRIN_TRY(args.path("dir"));
    auto query = BRIN_TRY(args.required<std::string>("query"));
    auto limit = BRIN_TRY(args.optional<std::uint64_t>("limit"));
    auto id = BRIN_TRY(args.optional<std::string>("searchId"));
    // Without an id nothing could name this search in an event or a cancel, so it runs with no
    // control at all.
    if (!id)
        return search_reply_text(search_workspace(dir, query, limit));
    // Registered before the search starts, so that a cancel arriving during it finds the id.
    auto stopped = stops.begin(*id);
    // Both callbacks refer to locals of this call (`id`, `stopped`) and to `emit`, so `control`
    // must not be used after the function returns.
    SearchControl control {
        .report = [&](std::size_t searched, std::size_t total) {
            emit("workspace-search-progress", Json { { "searchId", *id }, { "searched", searched }, { "total", total } });
        },
        .cancelled = [&] { return stopped->load(); },
    };
    auto result = search_workspace(dir, query, limit, control);
    // The id is released once the search has returned, whether it finished or was stopped; the
    // reply is built from whatever result came back.
    stops.end(*id);
    return search_reply_text(result);
}

// Only asks for the stop: the search notices when it next calls `cancelled`. The reply is null and
// does not tell whether a search with that id was running.
CommandReply cancel_workspace_search_command(SearchStops& stops, const CommandArgs& args)
{
    stops.stop(BRIN_TRY(args.required<std::string>("searchId")));
    return Json(nullptr);
}

// The asset's content arrives as a JSON array of byte values.
support::Result<std::vector<std::uint8_t>> decode_bytes(const CommandArgs& args)
{
    auto value = BRIN_TRY(args.required<Json>("bytes"));
    if (!value.is_array())
        return args.invalid("bytes", support::describe_mismatch(value, "a sequence"));
    std::vector<std::uint8_t> bytes;
    bytes.reserve(value.size());
    for (const auto& element : value) {
        // Floating-point numbers are refused even when whole: 3.0 is not an integer to the JSON
        // library.
        if (!element.is_number_integer())
            return args.invalid("bytes", support::describe_mismatch(element, "u8"));
        // Unsigned values are compared as unsigned, so a number above the signed 64-bit range is
        // not converted first. 255 passes; 256 and -1 are refused, and one bad element rejects the
        // whole array.
        bool in_range = element.is_number_unsigned() ? element.get<std::uint64_t>() <= 255
                                                     : element.get<std::int64_t>() >= 0 && element.get<std::int64_t>() <= 255;
        if (!in_range)
            return args.invalid("bytes", "invalid value: integer `" + element.dump() + "`, expected u8");
        // The range check makes this narrowing exact.
        bytes.push_back(static_cast<std::uint8_t>(element.get<std::int64_t>()));
    }
    return bytes;
}

// The bytes are decoded in full before save_asset runs, so a malformed array creates neither a
// folder nor a file.
CommandReply save_asset_command(const CommandArgs& args)
{
    auto doc_path = BRIN_TRY(args.required<std::string>("docPath"));
    auto name = BRIN_TRY(args.required<std::string>("name"));
    auto bytes = BRIN_TRY(decode_bytes(args));
    return Json(BRIN_TRY(save_asset(doc_path, name, bytes)));
}

// The trash settings are read from the environment on each call, not kept in the command table.
CommandReply trash_workspace_file_command(const CommandArgs& args)
{
    auto root = BRIN_TRY(args.required<std::string>("root"));
    auto relative = BRIN_TRY(args.required<std::string>("sourceRelative"));
    auto apply = BRIN_TRY(args.required<bool>("apply"));
    return file_operation_result_json(BRIN_TRY(trash_workspace_file(root, relative, apply, TrashSettings::from_environment())));
}

// The path passes the document guard before anything is read, and the canonical path it returns is
// the one opened. The hash covers the content bytes only; the modification time read with them is
// not part of it.
CommandReply document_content_hash_command(const CommandArgs& args)
{
    auto path = BRIN_TRY(args.required<std::string>("path"));
    auto canonical = BRIN_TRY(guard_document_path(path));
    auto content = BRIN_TRY(read_document_with_mtime(canonical));
    return Json(support::to_hex(support::sha256(content.bytes)));
}

} // namespace

std::vector<support::CommandSpec> workspace_commands(support::EmitEvent emit)
{
    // Lives as long as the command table, which holds the only references.
    auto stops = std::make_shared<SearchStops>();
    // The lambdas hold copies of `stops` and `emit`, since both locals are gone once the table is
    // returned. Cancelling is the one entry written out by hand, to mark it synchronous.
    return {
        support::background_command("read_tree", read_tree_command),
        support::background_command("create_workspace_file", create_workspace_file_command),
        support::background_command("materialize_daily_note", materialize_daily_note_command),
        support::background_command("search_workspace",
            [stops, emit](const CommandArgs& args) { return search_workspace_command(*stops, emit, args); }),
        { .name = "cancel_workspace_search",
            .body = [stops](const CommandArgs& args) { return cancel_workspace_search_command(*stops, args); },
            .synchronous = true,
            .written_documents = {} },
        support::background_command("save_asset", save_asset_command),
        support::background_command("trash_workspace_file", trash_workspace_file_command),
        support::background_command("document_content_hash", document_content_hash_command),
    };
}

} // namespace brin::workspace
