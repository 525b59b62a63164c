/*
 * Keeps a folder's version summaries as header lines in one file, and gives them back only when
 * they agree with the folder. Reading checks the index file's type and size, then the syntax and
 * id of its lines, then the set of names, and last the size of the version files. One mismatch
 * discards the whole index rather than a single line.
 */
#include "history/version_index.h"

#include "history/partial_files.h"
#include "history/store.h"
#include "workspace/document_io.h"
#include "workspace/path_text.h"
#include "workspace/unique_fd.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brin::history {

using workspace::join_path;
using workspace::UniqueFd;

namespace {

// Room for a header line of each entry a listing examines.
constexpr std::size_t index_size_limit = listing_entry_limit * (version_header_limit + 1);

// A version file is its header, a line feed and the content, so the summary implies its size: a
// 150-byte header with 1000 bytes of content needs 1151. The header is written again here to learn
// its length.
bool has_expected_size(int folder_fd, const std::string& name, const HistoryVersionSummary& summary)
{
    struct stat info {};
    if (fstatat(folder_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
        return false;
    auto size = static_cast<std::uint64_t>(info.st_size);
    auto header = write_history_version_header(summary).size() + 1;
    // The first test keeps the unsigned subtraction from wrapping when the file is shorter than
    // its header.
    return size >= header && size - header == summary.bytes;
}

} // namespace

std::optional<std::vector<HistoryVersionSummary>> read_version_index(const std::string& folder, std::vector<std::string> snapshot_names)
{
    UniqueFd folder_fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder_fd)
        return std::nullopt;
    UniqueFd fd(openat(folder_fd.get(), std::string(version_index_name).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    struct stat info {};
    if (!fd || fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || static_cast<std::uint64_t>(info.st_size) > index_size_limit)
        return std::nullopt;
    std::string text;
    // Allowing one byte more than the limit reveals a file that grew past it after `fstat`.
    if (!workspace::read_up_to(fd.get(), text, index_size_limit + 1, static_cast<std::size_t>(info.st_size)) || text.size() > index_size_limit)
        return std::nullopt;

    std::vector<HistoryVersionSummary> versions;
    std::vector<std::string> indexed_names;
    for (std::size_t start = 0; start < text.size();) {
        auto end = text.find('\n', start);
        if (end == std::string::npos)
            return std::nullopt;  // a line cut short
        auto summary = parse_history_version_header(std::string_view(text).substr(start, end - start));
        // The id becomes part of a file name below, so it must be valid before it is used.
        if (!summary || !is_valid_version_id(summary->id))
            return std::nullopt;
        indexed_names.push_back(summary->id + ".snapshot");
        versions.push_back(std::move(*summary));
        start = end + 1;
    }
    std::sort(indexed_names.begin(), indexed_names.end());
    std::sort(snapshot_names.begin(), snapshot_names.end());
    // Comparing sorted lists, not sets, also refuses an id that the index repeats. An empty index
    // for a folder without versions matches, and gives an empty list instead of none.
    if (indexed_names != snapshot_names)
        return std::nullopt;
    for (const auto& version : versions)
        if (!has_expected_size(folder_fd.get(), version.id + ".snapshot", version))
            return std::nullopt;
    return versions;
}

void write_version_index(const std::string& folder, const std::vector<HistoryVersionSummary>& versions)
{
    auto path = join_path(folder, version_index_name);
    if (versions.empty()) {
        unlink(path.c_str());
        return;
    }
    std::string text;
    for (const auto& version : versions)
        text += write_history_version_header(version) + "\n";
    auto temporary = join_path(folder, partial_file_name());
    UniqueFd fd(open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd)
        return;
    // The rename swaps in the complete text at once, so a failed write leaves the old index in
    // place and removes just the temporary file.
    if (!workspace::write_all(fd.get(), text.data(), text.size()) || rename(temporary.c_str(), path.c_str()) != 0)
        unlink(temporary.c_str());
}

} // namespace brin::history
