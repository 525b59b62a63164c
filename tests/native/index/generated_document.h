#pragma once
// A random document mixing every construct the extraction reads: headings,
// wiki links, embeds, Markdown and reference links, tags, code, tables,
// quotes, front matter, CRLF lines and text beyond ASCII.

#include <random>
#include <string>

inline std::string generated_document(std::mt19937& random, int number)
{
    static const char* const pieces[] = {
        "# Heading {}\n", "## Sub heading with `code` and [[note-{}|label]]\n", "See [[note-{}]] and ![[image-{}.png]].\n",
        "A [link](folder/note-{}.md \"title\") and <https://example.com/{}>.\n", "Tags #tag-{} and #Mixed/Case-{}\n",
        "```\n[[not-a-link-{}]] #not-a-tag\n```\n", "[ref {}][r{}]\n\n[r{}]: <dest {}.md>\n", "Plain words, ünïcode ✓ {}\r\n",
        "| a | [[cell-{}]] |\n|---|---|\n| x | y |\n", "> quoted [[q-{}]]\n> more\n",
    };
    std::string text;
    if (random() % 3 == 0)
        text += "---\ntitle: Doc " + std::to_string(number) + "\ntags: [one, two-" + std::to_string(number % 5) + "]\n---\n";
    for (int line = 0, lines = static_cast<int>(random() % 40); line < lines; ++line) {
        std::string piece = pieces[random() % std::size(pieces)];
        for (auto at = piece.find("{}"); at != std::string::npos; at = piece.find("{}"))
            piece.replace(at, 2, std::to_string(random() % 50));
        text += piece;
    }
    return text;
}
