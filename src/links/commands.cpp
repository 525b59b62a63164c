/*
 * Moves, renames and duplicates workspace documents, and plans or applies the link rewrites a move
 * calls for. Move and rename decode the same arguments and meet in plan_move_with_link_rewrites; a
 * rename first turns its bare name into a path relative to the root. Planning happens outside the
 * write order, and only the apply step runs inside it, through the in_order callback. Duplicate
 * plans no links, and names its destination up front so that the dispatcher orders the whole
 * command.
 */
#include "links/commands.h"

#include "links/planner.h"
#include "support/utf8.h"
#include "workspace/path_rules.h"
#include "workspace/path_text.h"
#include "workspace/without_replace.h"

namespace brin::workspace {

using support::CommandArgs;
using support::CommandReply;
using support::Error;
using support::Result;

namespace {

constexpr std::size_t max_name_chars = 255;
// Plans made before the last attempt are checked again under the write
// order; the last one is applied as it is, failing if it went stale.
constexpr int max_plan_attempts = 3;

// Accepts one path component of at most 255 characters, counted as characters and not bytes.
// Trailing slashes are tolerated: "a.md/" passes, while "a/b.md", "/a.md" and "../" do not. A
// caller has to strip those slashes itself before using the name.
bool is_single_file_name(std::string_view name)
{
    if (name.empty() || name.front() == '/' || support::count_chars(name) > max_name_chars)
        return false;
    while (name.ends_with('/'))
        name.remove_suffix(1);
    return !name.empty() && name.find('/') == std::string_view::npos && name != "." && name != "..";
}

// Gives the path from the root down: "/w/notes/a.md" below "/w" joins the parts "notes" and "a.md"
// to "notes/a.md". The path must lie below the root, because the result of strip_path_prefix is
// used without a test.
std::string relative_below(std::string_view path, std::string_view root)
{
    std::string joined;
    auto parts = strip_path_prefix(path, root);
    for (auto part : *parts)
        joined += (joined.empty() ? "" : "/") + std::string(part);
    return join_path_components(joined);
}

Result<MoveRequest> decode_move(const CommandArgs& args, std::string operation, std::string_view destination_key)
{
    MoveRequest request;
    request.operation = std::move(operation);
    request.root = BRIN_TRY(args.required<std::string>("root"));
    request.source_relative = BRIN_TRY(args.required<std::string>("sourceRelative"));
    // For a rename this holds only the new name until rename_workspace_file replaces it with a
    // full relative path.
    request.destination_relative = BRIN_TRY(args.required<std::string>(destination_key));
    request.apply = BRIN_TRY(args.required<bool>("apply"));
    request.rewrite_links = BRIN_TRY(args.required<bool>("rewriteLinks"));
    request.plan_links = BRIN_TRY(args.optional<bool>("planLinks"));
    return request;
}

CommandReply move_workspace_file(const CommandArgs& args, const support::WriteInOrder& in_order)
{
    auto request = BRIN_TRY(decode_move(args, "move", "destinationRelative"));
    return file_operation_result_json(BRIN_TRY(plan_move_with_link_rewrites(request, atomic_document_replacer(), in_order)));
}

CommandReply rename_workspace_file(const CommandArgs& args, const support::WriteInOrder& in_order)
{
    auto request = BRIN_TRY(decode_move(args, "rename", "newName"));
    // From here on a rename is a move: the destination now has the form that validate_move gets
    // from the move command.
    request.destination_relative = BRIN_TRY(rename_destination_relative(request.root, request.source_relative, request.destination_relative));
    return file_operation_result_json(BRIN_TRY(plan_move_with_link_rewrites(request, atomic_document_replacer(), in_order)));
}

CommandReply duplicate_workspace_file(const CommandArgs& args)
{
    auto root = BRIN_TRY(args.required<std::string>("root"));
    auto source = BRIN_TRY(args.required<std::string>("sourceRelative"));
    auto destination = BRIN_TRY(args.required<std::string>("destinationRelative"));
    auto apply = BRIN_TRY(args.required<bool>("apply"));
    return file_operation_result_json(BRIN_TRY(duplicate_workspace_file_worker(root, source, destination, apply)));
}

} // namespace

// Validates the move once, then plans and applies in a loop until an attempt is not stale. A
// preview leaves the loop after its first plan and touches no document. Both ways end in the same
// result record, so a caller tells them apart by `applied`.
Result<FileOperationResult> plan_move_with_link_rewrites(const MoveRequest& request, const DocumentReplacer& replace,
    const support::WriteInOrder& in_order)
{
    auto move = BRIN_TRY(validate_move(request.root, request.source_relative, request.destination_relative));
    MovePlan plan;
    // Planning takes no write order, so saves go on meanwhile; the apply
    // step takes the order of every document it writes and plans again
    // when one of them was saved in between.
    for (int attempt = 1;; ++attempt) {
        // Each round replaces the plan with a fresh one. When neither option asks for links, it
        // stays empty and only the file is moved.
        if (request.rewrite_links || request.plan_links.value_or(false))
            plan = BRIN_TRY(plan_link_rewrites(move));
        if (!request.apply)
            break;
        // A preview has already left the loop and reports the truncation in its result; only an
        // apply that would rewrite links refuses, since it would leave some of them unchanged.
        if (request.rewrite_links && plan.truncated)
            return Error("the link rewrite plan was truncated; no files were changed. Narrow the workspace or move without automatic rewrites");
        if (request.rewrite_links && plan.wiki_cannot_name)
            return Error("wiki links cannot name the note by its new name, which holds \"#\", \"|\", \"^\", \"[\" or \"]\"; no files were "
                         "changed. Rename or move without automatic rewrites");
        // Both ends of the move are listed, and each rewritten document under the path it has
        // after the move, so no ordered write to any of them can run during the step.
        std::vector<std::string> written { move.source, move.destination };
        if (request.rewrite_links)
            for (const auto& rewrite : plan.rewrites)
                written.push_back(rewrite.target_path);
        bool stale = false;
        Result<void> moved;
        // A return inside the step leaves only the step, so its outcome travels through stale and
        // moved. Both are read right after in_order, which therefore has to run the step before it
        // returns, as write_in_order does.
        in_order(written, [&] {
            // Attempts 1 and 2 may find the plan stale and go round again. Attempt 3 skips this
            // check, and apply_move_plan's own comparison turns a change into an error, so
            // constant saving cannot keep the loop going.
            if (request.rewrite_links && attempt < max_plan_attempts) {
                auto current = plan_is_current(move.source, plan);
                // A check that itself failed does not count as stale: the step goes on, and
                // apply_move_plan reads the documents again and reports what it cannot read.
                stale = current && !*current;
                if (stale)
                    return;
            }
            // Done after the stale check, so an attempt that is going to be repeated creates no
            // folder.
            if (auto done = ensure_destination_folder(move.root, move.destination); !done) {
                moved = done.error();
                return;
            }
            // A plan made only because `planLinks` asked for it is
            // reported, not carried out.
            moved = apply_move_plan(move.source, move.destination, request.rewrite_links ? plan : MovePlan {}, replace);
        });
        // The turn in the write order has been given back by now, so waiting saves can run while
        // the next plan is made.
        if (stale)
            continue;
        if (!moved)
            return moved.error();
        break;
    }

    FileOperationResult result;
    result.operation = request.operation;
    result.source_path = support::path_to_string(move.source);
    result.destination_path = support::path_to_string(move.destination);
    result.applied = request.apply;
    result.collision_checked = true;
    // Stays false when rewriting was asked for but no document needed it.
    result.link_rewrites_applied = request.apply && request.rewrite_links && !plan.rewrites.empty();
    result.rewrite_plan = std::move(plan.entries);
    result.rewrite_plan_truncated = plan.truncated;
    return result;
}

// Turns a bare new name into a destination relative to the canonical root, in the folder the
// source is in now. The source is checked first, because its folder is taken from the checked path
// and not from the caller's text.
Result<std::string> rename_destination_relative(std::string_view root, std::string_view source_relative, std::string_view new_name)
{
    if (!is_single_file_name(new_name))
        return Error("new name must be a single valid Markdown filename");
    auto canonical_root = BRIN_TRY(validate_workspace_root(root));
    auto source = BRIN_TRY(check_source_document(canonical_root, source_relative));
    auto folder = parent_of(source);
    if (!folder || folder->empty())
        return Error("source has no parent directory");
    // is_single_file_name lets trailing slashes through, so they are cut off here: "b.md/" is
    // joined to the folder as "b.md".
    std::string_view name = new_name;
    while (name.ends_with('/'))
        name.remove_suffix(1);
    auto destination = join_path(*folder, name);
    // This test also upholds what relative_below relies on, namely that the destination has the
    // root as its prefix.
    if (!strip_path_prefix(destination, canonical_root))
        return Error("rename destination is outside the workspace");
    return relative_below(destination, canonical_root);
}

// Takes a rename as plain values instead of command arguments and follows the same path as the
// command: resolve the destination, then plan and perhaps apply.
Result<FileOperationResult> rename_workspace_file_worker(std::string_view root, std::string_view source_relative,
    std::string_view new_name, bool apply, bool rewrite_links, std::optional<bool> plan_links)
{
    auto destination_relative = BRIN_TRY(rename_destination_relative(root, source_relative, new_name));
    return plan_move_with_link_rewrites({ "rename", std::string(root), std::string(source_relative), destination_relative, apply, rewrite_links, plan_links });
}

Result<FileOperationResult> duplicate_workspace_file_worker(std::string_view root, std::string_view source_relative,
    std::string_view destination_relative, bool apply)
{
    auto move = BRIN_TRY(validate_move(root, source_relative, destination_relative));
    // Without apply only the validation runs, and the result shows the paths a copy would use.
    if (apply) {
        if (auto done = ensure_destination_folder(move.root, move.destination); !done)
            return done.error();
        // The copy does not replace a file that appeared at the destination after validation; it
        // fails instead.
        if (auto done = copy_without_replace(move.source, move.destination); !done)
            return done.error();
    }
    FileOperationResult result;
    result.operation = "duplicate";
    result.source_path = support::path_to_string(move.source);
    result.destination_path = support::path_to_string(move.destination);
    result.applied = apply;
    result.collision_checked = true;
    return result;
}

std::vector<support::CommandSpec> rewrite_commands()
{
    return {
        support::ordered_write_command("rename_workspace_file", rename_workspace_file),
        support::ordered_write_command("move_workspace_file", move_workspace_file),
        support::background_command("duplicate_workspace_file", duplicate_workspace_file, [](const CommandArgs& args) {
            auto root = args.required<std::string>("root");
            auto destination = args.required<std::string>("destinationRelative");
            auto apply = args.required<bool>("apply");
            // With no documents named, the job gets no keys and starts without waiting. That suits
            // a preview, which writes nothing, and a call with bad arguments, whose body reports
            // the error itself.
            if (!root || !destination || !apply || !apply.value())
                return std::vector<std::string>();
            // Only the destination is written, so the source is not listed. The joined path need
            // not be canonical, since document_key normalises it before it is used as a key.
            return std::vector<std::string> { join_path(*root, *destination) };
        }),
    };
}

} // namespace brin::workspace
