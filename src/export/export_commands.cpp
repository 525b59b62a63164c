/*
 * Turns the page's engine commands into calls to the search, removal and export code, and shapes
 * the answers as JSON. The command bodies hold a reference to the one ExportEngineState, which
 * must therefore outlive the returned specs. Its running flags steer them: detection reports a
 * running install, removal is refused during an install or an export, and an export goes through
 * run_exclusive_export. The arguments of an export are read completely before the run is asked
 * for, so a malformed request never gets that far.
 */
#include "export/export_commands.h"

#include "export/engine_location.h"
#include "export/export_run.h"
#include "export/pandoc_command.h"
#include "support/os_error.h"

namespace brin::exports {

namespace fs = std::filesystem;
using support::CommandArgs;
using support::CommandReply;
using support::Error;
using support::Json;
using support::Result;

namespace {

// `version` and `reason` are left out when absent rather than sent as null. `managed` is derived
// from `source`, so the two cannot disagree.
Json engine_status(bool available, std::optional<std::string> version, std::optional<std::string_view> reason,
    std::string_view source, bool installing)
{
    Json status { { "available", available } };
    if (version)
        status["version"] = *version;
    if (reason)
        status["reason"] = *reason;
    status["source"] = source;
    status["managed"] = source == "managed";
    status["canInstall"] = true;
    status["installUrl"] = pandoc_install_url;
    status["installing"] = installing;
    return status;
}

// The page always sends every key; each diagram is {name, content}.
Result<std::vector<PandocGeneratedAsset>> read_generated_assets(const CommandArgs& args)
{
    constexpr std::string_view key = "generatedAssets";
    auto list = BRIN_TRY(args.required<Json>(key));
    if (!list.is_array())
        return args.invalid(key, support::describe_mismatch(list, "a sequence"));
    // One bad item refuses the whole list; an empty array is valid and gives no assets.
    std::vector<PandocGeneratedAsset> assets;
    for (const auto& item : list) {
        if (!item.is_object())
            return args.invalid(key, support::describe_mismatch(item, "struct PandocGeneratedAsset"));
        PandocGeneratedAsset asset;
        // Pairs each JSON key with the member it fills, so both fields go through the same checks.
        // `name` comes first: for an empty object the error is about the missing `name`, and
        // `content` is not looked at.
        for (auto [field, target] : { std::pair { "name", &asset.name }, std::pair { "content", &asset.content } }) {
            auto value = item.find(field);
            if (value == item.end())
                return args.invalid(key, std::string("missing field `") + field + "`");
            if (!value->is_string())
                return args.invalid(key, support::describe_mismatch(*value, "a string"));
            *target = value->get<std::string>();
        }
        assets.push_back(std::move(asset));
    }
    return assets;
}

// The first key that fails ends the reading, so a request lacking both `markdown` and `sourceName`
// reports only `markdown`.
Result<ExportRequest> read_export_request(const CommandArgs& args)
{
    ExportRequest request;
    request.arguments = BRIN_TRY(args.required<std::vector<std::string>>("arguments"));
    request.markdown = BRIN_TRY(args.required<std::string>("markdown"));
    request.source_name = BRIN_TRY(args.required<std::string>("sourceName"));
    request.generated_assets = BRIN_TRY(read_generated_assets(args));
    return request;
}

} // namespace

// Runs the two searches itself instead of calling find_export_engine, because the answer must tell
// which of them matched. They return only a path, so the banner is probed once more for the
// version text; if that probe gives nothing, `available` stays true and `version` is left out.
Json detect_pandoc_worker(bool installing)
{
    if (auto managed = managed_pandoc_runtime_dir())
        return engine_status(true, probe_pandoc_banner(*managed), std::nullopt, "managed", installing);
    if (auto system = find_system_pandoc()) {
        return engine_status(true, probe_pandoc_banner(*system),
            "Using a compatible Pandoc already installed on this device. Brindlemar's managed export engine "
            "remains available as the recommended option.",
            "system", installing);
    }
    auto status = engine_status(false, std::nullopt,
        "The export engine is not installed. Install it once inside Brindlemar to create Word, EPUB, LaTeX, "
        "and OpenDocument files. Documents stay on this device.",
        "none", installing);
    // A Pandoc that is too old is named, so the page can say what was found.
    if (auto outdated = outdated_system_pandoc())
        status["outdatedVersion"] = *outdated;
    return status;
}

Result<void> remove_export_engine_worker()
{
    auto dir = export_engine_dir();
    if (!dir)
        return {};
    std::error_code error;
    // Looks at the entry itself, so a dangling link in the folder's place still counts as present.
    // remove_all then deletes the link and not what it points to.
    if (auto status = fs::symlink_status(*dir, error); error || !fs::exists(status))
        return {};
    // A failure part-way leaves the entries not yet deleted in place; a later call starts again
    // with what remains.
    fs::remove_all(*dir, error);
    if (error)
        return Error("The managed export engine could not be removed: " + support::os_error_text(error));
    return {};
}

std::vector<support::CommandSpec> export_commands(ExportEngineState& state)
{
    return {
        {
            .name = "detect_pandoc",
            .body = [&state](const CommandArgs&) -> CommandReply {
                // The flag is read before the searches begin, so `installing` describes the moment
                // of the call even if setup ends while candidates are probed.
                return detect_pandoc_worker(state.engine_install_running.load());
            },
            .written_documents = {},
        },
        {
            .name = "remove_export_engine",
            .body = [&state](const CommandArgs&) -> CommandReply {
                // Both flags are checked before anything is deleted, and each has its own message
                // because the user has to stop a different thing.
                if (state.engine_install_running.load())
                    return Error("Pause export-engine setup before removing it.");
                if (state.export_running->load())
                    return Error("Cancel the active export before removing its engine.");
                if (auto removed = remove_export_engine_worker(); !removed)
                    return removed.error();
                return Json(nullptr);
            },
            .written_documents = {},
        },
        {
            .name = "execute_pandoc",
            .body = [&state](const CommandArgs& args) -> CommandReply {
                auto request = BRIN_TRY(read_export_request(args));
                // The worker gets the shared cancel cell rather than a copy of its value, so a
                // cancel requested after the start still reaches the run.
                return run_exclusive_export(state, [&] { return execute_pandoc_worker(request, state.export_cancel_requested); });
            },
            .written_documents = {},
            .long_running = true,
        },
    };
}

} // namespace brin::exports
