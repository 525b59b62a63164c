/*
 * Finds a file by its key, unpacks its Brotli bytes into a new vector and gathers the policy
 * hashes that apply to a page. The table only views data owned elsewhere and changes none of it.
 * An unknown key and a stream that cannot be unpacked both come back from lookup as an empty
 * optional.
 */
#include "config/asset_table.h"

#include <algorithm>
#include <brotli/decode.h>
#include <memory>

namespace brin::config {

std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> stream, std::size_t size_hint)
{
    std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), BrotliDecoderDestroyInstance);
    if (!state)
        return std::nullopt;

    std::vector<std::uint8_t> out;
    out.reserve(size_hint);
    const std::uint8_t* next_in = stream.data();
    std::size_t available_in = stream.size();
    std::uint8_t buffer[16384];
    // The decoder has the whole input from the start, so further passes mainly drain output. A
    // 40,000-byte file needs at least three, since one pass adds at most 16,384 bytes.
    for (;;) {
        std::uint8_t* next_out = buffer;
        std::size_t available_out = sizeof buffer;
        auto status = BrotliDecoderDecompressStream(state.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
        out.insert(out.end(), buffer, next_out);
        if (status == BROTLI_DECODER_RESULT_SUCCESS)
            return out;
        // Wanting more input when none is left means the stream was cut short; without this test
        // the loop would not end.
        if (status == BROTLI_DECODER_RESULT_ERROR || (status == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT && available_in == 0))
            return std::nullopt;
    }
}

const AssetEntry* AssetTable::find(std::string_view key) const
{
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), key,
        [](const AssetEntry& entry, std::string_view wanted) { return entry.key < wanted; });
    // The search stops at the first key not below the wanted one, which may belong to another
    // file.
    if (it == m_entries.end() || it->key != key)
        return nullptr;
    return &*it;
}

std::optional<std::vector<std::uint8_t>> AssetTable::lookup(std::string_view path) const
{
    std::string key;
    if (!path.starts_with('/'))
        key = "/";
    key += path;
    const AssetEntry* entry = find(key);
    if (!entry)
        return std::nullopt;
    // The first capacity is the compressed size; the vector grows from there.
    return brotli_decompress(entry->compressed, entry->compressed.size());
}

// Adds no leading slash, unlike lookup, so the key must be spelled as in the table. A page without
// hashes of its own gets the global ones.
std::vector<CspHash> AssetTable::page_hashes(std::string_view key) const
{
    std::vector<CspHash> hashes(m_global.begin(), m_global.end());
    for (const auto& page : m_pages) {
        if (page.page == key)
            hashes.insert(hashes.end(), page.hashes.begin(), page.hashes.end());
    }
    return hashes;
}

void AssetTable::for_each(const std::function<void(const AssetEntry&)>& visit) const
{
    for (const auto& entry : m_entries)
        visit(entry);
}

} // namespace brin::config
