// Workspace search and the atomic save with its version snapshot, each
// beside a reference measured in the same run: ripgrep over the same
// folder, and a bare write + fsync + rename of the same bytes.

#include "history/saves.h"
#include "history/store.h"
#include "workspace/background_queue.h"
#include "workspace/document_io.h"
#include "workspace/search.h"
#include "workspace_generator.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

const std::filesystem::path& bench_folder()
{
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "brin-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        return std::filesystem::path(pattern);
    }();
    return folder;
}

const std::string& workspace()
{
    static const std::string root = [] {
        auto path = bench_folder() / "workspace";
        bench::generate_workspace(path, 10000);
        return path.string();
    }();
    return root;
}

void BM_SearchRareWord(benchmark::State& state)
{
    const auto& root = workspace();
    std::size_t hits = 0;
    for (auto _ : state)
        hits = brin::workspace::search_workspace(root, bench::rare_word, std::nullopt).hits.size();
    state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(BM_SearchRareWord)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RipgrepRareWord(benchmark::State& state)
{
    const auto& root = workspace();
    for (auto _ : state) {
        if (!bench::run_quietly({ "rg", "-i", "-F", std::string(bench::rare_word), root })) {
            state.SkipWithError("rg is not installed");
            break;
        }
    }
}
BENCHMARK(BM_RipgrepRareWord)->Unit(benchmark::kMillisecond)->UseRealTime();

const std::string one_mebibyte_a(1 << 20, 'a');
const std::string one_mebibyte_b(1 << 20, 'b');

// Saves alternate between two texts so that every save stores a version.
// state.range(0): versions already stored (0: the document's versions are
// removed before each save, its folder stays as after any first save; 50:
// the history stays full, one version in, one pruned). The pruning a save
// queues runs on the background thread; the next save's listing waits
// for it.
void BM_WriteTextAtomic(benchmark::State& state)
{
    auto history = (bench_folder() / "history").string();
    auto doc = (bench_folder() / "save.md").string();
    brin::workspace::wait_for_background_jobs();
    std::filesystem::remove_all(history);
    std::ofstream(doc) << "start";
    bool empty = state.range(0) == 0;
    for (int i = 0; i < state.range(0); ++i)
        static_cast<void>(brin::history::write_text_atomic(history, doc, i % 2 ? one_mebibyte_a : one_mebibyte_b));
    std::size_t round = 0;
    for (auto _ : state) {
        if (empty) {
            state.PauseTiming();
            // The previous save's queued pruning is done before its folder
            // is cleared.
            brin::workspace::wait_for_background_jobs();
            std::error_code ignored;
            auto folder = brin::history::document_history_dir(history, doc);
            for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
                std::filesystem::remove(entry.path(), ignored);
            // The removals reach the disk here, not in the timed save's
            // first flush.
            static_cast<void>(brin::workspace::sync_folder(folder));
            state.ResumeTiming();
        }
        if (!brin::history::write_text_atomic(history, doc, ++round % 2 ? one_mebibyte_a : one_mebibyte_b))
            state.SkipWithError("save failed");
    }
}
BENCHMARK(BM_WriteTextAtomic)->Arg(0)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareWriteFsyncRename(benchmark::State& state)
{
    auto doc = (bench_folder() / "bare.md").string();
    auto temp = doc + ".tmp";
    std::size_t round = 0;
    for (auto _ : state) {
        const auto& bytes = ++round % 2 ? one_mebibyte_a : one_mebibyte_b;
        int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) || fsync(fd) != 0)
            state.SkipWithError("write failed");
        close(fd);
        rename(temp.c_str(), doc.c_str());
    }
}
BENCHMARK(BM_BareWriteFsyncRename)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(bench_folder());
    return 0;
}
