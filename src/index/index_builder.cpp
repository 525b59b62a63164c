#include "index/index_builder.h"

#include "index/metadata.h"
#include "index/unicode_text.h"
#include "support/documents.h"
#include "support/os_error.h"
#include "support/progress.h"
#include "support/utf8.h"
#include "workspace/io_error.h"
#include "workspace/path_rules.h"
#include "workspace/path_text.h"
#include "workspace/read_capped.h"

#include <dirent.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>

namespace brin::index {

using support::Error;
using support::Json;
using support::Result;

namespace {

bool component_less(const std::string& a, const std::string& b)
{
    auto left = workspace::components_of(a);
    auto right = workspace::components_of(b);
    if (left.rooted != right.rooted)
        return left.rooted;
    return std::lexicographical_compare(left.names.begin(), left.names.end(), right.names.begin(), right.names.end());
}

// Files changed this close before the start of the walk that read them are
// read again by the next walk: two seconds is the coarsest file time kept
// by a common file system (FAT), and finer clocks tick within it.
constexpr std::int64_t racy_window_ns = 2'000'000'000;

std::int64_t nanoseconds(const struct timespec& time)
{
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

FileKey file_key_of(const struct stat& info)
{
    return { static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino), static_cast<std::uint64_t>(info.st_size),
        nanoseconds(info.st_mtim), nanoseconds(info.st_ctim) };
}

// File times come from the kernel's coarse clock, so the walk's start is
// read from the same clock: a file written after it never carries an
// earlier time.
std::int64_t coarse_now_ns()
{
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return nanoseconds(now);
}

// The entries of an earlier build that a new walk may take over instead of
// reading their files again.
class ReusableEntries {
public:
    explicit ReusableEntries(const IndexSnapshot* previous)
    {
        if (!previous)
            return;
        m_trusted_before_ns = previous->walk_started_ns - racy_window_ns;
        m_by_path.reserve(previous->documents.size());
        for (const auto& entry : previous->documents)
            m_by_path.emplace(entry->document.path(), entry);
    }

    std::shared_ptr<const IndexEntry> find(const std::string& root, const std::string& path, const FileKey& key) const
    {
        auto found = m_by_path.find(path);
        if (found == m_by_path.end())
            return nullptr;
        const auto& entry = found->second;
        if (entry->file != key || entry->document.root() != root || key.modified_ns >= m_trusted_before_ns || key.changed_ns >= m_trusted_before_ns)
            return nullptr;
        return entry;
    }

private:
    std::int64_t m_trusted_before_ns = 0;
    std::unordered_map<std::string_view, std::shared_ptr<const IndexEntry>> m_by_path;
};

// One document found by the walk, in walk order. The walk counts the
// file's bytes by its size; a worker that reads it records what it read.
struct Slot {
    std::shared_ptr<const IndexEntry> entry;
    std::uint64_t counted_bytes = 0;
    std::uint64_t read_bytes = 0;
    bool unreadable = false;
};


// Extraction jobs handed from the walk to the workers. Each job owns its
// text until extracted and writes into its own slot, so the slot order is
// the walk order whatever the order of completion. Once abandoned, the
// jobs still waiting are dropped with their slots left empty.
class ExtractionQueue {
public:
    struct Job {
        std::string root;
        std::string path;
        /// The file's text, or none when the worker is to read it.
        std::optional<std::string> text;
        std::uint64_t bytes = 0;
        std::uint64_t max_file_bytes = 0;
        std::optional<std::uint64_t> modified_ms;
        FileKey file;
        Slot* slot = nullptr;
    };

    explicit ExtractionQueue(std::size_t workers)
    {
        for (std::size_t i = 0; i < workers; ++i)
            m_threads.emplace_back([this] { work(); });
    }
    ExtractionQueue(const ExtractionQueue&) = delete;
    ExtractionQueue& operator=(const ExtractionQueue&) = delete;
    ~ExtractionQueue() { finish(); }

    void push(Job job)
    {
        if (m_threads.empty()) {
            run(job);
            return;
        }
        std::unique_lock lock(m_mutex);
        // Texts read by the walk wait in a bounded line, so they never pile
        // up; a job without text is only a path, and the walk goes on to
        // find the documents still to come.
        m_space.wait(lock, [&] { return !job.text || m_jobs.size() < max_waiting; });
        m_jobs.push_back(std::move(job));
        m_ready.notify_one();
    }

    /// Jobs extracted so far.
    std::size_t done() const { return m_done.load(); }

    void abandon() { m_abandoned = true; }

    /// Waits for the jobs handed out, calling `waiting` at each report
    /// interval meanwhile, and ends the workers.
    void finish(const std::function<void()>& waiting = {})
    {
        {
            std::unique_lock lock(m_mutex);
            while (!m_drained.wait_for(lock, support::report_interval, [this] { return m_jobs.empty() && m_busy == 0; })) {
                lock.unlock();
                if (waiting)
                    waiting();
                lock.lock();
            }
        }
        {
            std::lock_guard lock(m_mutex);
            m_closed = true;
        }
        m_ready.notify_all();
        for (auto& thread : m_threads)
            thread.join();
        m_threads.clear();
    }

    static constexpr std::size_t max_waiting = 64;

private:
    void run(Job& job)
    {
        if (m_abandoned)
            return;
        if (!job.text) {
            auto content = workspace::read_file_capped(job.path, job.max_file_bytes);
            if (!content) {
                job.slot->unreadable = true;
                ++m_done;
                return;
            }
            job.bytes = content->bytes;
            job.text = std::move(content->text);
        }
        job.slot->read_bytes = job.bytes;
        auto document = extract_document_metadata(job.root, job.path, *job.text, job.bytes, job.modified_ms);
        job.text.reset();
        job.slot->entry = std::make_shared<const IndexEntry>(make_index_entry(std::move(document), job.file));
        ++m_done;
    }

    void work()
    {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(m_mutex);
                m_ready.wait(lock, [this] { return m_closed || !m_jobs.empty(); });
                if (m_jobs.empty())
                    return;
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
                ++m_busy;
            }
            m_space.notify_one();
            run(job);
            {
                std::lock_guard lock(m_mutex);
                --m_busy;
            }
            m_drained.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::condition_variable m_space;
    std::condition_variable m_drained;
    std::deque<Job> m_jobs;
    std::size_t m_busy = 0;
    bool m_closed = false;
    std::atomic<bool> m_abandoned { false };
    std::atomic<std::size_t> m_done { 0 };
    std::vector<std::thread> m_threads;
};

struct Entry {
    std::string name;
    std::string sort_key;
    unsigned char type = DT_UNKNOWN;
};

// How files are read. In parallel the workers read them, and the walk
// counts each file's bytes by its size on disk. A file that then reads
// differently (it changed, or cannot be read) is counted afterwards as a
// sequential walk would have counted it. Only when that could have moved
// where a budget stopped the walk is the build redone with the walk
// reading every file itself, so the result is always the one a sequential
// walk gives.
//
// A stopped walk starts no further document and keeps those read by
// then: the documents found after the first one left unread are dropped
// with it, so what stays is what a walk cut short at that point gives.
enum class Reading { by_workers, by_walk };

class Walker {
public:
    Walker(const IndexBudgets& budgets, IndexSnapshot& index, Reading reading, const ReusableEntries& reusable,
        const support::ProgressControl& control)
        : m_budgets(budgets)
        , m_index(index)
        , m_reading(reading)
        , m_reusable(reusable)
        , m_control(control)
        , m_queue(budgets.extraction_workers)
    {
    }

    /// The documents in walk order; none when the walk must be redone.
    std::optional<std::vector<std::shared_ptr<const IndexEntry>>> walk_all(const std::vector<std::string>& roots)
    {
        for (const auto& root : roots)
            if (!walk_root(root))
                break;
        // Every document is found: the caller hears the total at once.
        if (!cancelled()) {
            report();
            cancelled();
        }
        m_queue.finish([this] {
            if (!cancelled())
                report();
        });
        bool diverged = false;
        std::vector<std::shared_ptr<const IndexEntry>> documents;
        documents.reserve(m_slots.size());
        for (auto slot = m_slots.begin(); slot != m_slots.end(); ++slot) {
            if (!slot->entry && !slot->unreadable) {
                // Left unread by a stop: it and every later one go.
                for (; slot != m_slots.end(); ++slot) {
                    stats().files_indexed -= 1;
                    stats().bytes_indexed -= slot->counted_bytes;
                }
                break;
            }
            if (slot->unreadable) {
                diverged = true;
                stats().files_indexed -= 1;
                stats().bytes_indexed -= slot->counted_bytes;
                saturating_increment(stats().skipped_unreadable);
                continue;
            }
            if (slot->read_bytes != slot->counted_bytes) {
                diverged = true;
                stats().bytes_indexed = stats().bytes_indexed - slot->counted_bytes + slot->read_bytes;
            }
            documents.push_back(std::move(slot->entry));
        }
        if (diverged && !m_index.cancelled && (m_index.truncated || stats().bytes_indexed >= m_budgets.max_total_bytes))
            return std::nullopt;
        return documents;
    }

private:
    IndexStats& stats() { return m_index.stats; }

    void stop() { m_index.truncated = true; }

    // Asks the caller; once stopped, the workers drop what still waits.
    bool cancelled()
    {
        if (!m_index.cancelled && m_control.stop_asked()) {
            m_index.cancelled = true;
            stop();
            m_queue.abandon();
        }
        return m_index.cancelled;
    }

    // Documents read (or taken over) of those found so far.
    void report() { m_control.tell(m_queue.done() + m_reused, stats().files_indexed); }

    void warn(std::string message)
    {
        if (m_index.warnings.size() < m_budgets.max_warnings)
            m_index.warnings.push_back(std::move(message));
    }

    bool budget_reached() const
    {
        const auto& s = m_index.stats;
        return s.directories_visited >= m_budgets.max_directories || s.entries_visited >= m_budgets.max_entries
            || s.files_indexed >= m_budgets.max_documents || s.bytes_indexed >= m_budgets.max_total_bytes;
    }

    // False when the walk stopped at a budget (for every root).
    bool walk_root(const std::string& root)
    {
        struct Folder {
            std::string path;
            std::size_t depth;
        };
        std::vector<Folder> stack { { root, 0 } };
        while (!stack.empty()) {
            auto folder = std::move(stack.back());
            stack.pop_back();
            if (cancelled())
                return false;
            if (budget_reached()) {
                stop();
                return false;
            }
            saturating_increment(stats().directories_visited);
            std::vector<Entry> entries;
            if (!list_folder(folder.path, entries))
                continue;
            std::vector<Folder> subfolders;
            for (auto& entry : entries) {
                if (stats().entries_visited >= m_budgets.max_entries) {
                    stop();
                    return false;
                }
                saturating_increment(stats().entries_visited);
                if (entry.name.starts_with('.') || entry.name == "target" || entry.name == "node_modules")
                    continue;
                std::string path = workspace::join_path(folder.path, entry.name);
                unsigned char type = entry.type;
                if (type == DT_UNKNOWN) {
                    struct stat info {};
                    if (lstat(path.c_str(), &info) != 0) {
                        saturating_increment(stats().skipped_unreadable);
                        continue;
                    }
                    type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : S_ISLNK(info.st_mode) ? DT_LNK : DT_FIFO;
                }
                if (type == DT_DIR) {
                    if (folder.depth < m_budgets.max_depth)
                        subfolders.push_back({ std::move(path), folder.depth + 1 });
                    else
                        stop();
                    continue;
                }
                if (type != DT_REG || !workspace::is_markdown_document(entry.name))
                    continue;
                if (!index_file(root, std::move(path)))
                    return false;
            }
            for (auto it = subfolders.rbegin(); it != subfolders.rend(); ++it)
                stack.push_back(std::move(*it));
        }
        return true;
    }

    bool list_folder(const std::string& path, std::vector<Entry>& entries)
    {
        DIR* dir = opendir(path.c_str());
        if (!dir) {
            saturating_increment(stats().skipped_unreadable);
            warn("could not read " + support::path_to_string(path) + ": " + support::os_error_text(errno));
            return false;
        }
        while (auto* item = readdir(dir)) {
            std::string_view name = item->d_name;
            if (name == "." || name == "..")
                continue;
            Entry entry { std::string(name), {}, item->d_type };
            entry.sort_key = lower_case(support::make_valid_utf8(name));
            entries.push_back(std::move(entry));
        }
        closedir(dir);
        std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.sort_key < b.sort_key; });
        return true;
    }

    // The walk builds paths from the canonical root and real folder names
    // and never enters a symbolic link, so the path it holds is already
    // the file's canonical path inside the current root.
    bool index_file(const std::string& root, std::string path)
    {
        if (cancelled())
            return false;
        if (m_clock.due())
            report();
        saturating_increment(stats().markdown_files_seen);
        if (stats().files_indexed >= m_budgets.max_documents) {
            stop();
            return false;
        }
        if (!m_indexed_paths.insert(path).second) {
            saturating_increment(stats().duplicate_files);
            return true;
        }
        struct stat info {};
        if (stat(path.c_str(), &info) != 0) {
            saturating_increment(stats().skipped_unreadable);
            return true;
        }
        auto size = static_cast<std::uint64_t>(info.st_size);
        if (size > m_budgets.max_file_bytes) {
            saturating_increment(stats().skipped_oversized);
            return true;
        }
        if (stats().bytes_indexed > m_budgets.max_total_bytes || size > m_budgets.max_total_bytes - stats().bytes_indexed) {
            stop();
            return false;
        }
        auto key = file_key_of(info);
        if (auto reused = m_reusable.find(root, path, key)) {
            saturating_add(stats().bytes_indexed, size);
            saturating_increment(stats().files_indexed);
            ++m_reused;
            m_slots.push_back({ std::move(reused), size, size });
            return true;
        }
        ExtractionQueue::Job job { root, std::move(path), std::nullopt, size, m_budgets.max_file_bytes, workspace::file_time_ms(info.st_mtim), key, nullptr };
        if (m_reading == Reading::by_walk) {
            auto content = workspace::read_file_capped(job.path, m_budgets.max_file_bytes);
            if (!content) {
                saturating_increment(stats().skipped_unreadable);
                return true;
            }
            job.bytes = content->bytes;
            job.text = std::move(content->text);
        }
        saturating_add(stats().bytes_indexed, job.bytes);
        saturating_increment(stats().files_indexed);
        job.slot = &m_slots.emplace_back();
        job.slot->counted_bytes = job.bytes;
        m_queue.push(std::move(job));
        return true;
    }

    const IndexBudgets& m_budgets;
    IndexSnapshot& m_index;
    Reading m_reading;
    const ReusableEntries& m_reusable;
    const support::ProgressControl& m_control;
    support::ReportClock m_clock;
    std::size_t m_reused = 0;
    std::set<std::string> m_indexed_paths;
    std::deque<Slot> m_slots;
    ExtractionQueue m_queue;
};

bool same_answer(const IndexSnapshot& a, const IndexSnapshot& b)
{
    return a.documents == b.documents && a.stats == b.stats && a.truncated == b.truncated && a.cancelled == b.cancelled && a.warnings == b.warnings
        && a.roots == b.roots;
}

} // namespace

std::size_t default_extraction_workers()
{
    auto cores = std::thread::hardware_concurrency();
    return std::clamp<std::size_t>(cores, 1, 8) - 1;
}

Result<std::vector<std::string>> canonical_index_roots(const std::vector<std::string>& roots, const IndexBudgets& budgets)
{
    if (roots.empty())
        return Error("at least one workspace root is required");
    if (roots.size() > budgets.max_roots)
        return Error("at most " + std::to_string(budgets.max_roots) + " workspace roots may be scanned");
    std::set<std::string, decltype(&component_less)> canonical_roots(&component_less);
    for (const auto& root : roots) {
        if (support::count_chars(root) > budgets.max_root_chars)
            return Error("workspace root path is too long");
        auto canonical = workspace::canonicalize(root);
        if (!canonical)
            return Error("cannot open workspace root " + root + ": " + canonical.error().message());
        struct stat info {};
        if (stat(canonical->c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            return Error("workspace root is not a directory: " + root);
        canonical_roots.insert(std::move(*canonical));
    }
    return std::vector<std::string>(canonical_roots.begin(), canonical_roots.end());
}

std::shared_ptr<const IndexSnapshot> build_index_snapshot(const std::vector<std::string>& canonical_roots,
    const IndexBudgets& budgets, const std::shared_ptr<const IndexSnapshot>& previous, const support::ProgressControl& control)
{
    auto walk_started = coarse_now_ns();
    ReusableEntries reusable(previous.get());
    auto index = std::make_shared<IndexSnapshot>();
    auto documents = Walker(budgets, *index, Reading::by_workers, reusable, control).walk_all(canonical_roots);
    if (!documents) {
        index = std::make_shared<IndexSnapshot>();
        documents = Walker(budgets, *index, Reading::by_walk, reusable, control).walk_all(canonical_roots);
    }
    for (const auto& root : canonical_roots)
        index->roots.push_back(support::path_to_string(root));
    std::stable_sort(documents->begin(), documents->end(), [](const auto& a, const auto& b) { return a->document.answers_before(b->document); });
    // Links that a rename could not rewrite, after the folders that could
    // not be read, in document order.
    for (const auto& entry : *documents)
        for (auto line : entry->document.unplaced_link_lines())
            if (index->warnings.size() < budgets.max_warnings)
                index->warnings.push_back(unplaced_link_warning(entry->document.path(), line));
    index->documents = std::move(*documents);
    std::sort(index->warnings.begin(), index->warnings.end());
    index->walk_started_ns = walk_started;
    if (previous && same_answer(*previous, *index))
        return previous;
    return index;
}

Result<WorkspaceIndex> build_workspace_index(const std::vector<std::string>& roots, const IndexBudgets& budgets)
{
    auto canonical = BRIN_TRY(canonical_index_roots(roots, budgets));
    return workspace_index_of(*build_index_snapshot(canonical, budgets, nullptr));
}

} // namespace brin::index
