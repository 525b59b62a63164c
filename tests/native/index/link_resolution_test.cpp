/*
 * Tables of inputs and results for the functions that match links to documents. Wiki-style targets
 * are reduced to lower-case keys, and document_link_keys yields the keys a document answers to,
 * while Markdown destinations are resolved to paths and compared with a document's path, case
 * included.
 */
#include "index/link_resolution.h"

#include <gtest/gtest.h>

using namespace brin::index;

TEST(LinkResolution, NormalizeLinkTarget)
{
    // Only one extension is removed, so "x.md.md" keeps its first, while repeated "./" prefixes
    // all go. Lower-casing covers Greek, with the final sigma in its word-end form.
    struct Case {
        const char* target;
        const char* key;
    } cases[] = {
        { "Notes/Plan.MD#Goals", "notes/plan" },
        { "  ./a/B.markdown  ", "a/b" },
        { ".\\x.md", "x" },
        { "Target|Alias", "target" },
        { "#heading", "" },
        { "../a.md", "../a" },
        { "a.txt", "a.txt" },
        { "x.md.md", "x.md" },
        { "././/y", "/y" },
        { "ΟΔΟΣ", "οδος" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(normalize_link_target(c.target), c.key) << c.target;
}

TEST(LinkResolution, ResolveLinkPath)
{
    // A leading slash is tested before percent-decoding: "/abs.md" gives no path, yet "%2Fabs.md"
    // resolves to "/abs.md". Surplus ".." steps stop at the root, and a percent sign that starts
    // no valid escape stays.
    struct Case {
        const char* target;
        std::optional<std::string> path;
    } cases[] = {
        { "b.md", "/w/notes/b.md" },
        { "../c.md#top", "/w/c.md" },
        { "../../../../x.md", "/x.md" },
        { "my%20note.md", "/w/notes/my note.md" },
        { "100%.md", "/w/notes/100%.md" },
        { "sub\\d.md?q=1", "/w/notes/sub/d.md" },
        { "%2Fabs.md", "/abs.md" },
        { "mailto:me@x", std::nullopt },
        { "x:y", std::nullopt },
        { "#top", std::nullopt },
        { "/abs.md", std::nullopt },
        { "   ", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolve_link_path("/w/notes/a.md", c.target), c.path) << c.target;
}

TEST(LinkResolution, LinkPathNamesDocument)
{
    EXPECT_TRUE(link_path_names_document("/w/b", "/w/b.md"));
    EXPECT_TRUE(link_path_names_document("/w//b.md", "/w/b.md"));
    EXPECT_FALSE(link_path_names_document("/w/b.txt", "/w/b.txt.md"));
    EXPECT_FALSE(link_path_names_document("/w/b", "/w/b.markdown"));
    EXPECT_FALSE(link_path_names_document("/w/B", "/w/b.md"));
}

TEST(LinkResolution, DocumentKeys)
{
    IndexDocument document;
    document.relative_path = "Notes/Plan.md";
    document.name = "Plan.md";
    document.title = "The Plan #draft";
    auto keys = document_link_keys(document);
    // The title passes through the same cut at "#", so " #draft" is gone from its key.
    EXPECT_EQ(keys, (std::set<std::string> { "notes/plan", "plan", "the plan" }));
    EXPECT_TRUE(document_link_keys(document).contains("the plan"));
    EXPECT_FALSE(document_link_keys(document).contains("notes/plan.md"));
}
