#pragma once
// The web interface's built files, compiled into the program as Brotli
// streams, and the script hashes that the served pages' security policy
// admits. Lookups decompress anew every time; nothing is cached.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brin::config {

struct AssetEntry {
    std::string_view key;                      // "/index.html", "/assets/index-0a1b2c3d.js"
    std::span<const std::uint8_t> compressed;  // Brotli stream
    std::size_t size;                          // uncompressed size
};

enum class CspHashKind { Script, Style };

struct CspHash {
    CspHashKind kind;
    std::string_view text;  // "'sha256-…'"
};

struct PageHashes {
    std::string_view page;  // "/plugin-sandbox.html"
    std::span<const CspHash> hashes;
};

/// A read-only view over one build's files. Entries are sorted by key.
class AssetTable {
public:
    AssetTable(std::span<const AssetEntry> entries, std::span<const CspHash> global_hashes, std::span<const PageHashes> pages)
        : m_entries(entries)
        , m_global(global_hashes)
        , m_pages(pages)
    {
    }

    /// Puts one "/" in front unless the path has one, then finds the exact
    /// key and returns the decompressed bytes.
    std::optional<std::vector<std::uint8_t>> lookup(std::string_view path) const;

    /// The global script hashes followed by the page's own inline hashes.
    std::vector<CspHash> page_hashes(std::string_view key) const;

    /// Every entry in table order with its still compressed bytes.
    void for_each(const std::function<void(const AssetEntry&)>& visit) const;

    /// Kept for the shell's asset interface; the table needs no set-up.
    void setup() const { }

private:
    const AssetEntry* find(std::string_view key) const;

    std::span<const AssetEntry> m_entries;
    std::span<const CspHash> m_global;
    std::span<const PageHashes> m_pages;
};

/// Decompresses one Brotli stream; none for a damaged stream.
std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> stream, std::size_t size_hint);

/// The table generated from this build's web files.
const AssetTable& embedded_assets();

} // namespace brin::config
