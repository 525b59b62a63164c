#pragma once
// Unpacking a verified release archive into a fresh staging folder. The
// archive comes from outside, so every entry is checked before it is
// written: its normalised path must stay inside staging, links must point
// inside it, only files, folders and links are accepted, no path appears
// twice, and the entry count and declared total size are capped. libarchive
// writes with its secure flags on top, so nothing is written through a link.

#include "support/result.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace brin::installer {

enum class ArchiveCompression { Gzip, Zstd };

inline constexpr std::uint64_t max_archive_entries = 100000;
inline constexpr std::uint64_t max_expanded_size = 8589934592ull;  // 8 GiB

/// Components joined by "/", "." skipped; none for a root or "..".
std::optional<std::string> normalize_archive_entry_path(std::string_view path);

/// Whether `target`, resolved from the folder of `entry_path`, stays inside.
bool relative_link_stays_inside(std::string_view entry_path, std::string_view target);

support::Result<std::uint64_t> add_expanded_size(std::uint64_t total, std::uint64_t size);

/// Empties (or creates) `staging`, then unpacks the compressed TAR into it.
support::Result<void> extract_verified_tar(const std::filesystem::path& archive,
    const std::filesystem::path& staging, ArchiveCompression compression);

/// The export engine's archive: a gzip TAR holding a regular file "pandoc"
/// within five folder levels; answers its path.
support::Result<std::filesystem::path> extract_verified_archive(const std::filesystem::path& archive,
    const std::filesystem::path& staging);

/// The local runtime's archive: a Zstandard TAR holding bin/ollama; answers
/// that path.
support::Result<std::filesystem::path> extract_runtime_archive(const std::filesystem::path& archive,
    const std::filesystem::path& staging);

/// The first regular file named "pandoc" at most `max_depth` folder levels
/// below `root`, in listing order; links are not followed.
std::optional<std::filesystem::path> find_pandoc_below(const std::filesystem::path& root, int max_depth = 4);

} // namespace brin::installer
