#pragma once
// Builds TAR archives for the installer tests with libarchive's writer.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace brin::installer::testing {

struct ArchiveEntry {
    enum class Type { File, Folder, Symlink, Hardlink, Fifo };
    Type type { Type::File };
    std::string path;
    std::string content;  // file data, or the link target
    int mode { 0644 };

    static ArchiveEntry file(std::string path, std::string content, int mode = 0644)
    {
        return { Type::File, std::move(path), std::move(content), mode };
    }
    static ArchiveEntry folder(std::string path) { return { Type::Folder, std::move(path), {}, 0755 }; }
    static ArchiveEntry symlink(std::string path, std::string target)
    {
        return { Type::Symlink, std::move(path), std::move(target), 0777 };
    }
    static ArchiveEntry hardlink(std::string path, std::string target)
    {
        return { Type::Hardlink, std::move(path), std::move(target), 0644 };
    }
    static ArchiveEntry fifo(std::string path) { return { Type::Fifo, std::move(path), {}, 0644 }; }
};

enum class Compression { Gzip, Zstd };

/// Writes a compressed pax TAR holding `entries` in order.
void write_tar(const std::filesystem::path& file, const std::vector<ArchiveEntry>& entries, Compression compression);

/// A gzip TAR whose single entry declares `declared_size` bytes but stops
/// after its header, for size-limit checks that must fail before any data.
void write_tar_declaring(const std::filesystem::path& file, const std::string& path, std::uint64_t declared_size);

/// The release layouts the installer tests use: an executable script at
/// `executable_path` printing `version_line` and exiting with `exit_code`.
std::vector<ArchiveEntry> script_release(const std::string& executable_path, const std::string& version_line, int exit_code = 0);

} // namespace brin::installer::testing
