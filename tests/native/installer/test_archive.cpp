/*
 * Produces the archives that installer tests unpack, including shapes an ordinary packer would not
 * make. One writer turns a list of entries into a complete compressed TAR. The other works in two
 * passes: it captures a lone TAR header in memory, then compresses those bytes as raw data, so the
 * gzip layer is complete while the TAR inside ends early. Setup failures are thrown as exceptions,
 * and owning pointers release the libarchive handles on the way out.
 */
#include "test_archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>

namespace brin::installer::testing {

namespace {

struct WriterDeleter {
    void operator()(archive* handle) const { archive_write_free(handle); }
};
using Writer = std::unique_ptr<archive, WriterDeleter>;

// Lets warnings through and throws on the failed and fatal codes, which lie below ARCHIVE_WARN.
// `handle` must still be alive, since the error text belongs to it.
void check(int status, archive* handle)
{
    if (status < ARCHIVE_WARN)
        throw std::runtime_error(archive_error_string(handle));
}

unsigned type_bits(ArchiveEntry::Type type)
{
    switch (type) {
    case ArchiveEntry::Type::Folder: return AE_IFDIR;
    case ArchiveEntry::Type::Symlink: return AE_IFLNK;
    case ArchiveEntry::Type::Fifo: return AE_IFIFO;
    // Hard links fall in here with plain files: TAR marks them by their link target, which
    // write_tar sets separately.
    default: return AE_IFREG;
    }
}

} // namespace

void write_tar(const std::filesystem::path& file, const std::vector<ArchiveEntry>& entries, Compression compression)
{
    Writer writer(archive_write_new());
    // Format and filter must be chosen before the archive is opened, as libarchive refuses to
    // change them later.
    check(archive_write_set_format_pax_restricted(writer.get()), writer.get());
    check(compression == Compression::Gzip ? archive_write_add_filter_gzip(writer.get())
                                           : archive_write_add_filter_zstd(writer.get()),
        writer.get());
    check(archive_write_open_filename(writer.get(), file.c_str()), writer.get());
    for (const auto& item : entries) {
        std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), archive_entry_free);
        archive_entry_set_pathname(entry.get(), item.path.c_str());
        archive_entry_set_filetype(entry.get(), type_bits(item.type));
        archive_entry_set_perm(entry.get(), static_cast<mode_t>(item.mode));
        if (item.type == ArchiveEntry::Type::Symlink)
            archive_entry_set_symlink(entry.get(), item.content.c_str());
        if (item.type == ArchiveEntry::Type::Hardlink)
            archive_entry_set_hardlink(entry.get(), item.content.c_str());
        bool has_data = item.type == ArchiveEntry::Type::File;
        // The size has to be set before the header is written. Links, folders and fifos declare 0,
        // because for links `content` holds the target and not data.
        archive_entry_set_size(entry.get(), has_data ? static_cast<la_int64_t>(item.content.size()) : 0);
        check(archive_write_header(writer.get(), entry.get()), writer.get());
        if (has_data && !item.content.empty())
            archive_write_data(writer.get(), item.content.data(), item.content.size());
    }
    check(archive_write_close(writer.get()), writer.get());
}

void write_tar_declaring(const std::filesystem::path& file, const std::string& path, std::uint64_t declared_size)
{
    // Capture the header bytes unblocked, then refuse further output so that
    // libarchive gives up instead of padding gigabytes of zeros.
    struct Capture {
        std::string bytes;
        bool closed = false;
    } capture;
    {
        Writer writer(archive_write_new());
        archive_write_set_format_pax_restricted(writer.get());
        // With a block size of 0, libarchive hands over the header at once instead of holding it
        // back to fill a block, so it is already in `bytes` when the sink closes.
        archive_write_set_bytes_per_block(writer.get(), 0);
        auto on_write = [](archive*, void* data, const void* buffer, size_t length) -> la_ssize_t {
            auto* sink = static_cast<Capture*>(data);
            if (sink->closed)
                return -1;
            sink->bytes.append(static_cast<const char*>(buffer), length);
            return static_cast<la_ssize_t>(length);
        };
        check(archive_write_open2(writer.get(), &capture, nullptr, on_write, nullptr, nullptr), writer.get());
        std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), archive_entry_free);
        archive_entry_set_pathname(entry.get(), path.c_str());
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), 0644);
        archive_entry_set_size(entry.get(), static_cast<la_int64_t>(declared_size));
        check(archive_write_header(writer.get(), entry.get()), writer.get());
        // Freeing the writer at the end of this scope tries to finish the entry, and from here on
        // the callback answers -1. `capture` is declared outside the scope so that it outlives
        // that last call.
        capture.closed = true;
    }
    // Wrap the captured TAR bytes in gzip.
    Writer raw(archive_write_new());
    // The raw format writes only the data of its single entry, so the entry name "data" does not
    // appear in the output and the size is that of the captured header.
    check(archive_write_set_format_raw(raw.get()), raw.get());
    check(archive_write_add_filter_gzip(raw.get()), raw.get());
    check(archive_write_open_filename(raw.get(), file.c_str()), raw.get());
    std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), archive_entry_free);
    archive_entry_set_pathname(entry.get(), "data");
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_size(entry.get(), static_cast<la_int64_t>(capture.bytes.size()));
    check(archive_write_header(raw.get(), entry.get()), raw.get());
    archive_write_data(raw.get(), capture.bytes.data(), capture.bytes.size());
    check(archive_write_close(raw.get()), raw.get());
}

// The line is echoed inside single quotes, so `version_line` must not contain one. Mode 0755 makes
// the script executable once unpacked, and README gives the archive a second, plain file.
std::vector<ArchiveEntry> script_release(const std::string& executable_path, const std::string& version_line, int exit_code)
{
    return {
        ArchiveEntry::file(executable_path,
            "#!/bin/sh\necho '" + version_line + "'\nexit " + std::to_string(exit_code) + "\n", 0755),
        ArchiveEntry::file("README", "release notes\n"),
    };
}

} // namespace brin::installer::testing
