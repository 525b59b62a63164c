// The index commands beside ripgrep counting wiki-link openers in the same
// folder in the same run, on two generated workspaces: 10,000 uniform
// documents ("Uniform") and 6,280 notes shaped like a real multilingual
// workspace ("Notes"). For each: a cold scan (nothing read before), the
// same scan with nothing changed, a scan after touching 10 files, a tag
// query and a backlinks call on the warm index, a rename with link
// updates, applied, and the Library's opening up to its first Notes rows
// (the Notes view's first, short query, on a cold and on a warm index; the
// whole scan follows once those rows are painted; also on 1,000 uniform
// documents, "Thousand"). Peak memory is reported against the workspace's
// Markdown bytes; run one workspace at a time for that figure
// (`--benchmark_filter=Notes`).

#include "index/commands.h"
#include "index/index_cache.h"
#include "index/query.h"
#include "links/commands.h"
#include "workspace_generator.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using brin::support::CommandArgs;
using brin::support::Json;

struct Workspace {
    std::string root;
    std::uint64_t bytes = 0;
    std::size_t documents = 0;
    std::filesystem::path (*path_of)(std::size_t) = nullptr;
    /// A well-linked note that the rename benchmark moves back and forth.
    std::size_t renamed = 0;
    std::string tag;
};

std::filesystem::path bench_folder()
{
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "brin-index-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        return std::filesystem::path(pattern);
    }();
    return folder;
}

Workspace make_workspace(const char* name, std::size_t documents, bench::GeneratedWorkspace (*generate)(const std::filesystem::path&, std::size_t, std::uint64_t),
    std::uint64_t seed, std::filesystem::path (*path_of)(std::size_t), std::size_t renamed, std::string tag)
{
    Workspace w;
    w.root = (bench_folder() / name).string();
    w.documents = documents;
    w.bytes = generate(w.root, documents, seed).bytes;
    w.path_of = path_of;
    w.renamed = renamed;
    w.tag = std::move(tag);
    return w;
}

const Workspace& uniform()
{
    static const Workspace made = make_workspace("uniform", 10000, bench::generate_workspace, 1, bench::generated_document_path, 123, "#tag-7");
    return made;
}

const Workspace& thousand()
{
    static const Workspace made = make_workspace("thousand", 1000, bench::generate_workspace, 3, bench::generated_document_path, 12, "#tag-7");
    return made;
}

const Workspace& notes()
{
    static const Workspace made = make_workspace("notes", 6280, bench::generate_notes_workspace, 2, bench::generated_note_path, 42, "#topic-7");
    return made;
}

brin::support::CommandReply call(const std::string& name, Json args)
{
    // Progress of a first build goes nowhere here: the time is what is measured.
    for (auto& command : brin::index::index_commands([](std::string_view, const Json&) {}))
        if (command.name == name)
            return command.body(CommandArgs(name, std::move(args)));
    for (auto& command : brin::workspace::rewrite_commands())
        if (command.name == name)
            return command.body(CommandArgs(name, std::move(args)));
    return brin::support::Error("no such command");
}

void report_memory(benchmark::State& state, const Workspace& workspace)
{
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    auto peak = static_cast<double>(usage.ru_maxrss) * 1024.0;
    state.counters["peak_MiB"] = peak / 1048576.0;
    state.counters["peak_per_workspace_byte"] = peak / static_cast<double>(workspace.bytes);
}

// Each call answers with JSON text, as the page receives it; `before`
// runs untimed ahead of each call, and one untimed call warms the index.
template<typename Before>
void run_command(benchmark::State& state, const Workspace& workspace, const std::string& name, const Json& args, Before before)
{
    static_cast<void>(call(name, args));
    std::size_t size = 0;
    for (auto _ : state) {
        state.PauseTiming();
        before();
        state.ResumeTiming();
        auto reply = call(name, args);
        if (!reply) {
            state.SkipWithError(reply.error().message().c_str());
            break;
        }
        size = std::move(reply).text().size();
    }
    state.counters["reply_bytes"] = static_cast<double>(size);
    report_memory(state, workspace);
}

Json roots_of(const Workspace& workspace)
{
    return { { "roots", { workspace.root } } };
}

// The Notes view asks for this many rows first (web/knowledge/views/notes-view.ts).
constexpr std::uint64_t library_first_rows = 50;

// The index built with nothing read before, as on the first opening of a
// session, answered as JSON text: the whole scan, or with `first_rows` the
// Library's first rows (the Notes view's short query without filters).
void cold(benchmark::State& state, const Workspace& workspace, bool first_rows)
{
    std::size_t size = 0;
    for (auto _ : state) {
        brin::index::IndexCache cache;
        auto snapshot = cache.refresh({ workspace.root });
        if (!snapshot) {
            state.SkipWithError(snapshot.error().message().c_str());
            break;
        }
        if (!first_rows) {
            size = brin::index::scan_reply_text(**snapshot).text.size();
            continue;
        }
        auto rows = brin::index::query_index(**snapshot, {}, library_first_rows);
        if (!rows) {
            state.SkipWithError(rows.error().message().c_str());
            break;
        }
        size = brin::index::workspace_query_reply_text(*rows).text.size();
    }
    state.counters["reply_bytes"] = static_cast<double>(size);
    report_memory(state, workspace);
}

void cold_scan(benchmark::State& state, const Workspace& workspace)
{
    cold(state, workspace, false);
}

void library_open_cold(benchmark::State& state, const Workspace& workspace)
{
    cold(state, workspace, true);
}

// Every later opening: the short query on the warm index, which walks
// the folders again to find what changed.
void library_open_warm(benchmark::State& state, const Workspace& workspace)
{
    auto query = roots_of(workspace);
    query["query"] = Json::object();
    query["limit"] = library_first_rows;
    run_command(state, workspace, "query_workspace_index", query, [] {});
}

// Only the writing of the scan reply from the warm index's records.
void scan_reply(benchmark::State& state, const Workspace& workspace)
{
    auto snapshot = brin::index::shared_index_cache().refresh({ workspace.root });
    if (!snapshot) {
        state.SkipWithError(snapshot.error().message().c_str());
        return;
    }
    std::size_t size = 0;
    for (auto _ : state)
        size = brin::index::scan_reply_text(**snapshot).text.size();
    state.counters["reply_bytes"] = static_cast<double>(size);
    report_memory(state, workspace);
}

void touch(const Workspace& workspace, std::size_t first, std::size_t count)
{
    for (std::size_t i = first; i < first + count; ++i) {
        auto path = std::filesystem::path(workspace.root) / workspace.path_of((i * 97) % workspace.documents);
        utimensat(AT_FDCWD, path.c_str(), nullptr, 0);
    }
}

void warm_scan(benchmark::State& state, const Workspace& workspace)
{
    run_command(state, workspace, "scan_workspace_index", roots_of(workspace), [] {});
}

void scan_after_touching(benchmark::State& state, const Workspace& workspace)
{
    std::size_t round = 0;
    run_command(state, workspace, "scan_workspace_index", roots_of(workspace), [&] { touch(workspace, 10 * round++, 10); });
}

void tag_query(benchmark::State& state, const Workspace& workspace)
{
    auto args = roots_of(workspace);
    args["query"] = { { "tags", { workspace.tag } } };
    run_command(state, workspace, "query_workspace_index", args, [] {});
}

void backlinks(benchmark::State& state, const Workspace& workspace)
{
    auto args = roots_of(workspace);
    args["target"] = workspace.path_of(workspace.renamed).generic_string();
    run_command(state, workspace, "workspace_backlinks", args, [] {});
}

// Renames the note to a new name and back, one rename per iteration.
void rename_with_links(benchmark::State& state, const Workspace& workspace)
{
    auto relative = workspace.path_of(workspace.renamed);
    auto folder = relative.parent_path();
    std::string names[2] = { relative.filename().string(), "Renamed note " + std::to_string(workspace.renamed) + ".md" };
    // An earlier run of this benchmark may have left the note renamed.
    int current = std::filesystem::exists(std::filesystem::path(workspace.root) / folder / names[0]) ? 0 : 1;
    static_cast<void>(call("scan_workspace_index", roots_of(workspace)));
    for (auto _ : state) {
        Json args = { { "root", workspace.root }, { "sourceRelative", (folder / names[current]).generic_string() },
            { "newName", names[1 - current] }, { "apply", true }, { "rewriteLinks", true } };
        auto reply = call("rename_workspace_file", args);
        if (!reply) {
            state.SkipWithError(reply.error().message().c_str());
            break;
        }
        current = 1 - current;
    }
    report_memory(state, workspace);
}

void ripgrep(benchmark::State& state, const Workspace& workspace)
{
    for (auto _ : state) {
        if (!bench::run_quietly({ "rg", "--count-matches", "\\[\\[", workspace.root })) {
            state.SkipWithError("rg is not installed");
            break;
        }
    }
}

void register_all(const char* name, const Workspace& (*workspace)())
{
    using Body = void (*)(benchmark::State&, const Workspace&);
    const std::pair<const char*, Body> benchmarks[] = {
        { "Ripgrep", ripgrep },
        { "ColdScan", cold_scan },
        { "WarmScan", warm_scan },
        { "ScanReply", scan_reply },
        { "LibraryOpenCold", library_open_cold },
        { "LibraryOpenWarm", library_open_warm },
        { "TagQuery", tag_query },
        { "Backlinks", backlinks },
        // Touched files are read again for two seconds: after the queries.
        { "ScanAfterTouching10", scan_after_touching },
        { "RenameWithLinks", rename_with_links },
    };
    for (const auto& [label, body] : benchmarks)
        benchmark::RegisterBenchmark((std::string(name) + "/" + label).c_str(), [body, workspace](benchmark::State& state) { body(state, workspace()); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Renames keep the replaced texts as versions: here, not in the
    // user's own data folder.
    setenv("XDG_DATA_HOME", (bench_folder() / "data").c_str(), 1);
    register_all("Uniform", uniform);
    register_all("Notes", notes);
    using Body = void (*)(benchmark::State&, const Workspace&);
    const std::pair<const char*, Body> thousand_benchmarks[] = {
        { "Thousand/LibraryOpenCold", library_open_cold },
        { "Thousand/LibraryOpenWarm", library_open_warm },
    };
    for (const auto& [label, body] : thousand_benchmarks)
        benchmark::RegisterBenchmark(label, [body](benchmark::State& state) { body(state, thousand()); })->Unit(benchmark::kMillisecond)->UseRealTime();
    // Generated before any timing starts. A file changed within two
    // seconds of a walk is read again by the next one; real notes are
    // older than that, so the warm figures wait until these are too.
    static_cast<void>(uniform());
    static_cast<void>(notes());
    static_cast<void>(thousand());
    std::this_thread::sleep_for(std::chrono::seconds(3));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(bench_folder());
    return 0;
}
