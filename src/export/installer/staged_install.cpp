/*
 * Writes the record of an install into a staged folder and swaps that folder in for the installed
 * one. The record has to come first, since the swap moves the staged folder away with everything
 * in it. The swap is made of renames, so both folders must be on the same file system.
 */
#include "export/installer/staged_install.h"
#include "support/os_error.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

namespace brin::installer {

namespace fs = std::filesystem;
using support::Error;

using support::os_error_text;

support::Result<void> write_install_record(const InstallRecord& record, const fs::path& staging)
{
    // nlohmann::json keeps its keys sorted, which is the record's order.
    nlohmann::json object {
        { "asset", record.asset },
        { "downloadUrl", record.download_url },
        { "release", record.release },
        { "sha256", record.sha256 },
        { "source", record.source },
    };
    auto text = object.dump(2);
    auto fail = [](int number) {
        return Error("The install record could not be saved: " + os_error_text(number));
    };
    int fd = ::open((staging / install_record_file_name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return fail(errno);
    std::size_t written = 0;
    // write may take fewer bytes than asked, so the loop goes on from the count already written;
    // an interrupted call is tried again.
    while (written < text.size()) {
        auto count = ::write(fd, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            // close can change errno, so the number is kept first.
            int number = errno;
            ::close(fd);
            return fail(number);
        }
        written += static_cast<std::size_t>(count);
    }
    if (::close(fd) != 0)
        return fail(errno);
    return {};
}

support::Result<void> install_staged_runtime(const fs::path& staging, const fs::path& runtime)
{
    fs::path previous = runtime;
    previous += ".previous";
    std::error_code error;
    if (fs::exists(previous, error)) {
        // A rename can't replace a folder that has content, so a leftover copy would block the
        // move below.
        fs::remove_all(previous, error);
        if (error)
            return Error(os_error_text(error));
    }
    // symlink_status doesn't follow links, so a `runtime` that is a link, even a dangling one, is
    // moved aside too.
    if (fs::exists(fs::symlink_status(runtime, error))) {
        fs::rename(runtime, previous, error);
        if (error)
            return Error(os_error_text(error));
    }
    fs::rename(staging, runtime, error);
    if (error) {
        // A separate code for the move back, so that the message below still tells why the swap
        // failed.
        std::error_code ignored;
        if (fs::exists(fs::symlink_status(previous, ignored)))
            fs::rename(previous, runtime, ignored);
        return Error("The verified runtime could not be installed: " + os_error_text(error));
    }
    std::error_code ignored;
    fs::remove_all(previous, ignored);
    return {};
}

} // namespace brin::installer
