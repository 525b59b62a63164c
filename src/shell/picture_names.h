#pragma once
// Where a picture named by a path that holds no file is found instead: a
// notes folder keeps its pictures in one attachments folder and names them
// from everywhere by their file name alone. This keeps, for each open
// folder, a map from picture file name (in any case) to the files of that
// name below it. A map is built by a background job and kept current by
// watching the folders it walked (inotify); the changes seen are taken in
// before each lookup, so a lookup never walks the folder. Until its map is
// ready a folder answers that it does not know yet. Plain file work, no GTK.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace brin::shell {

/// The most directory entries one walk of a folder looks at.
inline constexpr std::size_t kPictureWalkEntryCap = 1'000'000;

class PictureNames {
public:
    using Runner = std::function<void(std::function<void()>)>;

    /// `run_in_background` runs the walks (the task runtime's blocking pool
    /// in the program; tests may run them on the spot).
    explicit PictureNames(Runner run_in_background);
    /// Stops the walks under way and waits for them to end.
    ~PictureNames();
    PictureNames(const PictureNames&) = delete;
    PictureNames& operator=(const PictureNames&) = delete;

    /// The folders (real paths) to keep maps of. A folder below another
    /// one listed shares its map; a folder no longer listed is forgotten.
    void keep(const std::vector<std::filesystem::path>& folders);

    /// Waits up to `timeout` for the maps of every kept folder; true when
    /// they are all ready.
    bool wait_ready(std::chrono::milliseconds timeout) const;

    struct Lookup {
        bool ready = false;  // false: the map of `root` is not built yet
        std::optional<std::filesystem::path> path;
    };

    /// The picture file below `root` whose name is `name` in any case,
    /// nearest to the folder `from` (fewest folder steps between them,
    /// then the first path in byte order). `root` must lie in a kept folder.
    Lookup nearest(const std::string& name, const std::filesystem::path& root, const std::filesystem::path& from);

private:
    struct Map;
    struct Walked;

    void start_walk(const std::shared_ptr<Map>& map, const std::filesystem::path& folder);
    void take_walk(const std::shared_ptr<Map>& map, Walked walked);
    using Appeared = std::vector<std::pair<std::shared_ptr<Map>, std::string>>;
    void take_changes(Appeared& appeared);
    void forget_below(const std::shared_ptr<Map>& map, const std::string& folder);
    std::shared_ptr<Map> map_holding(const std::filesystem::path& path) const;

    Runner m_run;
    int m_watch_fd = -1;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_ready_changed;
    std::map<std::string, std::shared_ptr<Map>> m_maps;  // by folder
    std::unordered_map<int, std::pair<std::weak_ptr<Map>, std::string>> m_watches;  // watch → its map and folder
    std::size_t m_walks = 0;  // started and not yet taken in
    std::atomic<bool> m_stopping = false;
};

} // namespace brin::shell
