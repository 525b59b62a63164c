// The parallel scan must answer exactly what a sequential one does, also
// when a budget stops the walk part way.

#include "index/index_builder.h"

#include "generated_document.h"
#include "temp_workspace.h"

#include <gtest/gtest.h>

using namespace brin::index;

namespace {

TEST(ParallelScan, EqualsSequentialScanAtEveryBudgetStop)
{
    TempWorkspace workspace;
    // The fixed seed gives the same random sequence on each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int i = 0; i < 240; ++i) {
        std::string folder = "area-" + std::to_string(i % 4) + (i % 3 ? "/sub-" + std::to_string(i % 5) : "");
        workspace.write(folder + "/Note " + std::to_string(i) + (i % 7 ? ".md" : ".markdown"), generated_document(random, i));
    }
    // At 5000 bytes it exceeds the 4096 set below, which accounts for the one oversized file
    // expected under every budget.
    workspace.write("big.md", std::string(5000, 'x'));

    IndexBudgets full;
    full.max_file_bytes = 4096;
    std::vector<IndexBudgets> budgets(5, full);
    // Entry 0 gets no tighter limit; each of the others lowers one so that the walk stops early.
    budgets[1].max_documents = 97;
    budgets[2].max_total_bytes = 20000;
    budgets[3].max_entries = 150;
    budgets[4].max_directories = 9;

    for (auto& sequential : budgets) {
        sequential.extraction_workers = 0;
        auto parallel = sequential;
        parallel.extraction_workers = 5;
        auto expected = build_workspace_index({ workspace.root() }, sequential).value();
        // Keeps two empty results from passing as equal.
        EXPECT_GT(expected.documents.size(), 0u);
        // Only the first budget may finish the walk. The loop variable is a reference, so its
        // address tells which budget it is.
        EXPECT_EQ(expected.truncated, &sequential != &budgets.front());
        EXPECT_EQ(expected.stats.skipped_oversized, 1u);
        EXPECT_EQ(build_workspace_index({ workspace.root() }, parallel).value(), expected);
    }
}

} // namespace
