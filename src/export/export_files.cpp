/*
 * Wraps the file operations of an export so that system failures come back as values instead of
 * exceptions. Writing returns the error text, the existence check answers false, and removal drops
 * the error.
 */
#include "export/export_files.h"

#include "support/os_error.h"
#include "support/utf8.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace brin::exports {

namespace fs = std::filesystem;
using support::Error;

support::Result<void> write_text_file(const fs::path& path, std::string_view text)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return Error(support::os_error_text(errno));
    while (!text.empty()) {
        // write may take only part of the data: with 10 bytes left and 4 accepted, the next round
        // sends the other 6.
        auto written = ::write(fd, text.data(), text.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0) {
            // The text is taken before close, which may overwrite errno.
            auto message = support::os_error_text(errno);
            ::close(fd);
            return Error(message);
        }
        text.remove_prefix(static_cast<size_t>(written));
    }
    // Some file systems report a failed write only on close.
    if (::close(fd) != 0)
        return Error(support::os_error_text(errno));
    return {};
}

bool target_path_exists(const fs::path& path)
{
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

void remove_path_quietly(const fs::path& path)
{
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

std::optional<std::string> utf8_file_name(const fs::path& path)
{
    const std::string name = path.filename().native();
    if (name.empty() || !support::is_valid_utf8(name))
        return std::nullopt;
    return name;
}

std::optional<fs::path> hidden_sibling(const fs::path& path, std::string_view kind, std::string_view uuid)
{
    auto name = utf8_file_name(path);
    if (!name)
        return std::nullopt;
    // For /docs/a.docx, kind "backup" and uuid U this gives /docs/.a.docx.brindlemar-backup-U.
    // Staying in the same folder lets callers swap files by rename.
    return path.parent_path() / ("." + *name + ".brindlemar-" + std::string(kind) + "-" + std::string(uuid));
}

} // namespace brin::exports
