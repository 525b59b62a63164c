#include "index/index_builder.h"

#include "index/metadata.h"
#include "index/unicode_text.h"
#include "support/documents.h"
#include "support/os_error.h"
#include "support/utf8.h"
#include "workspace/io_error.h"
#include "workspace/path_rules.h"
#include "workspace/path_text.h"
#include "workspace/read_capped.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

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

// The order documents are answered in: root, then relative path, both
// ignoring case, then the exact path.
struct DocumentOrder {
    std::string root;
    std::string relative_path;
    std::string path;
};

DocumentOrder order_of(const IndexDocument& document)
{
    return { lower_case(document.root), lower_case(document.relative_path), document.path };
}

// A document of the scan reply: written as JSON by the worker that
// extracted it, so the records are never all held beside their JSON.
struct JsonDocument {
    DocumentOrder order;
    Json json;
    std::vector<std::string> warnings;
};

std::vector<std::string> link_warnings(const IndexDocument& document)
{
    std::vector<std::string> warnings;
    for (auto line : document.unplaced_link_lines)
        warnings.push_back(unplaced_link_warning(document.path, line));
    return warnings;
}

void store(IndexDocument&& document, IndexDocument& slot) { slot = std::move(document); }

void store(IndexDocument&& document, JsonDocument& slot)
{
    slot.order = order_of(document);
    slot.warnings = link_warnings(document);
    slot.json = index_document_json(std::move(document));
}

const std::vector<std::string>& warnings_of(const JsonDocument& document) { return document.warnings; }
std::vector<std::string> warnings_of(const IndexDocument& document) { return link_warnings(document); }

// Extraction jobs handed from the walk to the workers. Each job owns its
// text until extracted and writes into its own slot, so the slot order is
// the walk order whatever the order of completion.
template<typename Slot>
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
        // Bounded, so texts waiting for a worker never pile up.
        m_space.wait(lock, [this] { return m_jobs.size() < max_waiting; });
        m_jobs.push_back(std::move(job));
        m_ready.notify_one();
    }

    void finish()
    {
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

    /// True when a worker read a file that no longer matched what the
    /// walk saw (unreadable, or another size).
    bool diverged() const { return m_diverged; }

private:
    void run(Job& job)
    {
        if (!job.text) {
            auto content = workspace::read_file_capped(job.path, job.max_file_bytes);
            if (!content || content->bytes != job.bytes) {
                m_diverged = true;
                return;
            }
            job.text = std::move(content->text);
        }
        auto document = extract_document_metadata(job.root, job.path, *job.text, job.bytes, job.modified_ms);
        job.text.reset();
        store(std::move(document), *job.slot);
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
            }
            m_space.notify_one();
            run(job);
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::condition_variable m_space;
    std::deque<Job> m_jobs;
    bool m_closed = false;
    std::atomic<bool> m_diverged = false;
    std::vector<std::thread> m_threads;
};

struct Entry {
    std::string name;
    std::string sort_key;
    unsigned char type = DT_UNKNOWN;
};

// How files are read. In parallel the workers read them, and the walk
// counts each file's bytes by its size on disk; should a file then read
// differently (it changed or became unreadable), the build is redone with
// the walk reading every file itself, so the result is always the one a
// sequential walk gives.
enum class Reading { by_workers, by_walk };

template<typename Slot>
class Walker {
public:
    Walker(const IndexBudgets& budgets, WorkspaceIndex& index, Reading reading)
        : m_budgets(budgets)
        , m_index(index)
        , m_reading(reading)
        , m_queue(budgets.extraction_workers)
    {
    }

    /// The documents in walk order; none when the workers' reads did not
    /// match the walk.
    std::optional<std::vector<Slot>> walk_all(const std::vector<std::string>& roots)
    {
        for (const auto& root : roots)
            if (!walk_root(root))
                break;
        m_queue.finish();
        if (m_queue.diverged())
            return std::nullopt;
        return std::vector<Slot>(std::make_move_iterator(m_slots.begin()), std::make_move_iterator(m_slots.end()));
    }

private:
    auto& stats() { return m_index.stats; }

    void stop() { m_index.truncated = true; }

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
        typename ExtractionQueue<Slot>::Job job { root, std::move(path), std::nullopt, size, m_budgets.max_file_bytes, workspace::file_time_ms(info.st_mtim), nullptr };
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
        m_queue.push(std::move(job));
        return true;
    }

    const IndexBudgets& m_budgets;
    WorkspaceIndex& m_index;
    Reading m_reading;
    std::set<std::string> m_indexed_paths;
    std::deque<Slot> m_slots;
    ExtractionQueue<Slot> m_queue;
};

template<typename Slot>
void sort_documents(std::vector<Slot>& documents, const std::vector<DocumentOrder>& keys)
{
    std::vector<std::size_t> order(documents.size());
    for (std::size_t i = 0; i < documents.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (keys[a].root != keys[b].root)
            return keys[a].root < keys[b].root;
        if (keys[a].relative_path != keys[b].relative_path)
            return keys[a].relative_path < keys[b].relative_path;
        return keys[a].path < keys[b].path;
    });
    std::vector<Slot> sorted;
    sorted.reserve(documents.size());
    for (auto i : order)
        sorted.push_back(std::move(documents[i]));
    documents = std::move(sorted);
}

void sort_documents(std::vector<IndexDocument>& documents)
{
    std::vector<DocumentOrder> keys;
    keys.reserve(documents.size());
    for (const auto& document : documents)
        keys.push_back(order_of(document));
    sort_documents(documents, keys);
}

void sort_documents(std::vector<JsonDocument>& documents)
{
    std::vector<DocumentOrder> keys;
    keys.reserve(documents.size());
    for (auto& document : documents)
        keys.push_back(std::move(document.order));
    sort_documents(documents, keys);
}

// The index with its documents as `Slot`s, sorted; the index's own
// document list stays empty.
template<typename Slot>
Result<std::pair<WorkspaceIndex, std::vector<Slot>>> build(const std::vector<std::string>& roots, const IndexBudgets& budgets)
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

    std::vector<std::string> ordered(canonical_roots.begin(), canonical_roots.end());
    WorkspaceIndex index;
    auto documents = Walker<Slot>(budgets, index, Reading::by_workers).walk_all(ordered);
    if (!documents) {
        index = {};
        documents = Walker<Slot>(budgets, index, Reading::by_walk).walk_all(ordered);
    }
    for (const auto& root : ordered)
        index.roots.push_back(support::path_to_string(root));
    sort_documents(*documents);
    // Links that a rename could not rewrite, after the folders that could
    // not be read, in document order.
    for (const auto& document : *documents)
        for (const auto& warning : warnings_of(document))
            if (index.warnings.size() < budgets.max_warnings)
                index.warnings.push_back(warning);
    std::sort(index.warnings.begin(), index.warnings.end());
    return std::pair { std::move(index), std::move(*documents) };
}

} // namespace

std::size_t default_extraction_workers()
{
    auto cores = std::thread::hardware_concurrency();
    return std::clamp<std::size_t>(cores, 1, 8) - 1;
}

Result<WorkspaceIndex> build_workspace_index(const std::vector<std::string>& roots)
{
    return build_workspace_index(roots, IndexBudgets {});
}

Result<WorkspaceIndex> build_workspace_index(const std::vector<std::string>& roots, const IndexBudgets& budgets)
{
    auto [index, documents] = BRIN_TRY(build<IndexDocument>(roots, budgets));
    index.documents = std::move(documents);
    return std::move(index);
}

Result<Json> workspace_index_reply(const std::vector<std::string>& roots, const IndexBudgets& budgets)
{
    auto [index, documents] = BRIN_TRY(build<JsonDocument>(roots, budgets));
    Json array = Json::array();
    auto& items = array.get_ref<Json::array_t&>();
    items.reserve(documents.size());
    for (auto& document : documents)
        items.push_back(std::move(document.json));
    return workspace_index_json(std::move(index), std::move(array));
}

} // namespace brin::index
