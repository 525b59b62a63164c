#pragma once
// An open folder listing, closed when it goes out of scope.

#include <dirent.h>
#include <memory>
#include <string>

namespace brin::workspace {

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

inline DirHandle open_listing(const std::string& folder) { return DirHandle(opendir(folder.c_str())); }

} // namespace brin::workspace
