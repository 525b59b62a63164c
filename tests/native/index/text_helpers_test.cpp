/*
 * Checks the text helpers at their edges, such as line ends, multi-byte characters and odd link
 * targets, and the exact JSON written for one document record.
 */
#include "index/records.h"
#include "index/stored_document.h"
#include "index/text_helpers.h"

#include <gtest/gtest.h>

using namespace brin::index;

TEST(TextHelpers, SplitLines)
{
    using Lines = std::vector<std::string_view>;
    // A final newline ends the last line instead of opening an empty one, and a lone CR is not a
    // line end.
    EXPECT_EQ(split_lines("a\r\nb\n"), (Lines { "a", "b" }));
    EXPECT_EQ(split_lines("a\n\n"), (Lines { "a", "" }));
    EXPECT_EQ(split_lines("a\rb"), (Lines { "a\rb" }));
    EXPECT_TRUE(split_lines("").empty());
}

TEST(TextHelpers, TakeCharsCountsCharacters)
{
    // 1023 letters and é make 1024 characters but 1025 bytes. The b is one character too many and
    // is cut, while é must stay whole.
    std::string text = std::string(1023, 'a') + "é" + "b";
    EXPECT_EQ(take_chars(text), std::string(1023, 'a') + "é");
}

TEST(TextHelpers, NormalizeTagAndExternalTargets)
{
    EXPECT_EQ(normalize_tag(" ##Project, "), "project");
    EXPECT_EQ(normalize_tag("\u00a0#ÉTÉ"), "été");
    for (const char* external : { "https://x", "mailto:a@b", "#top", "/abs", "//host/x" })
        EXPECT_TRUE(is_external_link_target(external)) << external;
    // The colon in a.md?x=1:2 comes after the question mark, so it does not mark a scheme.
    for (const char* local : { "notes/a.md", "a.md?x=1:2", "  ", "" })
        EXPECT_FALSE(is_external_link_target(local)) << local;
}

TEST(Records, OptionalKeysAreLeftOut)
{
    auto text = [](const IndexDocument& document) {
        brin::support::JsonWriter out;
        write_index_document(out, StoredDocument(document));
        return std::move(out).text();
    };
    IndexDocument document;
    document.root = "/w";
    document.path = "/w/a.md";
    document.wiki_links.push_back({ "t", std::nullopt, 1, false, false });
    document.markdown_links.push_back({ "u", "L", 2, true, false });
    // No modification time is set yet, so modifiedMs is absent, as is the label of the wiki link;
    // empty lists and strings are still written.
    EXPECT_EQ(text(document),
        R"({"root":"/w","path":"/w/a.md","relativePath":"","name":"","title":"","bytes":0,"headings":[],)"
        R"("wikiLinks":[{"target":"t","line":1,"embed":false,"external":false}],)"
        R"("markdownLinks":[{"target":"u","label":"L","line":2,"embed":true,"external":false}],"tags":[],"properties":[],"fieldsTruncated":false})");
    document.modified_ms = 5;
    EXPECT_EQ(brin::support::Json::parse(text(document))["modifiedMs"], 5);
}
