/*
 * Reads a file whole into memory and refuses one over the cap. The size is tested twice: as fstat
 * gives it, before a byte is read, and again on what was read. read_file_capped adds only the
 * repair to valid UTF-8.
 */
#include "workspace/read_capped.h"

#include "support/utf8.h"
#include "workspace/io_error.h"
#include "workspace/unique_fd.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace brin::workspace {

using support::Error;
using support::Result;

Result<std::string> read_raw_capped(std::string_view path, std::uint64_t cap)
{
    auto limit_error = [cap] { return Error("file exceeds the " + std::to_string(cap) + "-byte limit"); };
    UniqueFd fd(open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return Error(last_io_error_text());
    struct stat info {};
    if (fstat(fd.get(), &info) != 0)
        return Error(last_io_error_text());
    if (static_cast<std::uint64_t>(info.st_size) > cap)
        return limit_error();
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    // One byte past the cap is asked for so that growth shows: with a cap of 10, 11 bytes read
    // mean too long.
    if (!read_up_to(fd.get(), bytes, static_cast<std::size_t>(cap) + 1, static_cast<std::size_t>(info.st_size)))
        return Error(last_io_error_text());
    if (bytes.size() > cap)
        return limit_error();
    return bytes;
}

Result<CappedText> read_file_capped(std::string_view path, std::uint64_t cap)
{
    auto bytes = BRIN_TRY(read_raw_capped(path, cap));
    CappedText result;
    // Counted before the repair, which can change the length.
    result.bytes = bytes.size();
    result.text = support::make_valid_utf8(bytes);
    return result;
}

} // namespace brin::workspace
