#pragma once
// Deterministic workspaces for benchmarks: N Markdown documents of 1 to
// 20 KB in nested folders, with front matter, headings, tags, wiki links
// and Markdown links between them, or N notes shaped like real ones. The same seed always gives the same
// bytes, so figures from different runs and machines compare.
//
//   auto made = bench::generate_workspace("/tmp/ws", 10000);
//   // documents whose number ends in 007 hold the rare word bench::rare_word

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

/// A word that occurs only in documents numbered 7, 1007, 2007, …
inline constexpr std::string_view rare_word = "Zyzzogeton";

struct GeneratedWorkspace {
    std::size_t documents = 0;
    std::uint64_t bytes = 0;
};

/// Fills `root` (created when missing) with `documents` documents.
GeneratedWorkspace generate_workspace(const std::filesystem::path& root, std::size_t documents, std::uint64_t seed = 1);

/// The path of document `index` below the root, e.g. "area-3/topic-12/note-123.md".
std::filesystem::path generated_document_path(std::size_t index);

/// Fills `root` with `documents` notes shaped like a real personal
/// workspace: folders nested two to four deep, names in several scripts
/// with spaces, front matter on most notes, fenced code blocks, and about
/// ten links a note (wiki links by name, some with a heading or a label,
/// and relative Markdown links with encoded spaces), wiki links in tables
/// and callouts, embeds, 1 to 12 KB each.
GeneratedWorkspace generate_notes_workspace(const std::filesystem::path& root, std::size_t documents, std::uint64_t seed = 2);

/// The path of note `index` of that workspace below the root.
std::filesystem::path generated_note_path(std::size_t index);

/// Runs a program with its output sent to /dev/null and waits for it; false
/// when it cannot be started. Used to time ripgrep beside our own calls.
bool run_quietly(std::vector<std::string> args);

} // namespace bench
