/*
 * Holds opened documents until the page takes them; add refuses a path only while it waits, so
 * after take it can be queued again.
 */
#include "lib/pending_open.h"

#include <algorithm>
#include <utility>

namespace brin::lib {

bool PendingOpen::add(const std::string& path)
{
    std::lock_guard lock(m_mutex);
    if (std::find(m_paths.begin(), m_paths.end(), path) != m_paths.end())
        return false;
    m_paths.push_back(path);
    return true;
}

std::vector<std::string> PendingOpen::take()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_paths, {});
}

} // namespace brin::lib
