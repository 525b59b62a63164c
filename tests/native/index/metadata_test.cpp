/*
 * Feeds small Markdown samples to the extractor and compares what comes back with expected text or
 * values. Helpers flatten links, headings and string lists into one line, so a single string
 * comparison covers order, count and fields together. Two tables of link samples share one
 * parameterized test. The other tests call the body collector or a single helper directly, or
 * build whole document records where front matter, titles, paths or caps matter.
 */
#include "index/metadata.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace brin::index;

namespace {

std::size_t line_of(std::string_view text, std::size_t offset)
{
    return 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

// "kind line target [label] @bytes-at-range" for each link record, with
// the range's line when it lies on another line than the link; then
// "unplaced line target" for each link found but not placed.
std::string describe_links(std::string_view text, std::size_t body_start_line = 0)
{
    std::string out;
    auto body = collect_headings_and_links(text, body_start_line);
    for (const auto& link : body.links) {
        if (!out.empty())
            out += ", ";
        out += link.kind == LinkKind::wiki ? "wiki " : "md ";
        out += std::to_string(link.line) + " " + link.target;
        if (link.label)
            out += " [" + *link.label + "]";
        if (link.embed)
            out += " !";
        // Cuts the range out of the source instead of printing offsets. For [a](x\(1\).md) the
        // target reads x(1).md while the range reads x\(1\).md, so decoding and placement are
        // checked separately.
        out += " @" + std::string(text.substr(link.start, link.end - link.start));
        if (auto line = line_of(text, link.start); line != link.line)
            out += " on " + std::to_string(line);
    }
    for (const auto& link : body.unplaced)
        out += (out.empty() ? "" : ", ") + std::string("unplaced ") + std::to_string(link.line) + " " + link.target;
    return out;
}

// Gives level, line, text and slug, as in "h2:3 Draft 2.1 notes #draft-21-notes", joined by
// commas. A text without headings gives an empty string.
std::string describe_headings(std::string_view text)
{
    std::string out;
    for (const auto& heading : collect_headings_and_links(text, 0).headings) {
        if (!out.empty())
            out += ", ";
        out += "h" + std::to_string(heading.level) + ":" + std::to_string(heading.line) + " " + heading.text + " #" + heading.slug;
    }
    return out;
}

std::string joined(const std::vector<std::string>& items)
{
    std::string out;
    for (const auto& item : items)
        out += (out.empty() ? "" : ",") + item;
    return out;
}

// One sample and its rendering by describe_links. An empty expected string asserts that no link
// was found, neither placed nor unplaced.
struct LinkCase {
    const char* name;
    // A std::string rather than a C string, since some samples hold a NUL and are built with an
    // explicit length.
    std::string text;
    std::string expected;
};

class LinkRecords : public testing::TestWithParam<LinkCase> {};

TEST_P(LinkRecords, RecordTargetsAndExactDestinationRanges)
{
    EXPECT_EQ(describe_links(GetParam().text), GetParam().expected) << GetParam().name;
}

// A link made through a reference has no label and reports the line of its use, so two uses of one
// definition give two records with the same range. An image inside a link gives two records, the
// outer link first. In wiki links an escaped bar parts target from label both inside and outside
// tables, and the backslash stays out of both; with nothing after the bar there is no label.
INSTANTIATE_TEST_SUITE_P(Extraction, LinkRecords, testing::Values(
    LinkCase { "inline", "see [Plan](notes/plan.md) now\n", "md 1 notes/plan.md [Plan] @notes/plan.md" },
    LinkCase { "angle destination with title", "[a](<my note.md> \"Title\")\n", "md 1 my note.md [a] @my note.md" },
    LinkCase { "empty destinations record nothing", "[a]() and [b](<>)\n", "" },
    LinkCase { "image embed", "![alt](img/a.png)\n", "md 1 img/a.png [alt] ! @img/a.png" },
    LinkCase { "image inside link", "[![i](a.png)](b.md)\n", "md 1 b.md [i](a.png)] @b.md, md 1 a.png [i] ! @a.png" },
    LinkCase { "wiki with padding and label", "x [[  Old Note#Part | the part ]] y\n", "wiki 1 Old Note#Part [the part] @Old Note#Part" },
    LinkCase { "wiki embed", "![[diagram.png]]\n", "wiki 1 diagram.png ! @diagram.png" },
    LinkCase { "wiki in table row keeps its label", "| a | [[T|lbl]] |\n|---|---|\n| [[U]] | c |\n", "wiki 1 T [lbl] @T, wiki 3 U @U" },
    LinkCase { "escaped bar parts target and label", "| a | [[Note\\|lbl]] |\n|---|---|\n| [[Other#Part \\| x]] | [[Bare\\|]] |\n",
        "wiki 1 Note [lbl] @Note, wiki 3 Other#Part [x] @Other#Part, wiki 3 Bare @Bare" },
    LinkCase { "escaped bar outside a table", "See [[Note\\|the note]] and ![[pic.png\\|200]].\n", "wiki 1 Note [the note] @Note, wiki 1 pic.png [200] ! @pic.png" },
    LinkCase { "full reference defined later", "Read [the plan][p] first.\n\n[p]: plan.md \"t\"\n", "md 1 plan.md @plan.md on 3" },
    LinkCase { "two references share one definition", "[a][P] and [b][p]\n\n[ P ]: x.md\n", "md 1 x.md @x.md on 3, md 1 x.md @x.md on 3" },
    LinkCase { "collapsed and shortcut", "[Note][] and [note]\n\n[note]: n.md\n", "md 1 n.md @n.md on 3, md 1 n.md @n.md on 3" },
    LinkCase { "unresolved reference", "[nothing][here]\n", "" },
    LinkCase { "autolinks are not recorded", "<https://example.com/a.md> <me@example.com>\n", "" },
    LinkCase { "link text spanning lines", "intro [multi\nline text](m.md) and [c](c.md)\n", "md 1 m.md [multi\nline text] @m.md on 2, md 2 c.md [c] @c.md" },
    LinkCase { "destination on a continuation line", "  first\n      second [b](z.md)\n", "md 2 z.md [b] @z.md" },
    LinkCase { "quote continuation and lazy line", "> a [x](x.md)\n>   b [y](y.md)\nlazy [z](z.md)\n", "md 1 x.md [x] @x.md, md 2 y.md [y] @y.md, md 3 z.md [z] @z.md" },
    LinkCase { "after a code span spanning lines", "a `code\nspan` then [d](d.md)\n", "md 2 d.md [d] @d.md" },
    LinkCase { "not inside code", "`[no](n.md)` [[w]] `[[no]]`\n\n```\n[no](x.md) [[no]]\n```\n\n    [no](y.md)\n", "wiki 1 w @w" },
    LinkCase { "not inside autolinks or HTML", "<https://a.example/[[x]]> <span title=\"[[y]]\">t</span>\n", "" },
    LinkCase { "after NUL", std::string("a\0b [x](x.md)\n", 15), "md 1 x.md [x] @x.md" },
    LinkCase { "after a bare CR", "a\rb [x](x.md)\n[[w]]\n", "md 1 x.md [x] @x.md, wiki 2 w @w" },
    LinkCase { "CRLF lines", "# T\r\n\r\ntext [x](x.md)\r\n[[w]]\r\n", "md 3 x.md [x] @x.md, wiki 4 w @w" },
    LinkCase { "non-ASCII", "Ünïcödé [ñ](dír/ñ.md) [[Ölé]]\n", "md 1 dír/ñ.md [ñ] @dír/ñ.md, wiki 1 Ölé @Ölé" },
    LinkCase { "escaped destination", "[a](x\\(1\\).md)\n", "md 1 x(1).md [a] @x\\(1\\).md" },
    LinkCase { "same destination inside and outside code", "`[a](x.md)` [b](x.md)\n", "md 1 x.md [b] @x.md" }));

// Link forms whose destination is written in an unusual place or way.
INSTANTIATE_TEST_SUITE_P(LinkForms, LinkRecords, testing::Values(
    LinkCase { "definitions starting list items", "[a][p] [b][q]\n\n- [p]: x.md\n\n1. [q]: y.md\n", "md 1 x.md @x.md on 3, md 1 y.md @y.md on 5" },
    LinkCase { "definitions in a quote and a quoted list", "[a][p] [b][q]\n\n> [p]: x.md\n>\n> - [q]: y.md\n", "md 1 x.md @x.md on 3, md 1 y.md @y.md on 5" },
    LinkCase { "look-alike definition in fenced code", "[a][p]\n\n```\n[p]: x.md\n```\n\n[p]: x.md\n", "md 1 x.md @x.md on 7" },
    LinkCase { "look-alikes in indented code and HTML", "[a][p]\n\n    [p]: x.md\n\n<div>\n[p]: x.md\n</div>\n\n[p]: x.md\n", "md 1 x.md @x.md on 9" },
    LinkCase { "look-alike continuing a paragraph", "text\n[p]: x.md\n\n[a][p]\n\n[p]: x.md\n", "md 2 x.md @x.md on 6, md 4 x.md @x.md on 6" },
    LinkCase { "definitions in a row, one with a title line", "[a][p] [b][q]\n\n[p]: x.md\n  \"title\"\n[q]: y.md\ntext\n", "md 1 x.md @x.md on 3, md 1 y.md @y.md on 5" },
    LinkCase { "pointed destination with a parenthesis", "[a](<b)c>)\n", "md 1 b)c [a] @b)c" },
    LinkCase { "pointed destination with open parentheses", "[link](<foo(and(bar)>)\n", "md 1 foo(and(bar) [link] @foo(and(bar)" },
    LinkCase { "pointed destination with an escaped bracket", "[a](<b\\>c> \"t\")\n", "md 1 b>c [a] @b\\>c" },
    LinkCase { "label spanning lines", "[Baz][Foo bar]\n\n[Foo\n  bar]: /url\n", "md 1 /url @/url on 4" },
    LinkCase { "label spanning quoted lines", "> [Baz][Foo bar]\n>\n> [Foo\n> bar]: x.md\n", "md 1 x.md @x.md on 4" },
    LinkCase { "link label spanning quoted lines", "> [Baz][Foo\n> bar]\n>\n> [foo bar]: x.md\n", "md 1 x.md @x.md on 4" },
    LinkCase { "named references", "[foo](/f&ouml;&ouml;)\n", "md 1 /f\xC3\xB6\xC3\xB6 [foo] @/f&ouml;&ouml;" },
    LinkCase { "reference after percent-encoding", "[link](foo%20b&auml;)\n", "md 1 foo%20b\xC3\xA4 [link] @foo%20b&auml;" },
    LinkCase { "numeric references in a definition", "[a][e]\n\n[e]: &#x66;&#111;o.md\n", "md 1 foo.md @&#x66;&#111;o.md on 3" },
    LinkCase { "NUL in a pointed destination is not placed", std::string("x\n[a](<n\0.md>)\n", 16), "unplaced 2 n\xEF\xBF\xBD.md" }));

TEST(Extraction, HeadingsTextSlugsAndLinesAfterFrontMatter)
{
    EXPECT_EQ(describe_headings("# A+B tips\n\n## Draft 2.1 notes\n\nSetext [[Target|Label]]\n---\n"),
        "h1:1 A+B tips #ab-tips, h2:3 Draft 2.1 notes #draft-21-notes, h2:5 Setext Label #setext-label");
    // The indented line follows a closed fence, not a paragraph, so it is code rather than
    // continued text.
    EXPECT_EQ(describe_headings("```\n# not a heading\n```\n    # nor this\n# `code` and *em*\n"), "h1:5 code and em #code-and-em");

    auto document = extract_document_metadata("/w", "/w/a.md", "---\ntitle: x\n---\n# Heading\n", 30, std::nullopt);
    ASSERT_EQ(document.headings.size(), 1u);
    EXPECT_EQ(document.headings[0].line, 4u);
    auto crlf = extract_document_metadata("/w", "/w/a.md", "---\r\nk: v\r\n---\r\n[x](x.md)\r\n", 30, std::nullopt);
    ASSERT_EQ(crlf.markdown_links.size(), 1u);
    EXPECT_EQ(crlf.markdown_links[0].line, 4u);
}

TEST(Extraction, ControlBytesShowAsReplacementAndKeepOffsets)
{
    // NUL and bytes a wiki-link mask could be mistaken for, at the start,
    // inside and at the end of eight-byte runs and in a short tail.
    const std::string fffd = "\xEF\xBF\xBD";
    // Each expectation joins the heading and link renderings with a bar. Control bytes become
    // U+FFFD in heading text and leave no trace in the slug, while a tab is kept in the text; in
    // the link label \x11 stays as written. The first literal is split after \x0E because the hex
    // escape would otherwise swallow the letters that follow.
    struct Case {
        std::string text;
        std::string expected;
    } cases[] = {
        { std::string("# \x0E""abcdefghij\x1F [[t]]\n", 20), "h1:1 " + fffd + "abcdefghij" + fffd + " t #abcdefghij-t | wiki 1 t @t" },
        { std::string("# ab\0cdefgh\x10\x0F""klm [[u|\x11]]\n", 27), "h1:1 ab" + fffd + "cdefgh" + fffd + fffd + "klm " + fffd + " #abcdefghklm | wiki 1 u [\x11] @u" },
        { "# tab\tand\x1E", "h1:1 tab\tand" + fffd + " #tab-and | " },
    };
    for (const auto& c : cases)
        EXPECT_EQ(describe_headings(c.text) + " | " + describe_links(c.text), c.expected);
}

TEST(Extraction, SlugStopsAt160Characters)
{
    std::string words;
    for (int i = 0; i < 100; ++i)
        words += "a ";
    // Uncut, a hundred words would give 100 letters and 99 hyphens. The expected 161 characters
    // are 81 letters and 80 hyphens; an alternating slug of 160 would end on a hyphen.
    auto slug = heading_slug(words);
    EXPECT_EQ(slug.size(), 161u);
    EXPECT_EQ(heading_slug("  --Hello,   World!-- "), "hello-world");
}

TEST(Extraction, InlineTagRules)
{
    auto tags = [](std::string text) { return joined(collect_headings_and_links(text, 0).tags); };
    // The result is lowercase and sorted: #Project/Plan comes first in the text but after 123
    // here. An opening parenthesis or bracket may stand directly before the mark.
    EXPECT_EQ(tags("Work on #Project/Plan and (#123) [#x_y]\n"), "123,project/plan,x_y");
    // No tag starts after a letter, before a space or hyphen, or in a code span; here the
    // unmatched backtick also hides #after.
    EXPECT_EQ(tags("a#b, # c, #-d, lone # and `x` `#code` then ` #after\n"), "");
    EXPECT_EQ(tags("```\n#fenced\n```\n"), "");
    // A tag of 81 characters is dropped whole rather than cut; 80 is still accepted.
    EXPECT_EQ(tags("#" + std::string(81, 'a') + " #" + std::string(80, 'b') + "\n"), std::string(80, 'b'));
}

TEST(Extraction, TitleRules)
{
    auto title = [](std::string text, std::string path = "/w/notes/My File.md") {
        return extract_document_metadata("/w", path, text, text.size(), std::nullopt).title;
    };
    EXPECT_EQ(title("plain text\n"), "My File");
    // The first level-one heading decides even when it is empty, so neither the later heading nor
    // the file name is used.
    EXPECT_EQ(title("## two\n#\n# later\n"), "");
    // Keys match without regard to case and the first match decides: its empty value passes the
    // choice on to the heading, and the second title key is not consulted.
    EXPECT_EQ(title("---\nTITLE: \"\"\ntitle: other\n---\n# Heading\n"), "Heading");
    EXPECT_EQ(title("---\nTitle: From Front\n---\n# Heading\n"), "From Front");
    EXPECT_EQ(title("x", "/w/.md"), ".md");
}

TEST(Extraction, DocumentFieldsAndTagsFromFrontMatter)
{
    std::string text = "---\ntags: [Alpha, \"beta gamma\"]\nmeta.TAGS: delta,epsilon\n---\nBody #zeta [l](https://x.example) [r](/abs) [[Wiki]]\n";
    auto document = extract_document_metadata("/w", "/w/sub/n.md", text, text.size(), 1234);
    // The quoted "beta gamma" becomes two tags, the dotted key meta.TAGS counts as a tags key, and
    // #zeta from the body joins the same sorted list.
    EXPECT_EQ(joined(document.tags), "alpha,beta,delta,epsilon,gamma,zeta");
    EXPECT_EQ(document.relative_path, "sub/n.md");
    EXPECT_EQ(document.name, "n.md");
    ASSERT_EQ(document.markdown_links.size(), 2u);
    EXPECT_TRUE(document.markdown_links[0].external);
    EXPECT_TRUE(document.markdown_links[1].external);
    ASSERT_EQ(document.wiki_links.size(), 1u);
    EXPECT_FALSE(document.wiki_links[0].external);
    EXPECT_FALSE(document.fields_truncated);
}

TEST(Extraction, DocumentCaps)
{
    std::string many_tags;
    for (int i = 0; i < 300; ++i)
        many_tags += "#t" + std::to_string(i) + " ";
    auto tagged = extract_document_metadata("/w", "/w/a.md", "---\ntags: newone\n---\n" + many_tags + "\n", 1, std::nullopt);
    EXPECT_EQ(tagged.tags.size(), 256u);
    EXPECT_TRUE(tagged.fields_truncated);
    // Sorted order would put newone ahead of the t tags, so its absence shows that tags from the
    // body fill the 256 places before those from front matter.
    EXPECT_EQ(std::count(tagged.tags.begin(), tagged.tags.end(), "newone"), 0);

    std::string links;
    for (int i = 0; i < 1500; ++i)
        links += "[[w" + std::to_string(i) + "]]\n";
    for (int i = 0; i < 100; ++i)
        links += "[m](m" + std::to_string(i) + ".md)\n";
    // The two lists are capped separately: 1500 wiki links are cut to 1024, yet the 100 Markdown
    // links written after them all survive.
    auto linked = extract_document_metadata("/w", "/w/a.md", links, 1, std::nullopt);
    EXPECT_EQ(linked.wiki_links.size(), 1024u);
    EXPECT_EQ(linked.markdown_links.size(), 100u);
    EXPECT_TRUE(linked.fields_truncated);

    std::string exact;
    for (int i = 0; i < 2048; ++i)
        exact += "[m](m.md)\n";
    auto body = collect_headings_and_links(exact, 0);
    EXPECT_EQ(body.links.size(), 2048u);
    EXPECT_FALSE(body.truncated);
    // Reaching 2048 exactly is not truncation. An autolink is not recorded as a link, yet meeting
    // one after the cap still sets the flag.
    body = collect_headings_and_links(exact + "<https://after.example>\n", 0);
    EXPECT_EQ(body.links.size(), 2048u);
    EXPECT_TRUE(body.truncated);
}

} // namespace
