#pragma once
// An owned file descriptor, closed when it goes out of scope.

#include <cstddef>
#include <string>
#include <unistd.h>
#include <utility>

namespace brin::workspace {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }

    /// Closes now; a close error is not reported (the data was already
    /// flushed where it matters).
    void reset()
    {
        if (m_fd >= 0)
            ::close(std::exchange(m_fd, -1));
    }

private:
    int m_fd { -1 };
};

/// Writes every byte, retrying short writes and EINTR; false with errno set
/// on failure.
bool write_all(int fd, const void* data, std::size_t size);

/// Appends to `out` until end of file or `cap` bytes; false with errno set
/// on failure. `expected_size` (the file's size) sizes the first read.
bool read_up_to(int fd, std::string& out, std::size_t cap, std::size_t expected_size);

} // namespace brin::workspace
