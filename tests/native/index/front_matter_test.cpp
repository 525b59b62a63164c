/*
 * Checks parse_front_matter by flattening each result into one string and comparing it with a
 * table of expected strings. Two further tests generate inputs long enough to cross the limits on
 * lines, properties, list items and value length, and look at the returned fields directly. Text
 * always passes through split_lines first, so body_start_line is an index into those lines.
 */
#include "index/front_matter.h"
#include "index/text_helpers.h"

#include <gtest/gtest.h>

using namespace brin::index;

namespace {

// "key=v1|v2; key2=" with the body start line and the flag.
std::string describe(const std::string& text)
{
    auto front = parse_front_matter(split_lines(text));
    std::string out;
    for (const auto& property : front.properties) {
        out += property.key + "=";
        for (std::size_t i = 0; i < property.values.size(); ++i)
            out += (i ? "|" : "") + property.values[i];
        out += "; ";
    }
    return out + "@" + std::to_string(front.body_start_line) + (front.truncated ? " truncated" : "");
}

struct Case {
    std::string text;
    std::string expected;
};

class FrontMatterCases : public testing::TestWithParam<Case> {};

TEST_P(FrontMatterCases, Parses)
{
    EXPECT_EQ(describe(GetParam().text), GetParam().expected);
}

// Properties come back ordered by key, not as written: `tags` stands before `list` in the text and
// after it in the result. The number after @ is the zero-based line where the body starts, so a
// block of three lines gives @3, and 0 means no block was accepted.
INSTANTIATE_TEST_SUITE_P(FrontMatter, FrontMatterCases, testing::Values(
    Case { "---", "@0 truncated" },
    Case { "---\n...\nbody", "@2" },
    Case { "no block\n---\nk: v\n---\n", "@0" },
    Case { "---\ntags:\n  - one\n  - 'two'\nlist: [a, \"b, c\", 'd']\n---\n", "list=a|b, c|d; tags=one|two; @6" },
    Case { "---\nq: 'it''s'\n---\n", "q=it''s; @3" },
    Case { "---\nn: null\np: |\nt: ~\nd: >\n---\n", "d=; n=; p=; t=; @6" },
    Case { "---\nparent:\n  child: 1\n  other:\n    deep: 2\ntop: 3\n---\n", "parent.child=1; parent.other.deep=2; top=3; @7" },
    Case { "---\nok: 1\nbad!: 2\n- item\n---\n", "ok=1|item; @5" },
    Case { "---\n# comment\n\nk: v # not a comment\n---\n", "k=v # not a comment; @5" },
    Case { "---\nk: [\n---\n", "k=[; @3" },
    Case { "---\r\nk: v\r\n---\r\n", "k=v; @3" }));

TEST(FrontMatter, ClosingLineMustComeWithin512Lines)
{
    std::string text = "---\n";
    for (int i = 0; i < 511; ++i)
        text += "k" + std::to_string(i) + ": v\n";
    // The opening line and 511 keys put the closing line at index 512, the last place it is
    // accepted, so the body starts at 513. One more key discards the whole block, properties
    // included.
    EXPECT_EQ(parse_front_matter(split_lines(text + "---\n")).body_start_line, 513u);
    auto late = parse_front_matter(split_lines(text + "x: y\n---\n"));
    EXPECT_EQ(late.body_start_line, 0u);
    EXPECT_TRUE(late.properties.empty());
    EXPECT_TRUE(late.truncated);
}

TEST(FrontMatter, Caps)
{
    std::string keys = "---\n";
    for (int i = 0; i < 300; ++i)
        keys += "key" + std::to_string(1000 + i) + ": v\n";
    auto many = parse_front_matter(split_lines(keys + "---\n"));
    EXPECT_EQ(many.properties.size(), 256u);
    EXPECT_TRUE(many.truncated);

    std::string dashes = "---\nlist:\n";
    std::string inline_list = "inl: [";
    for (int i = 0; i < 200; ++i) {
        dashes += "- " + std::to_string(i) + "\n";
        inline_list += std::to_string(i) + ",";
    }
    auto dash = parse_front_matter(split_lines(dashes + "---\n"));
    ASSERT_EQ(dash.properties.size(), 1u);
    EXPECT_EQ(dash.properties[0].values.size(), 128u);
    EXPECT_TRUE(dash.truncated);
    auto inlined = parse_front_matter(split_lines("---\n" + inline_list + "]\n---\n"));
    EXPECT_EQ(inlined.properties[0].values.size(), 128u);
    // Unlike the dash list above, an inline list cut at 128 items leaves the flag unset.
    EXPECT_FALSE(inlined.truncated);

    // The blanks and quotes around the value do not count towards the 1024.
    EXPECT_EQ(unquote_value(" \"" + std::string(1100, 'x') + "\" ").size(), 1024u);
}

} // namespace
