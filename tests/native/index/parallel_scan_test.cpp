// The parallel scan must answer exactly what a sequential one does, also
// when a budget stops the walk part way, and the scan reply written by the
// workers must equal the JSON of the sequentially built records.

#include "index/index_builder.h"

#include "temp_workspace.h"

#include <gtest/gtest.h>

#include <random>

using namespace brin::index;

namespace {

std::string generated_document(std::mt19937& random, int number)
{
    static const char* const pieces[] = {
        "# Heading {}\n", "## Sub heading with `code` and [[note-{}|label]]\n", "See [[note-{}]] and ![[image-{}.png]].\n",
        "A [link](folder/note-{}.md \"title\") and <https://example.com/{}>.\n", "Tags #tag-{} and #Mixed/Case-{}\n",
        "```\n[[not-a-link-{}]] #not-a-tag\n```\n", "[ref {}][r{}]\n\n[r{}]: <dest {}.md>\n", "Plain words, ünïcode ✓ {}\r\n",
        "| a | [[cell-{}]] |\n|---|---|\n| x | y |\n", "> quoted [[q-{}]]\n> more\n",
    };
    std::string text;
    if (random() % 3 == 0)
        text += "---\ntitle: Doc " + std::to_string(number) + "\ntags: [one, two-" + std::to_string(number % 5) + "]\n---\n";
    for (int line = 0, lines = static_cast<int>(random() % 40); line < lines; ++line) {
        std::string piece = pieces[random() % std::size(pieces)];
        for (auto at = piece.find("{}"); at != std::string::npos; at = piece.find("{}"))
            piece.replace(at, 2, std::to_string(random() % 50));
        text += piece;
    }
    return text;
}

TEST(ParallelScan, EqualsSequentialScanAtEveryBudgetStop)
{
    TempWorkspace workspace;
    std::mt19937 random(7);
    for (int i = 0; i < 240; ++i) {
        std::string folder = "area-" + std::to_string(i % 4) + (i % 3 ? "/sub-" + std::to_string(i % 5) : "");
        workspace.write(folder + "/Note " + std::to_string(i) + (i % 7 ? ".md" : ".markdown"), generated_document(random, i));
    }
    workspace.write("big.md", std::string(5000, 'x'));

    IndexBudgets full;
    full.max_file_bytes = 4096;
    std::vector<IndexBudgets> budgets(5, full);
    budgets[1].max_documents = 97;
    budgets[2].max_total_bytes = 20000;
    budgets[3].max_entries = 150;
    budgets[4].max_directories = 9;

    for (auto& sequential : budgets) {
        sequential.extraction_workers = 0;
        auto parallel = sequential;
        parallel.extraction_workers = 5;
        auto expected = build_workspace_index({ workspace.root() }, sequential).value();
        EXPECT_GT(expected.documents.size(), 0u);
        EXPECT_EQ(expected.truncated, &sequential != &budgets.front());
        EXPECT_EQ(expected.stats.skipped_oversized, 1u);
        EXPECT_EQ(build_workspace_index({ workspace.root() }, parallel).value(), expected);
        EXPECT_EQ(workspace_index_reply({ workspace.root() }, parallel).value().dump(), workspace_index_json(std::move(expected)).dump());
    }
}

} // namespace
