/*
 * Works out the label a renamed wiki link needs so that its visible words stay the same.
 * wiki_target_keeping_words compares what the old and new targets would show, using
 * shown_wiki_words for both, and adds a label only when they differ. The bar before it depends on
 * the whole line the link stands on.
 */
#include "links/wiki_words.h"

namespace brin::workspace {

namespace {

// Whether `line` holds a "|" outside its wiki links: a table row's.
bool bar_outside_wiki_links(std::string_view line)
{
    std::size_t pos = 0;
    for (;;) {
        auto open = line.find("[[", pos);
        // Checks the stretch up to the next link, or to the end of the line when no link follows.
        if (line.substr(pos, open == std::string_view::npos ? std::string_view::npos : open - pos).find('|') != std::string_view::npos)
            return true;
        if (open == std::string_view::npos)
            return false;
        auto close = line.find("]]", open + 2);
        // An unclosed "[[" is no link, so a bar after it counts.
        if (close == std::string_view::npos)
            return line.substr(open).find('|') != std::string_view::npos;
        pos = close + 2;
    }
}

} // namespace

std::string shown_wiki_words(std::string_view target, bool embed)
{
    if (embed)
        return std::string(target);
    auto hash = target.find('#');
    if (hash == std::string_view::npos)
        return std::string(target);
    if (hash > 0)
        return std::string(target.substr(0, hash));
    // "note#part" shows "note" and "#part" shows "part"; a lone "#" has nothing after it and is
    // shown whole.
    return std::string(hash + 1 < target.size() ? target.substr(hash + 1) : target);
}

std::string wiki_target_keeping_words(const index::LinkRecord& link, std::string_view text, std::string target)
{
    if (link.label || link.end > text.size() || link.start > link.end)
        return target;
    // An empty label ("[[name|]]") shows the target too, but the words
    // cannot go before a bar that is already there.
    auto close = text.find("]]", link.end);
    if (close == std::string_view::npos || text.substr(link.end, close - link.end).find('|') != std::string_view::npos)
        return target;
    auto written = text.substr(link.start, link.end - link.start);
    auto words = shown_wiki_words(written, link.embed);
    if (words == shown_wiki_words(target, link.embed))
        return target;
    // The line is cut out without its newlines; the first and last lines of the text have none on
    // one side.
    auto line_start = text.rfind('\n', link.start);
    line_start = line_start == std::string_view::npos ? 0 : line_start + 1;
    auto line_end = text.find('\n', link.end);
    auto line = text.substr(line_start, line_end == std::string_view::npos ? std::string_view::npos : line_end - line_start);
    return target + (bar_outside_wiki_links(line) ? "\\|" : "|") + words;
}

} // namespace brin::workspace
