/*
 * Answers which picture of a given name lies nearest to a folder, from in-memory maps rather than
 * a disk search. `keep` reduces the wanted folders to the outermost ones and starts a walk for
 * each new one; the walk collects names and watches without the lock, and `take_walk` merges them
 * under it. `nearest` first drains the waiting inotify events into the maps, then looks up, then
 * starts walks for folders that appeared. `m_mutex` guards the maps, the watches and the walk
 * count, and must be free whenever a walk is started.
 */
#include "shell/picture_names.h"

#include "shell/asset_request.h"
#include "support/unicode.h"
#include "workspace/dir_handle.h"
#include "workspace/folder_links.h"
#include "workspace/path_text.h"
#include "workspace/tree.h"

#include <algorithm>
#include <array>
#include <climits>
#include <iterator>
#include <sys/inotify.h>
#include <unistd.h>

namespace brin::shell {

namespace fs = std::filesystem;

namespace {

// Only names matter to the maps, so writes to a file's content are not watched. IN_ONLYDIR is no
// event: it makes adding the watch fail when the path is not a directory.
constexpr std::uint32_t kWatchedChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR;

bool within(std::string_view path, std::string_view folder)
{
    // The character after the prefix must be a slash, or "/notes/ab" would count as lying in
    // "/notes/a". The root folder is its own case because it already ends in the slash.
    return path.starts_with(folder) && (path.size() == folder.size() || folder == "/" || path[folder.size()] == '/');
}

// Folder steps from one folder to another: up to where they part, then down.
std::size_t steps_between(const fs::path& from, const fs::path& to)
{
    // From "/n/a/b" to "/n/c" the paths part after "n": two parts are left on one side and one on
    // the other, so the answer is 3.
    auto [from_end, to_end] = std::mismatch(from.begin(), from.end(), to.begin(), to.end());
    return static_cast<std::size_t>(std::distance(from_end, from.end()) + std::distance(to_end, to.end()));
}

using NameMap = std::unordered_map<std::string, std::vector<std::string>>;

// The map may cover a wider folder than `root`, so paths outside `root` are passed over. Equal
// distances go to the smaller path, which keeps the answer independent of the order in which walks
// and events added the files.
std::optional<fs::path> nearest_of(const NameMap& by_name, const std::string& name, const std::string& root, const fs::path& from)
{
    auto found = by_name.find(name);
    if (found == by_name.end())
        return std::nullopt;
    const std::string* best = nullptr;
    std::size_t best_steps = 0;
    for (const auto& path : found->second) {
        if (!within(path, root))
            continue;
        auto steps = steps_between(from, fs::path(path).parent_path());
        if (!best || steps < best_steps || (steps == best_steps && path < *best)) {
            best = &path;
            best_steps = steps;
        }
    }
    return best ? std::optional<fs::path>(*best) : std::nullopt;
}

bool is_picture_name(std::string_view name)
{
    return asset_mime_type(name).has_value();
}

} // namespace

struct PictureNames::Map {
    std::string folder;
    bool ready = false;  // its first walk is done
    NameMap by_name;  // lower-cased name → paths
};

// What one walk gathers on its own, so that the lock is needed only for the merge in `take_walk`.
struct PictureNames::Walked {
    NameMap by_name;
    std::vector<std::pair<int, std::string>> watches;
};

// The descriptor is non-blocking so that `take_changes` can read until nothing is left without
// stalling a lookup. If inotify cannot be set up it stays negative: the walks still fill the maps,
// but later changes go unseen.
PictureNames::PictureNames(Runner run_in_background)
    : m_run(std::move(run_in_background))
    , m_watch_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{
}

PictureNames::~PictureNames()
{
    m_stopping = true;
    {
        // Walks use `this` and the watch descriptor, so both must outlast them. The runner
        // therefore has to run every job it accepts, or this wait never ends.
        std::unique_lock lock(m_mutex);
        m_ready_changed.wait(lock, [&] { return m_walks == 0; });
    }
    if (m_watch_fd >= 0)
        close(m_watch_fd);
}

void PictureNames::keep(const std::vector<fs::path>& folders)
{
    std::vector<std::string> outermost;
    for (const auto& folder : folders) {
        auto text = folder.string();
        // Given "/n", "/n/a" and "/n" again, "/n/a" is nested and dropped. A repeated folder does
        // not count as nested in itself; the search in `outermost` removes the repeat.
        bool nested = std::any_of(folders.begin(), folders.end(), [&](const fs::path& other) {
            return other != folder && within(text, other.string());
        });
        if (!nested && !text.empty() && std::find(outermost.begin(), outermost.end(), text) == outermost.end())
            outermost.push_back(std::move(text));
    }
    std::vector<std::shared_ptr<Map>> started;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_maps.begin(); it != m_maps.end();) {
            if (std::find(outermost.begin(), outermost.end(), it->first) != outermost.end()) {
                ++it;
                continue;
            }
            // Dropping the map alone would leave its kernel watches and their entries in
            // `m_watches` behind.
            forget_below(it->second, it->first);
            it = m_maps.erase(it);
        }
        for (const auto& folder : outermost) {
            auto& map = m_maps[folder];
            if (!map) {
                map = std::make_shared<Map>();
                map->folder = folder;
                started.push_back(map);
            }
        }
    }
    // `start_walk` locks `m_mutex` itself, so it is called only after the block above has released
    // it.
    for (const auto& map : started)
        start_walk(map, map->folder);
}

bool PictureNames::wait_ready(std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    // With no folder kept this is true at once; after a timeout the result is whatever the
    // condition says then.
    return m_ready_changed.wait_for(lock, timeout, [&] {
        return std::all_of(m_maps.begin(), m_maps.end(), [](const auto& entry) { return entry.second->ready; });
    });
}

void PictureNames::start_walk(const std::shared_ptr<Map>& map, const fs::path& folder)
{
    {
        std::lock_guard lock(m_mutex);
        // Counted before the job is handed over, so the destructor cannot see zero while a walk
        // waits to run.
        ++m_walks;
    }
    m_run([this, map, start = folder.string()] {
        Walked walked;
        workspace::FolderLinks links(map->folder);
        std::size_t left = kPictureWalkEntryCap;
        std::vector<std::pair<std::string, int>> folders { { start, 0 } };
        while (!folders.empty() && left > 0 && !m_stopping) {
            auto [path, depth] = std::move(folders.back());
            folders.pop_back();
            auto listing = workspace::open_listing(path);
            if (!listing)
                continue;
            if (m_watch_fd >= 0) {
                // Watching starts before the entries are read: a file created in between raises an
                // event even if the listing misses it.
                int watch = inotify_add_watch(m_watch_fd, path.c_str(), kWatchedChanges);
                if (watch >= 0)
                    walked.watches.emplace_back(watch, path);
            }
            while (auto* entry = readdir(listing.get())) {
                std::string_view name = entry->d_name;
                if (name == "." || name == ".." || workspace::is_skipped_walk_name(name))
                    continue;
                if (left-- == 0)
                    break;
                auto child = workspace::join_path(path, name);
                auto kind = workspace::entry_kind(child, entry->d_type);
                if (kind == workspace::EntryKind::Other) {
                    if (is_picture_name(name))
                        walked.by_name[support::to_lower(name)].push_back(std::move(child));
                } else if (depth + 1 < workspace::tree_depth_cap && (kind == workspace::EntryKind::Folder || links.enter(child))) {
                    folders.emplace_back(std::move(child), depth + 1);
                }
            }
        }
        // Reached after an early stop too, since this call is what lowers `m_walks` again.
        take_walk(map, std::move(walked));
    });
}

void PictureNames::take_walk(const std::shared_ptr<Map>& map, Walked walked)
{
    std::lock_guard lock(m_mutex);
    --m_walks;
    m_ready_changed.notify_all();
    auto kept = m_maps.find(map->folder);
    // The pointer is compared as well as the folder: one that was dropped and then kept again has
    // a new map, and a walk begun for the old one must not fill it.
    if (kept == m_maps.end() || kept->second != map) {
        // Forgotten meanwhile: its watches go, unless a kept map shares one.
        for (const auto& [watch, folder] : walked.watches) {
            if (!m_watches.contains(watch))
                inotify_rm_watch(m_watch_fd, watch);
        }
        return;
    }
    for (auto& [name, paths] : walked.by_name) {
        auto& known = map->by_name[name];
        for (auto& path : paths) {
            // Walks can overlap, and an event may already have added a file that the walk also
            // found.
            if (std::find(known.begin(), known.end(), path) == known.end())
                known.push_back(std::move(path));
        }
    }
    for (auto& [watch, folder] : walked.watches)
        m_watches[watch] = { map, std::move(folder) };
    map->ready = true;
    m_ready_changed.notify_all();
}

// The caller holds `m_mutex`. `folder` is either the map's own folder, which empties it, or one
// below it that went away.
void PictureNames::forget_below(const std::shared_ptr<Map>& map, const std::string& folder)
{
    for (auto it = map->by_name.begin(); it != map->by_name.end();) {
        std::erase_if(it->second, [&](const std::string& path) { return within(path, folder); });
        it = it->second.empty() ? map->by_name.erase(it) : std::next(it);
    }
    for (auto it = m_watches.begin(); it != m_watches.end();) {
        if (it->second.first.lock() == map && within(it->second.second, folder)) {
            inotify_rm_watch(m_watch_fd, it->first);
            it = m_watches.erase(it);
        } else {
            ++it;
        }
    }
}

// Applies the changes the watches saw since the last lookup; the folders
// that appeared are left in `appeared`, to be walked outside the lock.
void PictureNames::take_changes(Appeared& appeared)
{
    if (m_watch_fd < 0)
        return;
    // Aligned because the bytes are read in place as `inotify_event` records; a read returns whole
    // records only.
    alignas(inotify_event) std::array<char, 64 * 1024> buffer {};
    for (;;) {
        auto count = read(m_watch_fd, buffer.data(), buffer.size());
        if (count <= 0)
            break;
        for (std::size_t at = 0; at < static_cast<std::size_t>(count);) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
            at += sizeof(inotify_event) + event->len;
            // Tested before the watch lookup, since an overflow event belongs to no watch.
            if (event->mask & IN_Q_OVERFLOW) {
                // Changes were lost: every map is built again.
                for (auto& [folder, map] : m_maps) {
                    forget_below(map, folder);
                    appeared.emplace_back(map, folder);
                }
                continue;
            }
            auto watch = m_watches.find(event->wd);
            if (watch == m_watches.end())
                continue;
            // The kernel sends this once a watch is gone, whether removed here or because its
            // folder was deleted.
            if (event->mask & IN_IGNORED) {
                m_watches.erase(watch);
                continue;
            }
            auto map = watch->second.first.lock();
            // An event without a name concerns the watched folder itself, not an entry in it.
            if (!map || event->len == 0)
                continue;
            std::string name(event->name);
            auto path = workspace::join_path(watch->second.second, name);
            bool added = event->mask & (IN_CREATE | IN_MOVED_TO);
            if (event->mask & IN_ISDIR) {
                // A folder moved in may already hold pictures that raise no events of their own,
                // so it needs a walk.
                if (added && !workspace::is_skipped_walk_name(name))
                    appeared.emplace_back(map, path);
                else if (!added)
                    forget_below(map, path);
            } else if (is_picture_name(name)) {
                auto& known = map->by_name[support::to_lower(name)];
                // Erasing first keeps a path from being listed twice when the walk had already
                // found it.
                std::erase(known, path);
                if (added)
                    known.push_back(std::move(path));
            }
        }
    }
}

// The caller holds `m_mutex`. Kept folders never nest, so at most one can hold the path.
std::shared_ptr<PictureNames::Map> PictureNames::map_holding(const fs::path& path) const
{
    auto text = path.string();
    for (const auto& [folder, map] : m_maps) {
        if (within(text, folder))
            return map;
    }
    return nullptr;
}

PictureNames::Lookup PictureNames::nearest(const std::string& name, const fs::path& root, const fs::path& from)
{
    auto wanted = support::to_lower(name);
    Appeared appeared;
    Lookup answer;
    {
        std::lock_guard lock(m_mutex);
        // Taken in before the lookup so that the answer reflects the events waiting now. Pictures
        // inside a folder that has just appeared count only from a later lookup, as its walk
        // starts after the answer is made.
        take_changes(appeared);
        auto map = map_holding(root);
        answer.ready = map && map->ready;
        if (answer.ready)
            answer.path = nearest_of(map->by_name, wanted, root.string(), from);
    }
    // Walks start with the lock released: a runner may run them at once.
    for (const auto& [map, folder] : appeared)
        start_walk(map, folder);
    return answer;
}

} // namespace brin::shell
