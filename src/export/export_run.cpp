#include "export/export_run.h"

#include "export/engine_location.h"
#include "export/export_files.h"
#include "export/export_placement.h"
#include "export/latex_diagrams.h"
#include "export/pandoc_command.h"
#include "support/documents.h"
#include "support/os_error.h"
#include "support/random.h"
#include "support/unicode.h"
#include "support/utf8.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace brin::exports {

namespace fs = std::filesystem;
using support::Error;
using support::Json;
using support::Result;

namespace {

// The private folder of one run, removed with its content however the
// run ends.
class StagingFolder {
public:
    static Result<StagingFolder> create()
    {
        std::error_code error;
        auto temp = fs::temp_directory_path(error);
        if (error)
            return Error("A private export workspace could not be created: " + support::os_error_text(error));
        std::string pattern = (temp / "brindlemar-export-XXXXXX").native();
        if (!::mkdtemp(pattern.data()))
            return Error("A private export workspace could not be created: " + support::os_error_text(errno));
        return StagingFolder(pattern);
    }

    StagingFolder(StagingFolder&& other) noexcept : m_path(std::exchange(other.m_path, {})) {}
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;
    ~StagingFolder()
    {
        if (!m_path.empty())
            remove_path_quietly(m_path);
    }

    const fs::path& path() const { return m_path; }

private:
    explicit StagingFolder(fs::path path) : m_path(std::move(path)) {}
    fs::path m_path;
};

std::string replace_all(std::string text, std::string_view from, std::string_view to)
{
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

bool names_resource_folders(const std::vector<std::string>& args)
{
    return std::find(args.begin() + 1, args.end(), "--resource-path") != args.end();
}

std::string staged_document_name(const std::string& source_name)
{
    auto name = utf8_file_name(fs::path(source_name));
    if (!name || name->starts_with('-') || !support::is_supported_document(*name))
        return "Untitled.md";
    return *name;
}

// The engine's explanation: the first characters of its standard error,
// exactly as written, or a plain message when it wrote only white space.
std::string engine_failure_message(const fs::path& stderr_file)
{
    std::string bytes(max_engine_error_chars * 4, '\0');
    std::ifstream in(stderr_file, std::ios::binary);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(in ? bytes.size() : static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    auto text = support::make_valid_utf8(bytes);
    size_t chars = 0, end = 0;
    while (end < text.size() && chars < max_engine_error_chars) {
        ++end;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            ++end;
        ++chars;
    }
    text.resize(end);
    if (support::trim_white_space(text).empty())
        return "Pandoc export failed";
    return text;
}

enum class Ending { Exited, Cancelled, TimedOut };

struct Watched {
    Ending ending = Ending::Exited;
    support::ExitStatus status;
};

// Polls the engine until it exits, the cancel flag is set or the time
// limit passes; in the last two cases the engine is killed and reaped.
Watched watch_engine(support::ChildProcess& child, const SharedFlag& cancel, std::chrono::milliseconds time_limit)
{
    const auto started = std::chrono::steady_clock::now();
    for (;;) {
        if (auto status = child.try_wait())
            return { Ending::Exited, *status };
        if (cancel->load()) {
            child.kill();
            return { Ending::Cancelled, {} };
        }
        if (std::chrono::steady_clock::now() - started >= time_limit) {
            child.kill();
            return { Ending::TimedOut, {} };
        }
        std::this_thread::sleep_for(export_poll_interval);
    }
}

Json export_complete(const std::string& destination)
{
    return Json { { "ok", true }, { "outputPath", destination }, { "message", "Export complete" } };
}

} // namespace

support::CommandReply run_pandoc_export(const fs::path& executable, const ExportRequest& request,
    const SharedFlag& cancel, std::chrono::milliseconds time_limit)
{
    const auto target = BRIN_TRY(check_export_request(request));
    const fs::path destination(target.destination);
    const auto& diagrams = request.generated_assets;
    const bool latex_diagrams = target.format == "latex" && !diagrams.empty();

    auto staging = BRIN_TRY(StagingFolder::create());

    std::string markdown = request.markdown;
    std::string diagram_folder(staged_diagram_folder);
    if (latex_diagrams) {
        diagram_folder = BRIN_TRY(prepare_latex_diagram_folder(destination));
        markdown = replace_all(std::move(markdown), std::string(staged_diagram_folder) + "/", diagram_folder + "/");
    } else if (!diagrams.empty() && names_resource_folders(request.arguments)) {
        // Given resource folders, the engine looks for pictures only there and
        // not in its working folder, the staging folder: searching that too
        // would let a relative reference climb out of it to any file of the
        // user. The staged diagrams are named by their full path instead.
        markdown = replace_all(std::move(markdown), std::string(staged_diagram_folder) + "/",
            (staging.path() / staged_diagram_folder).native() + "/");
    }
    if (!diagrams.empty()) {
        if (auto staged = stage_latex_diagram_assets(staging.path(), diagram_folder, diagrams); !staged)
            return staged.error();
    }

    const auto document = staging.path() / staged_document_name(request.source_name);
    if (auto written = write_text_file(document, markdown); !written)
        return written.error().with_context("The current document could not be staged for export");

    auto temporary_output = hidden_sibling(destination, "export", support::uuid_v4());
    if (!temporary_output)
        return Error("The export filename is invalid");

    // The engine reads the staged copy and writes beside the destination,
    // never the destination itself.
    auto args = request.arguments;
    args[0] = document.native();
    auto output = std::find(args.begin() + 1, args.end(), "--output");
    *(output + 1) = temporary_output->native();
    // The engine reads only the files named here: a document cannot make it
    // read or fetch anything else. Pictures reach it inside the document.
    args.insert(args.begin() + 1, "--sandbox");
    // An e-book writes its formulas as MathML, which readers draw; without it
    // they stay TeX source. Word and OpenDocument write formula objects of
    // their own without being asked.
    if (target.format == "epub")
        args.insert(args.begin() + 2, "--mathml");

    const auto stderr_file = staging.path() / "pandoc.stderr";
    if (auto created = write_text_file(stderr_file, ""); !created)
        return created.error().with_context("The export log could not be prepared");

    auto child = support::ChildProcess::spawn(pandoc_export_process(executable, std::move(args), staging.path(), stderr_file));
    if (!child)
        return Error("The export engine could not start: " + child.error().message);

    const auto watched = watch_engine(*child, cancel, time_limit);
    if (watched.ending != Ending::Exited) {
        remove_path_quietly(*temporary_output);
        return Error(watched.ending == Ending::Cancelled
                ? "Export cancelled. The previous output was left unchanged."
                : "Export timed out. The previous output was left unchanged.");
    }
    if (!watched.status.success()) {
        remove_path_quietly(*temporary_output);
        return Error(engine_failure_message(stderr_file));
    }
    std::error_code error;
    if (!fs::is_regular_file(fs::symlink_status(*temporary_output, error))) {
        remove_path_quietly(*temporary_output);
        return Error("Pandoc completed without creating the requested file");
    }

    if (!latex_diagrams) {
        if (auto placed = place_export_output(*temporary_output, destination); !placed) {
            remove_path_quietly(*temporary_output);
            return placed.error();
        }
        return export_complete(target.destination);
    }

    const auto parent = destination.parent_path(); // the checks made the destination absolute
    auto temporary_folder = hidden_sibling(parent / diagram_folder, "export", support::uuid_v4());
    if (!temporary_folder) {
        remove_path_quietly(*temporary_output);
        return Error("The diagram staging folder is invalid");
    }
    auto placed = stage_latex_diagram_assets(parent, temporary_folder->filename().native(), diagrams);
    if (placed)
        placed = place_export_with_diagrams(*temporary_output, destination, *temporary_folder, parent / diagram_folder);
    if (!placed) {
        remove_path_quietly(*temporary_output);
        remove_path_quietly(*temporary_folder);
        return placed.error();
    }
    return export_complete(target.destination);
}

support::CommandReply execute_pandoc_worker(const ExportRequest& request, const SharedFlag& cancel,
    std::chrono::milliseconds time_limit)
{
    auto engine = find_export_engine();
    if (!engine)
        return Error("The export engine is not installed. Choose Install export engine and try again.");
    return run_pandoc_export(*engine, request, cancel, time_limit);
}

support::CommandReply run_exclusive_export(ExportEngineState& state, const std::function<support::CommandReply()>& run)
{
    bool idle = false;
    if (!state.export_running->compare_exchange_strong(idle, true))
        return Error("Another export is already running.");
    state.export_cancel_requested->store(false);
    // Given back on every way out of the run, so that a failure can never
    // leave every later export refused.
    struct Release {
        ExportEngineState& state;
        ~Release()
        {
            state.export_cancel_requested->store(false);
            state.export_running->store(false);
        }
    } release { state };
    return run();
}

} // namespace brin::exports
