#include "links/apply.h"

#include "history/relocate.h"
#include "history/store.h"
#include "links/raw_text.h"
#include "workspace/document_io.h"
#include "workspace/io_error.h"
#include "workspace/path_text.h"
#include "workspace/read_capped.h"
#include "workspace/without_replace.h"

#include <sys/stat.h>

namespace brin::workspace {

using support::Error;
using support::Result;

namespace {

std::optional<std::uint64_t> modified_ms(std::string_view path)
{
    struct stat info {};
    if (stat(std::string(path).c_str(), &info) != 0)
        return std::nullopt;
    return file_time_ms(info.st_mtim);
}

// Keeps the text about to be replaced as a version (stored under the path
// the document now has), then replaces it.
Result<void> rewrite_document(std::string_view history_root, const DocumentRewrite& rewrite, const DocumentReplacer& replace)
{
    auto stored = history::snapshot_document_version(history_root, rewrite.target_path, rewrite.old_text, modified_ms(rewrite.target_path));
    if (!stored)
        return stored.error();
    return replace(rewrite.target_path, rewrite.new_text);
}

// The first document of the plan whose bytes changed since planning, with
// the message that says so; none when all are as planned.
Result<std::optional<std::string>> first_change(std::string_view source, const MovePlan& plan)
{
    if (plan.moved_text) {
        auto current = BRIN_TRY(read_raw_capped(source, link_planning_file_limit));
        if (current != *plan.moved_text)
            return std::optional<std::string>("the source changed while its link rewrite was being planned");
    }
    for (const auto& rewrite : plan.rewrites) {
        if (same_path(rewrite.document_path, source))
            continue;
        auto current = BRIN_TRY(read_raw_capped(rewrite.document_path, link_planning_file_limit));
        if (current != rewrite.old_text)
            return std::optional<std::string>(rewrite.document_path + " changed while its link rewrite was being planned");
    }
    return std::optional<std::string>();
}

} // namespace

DocumentReplacer atomic_document_replacer()
{
    return [](std::string_view path, std::string_view bytes) { return replace_document_atomically(path, bytes); };
}

Result<bool> plan_is_current(std::string_view source, const MovePlan& plan)
{
    return !BRIN_TRY(first_change(source, plan)).has_value();
}

Result<void> apply_move_plan(std::string_view source, std::string_view destination, const MovePlan& plan, const DocumentReplacer& replace)
{
    if (auto change = BRIN_TRY(first_change(source, plan)))
        return Error(*change);
    // The history folder is ready before anything moves, so a missing data
    // folder stops the command while nothing has changed.
    auto history_root = BRIN_TRY(history::version_history_root());
    if (auto done = history::ensure_private_folder(history_root); !done)
        return done.error();
    if (auto done = move_without_replace(source, destination); !done)
        return done.error();

    // The rewrites that were begun, the failed one included; then the
    // history follows the document, as a rename of the open document does.
    std::size_t begun = 0;
    Result<void> outcome;
    while (outcome && begun < plan.rewrites.size())
        outcome = rewrite_document(history_root, plan.rewrites[begun++], replace);
    const bool rewritten = static_cast<bool>(outcome);
    if (rewritten)
        outcome = history::relocate_document_history(history_root, source, destination);
    if (outcome)
        return {};

    // Roll back: restore without new versions, newest write first, then
    // move the document back. Every failure is reported.
    std::vector<std::string> failures;
    auto restore = [&](const DocumentRewrite& rewrite, std::string_view path) {
        if (auto restored = replace(path, rewrite.old_text); !restored)
            failures.push_back(restored.error().message());
    };
    for (std::size_t i = begun; i-- > 0;)
        restore(plan.rewrites[i], plan.rewrites[i].target_path);
    for (const auto& rewrite : plan.rewrites)
        if (same_path(rewrite.target_path, destination))
            restore(rewrite, destination);
    if (auto moved_back = move_without_replace(destination, source); !moved_back)
        failures.push_back(moved_back.error().message());
    const std::string failed = rewritten ? "the document's version history could not be moved" : "link rewrite failed";
    if (failures.empty())
        return Error(failed + " and the move was rolled back: " + outcome.error().message());
    std::string joined;
    for (const auto& failure : failures)
        joined += (joined.empty() ? "" : "; ") + failure;
    return Error(failed + " (" + outcome.error().message() + "); rollback also had errors: " + joined);
}

} // namespace brin::workspace
