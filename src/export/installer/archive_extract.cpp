/*
 * Unpacks a compressed TAR into an emptied staging folder and answers the path of the program
 * expected inside it. The two archive-specific entry points both go through extract_verified_tar,
 * which prepares the folder, opens a libarchive reader and disk writer, and hands them to a loop
 * that checks and writes one entry at a time. Path rules work on plain text, while the link check
 * looks at what earlier entries have already put on disk, so it has to run just before each write.
 * The first failure ends the run, and entries written up to then stay in staging until it is next
 * prepared.
 */
#include "export/installer/archive_extract.h"
#include "support/os_error.h"

#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace brin::installer {

namespace fs = std::filesystem;

namespace {

using support::Error;

// libarchive uses one handle type for reading and writing; separate deleters pair each handle with
// its own free function.
struct ReaderDeleter {
    void operator()(archive* handle) const { archive_read_free(handle); }
};
struct WriterDeleter {
    void operator()(archive* handle) const { archive_write_free(handle); }
};
using Reader = std::unique_ptr<archive, ReaderDeleter>;
using Writer = std::unique_ptr<archive, WriterDeleter>;

using support::os_error_text;

std::string archive_error_text(archive* handle)
{
    // The text is null when no error was recorded, and a std::string must not be built from null.
    const char* text = archive_error_string(handle);
    return text ? text : "unknown archive error";
}

std::vector<std::string_view> split_components(std::string_view path)
{
    // The parts are views into `path`, so the caller's text must outlive them.
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // With `<=`, a trailing slash or an empty path still yields a last, empty part: "a//b/" gives
    // "a", "", "b", "". Callers skip the empty ones, and the result always has at least one part.
    while (start <= path.size()) {
        auto slash = path.find('/', start);
        if (slash == std::string_view::npos)
            slash = path.size();
        parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

// Empties the staging folder and creates it again.
support::Result<void> prepare_staging(const fs::path& staging)
{
    std::error_code error;
    // Leftovers of an earlier run would otherwise mix with the new tree and could be taken for
    // unpacked files.
    if (fs::exists(staging, error)) {
        fs::remove_all(staging, error);
        if (error)
            return Error(os_error_text(error));
    }
    fs::create_directories(staging, error);
    if (error)
        return Error(os_error_text(error));
    return {};
}

// True when some folder on the way to `relative` below `root` is a link;
// writing there would land wherever the link points.
bool passes_through_link(const fs::path& root, std::string_view relative)
{
    auto parts = split_components(relative);
    fs::path current = root;
    // Stops before the last part, which is the entry itself: for "a/b/c" only a and a/b below the
    // root are looked at.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        current /= std::string(parts[i]);
        struct stat info {};
        // lstat describes the link itself; stat would follow it and report the folder behind it.
        if (::lstat(current.c_str(), &info) != 0)
            return false;  // missing from here on: libarchive creates real folders
        if (S_ISLNK(info.st_mode))
            return true;
    }
    return false;
}

// libarchive's own refusals under the secure flags, as opposed to I/O errors.
bool is_secure_refusal(archive* writer)
{
    // Only the wording of the message depends on this answer; the extraction fails either way.
    if (archive_errno(writer) != -1 /* libarchive's own refusals */)
        return false;
    std::string text = archive_error_text(writer);
    return text.find("symlink") != std::string::npos || text.find("'..'") != std::string::npos
        || text.find("absolute") != std::string::npos;
}

constexpr const char* escaped_message = "The verified archive entry escaped its staging folder.";

support::Result<void> check_entry_type(archive_entry* entry, const std::string& path)
{
    // Asked before the file type, since a hard link is marked by its target and not by a type of
    // its own. The target is a path from the archive's root, so it is normalised like an entry's
    // path and not resolved from the link's folder.
    if (const char* target = archive_entry_hardlink(entry)) {
        auto normalised = normalize_archive_entry_path(target);
        if (!normalised || normalised->empty())
            return Error("The verified archive contains an unsafe hard link.");
        return {};
    }
    switch (archive_entry_filetype(entry)) {
    case AE_IFREG:
    case AE_IFDIR:
        return {};
    case AE_IFLNK: {
        const char* target = archive_entry_symlink(entry);
        if (!target || *target == '\0')
            return Error("The verified archive link has no target.");
        // A symbolic link's target counts from the folder holding the link, hence the entry's path
        // is needed too.
        if (!relative_link_stays_inside(path, target))
            return Error("The verified archive contains an unsafe symbolic link.");
        return {};
    }
    default:
        return Error("The verified archive contains an unsupported entry type.");
    }
}

// Hard-link entries may carry no target at all; libarchive reports those as
// links whose target is empty, so they are told apart before the type check.
bool is_hardlink_without_target(archive_entry* entry)
{
    const char* target = archive_entry_hardlink(entry);
    return target && *target == '\0';
}

support::Result<void> copy_entry_data(archive* reader, archive* writer)
{
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    while (true) {
        // Each block comes with its offset in the file, which is passed on to the writer so that
        // gaps in a sparse file stay where they belong.
        int status = archive_read_data_block(reader, &block, &size, &offset);
        if (status == ARCHIVE_EOF)
            return {};
        // libarchive's codes fall with severity, so this stops on failed and fatal results and
        // lets warnings pass.
        if (status < ARCHIVE_WARN)
            return Error("The verified archive entry could not be unpacked: " + archive_error_text(reader));
        if (archive_write_data_block(writer, block, size, offset) < ARCHIVE_WARN)
            return Error("The verified archive entry could not be unpacked: " + archive_error_text(writer));
    }
}

support::Result<void> unpack_entries(archive* reader, archive* writer, const fs::path& staging)
{
    std::set<std::string> seen;
    std::uint64_t taken = 0;
    std::uint64_t expanded = 0;
    while (true) {
        if (taken == max_archive_entries) {
            // The limit is reached only when one more entry actually follows.
            archive_entry* extra = nullptr;
            if (archive_read_next_header(reader, &extra) == ARCHIVE_EOF)
                return {};
            return Error("The verified archive contains too many entries.");
        }
        archive_entry* entry = nullptr;
        int status = archive_read_next_header(reader, &entry);
        if (status == ARCHIVE_EOF)
            return {};
        if (status < ARCHIVE_WARN)
            return Error("The verified TAR entry could not be read: " + archive_error_text(reader));
        // Counted before the path is looked at, so a skipped root folder uses up the limit too.
        ++taken;

        const char* raw_path = archive_entry_pathname(entry);
        auto path = normalize_archive_entry_path(raw_path ? raw_path : "");
        if (!path)
            return Error("The verified archive contains an unsafe path.");
        if (path->empty()) {
            // An entry such as "./" stands for staging itself, which already exists; anything but
            // a folder needs a name.
            if (archive_entry_filetype(entry) == AE_IFDIR && !archive_entry_hardlink(entry))
                continue;
            return Error("The verified archive contains an empty file path.");
        }
        // Compares normalised paths, so "./bin/x" and "bin/x" count as the same entry.
        if (!seen.insert(*path).second)
            return Error("The verified archive contains a duplicate path.");
        if (is_hardlink_without_target(entry))
            return Error("The verified archive link has no target.");
        if (auto type = check_entry_type(entry, *path); !type)
            return type.error();
        auto declared = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : 0;
        // Added before anything is written, so an entry that passes the limit leaves no data on
        // disk. An unset or negative size counts as 0.
        expanded = BRIN_TRY(add_expanded_size(expanded, static_cast<std::uint64_t>(std::max<la_int64_t>(declared, 0))));

        if (passes_through_link(staging, *path))
            return Error(escaped_message);
        // Both names become full paths below staging; left relative, they would be resolved from
        // the process's working folder. The hard-link target can be dereferenced because
        // check_entry_type has already refused one that does not normalise.
        archive_entry_copy_pathname(entry, (staging / *path).c_str());
        if (const char* target = archive_entry_hardlink(entry))
            archive_entry_copy_hardlink(entry, (staging / *normalize_archive_entry_path(target)).c_str());
        if (archive_write_header(writer, entry) < ARCHIVE_WARN) {
            if (is_secure_refusal(writer))
                return Error(escaped_message);
            return Error("The verified archive entry could not be unpacked: " + archive_error_text(writer));
        }
        if (archive_entry_size(entry) > 0) {
            if (auto copied = copy_entry_data(reader, writer); !copied)
                return copied.error();
        }
        if (archive_write_finish_entry(writer) < ARCHIVE_WARN)
            return Error("The verified archive entry could not be unpacked: " + archive_error_text(writer));
    }
}

} // namespace

std::optional<std::string> normalize_archive_entry_path(std::string_view path)
{
    if (path.starts_with('/'))
        return std::nullopt;
    std::string out;
    for (auto part : split_components(path)) {
        // "./bin//pandoc/" becomes "bin/pandoc". A path with nothing left, such as "./", gives an
        // empty string, which callers must tell apart from a refusal.
        if (part.empty() || part == ".")
            continue;
        // Refused even where it would stay inside, as in "a/../b", so accepted paths need no
        // resolving.
        if (part == "..")
            return std::nullopt;
        if (!out.empty())
            out += '/';
        out += part;
    }
    return out;
}

bool relative_link_stays_inside(std::string_view entry_path, std::string_view target)
{
    if (target.empty() || target.starts_with('/'))
        return false;
    auto entry = normalize_archive_entry_path(entry_path);
    std::vector<std::string_view> position;
    if (entry && !entry->empty()) {
        auto parts = split_components(*entry);
        // Drops the link's own name, leaving its folder as the starting point. The views point
        // into `entry`, which lives until the function returns.
        parts.pop_back();
        position = std::vector<std::string_view>(parts.begin(), parts.end());
    }
    for (auto part : split_components(target)) {
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            // Checked at each step, not only at the end. From "a/b/link", "../../x" empties the
            // position and then adds x, which is accepted; "../../../x" finds nothing left to
            // leave at its third step.
            if (position.empty())
                return false;
            position.pop_back();
        } else {
            position.push_back(part);
        }
    }
    return true;
}

support::Result<std::uint64_t> add_expanded_size(std::uint64_t total, std::uint64_t size)
{
    std::uint64_t sum = 0;
    // A total of exactly max_expanded_size passes and one byte more fails. Without the overflow
    // test, a huge size could wrap round to a small sum.
    if (__builtin_add_overflow(total, size, &sum) || sum > max_expanded_size)
        return Error("The verified archive expands beyond Brindlemar's safety limit.");
    return sum;
}

support::Result<void> extract_verified_tar(const fs::path& archive_path, const fs::path& staging_path,
    ArchiveCompression compression)
{
    if (auto prepared = prepare_staging(staging_path); !prepared)
        return prepared.error();
    // Canonical, so the link checks below never trip over links that lead
    // to the data folder itself.
    std::error_code error;
    auto staging = fs::canonical(staging_path, error);
    if (error)
        return Error(os_error_text(error));

    // archive_read_open_fd leaves closing to the caller. The closer is declared before the reader
    // and writer, so the descriptor outlives both.
    int fd = ::open(archive_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Error(os_error_text(errno));
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer { fd };

    Reader reader(archive_read_new());
    archive_read_support_format_tar(reader.get());
    if (compression == ArchiveCompression::Zstd) {
        // libarchive answers a warning when it has to run an external zstd program; asking for
        // ARCHIVE_OK accepts built-in support only.
        if (archive_read_support_filter_zstd(reader.get()) != ARCHIVE_OK)
            return Error("The verified Zstandard archive could not be read: " + archive_error_text(reader.get()));
    } else {
        archive_read_support_filter_gzip(reader.get());
    }
    if (archive_read_open_fd(reader.get(), fd, 64 * 1024) != ARCHIVE_OK)
        return Error("The verified TAR entry could not be read: " + archive_error_text(reader.get()));

    Writer writer(archive_write_disk_new());
    // The flag against absolute paths is left out on purpose: unpack_entries passes full paths,
    // and it would refuse each of them.
    archive_write_disk_set_options(writer.get(),
        ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT);
    return unpack_entries(reader.get(), writer.get(), staging);
}

std::optional<fs::path> find_pandoc_below(const fs::path& root, int max_depth)
{
    std::error_code error;
    // The depth falls by one per folder, so with 4 the file may lie in root itself or up to four
    // folders below, as in a/b/c/d/pandoc.
    if (max_depth < 0 || !fs::is_directory(root, error))
        return std::nullopt;
    for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        // Reads the status without following links, so a link counts as neither folder nor file
        // here.
        auto status = it->symlink_status(error);
        if (error) {
            // One unreadable entry is passed over; left set, the error would end the loop.
            error.clear();
            continue;
        }
        if (fs::is_directory(status)) {
            if (auto found = find_pandoc_below(it->path(), max_depth - 1))
                return found;
        } else if (fs::is_regular_file(status) && it->path().filename() == "pandoc") {
            return it->path();
        }
    }
    return std::nullopt;
}

support::Result<fs::path> extract_verified_archive(const fs::path& archive, const fs::path& staging)
{
    if (auto extracted = extract_verified_tar(archive, staging, ArchiveCompression::Gzip); !extracted)
        return extracted.error();
    auto executable = find_pandoc_below(staging);
    if (!executable)
        return Error("The official archive did not contain the expected Pandoc executable.");
    return *executable;
}

support::Result<fs::path> extract_runtime_archive(const fs::path& archive, const fs::path& staging)
{
    if (auto extracted = extract_verified_tar(archive, staging, ArchiveCompression::Zstd); !extracted)
        return extracted.error();
    auto executable = staging / "bin" / "ollama";
    std::error_code error;
    // The error argument makes a missing file answer false where the other overload could throw.
    if (!fs::is_regular_file(executable, error))
        return Error("The official archive did not contain the expected Ollama runtime.");
    return executable;
}

} // namespace brin::installer
