#include "index/link_scan.h"

#include "index/text_helpers.h"
#include "index/unicode_text.h"


namespace brin::index {

namespace {

std::size_t skip_white_space(std::string_view text, std::size_t pos)
{
    while (pos < text.size()) {
        std::size_t next = pos;
        if (!is_white_space(next_code_point(text, next)))
            break;
        pos = next;
    }
    return pos;
}

std::size_t leading_white_space_bytes(std::string_view text)
{
    return skip_white_space(text, 0);
}

template<typename Visit>
void scan_wiki_candidates(std::string_view span, Visit&& visit)
{
    std::size_t pos = 0;
    for (;;) {
        auto open = span.find("[[", pos);
        if (open == std::string_view::npos)
            return;
        auto close = span.find("]]", open + 2);
        if (close == std::string_view::npos)
            return;
        pos = close + 2;
        auto inner = span.substr(open + 2, close - open - 2);
        auto bar = inner.find('|');
        auto target_part = inner.substr(0, bar);
        auto target = trim_white_space(target_part);
        if (target.empty())
            continue;
        LinkCandidate candidate;
        candidate.kind = LinkKind::wiki;
        candidate.range.start = open + 2 + leading_white_space_bytes(target_part);
        candidate.range.end = candidate.range.start + target.size();
        if (bar != std::string_view::npos) {
            auto label = trim_white_space(inner.substr(bar + 1));
            if (!label.empty())
                candidate.label = take_chars(label);
        }
        visit(std::move(candidate));
    }
}

template<typename Visit>
void scan_markdown_candidates(std::string_view span, Visit&& visit)
{
    std::size_t pos = 0;
    for (;;) {
        auto marker = span.find("](", pos);
        if (marker == std::string_view::npos)
            return;
        std::size_t inner_start = marker + 2;
        std::size_t depth = 1;
        std::size_t i = inner_start;
        for (; i < span.size(); ++i) {
            char c = span[i];
            if (c == '\\') {
                ++i;
            } else if (c == '(') {
                ++depth;
            } else if (c == ')' && --depth == 0) {
                break;
            }
        }
        if (i >= span.size())
            return;
        pos = i + 1;
        auto destination = find_link_destination(span.substr(inner_start, i - inner_start));
        if (!destination || destination->start == destination->end)
            continue;
        LinkCandidate candidate;
        candidate.kind = LinkKind::markdown;
        candidate.range = { inner_start + destination->start, inner_start + destination->end };
        auto open = span.rfind('[', marker);
        if (open != std::string_view::npos && marker > open + 1)
            candidate.label = take_chars(span.substr(open + 1, marker - open - 1));
        visit(std::move(candidate));
    }
}

} // namespace

std::optional<ByteRange> find_link_destination(std::string_view text)
{
    std::size_t start = skip_white_space(text, 0);
    if (start >= text.size())
        return std::nullopt;
    if (text[start] == '<') {
        auto close = text.find('>', start + 1);
        if (close == std::string_view::npos)
            return std::nullopt;
        return ByteRange { start + 1, close };
    }
    std::size_t end = start;
    while (end < text.size()) {
        std::size_t next = end;
        if (is_white_space(next_code_point(text, next)))
            break;
        end = next;
    }
    return ByteRange { start, end };
}

std::optional<LinkCandidate> pick_link_candidate(std::string_view span, LinkKind kind)
{
    // Each kind's candidates come in ascending start order, so the last
    // one seen has the greatest start.
    std::optional<LinkCandidate> best;
    auto keep = [&best](LinkCandidate&& candidate) { best = std::move(candidate); };
    if (kind == LinkKind::wiki)
        scan_wiki_candidates(span, keep);
    else
        scan_markdown_candidates(span, keep);
    return best;
}

} // namespace brin::index
