#include "workspace/unique_fd.h"

#include <algorithm>
#include <cerrno>
#include <string>

namespace brin::workspace {

bool write_all(int fd, const void* data, std::size_t size)
{
    auto bytes = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t written = ::write(fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool read_up_to(int fd, std::string& out, std::size_t cap, std::size_t expected_size)
{
    // Ask for one byte more than expected so that a file which grew is
    // noticed, then in small steps: growing the string by large
    // zero-filled chunks would cost more than reading a small file.
    std::size_t want = std::min(cap, expected_size + 1);
    while (out.size() < cap) {
        std::size_t start = out.size();
        std::size_t chunk = start < want ? want - start : std::min<std::size_t>(cap - start, 65536);
        out.resize(start + chunk);
        ssize_t got = ::read(fd, out.data() + start, chunk);
        if (got < 0) {
            out.resize(start);
            if (errno == EINTR)
                continue;
            return false;
        }
        out.resize(start + static_cast<std::size_t>(got));
        if (got == 0)
            break;
    }
    return true;
}

} // namespace brin::workspace
