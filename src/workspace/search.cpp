#include "workspace/search.h"

#include "support/documents.h"
#include "support/unicode.h"
#include "support/utf8.h"
#include "workspace/dir_handle.h"
#include "workspace/path_text.h"
#include "workspace/text_case.h"
#include "workspace/tree.h"
#include "workspace/unique_fd.h"

#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/stat.h>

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

class Searcher {
public:
    Searcher(std::string query, std::size_t limit, std::vector<SearchHit>& hits)
        : m_query(std::move(query))
        , m_query_ascii(is_ascii(m_query))
        , m_limit(limit)
        , m_hits(hits)
    {
    }

    void walk(const std::string& folder, int depth)
    {
        if (depth >= tree_depth_cap || full())
            return;
        auto listing = open_listing(folder);
        if (!listing)
            return;
        while (auto* entry = readdir(listing.get())) {
            if (full())
                return;
            std::string_view raw_name = entry->d_name;
            if (is_skipped_walk_name(raw_name))
                continue;
            auto path = join_path(folder, raw_name);
            if (is_folder(path, entry->d_type))
                walk(path, depth + 1);
            else if (support::is_supported_document(raw_name))
                search_file(path, raw_name);
        }
    }

private:
    bool full() const { return m_hits.size() >= m_limit; }

    static bool is_folder(const std::string& path, unsigned char type)
    {
        if (type == DT_DIR)
            return true;
        if (type != DT_LNK && type != DT_UNKNOWN)
            return false;
        struct stat info {};
        return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }

    bool read_file(const std::string& path)
    {
        UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
        struct stat info {};
        if (!fd || fstat(fd.get(), &info) != 0 || static_cast<std::uint64_t>(info.st_size) > search_file_cap)
            return false;
        m_buffer.clear();
        return read_up_to(fd.get(), m_buffer, search_file_cap + 1) && m_buffer.size() <= search_file_cap;
    }

    void add_hit(const std::string& path, std::string_view name, std::uint64_t line, std::string snippet)
    {
        m_hits.push_back({ support::make_valid_utf8(path), support::make_valid_utf8(name), line, std::move(snippet) });
    }

    void search_file(const std::string& path, std::string_view name)
    {
        if (!read_file(path))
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

    std::string m_query;
    bool m_query_ascii;
    std::size_t m_limit;
    std::vector<SearchHit>& m_hits;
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

std::vector<SearchHit> search_workspace(std::string_view dir, std::string_view query, std::optional<std::uint64_t> limit)
{
    std::vector<SearchHit> hits;
    auto trimmed = support::trim_white_space(query);
    auto count = std::min<std::uint64_t>(limit.value_or(100), 200);
    if (trimmed.empty() || support::count_chars(trimmed) > max_query_chars || count == 0)
        return hits;
    hits.reserve(std::min<std::uint64_t>(count, 100));
    Searcher searcher(lowercase_full(trimmed), static_cast<std::size_t>(count), hits);
    searcher.walk(std::string(dir), 0);
    return hits;
}

support::Json search_hits_json(const std::vector<SearchHit>& hits)
{
    support::Json array = support::Json::array();
    for (const auto& hit : hits)
        array.push_back({ { "path", hit.path }, { "name", hit.name }, { "line", hit.line }, { "snippet", hit.snippet } });
    return array;
}

} // namespace brin::workspace
