/*
 * Compares link text helpers with fixed results: building a relative path, encoding a path,
 * splitting off a query or fragment, and turning offsets in repaired text back into offsets in the
 * raw bytes.
 */
#include "workspace/path_text.h"
#include "links/link_paths.h"
#include "links/raw_text.h"

#include <gtest/gtest.h>

using namespace brin::workspace;

TEST(LinkPaths, RelativeLinkPath)
{
    struct Case {
        const char* from;
        const char* to;
        std::optional<std::string> expected;
    } cases[] = {
        { "/w/notes", "/w/notes/b.md", "b.md" },
        { "/w/notes/deep", "/w/other/c.md", "../../other/c.md" },
        { "/w", "/w/a/b.md", "a/b.md" },
        { "/w/a", "/w/a", std::nullopt },
        { "", "/w/a.md", std::nullopt },
        { "/", "/x.md", "x.md" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(relative_link_path(c.from, c.to), c.expected) << c.from << " -> " << c.to;
}

TEST(LinkPaths, EncodeAndStrip)
{
    EXPECT_EQ(percent_encode_path("../My Note (1)/ñ.md"), "../My%20Note%20%281%29/%C3%B1.md");
    EXPECT_EQ(percent_encode_path("a-b_c.d~e/f"), "a-b_c.d~e/f");
    EXPECT_EQ(strip_link_suffix("a.md?x=1#top"), std::make_pair(std::string("a.md"), std::string("?x=1#top")));
    EXPECT_EQ(strip_link_suffix("a.md#p?q"), std::make_pair(std::string("a.md"), std::string("#p?q")));
    EXPECT_EQ(strip_link_suffix("a.md"), std::make_pair(std::string("a.md"), std::string()));
}

TEST(LinkPaths, LossyTextMapsOffsetsBackToRawBytes)
{
    // The literals are split because a hex escape would otherwise take in a following b, c or d as
    // further digits. In raw bytes b is at 2; the cut-off sequence at 3 and 4 becomes one
    // replacement character, so c is at 5; the valid two-byte letter fills 6 and 7, which puts d
    // at 8.
    std::string raw = "a\xFF" "b\xE2\x82" "c\xC3\xA9" "d";
    LossyText lossy(raw);
    EXPECT_EQ(lossy.text(), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c\xC3\xA9" "d");
    auto at = [&](std::string_view piece) { return lossy.raw_offset(lossy.text().find(piece)); };
    EXPECT_EQ(at("b"), 2u);
    EXPECT_EQ(at("c"), 5u);
    EXPECT_EQ(at("d"), 8u);
    EXPECT_EQ(lossy.raw_offset(lossy.text().size()), raw.size());
}
