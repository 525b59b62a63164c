// The index commands over the generated 10,000-document workspace, beside
// ripgrep counting wiki-link openers in the same folder in the same run:
// the scan, a tag query and a backlinks call each rebuild the whole index.
// Peak memory is reported against the workspace's size.

#include "index/commands.h"
#include "workspace_generator.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using brin::support::CommandArgs;
using brin::support::Json;

struct Workspace {
    std::filesystem::path folder;
    std::string root;
    std::uint64_t bytes = 0;
};

const Workspace& workspace()
{
    static const Workspace made = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "brin-index-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        Workspace w;
        w.folder = pattern;
        w.root = (w.folder / "workspace").string();
        w.bytes = bench::generate_workspace(w.root, 10000).bytes;
        return w;
    }();
    return made;
}

brin::support::CommandReply call(const std::string& name, Json args)
{
    for (auto& command : brin::index::index_commands())
        if (command.name == name)
            return command.body(CommandArgs(name, std::move(args)));
    return brin::support::Error("no such command");
}

void report_memory(benchmark::State& state)
{
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    auto peak = static_cast<double>(usage.ru_maxrss) * 1024.0;
    state.counters["peak_MiB"] = peak / 1048576.0;
    state.counters["peak_per_workspace_byte"] = peak / static_cast<double>(workspace().bytes);
}

// Each call answers with JSON text, as the page receives it.
void run_command(benchmark::State& state, const std::string& name, const Json& args)
{
    std::size_t size = 0;
    for (auto _ : state) {
        auto reply = call(name, args);
        if (!reply) {
            state.SkipWithError(reply.error().message().c_str());
            break;
        }
        size = reply->dump().size();
    }
    state.counters["reply_bytes"] = static_cast<double>(size);
    report_memory(state);
}

void BM_ScanWorkspaceIndex(benchmark::State& state)
{
    run_command(state, "scan_workspace_index", { { "roots", { workspace().root } } });
}
BENCHMARK(BM_ScanWorkspaceIndex)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TagQuery(benchmark::State& state)
{
    run_command(state, "query_workspace_index", { { "roots", { workspace().root } }, { "query", { { "tags", { "#tag-7" } } } } });
}
BENCHMARK(BM_TagQuery)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Backlinks(benchmark::State& state)
{
    run_command(state, "workspace_backlinks", { { "roots", { workspace().root } }, { "target", "note-123" } });
}
BENCHMARK(BM_Backlinks)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RipgrepWikiLinks(benchmark::State& state)
{
    for (auto _ : state) {
        if (!bench::run_quietly({ "rg", "--count-matches", "\\[\\[", workspace().root })) {
            state.SkipWithError("rg is not installed");
            break;
        }
    }
}
BENCHMARK(BM_RipgrepWikiLinks)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Generated before any timing starts.
    static_cast<void>(workspace());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(workspace().folder);
    return 0;
}
