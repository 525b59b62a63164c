#include "workspace/document_io.h"

#include "support/random.h"
#include "workspace/background_queue.h"
#include "workspace/io_error.h"
#include "workspace/path_text.h"
#include "workspace/unique_fd.h"

#include <cerrno>
#include <fcntl.h>
#include <future>
#include <optional>
#include <sys/stat.h>

namespace brin::workspace {

using support::Error;
using support::Result;

std::string document_limit_message()
{
    return "document exceeds the " + std::to_string(document_safety_limit) + "-byte safety limit";
}

Result<DocumentContent> read_document_with_mtime(std::string_view path)
{
    std::string owned(path);
    struct stat info {};
    if (lstat(owned.c_str(), &info) != 0)
        return Error(last_io_error_text());
    if (!S_ISREG(info.st_mode))
        return Error("document is not a regular file");
    if (static_cast<std::uint64_t>(info.st_size) > document_safety_limit)
        return Error(document_limit_message());
    UniqueFd fd(open(owned.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd)
        return Error(last_io_error_text());
    DocumentContent content;
    content.bytes.reserve(static_cast<std::size_t>(info.st_size));
    if (!read_up_to(fd.get(), content.bytes, document_safety_limit + 1, static_cast<std::size_t>(info.st_size)))
        return Error(last_io_error_text());
    if (content.bytes.size() > document_safety_limit)
        return Error(document_limit_message());
    content.modified_ms = file_time_ms(info.st_mtim);
    return content;
}

Result<void> sync_folder(std::string_view folder)
{
    std::string owned(folder);
    UniqueFd fd(open(owned.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd || fsync(fd.get()) != 0)
        return Error(last_io_error_text());
    return {};
}

namespace {

std::string random_temp_name()
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = ".tmp";
    for (auto byte : support::random_bytes(6))
        name += alphabet[byte % 62];
    return name;
}

} // namespace

// The temporary file beside the document; removed unless it was renamed. Not
// in the anonymous namespace: PreparedReplacement's state holds one.
class TemporaryFile {
public:
    static Result<TemporaryFile> create(const std::string& folder, mode_t mode)
    {
        // 62^6 names: a hundred collisions in a row means something else
        // is wrong with the folder.
        for (int attempt = 0; attempt < 100; ++attempt) {
            auto path = join_path(folder, random_temp_name());
            int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
            if (fd >= 0)
                return TemporaryFile(std::move(path), UniqueFd(fd));
            if (errno != EEXIST)
                return Error(failure(path));
        }
        return Error("could not create a temporary file in " + support::path_to_string(folder) + ": too many names taken");
    }

    TemporaryFile(TemporaryFile&& other) noexcept : m_path(std::exchange(other.m_path, {})), m_fd(std::move(other.m_fd)) {}
    TemporaryFile& operator=(TemporaryFile&&) = delete;
    ~TemporaryFile()
    {
        if (!m_path.empty())
            unlink(m_path.c_str());
    }

    int fd() const { return m_fd.get(); }
    const std::string& path() const { return m_path; }
    void keep() { m_path.clear(); }

    /// The current errno's text, naming the temporary file.
    static std::string failure(const std::string& path)
    {
        return last_io_error_text() + " at path \"" + support::path_to_string(path) + "\"";
    }

private:
    TemporaryFile(std::string path, UniqueFd fd) : m_path(std::move(path)), m_fd(std::move(fd)) {}

    std::string m_path;
    UniqueFd m_fd;
};

struct PreparedReplacement::State {
    std::string target;
    std::string folder;
    TemporaryFile temp;
    /// The temporary file's flush, running while the caller does other
    /// work: its errno, 0 once the bytes are on the disk.
    std::future<int> flushed;
};

PreparedReplacement::PreparedReplacement(std::unique_ptr<State> state) : m_state(std::move(state)) {}
PreparedReplacement::PreparedReplacement(PreparedReplacement&&) noexcept = default;
// A dropped replacement waits for the flush before the file is closed.
PreparedReplacement::~PreparedReplacement()
{
    if (m_state && m_state->flushed.valid())
        m_state->flushed.wait();
}

Result<PreparedReplacement> PreparedReplacement::prepare(std::string_view path, std::string_view bytes, NewFileAccess access)
{
    auto parent = parent_of(path);
    if (!parent || parent->empty())
        return Error("document has no parent folder");
    struct stat info {};
    if (stat(parent->c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return Error("document folder does not exist");
    std::string target(path);
    struct stat old {};
    std::optional<mode_t> old_mode;
    if (stat(target.c_str(), &old) == 0)
        old_mode = old.st_mode & 07777;

    // A new file open to others is created with 0666 so that the umask
    // applies, as for any file the user makes; any other starts private,
    // and a replaced one takes the old bits before the flush, so that the
    // flush carries them along.
    auto temp = BRIN_TRY(TemporaryFile::create(*parent, old_mode || access == NewFileAccess::OwnerOnly ? 0600 : 0666));
    if ((old_mode && fchmod(temp.fd(), *old_mode) != 0) || !write_all(temp.fd(), bytes.data(), bytes.size()))
        return Error(TemporaryFile::failure(temp.path()));
    // The flush overlaps the caller's work (keeping the old text as a
    // version lists the history and flushes files of its own, and a
    // listing must not wait for this flush); `commit` waits for it.
    auto flush = std::make_shared<std::packaged_task<int()>>([fd = temp.fd()] { return fsync(fd) == 0 ? 0 : errno; });
    auto flushed = flush->get_future();
    start_in_background([flush] { (*flush)(); });
    return PreparedReplacement(std::make_unique<State>(State { std::move(target), std::move(*parent), std::move(temp), std::move(flushed) }));
}

Result<void> PreparedReplacement::commit()
{
    auto& temp = m_state->temp;
    if (int error = m_state->flushed.get(); error != 0) {
        errno = error;
        return Error(TemporaryFile::failure(temp.path()));
    }
    if (rename(temp.path().c_str(), m_state->target.c_str()) != 0)
        return Error(TemporaryFile::failure(temp.path()));
    temp.keep();
    return sync_folder(m_state->folder);
}

Result<void> replace_document_atomically(std::string_view path, std::string_view bytes, NewFileAccess access)
{
    auto prepared = BRIN_TRY(PreparedReplacement::prepare(path, bytes, access));
    return prepared.commit();
}

Result<void> create_new_file(const std::string& path, std::string_view contents, std::string_view exists_message)
{
    // A new note is its owner's alone, as its first save would make it.
    UniqueFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd)
        return Error(errno == EEXIST ? std::string(exists_message) : last_io_error_text());
    if (!write_all(fd.get(), contents.data(), contents.size())) {
        auto message = last_io_error_text();
        unlink(path.c_str());
        return Error(message);
    }
    return {};
}

} // namespace brin::workspace
