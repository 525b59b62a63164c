#include "workspace/search.h"

#include "support/documents.h"
#include "support/unicode.h"
#include "support/utf8.h"
#include "workspace/dir_handle.h"
#include "workspace/folder_links.h"
#include "workspace/path_text.h"
#include "workspace/text_case.h"
#include "workspace/tree.h"
#include "workspace/unique_fd.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <system_error>
#include <thread>

namespace brin::workspace {

namespace {

constexpr std::size_t max_query_chars = 256;
constexpr std::size_t snippet_chars = 240;
constexpr std::size_t snippet_lead = 80;
constexpr std::string_view ellipsis = "\xE2\x80\xA6";

// The line holding byte `offset` of `buffer`, whose line starts at or after
// `line_start`; a carriage return before the line feed is not part of it.
std::string_view line_around(std::string_view buffer, std::size_t line_start, std::size_t offset)
{
    auto start = buffer.rfind('\n', offset);
    start = (start == std::string_view::npos || start < line_start) ? line_start : start + 1;
    auto end = buffer.find('\n', offset);
    if (end == std::string_view::npos)
        end = buffer.size();
    else if (end > start && buffer[end - 1] == '\r')
        --end;
    return buffer.substr(start, end - start);
}

// How common a byte is in text: letters by their frequency in English,
// white space most common; the rarest byte of a query anchors the scan.
int commonness(unsigned char c)
{
    static constexpr std::string_view letters = "zqxjkvbpygfwmucldrhsnioate";
    if (c == ' ' || c == '\n')
        return 100;
    auto at = letters.find(static_cast<char>(c | 0x20));
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z' && at != std::string_view::npos)
        return static_cast<int>(at) * 2;
    return 20;
}

bool equal_folded(const char* text, std::string_view lowered)
{
    for (std::size_t i = 0; i < lowered.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (static_cast<char>(c + ((static_cast<unsigned char>(c - 'A') < 26) ? 32 : 0)) != lowered[i])
            return false;
    }
    return true;
}

// True when the bytes hold `lowered` (lower-case ASCII) with ASCII letters
// compared without case. Scans for the query's rarest byte with memchr in
// both cases and checks the rest around each hit, so files without a
// match cost two fast passes and no copy.
bool contains_folded(std::string_view bytes, std::string_view lowered)
{
    std::size_t anchor = 0;
    for (std::size_t i = 1; i < lowered.size(); ++i) {
        if (commonness(static_cast<unsigned char>(lowered[i])) < commonness(static_cast<unsigned char>(lowered[anchor])))
            anchor = i;
    }
    char lower = lowered[anchor];
    char upper = (lower >= 'a' && lower <= 'z') ? static_cast<char>(lower - 32) : lower;
    auto find = [&](char c, std::size_t from) -> std::size_t {
        if (from >= bytes.size())
            return std::string_view::npos;
        auto* hit = static_cast<const char*>(std::memchr(bytes.data() + from, c, bytes.size() - from));
        return hit ? static_cast<std::size_t>(hit - bytes.data()) : std::string_view::npos;
    };
    std::size_t next_lower = find(lower, anchor);
    std::size_t next_upper = upper != lower ? find(upper, anchor) : std::string_view::npos;
    for (;;) {
        std::size_t at = std::min(next_lower, next_upper);
        if (at == std::string_view::npos)
            return false;
        std::size_t start = at - anchor;
        if (start + lowered.size() <= bytes.size() && equal_folded(bytes.data() + start, lowered))
            return true;
        if (at == next_lower)
            next_lower = find(lower, at + 1);
        else
            next_upper = find(upper, at + 1);
    }
}

struct Document {
    std::string path;
    std::string_view name() const { return std::string_view(path).substr(path.rfind('/') + 1); }
};

// The documents below `folder` in the order the search visits them:
// depth-first, each folder in its listing order.
void collect_documents(const std::string& folder, int depth, FolderLinks& links, std::vector<Document>& documents)
{
    if (depth >= tree_depth_cap)
        return;
    auto listing = open_listing(folder);
    if (!listing)
        return;
    while (auto* entry = readdir(listing.get())) {
        std::string_view raw_name = entry->d_name;
        if (is_skipped_walk_name(raw_name))
            continue;
        auto path = join_path(folder, raw_name);
        auto kind = entry_kind(path, entry->d_type);
        if (kind == EntryKind::Folder || (kind == EntryKind::FolderLink && links.enter(path)))
            collect_documents(path, depth + 1, links, documents);
        else if (kind == EntryKind::Other && support::is_supported_document(raw_name))
            documents.push_back({ std::move(path) });
    }
}

// Searches one file at a time, reusing its buffers; one per thread.
class FileSearcher {
public:
    FileSearcher(const std::string& query, std::size_t limit)
        : m_query(query)
        , m_query_ascii(is_ascii(m_query))
        , m_limit(limit)
    {
    }

    /// Appends the file's hits to `hits` until it holds `limit` of them.
    void search(const Document& document, std::vector<SearchHit>& hits)
    {
        m_hits = &hits;
        search_file(document.path, document.name());
    }

private:
    bool full() const { return m_hits->size() >= m_limit; }

    bool read_file(const std::string& path)
    {
        UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
        struct stat info {};
        if (!fd || fstat(fd.get(), &info) != 0 || static_cast<std::uint64_t>(info.st_size) > search_file_cap)
            return false;
        m_buffer.clear();
        return read_up_to(fd.get(), m_buffer, search_file_cap + 1, static_cast<std::size_t>(info.st_size)) && m_buffer.size() <= search_file_cap;
    }

    void add_hit(const std::string& path, std::string_view name, std::uint64_t line, std::string snippet)
    {
        m_hits->push_back({ support::make_valid_utf8(path), support::make_valid_utf8(name), line, std::move(snippet) });
    }

    // For an ASCII query, a file whose bytes hold no ASCII-folded match
    // cannot match after full lower-casing either, unless it holds one of
    // the two characters whose lower-case form contains an ASCII letter:
    // the Kelvin sign (k) and the capital I with dot above (i + U+0307).
    bool may_match(std::string_view bytes) const
    {
        if (!m_query_ascii || contains_folded(bytes, m_query))
            return true;
        return (m_query.find('k') != std::string::npos && bytes.find("\xE2\x84\xAA") != std::string_view::npos)
            || (m_query.find('i') != std::string::npos && bytes.find("\xC4\xB0") != std::string_view::npos);
    }

    void search_file(const std::string& path, std::string_view name)
    {
        if (!read_file(path) || !may_match(m_buffer))
            return;
        if (is_ascii(m_buffer))
            search_ascii(path, name);
        else
            search_lines(path, name, support::make_valid_utf8(m_buffer));
    }

    // Plain ASCII text lower-cases byte for byte, so the whole file is
    // searched at once and lines are only looked at around a match.
    void search_ascii(const std::string& path, std::string_view name)
    {
        if (!m_query_ascii)
            return;
        m_lowered = m_buffer;
        lowercase_ascii(m_lowered);
        std::string_view lowered = m_lowered;
        std::uint64_t line_number = 1;
        std::size_t counted_to = 0, line_start = 0;
        std::boyer_moore_horspool_searcher searcher(m_query.begin(), m_query.end());
        while (!full()) {
            auto found = std::search(lowered.begin() + static_cast<std::ptrdiff_t>(line_start), lowered.end(), searcher);
            if (found == lowered.end())
                return;
            auto offset = static_cast<std::size_t>(found - lowered.begin());
            line_number += static_cast<std::uint64_t>(std::count(lowered.begin() + static_cast<std::ptrdiff_t>(counted_to), found, '\n'));
            auto line = line_around(m_buffer, line_start, offset);
            auto start = static_cast<std::size_t>(line.data() - m_buffer.data());
            add_hit(path, name, line_number, search_snippet(line, offset - start));
            auto next = m_buffer.find('\n', offset);
            if (next == std::string::npos)
                return;
            line_start = counted_to = next + 1;
            ++line_number;
        }
    }

    void search_lines(const std::string& path, std::string_view name, const std::string& text)
    {
        std::uint64_t number = 0;
        std::size_t start = 0;
        while (start < text.size() && !full()) {
            auto end = std::min(text.find('\n', start), text.size());
            auto line = std::string_view(text).substr(start, end - start);
            if (end < text.size() && line.ends_with('\r'))
                line.remove_suffix(1);
            ++number;
            start = end + 1;
            std::string lowered = lowercase_full(line);
            auto at = lowered.find(m_query);
            if (at != std::string::npos)
                add_hit(path, name, number, search_snippet(line, support::count_chars(std::string_view(lowered).substr(0, at))));
        }
    }

    const std::string& m_query;
    bool m_query_ascii;
    std::size_t m_limit;
    std::vector<SearchHit>* m_hits = nullptr;
    std::string m_buffer;
    std::string m_lowered;
};

} // namespace

std::string search_snippet(std::string_view line, std::size_t chars_before_match)
{
    if (line.size() <= snippet_chars)
        return std::string(support::trim_white_space(line));
    std::vector<std::size_t> starts;
    starts.reserve(line.size());
    for (std::size_t i = 0; i < line.size(); ++i) {
        if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80)
            starts.push_back(i);
    }
    std::size_t length = starts.size();
    if (length <= snippet_chars)
        return std::string(support::trim_white_space(line));
    std::size_t p = std::min(chars_before_match, length - 1);
    std::size_t first = std::min(p > snippet_lead ? p - snippet_lead : 0, length - snippet_chars);
    std::size_t last = first + snippet_chars;
    std::size_t end_byte = last < length ? starts[last] : line.size();
    std::string snippet;
    if (first > 0)
        snippet += ellipsis;
    snippet += support::trim_white_space(line.substr(starts[first], end_byte - starts[first]));
    if (last < length)
        snippet += ellipsis;
    return snippet;
}

SearchResult search_workspace(std::string_view dir, std::string_view query, std::optional<std::uint64_t> limit,
    const SearchControl& control)
{
    SearchResult result;
    auto trimmed = support::trim_white_space(query);
    auto count = static_cast<std::size_t>(std::min<std::uint64_t>(limit.value_or(100), 200));
    if (trimmed.empty() || support::count_chars(trimmed) > max_query_chars || count == 0)
        return result;
    auto lowered = lowercase_full(trimmed);
    if (lowered.find('\n') != std::string::npos)
        return result;  // lines never hold a line feed
    std::vector<Document> documents;
    std::string root(dir);
    FolderLinks links(root);
    collect_documents(root, 0, links, documents);
    auto report = [&control, total = documents.size()](std::size_t searched) { control.tell(searched, total); };
    if (control.stop_asked()) {
        result.cancelled = true;
        return result;
    }
    report(0);

    // Files are handed out in walk order to a few threads, each keeping
    // its file's hits apart. Once the finished files hold `wanted` hits no
    // new file is started: every file before the next unstarted one is
    // then finished, so the first `wanted` hits in walk order are known.
    // One hit more than the limit tells whether the search stopped early.
    auto wanted = count + 1;
    std::vector<std::vector<SearchHit>> per_file(documents.size());
    std::atomic<std::size_t> next { 0 }, found { 0 }, searched { 0 };
    std::atomic<bool> stop { false };
    // Only the calling thread reports and asks whether to stop.
    auto work = [&](bool calling) {
        FileSearcher searcher(lowered, wanted);
        support::ReportClock clock;
        while (found.load(std::memory_order_relaxed) < wanted && !stop.load(std::memory_order_relaxed)) {
            auto index = next.fetch_add(1);
            if (index >= documents.size())
                return;
            searcher.search(documents[index], per_file[index]);
            found += per_file[index].size();
            auto done = ++searched;
            if (!calling)
                continue;
            if (control.stop_asked())
                stop = true;
            else if (clock.due())
                report(done);
        }
    };
    auto threads = std::clamp<std::size_t>(documents.size() / 64, 1, std::min(8u, std::max(1u, std::thread::hardware_concurrency())));
    std::vector<std::thread> helpers;
    for (std::size_t i = 1; i < threads; ++i) {
        try {
            helpers.emplace_back(work, false);
        } catch (const std::system_error&) {
            break;  // no thread to spare: the threads already running do the rest
        }
    }
    work(true);
    for (auto& helper : helpers)
        helper.join();
    // Whoever stopped the search wants none of its hits, even when the other
    // threads finished every file before the calling thread asked again.
    result.cancelled = stop.load() || control.stop_asked();
    if (result.cancelled)
        return result;

    result.hits.reserve(std::min<std::size_t>(count, 100));
    for (auto& file_hits : per_file) {
        for (auto& hit : file_hits) {
            if (result.hits.size() == count) {
                result.stopped = true;
                return result;
            }
            result.hits.push_back(std::move(hit));
        }
    }
    return result;
}

support::JsonText search_reply_text(const SearchResult& result)
{
    support::JsonWriter out;
    out.begin_object();
    out.key("hits");
    out.begin_array();
    for (const auto& hit : result.hits) {
        out.begin_object();
        out.string_field("path", hit.path);
        out.string_field("name", hit.name);
        out.number_field("line", hit.line);
        out.string_field("snippet", hit.snippet);
        out.end_object();
    }
    out.end_array();
    out.boolean_field("stopped", result.stopped);
    if (result.cancelled)
        out.boolean_field("cancelled", true);
    out.end_object();
    return { std::move(out).text() };
}

} // namespace brin::workspace
