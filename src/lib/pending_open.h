#pragma once
// Documents handed to the program from outside (the command line of the
// first launch, or a second launch) that the page has not taken yet.

#include <mutex>
#include <string>
#include <vector>

namespace brin::lib {

class PendingOpen {
public:
    /// Appends `path` unless it is already waiting; true when it was added.
    bool add(const std::string& path);

    /// Moves every waiting path out, oldest first.
    std::vector<std::string> take();

private:
    std::mutex m_mutex;
    std::vector<std::string> m_paths;
};

} // namespace brin::lib
