/*
 * Writes a whole file by filling a temporary one in the same folder and then giving it the
 * target's name. commit_file settles the permission bits, has OwnedFile write and flush the bytes,
 * and only then renames, or calls place_new when an existing target must be refused. An early
 * return on an error lets OwnedFile's destructor remove the unfinished file. The folder is flushed
 * last, once the name is in place.
 */
#include "shell/file_commit.h"

#include "support/os_error.h"
#include "support/random.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brin::shell {

namespace {

using support::Error;
using support::Result;

Error failure(std::string_view action, const std::string& path, int error_number)
{
    return Error("failed to " + std::string(action) + " " + path + ": " + support::os_error_text(error_number));
}

std::string temporary_name()
{
    // 62 characters, so each random byte picks one by its remainder: 200 % 62 is 14, the letter O.
    // The slight bias towards the first letters does no harm, because O_EXCL in create_temporary
    // catches a clash.
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = ".";
    for (auto byte : support::random_bytes(10))
        name += alphabet[byte % 62];
    return name + ".tmp";
}

// An open file that is removed again unless `keep` was called.
class OwnedFile {
public:
    OwnedFile(std::string path, int fd) : m_path(std::move(path)), m_fd(fd) {}
    // A copy would close the same descriptor and unlink the same path a second time.
    OwnedFile(const OwnedFile&) = delete;
    OwnedFile& operator=(const OwnedFile&) = delete;
    // After finish the descriptor is already -1 and after keep the path is empty, so each part of
    // the clean-up runs only while it is still owed.
    ~OwnedFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_path.empty())
            ::unlink(m_path.c_str());
    }

    const std::string& path() const { return m_path; }
    int fd() const { return m_fd; }
    void keep() { m_path.clear(); }

    /// Writes everything, flushes and closes; the errno of the first failure.
    int finish(std::span<const std::uint8_t> bytes, const CommitCalls& calls)
    {
        std::size_t done = 0;
        // A write may take fewer bytes than it was given: if 4 of 10 are taken, the next call
        // starts at offset 4 with 6 left. Empty input skips the loop and still gets flushed and
        // closed.
        while (done < bytes.size()) {
            auto written = calls.write(m_fd, bytes.data() + done, bytes.size() - done);
            if (written < 0 && errno == EINTR)
                continue;
            // A write that returns 0 sets no errno, so EIO stands in for it; looping on would
            // never end.
            if (written <= 0)
                return written < 0 ? errno : EIO;
            done += static_cast<std::size_t>(written);
        }
        // The flush comes before the caller's rename, so that the target's name never points at
        // contents that are not yet on the disk.
        if (::fsync(m_fd) != 0)
            return errno;
        // The descriptor is given up before the close, so the destructor cannot close that number
        // again, even when close reports an error.
        int closed = ::close(std::exchange(m_fd, -1));
        return closed == 0 ? 0 : errno;
    }

private:
    std::string m_path;
    int m_fd;
};

Result<std::unique_ptr<OwnedFile>> create_temporary(const std::filesystem::path& folder, mode_t mode)
{
    // 62^10 names: a clash a hundred times over means the folder is broken.
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto path = (folder / temporary_name()).string();
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd >= 0)
            return std::make_unique<OwnedFile>(path, fd);
        // Only a name clash is worth another try; an error such as a missing folder or a full disk
        // would come back with every name.
        if (errno != EEXIST)
            return failure("write", path, errno);
    }
    return Error("failed to write in " + folder.string() + ": no free temporary name");
}

void sync_folder(const std::filesystem::path& folder)
{
    // The rename is done; a folder that cannot be flushed still holds it.
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        static_cast<void>(::fsync(fd));
        ::close(fd);
    }
}

// Tells "this route is not offered here" from a real failure. EEXIST is not among these, so an
// existing target ends place_new at once instead of falling through to the next route.
bool lacks_route(int error_number)
{
    return error_number == EINVAL || error_number == ENOSYS || error_number == EPERM || error_number == EOPNOTSUPP;
}

// The create-new routes, from the temporary file already written.
Result<void> place_new(const std::string& path, OwnedFile& temp, std::span<const std::uint8_t> bytes, mode_t creation_mode,
    const CommitCalls& calls)
{
    if (calls.rename_noreplace(temp.path().c_str(), path.c_str()) == 0) {
        temp.keep();
        return {};
    }
    if (!lacks_route(errno))
        return failure("create", path, errno);
    if (calls.link(temp.path().c_str(), path.c_str()) == 0)
        return {};  // the temporary name goes when `temp` does
    if (!lacks_route(errno))
        return failure("create", path, errno);
    // The temporary file cannot be moved here, so the bytes are written a second time. With
    // creation_mode the target gets the same access as the temporary file: 0600 for an owner-only
    // file, else 0666 less the umask.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, creation_mode);
    if (fd < 0)
        return failure("create", path, errno);
    OwnedFile target(path, fd);
    if (int error_number = target.finish(bytes, calls))
        return failure("write", path, error_number);
    // Without this the destructor would delete the finished target.
    target.keep();
    return {};
}

} // namespace

CommitCalls CommitCalls::system()
{
    return {
        [](const char* from, const char* to) { return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE); },
        [](const char* from, const char* to) { return ::link(from, to); },
        [](int fd, const void* data, std::size_t size) { return ::write(fd, data, size); },
    };
}

Result<void> commit_file(const std::string& path, std::span<const std::uint8_t> bytes, CommitMode mode, CommitAccess access,
    const CommitCalls& calls)
{
    // The temporary file must be in the target's own folder, since a rename cannot cross file
    // systems.
    auto folder = std::filesystem::path(path).parent_path();
    struct stat old {};
    // Stays empty for a new file with ordinary access. When replacing a 0640 file, the mask turns
    // st_mode 0100640 into 0640, dropping the file type bits.
    std::optional<mode_t> fixed_mode;
    if (access == CommitAccess::OwnerOnly)
        fixed_mode = 0600;
    else if (mode == CommitMode::Replace && ::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        fixed_mode = old.st_mode & 07777;
    // A new file is created with 0666 so that the umask applies; any other
    // starts private and takes its bits before any byte is written.
    const mode_t creation_mode = fixed_mode ? 0600 : 0666;
    auto temp = BRIN_TRY(create_temporary(folder, creation_mode));
    // fchmod ignores the umask, so the bits come out exactly as asked.
    if (fixed_mode && ::fchmod(temp->fd(), *fixed_mode) != 0)
        return failure("write", path, errno);
    if (int error_number = temp->finish(bytes, calls))
        return failure("write", path, error_number);
    if (mode == CommitMode::CreateNew) {
        if (auto placed = place_new(path, *temp, bytes, creation_mode, calls); !placed)
            return placed.error();
    } else {
        if (::rename(temp->path().c_str(), path.c_str()) != 0)
            return failure("write", path, errno);
        // The temporary name went with the rename, so nothing is left to remove.
        temp->keep();
    }
    // The earlier fsync covered the contents only; the new name is an entry in the folder and
    // needs its own flush.
    sync_folder(folder);
    return {};
}

} // namespace brin::shell
