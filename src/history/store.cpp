/*
 * Keeps earlier contents of documents as separate version files, in one folder per document named
 * by the digest of its path. Storing lists the existing versions, skips content equal to the
 * newest, writes a file under an unused id and hands back the listing from which pruning later
 * works. Listings trust the index while it fits the folder and otherwise read and check every
 * version file, then rewrite the index. Deletions may be queued on the background thread, so
 * listings and reads wait for that queue before looking at the disk.
 */
#include "history/store.h"

#include "history/partial_files.h"
#include "history/version_index.h"
#include "support/app_paths.h"
#include "support/digest.h"
#include "support/documents.h"
#include "support/random.h"
#include "support/utf8.h"
#include "workspace/background_queue.h"
#include "workspace/dir_handle.h"
#include "workspace/document_io.h"
#include "workspace/io_error.h"
#include "workspace/path_text.h"
#include "workspace/unique_fd.h"

#include <algorithm>
#include <ctime>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace brin::history {

using support::Error;
using support::Result;
using workspace::join_path;
using workspace::last_io_error_text;
using workspace::UniqueFd;

namespace {

constexpr std::string_view snapshot_suffix = ".snapshot";

std::string random_uuid()
{
    auto bytes = support::random_bytes(16);
    // These two masks set the version 4 and variant bits of a random UUID and leave the other bits
    // random: 0xAB in byte 6 becomes 0x4B, and 0xFF in byte 8 becomes 0xBF.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    auto hex = support::to_hex(bytes);
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" + hex.substr(20);
}

// Moves a file that failed its check into ".corrupt" beside it, on a best-effort basis: each
// failure simply returns, so a listing never fails because of it. The random suffix keeps a second
// broken file of the same name from replacing the first.
void quarantine(const std::string& folder, const std::string& name)
{
    auto corrupt = join_path(folder, ".corrupt");
    struct stat info {};
    // lstat keeps a symbolic link named ".corrupt" from passing as a folder. EEXIST from mkdir is
    // accepted because the folder may have appeared since the lstat.
    if (lstat(corrupt.c_str(), &info) == 0) {
        if (!S_ISDIR(info.st_mode))
            return;
    } else if (errno != ENOENT || (mkdir(corrupt.c_str(), 0700) != 0 && errno != EEXIST)) {
        return;
    }
    if (support::make_valid_utf8(name) != name)
        return;
    // A failed rename leaves the file where it is; the listing skips it.
    static_cast<void>(rename(join_path(folder, name).c_str(), join_path(corrupt, name + "-" + random_uuid() + ".corrupt").c_str()));
}

// Orders by creation time, newest first, and breaks ties by comparing ids as text. Within one
// millisecond, an id ending in "-1" therefore comes before the same id without that suffix.
bool is_newer(const HistoryVersionSummary& a, const HistoryVersionSummary& b)
{
    if (a.created_ms != b.created_ms)
        return a.created_ms > b.created_ms;
    return a.id > b.id;
}

} // namespace

Result<std::string> version_history_root()
{
    auto data = BRIN_TRY(support::app_data_dir());
    return (data / "version-history").string();
}

std::string document_history_dir(std::string_view root, std::string_view document)
{
    // The digest turns a path of any length, slashes included, into a single folder name of 64 hex
    // digits.
    return join_path(root, sha256_hex(support::make_valid_utf8(document)));
}

Result<std::string> history_version_path(std::string_view root, std::string_view document, std::string_view id)
{
    // Digits and hyphens can form neither a slash nor "..", so a checked id cannot lead out of the
    // document's folder.
    if (!is_valid_version_id(id))
        return Error("invalid history version identifier");
    return join_path(document_history_dir(root, document), std::string(id) + std::string(snapshot_suffix));
}

bool is_valid_version_id(std::string_view id)
{
    return !id.empty() && id.size() <= 80 && std::all_of(id.begin(), id.end(), [](char c) { return (c >= '0' && c <= '9') || c == '-'; });
}

std::string sha256_hex(std::string_view bytes)
{
    return support::to_hex(support::sha256(bytes));
}

Result<HistoryVersion> read_history_version(const std::string& path)
{
    // Waits so that a version already queued for deletion is not read on its way out. Code that
    // runs on the background queue must not call this function, as it would wait for its own job.
    workspace::wait_for_background_jobs();
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0)
        return Error(last_io_error_text());
    if (!S_ISREG(info.st_mode))
        return Error("history version is not a regular file");
    if (static_cast<std::uint64_t>(info.st_size) > version_file_limit)
        return Error("history version exceeds the safety limit");
    // O_NOFOLLOW covers a link put in place after the lstat above, which the regular-file check
    // could not have seen.
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd)
        return Error(last_io_error_text());
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    // Asks for one byte more than the limit, 16781313 in all, so that a file that has grown since
    // the lstat shows up as too large in the next check instead of being cut off unnoticed.
    if (!workspace::read_up_to(fd.get(), bytes, version_file_limit + 1, static_cast<std::size_t>(info.st_size)))
        return Error(last_io_error_text());
    if (bytes.size() > version_file_limit)
        return Error("history version exceeds the safety limit");
    // Only the first newline separates header from content, so the content may hold newlines of
    // its own. With the newline at offset 200, the header is bytes 0 to 199 and the content starts
    // at 201.
    auto newline = bytes.find('\n');
    if (newline == std::string::npos)
        return Error("history version header is invalid");
    if (newline > version_header_limit)
        return Error("history version header is too large");
    auto summary = parse_history_version_header(std::string_view(bytes).substr(0, newline));
    if (!summary)
        return Error("history version header is invalid: " + summary.error().message());
    HistoryVersion version { std::move(*summary), bytes.substr(newline + 1) };
    // The header's length and digest must both match the content, so a truncated or altered file
    // is never returned as a version.
    if (version.content.size() != version.summary.bytes || sha256_hex(version.content) != version.summary.sha256)
        return Error("history version failed its integrity check");
    return version;
}

std::error_code write_history_version_file(const std::string& path, const HistoryVersionSummary& summary, std::string_view content)
{
    // Reads errno at the moment of the call, so it must run before any other system call can
    // overwrite the value.
    auto failure = [] { return std::error_code(errno, std::system_category()); };
    auto folder = workspace::parent_of(path).value_or(".");
    auto temporary = join_path(folder, partial_file_name());
    UniqueFd fd(open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd)
        return failure();
    auto header = write_history_version_header(summary) + "\n";
    // link fails with EEXIST when `path` is taken, whereas rename would replace the version there.
    // The caller relies on that code to try another id.
    if (!workspace::write_all(fd.get(), header.data(), header.size()) || !workspace::write_all(fd.get(), content.data(), content.size())
        || link(temporary.c_str(), path.c_str()) != 0) {
        // The error is saved before unlink, which may change errno.
        auto error = failure();
        unlink(temporary.c_str());
        return error;
    }
    // The file is whole before it gets its name, so no listing sees half a
    // version; it is flushed once named, so that the file's flush carries
    // its name along and the folder's flush finds nothing left to do. The
    // temporary name goes only afterwards, on the background thread: gone
    // earlier, it would give the folder's flush work of its own.
    std::error_code error;
    if (fsync(fd.get()) != 0 || !workspace::sync_folder(folder))
        error = failure();
    workspace::run_in_background([temporary] { unlink(temporary.c_str()); });
    return error;
}

Result<std::vector<HistoryVersionSummary>> list_history_versions(std::string_view root, std::string_view document, Listing listing)
{
    // Pruning still queued would otherwise show versions about to go.
    workspace::wait_for_background_jobs();
    auto folder = document_history_dir(root, document);
    std::vector<HistoryVersionSummary> versions;
    auto opened = workspace::open_listing(folder);
    if (!opened) {
        // A document that has never had a version has no folder, which is an empty history and not
        // an error.
        if (errno == ENOENT)
            return versions;
        return Error(last_io_error_text());
    }
    std::vector<std::string> names;
    std::size_t examined = 0;
    while (auto* entry = readdir(opened.get())) {
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        // The count covers entries of every kind except "." and "..", so the index and temporaries
        // use it up too. Once 512 have been examined, the rest of the folder is left out of this
        // listing.
        if (++examined > listing_entry_limit)
            break;
        if (is_abandoned_partial(name))
            unlink(join_path(folder, name).c_str());
        else if (workspace::extension_of(name) == "snapshot")
            names.push_back(std::move(name));
    }
    // The names just found are passed along so that the index can be compared with the folder.
    // Without a usable index, control falls through to reading every file.
    if (listing == Listing::indexed) {
        if (auto indexed = read_version_index(folder, names)) {
            std::stable_sort(indexed->begin(), indexed->end(), is_newer);
            return std::move(*indexed);
        }
    }
    for (const auto& name : names) {
        auto version = read_history_version(join_path(folder, name));
        // The id in the header must also agree with the file name: "17-5.snapshot" whose header
        // says "17-6" is quarantined, since looking up its id would lead to another file.
        if (version && is_valid_version_id(version->summary.id) && name == version->summary.id + std::string(snapshot_suffix))
            versions.push_back(std::move(version->summary));
        else
            quarantine(folder, name);
    }
    std::stable_sort(versions.begin(), versions.end(), is_newer);
    write_version_index(folder, versions);
    return versions;
}

Result<std::vector<HistoryVersionSummary>> recent_history_versions(std::string_view root, std::string_view document, std::uint64_t limit)
{
    auto versions = BRIN_TRY(list_history_versions(root, document));
    // This can only shrink the list: a limit of 30 with 12 versions gives 12, and a limit of 200
    // with 80 versions gives 50.
    versions.resize(std::min<std::size_t>(versions.size(), std::min<std::uint64_t>(limit, versions_kept)));
    return versions;
}

namespace {

// Deletes what the keeping rule drops from a listing (newest first) and
// records what is left in the index. A version whose deletion fails is
// left out of the index all the same: the next listing then finds that the
// folder does not match and reads every version.
void prune_listed(std::string_view root, std::string_view document, const std::vector<HistoryVersionSummary>& versions)
{
    std::vector<HistoryVersionSummary> kept;
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < versions.size(); ++i) {
        const auto& version = versions[i];
        // A sum that would wrap around is held at the largest value instead, so it fails the size
        // test rather than looking small.
        auto sum = total + version.bytes < total ? std::numeric_limits<std::uint64_t>::max() : total + version.bytes;
        // A version that does not fit is dropped without being added to the total, so an older,
        // smaller one may still be kept. With sizes of 15, 15, 15, 15, 10 and 3 MiB, the fifth
        // would make 70 and goes, while the sixth makes 63 and stays. Dropped versions still use
        // up a position, so nothing after the first 50 is kept.
        if (i < versions_kept && sum <= version_bytes_kept) {
            total = sum;
            kept.push_back(version);
            continue;
        }
        if (auto path = history_version_path(root, document, version.id))
            unlink(path->c_str());
    }
    write_version_index(document_history_dir(root, document), kept);
}

} // namespace

Result<void> prune_document_history(std::string_view root, std::string_view document)
{
    auto versions = list_history_versions(root, document);
    if (!versions)
        return versions.error();
    prune_listed(root, document, *versions);
    return {};
}


// Creates missing parents first by calling itself on each one, and stops at the first folder that
// exists. stat follows links, so a link to a folder counts as one.
Result<void> ensure_private_folder(const std::string& path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return {};
    if (auto parent = workspace::parent_of(path); parent && !parent->empty()) {
        if (auto made = ensure_private_folder(*parent); !made)
            return made;
    }
    if (mkdir(path.c_str(), 0700) != 0) {
        if (errno == EEXIST)
            return {};
        return Error(last_io_error_text());
    }
    // A new folder's own entry must reach the disk before any version in it
    // is relied upon.
    return workspace::sync_folder(workspace::parent_of(path).value_or("/"));
}

void StoredVersion::prune() const
{
    // The job gets its own copies because it may run after this object is gone. The listing is
    // passed along since making a new one on the queue would wait for the queue itself.
    if (summary)
        workspace::run_in_background([root = root, document = document, listing = listing] { prune_listed(root, document, listing); });
}

Result<std::optional<HistoryVersionSummary>> snapshot_document_version(std::string_view root, std::string_view document,
    std::string_view content, std::optional<std::uint64_t> source_modified_ms)
{
    auto stored = BRIN_TRY(store_document_version(root, document, content, source_modified_ms));
    stored.prune();
    return std::move(stored.summary);
}

Result<StoredVersion> store_document_version(std::string_view root, std::string_view document, std::string_view content,
    std::optional<std::uint64_t> source_modified_ms)
{
    if (content.size() > version_content_limit)
        return Error("document exceeds the " + std::to_string(version_content_limit) + "-byte version-history limit");
    auto digest = sha256_hex(content);
    auto versions = BRIN_TRY(list_history_versions(root, document));
    // Only the newest version is compared, so saving A, then B, then A again stores three
    // versions. The empty result has no summary, which makes its prune() do nothing.
    if (!versions.empty() && versions.front().sha256 == digest)
        return StoredVersion {};
    auto folder = document_history_dir(root, document);
    if (auto made = ensure_private_folder(folder); !made)
        return made.error();

    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    if (now.tv_sec < 0)
        return Error("second time provided was later than self");
    auto created_ms = workspace::file_time_ms(now).value_or(std::numeric_limits<std::uint64_t>::max());
    // With created_ms 1700000000123 and 123456789 nanoseconds, the base is
    // "1700000000123-123456789", which uses only characters that a valid id allows.
    auto base = std::to_string(created_ms) + "-" + std::to_string(now.tv_nsec);

    HistoryVersionSummary summary { "", created_ms, content.size(), source_modified_ms, digest };
    // Tries the base, then the base with "-1" up to "-99". Only a taken name leads to another try;
    // any other error ends the store. The id is set before the write because the header records
    // it.
    for (int attempt = 0; attempt < 100; ++attempt) {
        summary.id = attempt == 0 ? base : base + "-" + std::to_string(attempt);
        auto path = BRIN_TRY(history_version_path(root, document, summary.id));
        auto error = write_history_version_file(path, summary, content);
        if (error.value() == EEXIST)
            continue;
        if (error)
            return Error(support::os_error_text(error));
        // Pruning works from the listing above and the new version instead
        // of listing again.
        versions.push_back(summary);
        // The new version is sorted in and not assumed to be first, because the clock may have
        // been set back since the last one. Pruning counts from the front, so it depends on this
        // order.
        std::stable_sort(versions.begin(), versions.end(), is_newer);
        return StoredVersion { summary, std::string(root), std::string(document), std::move(versions) };
    }
    return Error("could not allocate a unique history version identifier");
}

} // namespace brin::history
