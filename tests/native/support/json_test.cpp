/*
 * Checks reading and writing of JSON. The strict parser must refuse repeated keys, nesting that is
 * too deep and broken syntax, and the command variant must also name the argument at fault. The
 * writer is driven side by side with a Json tree, and both must give the same bytes. Key order
 * matters throughout, since output is compared as text. Replies are checked last, both from ready
 * text and from a tree.
 */
#include "support/json.h"
#include "support/json_writer.h"

#include <gtest/gtest.h>

using namespace brin::support;

namespace {

TEST(StrictJsonTest, RefusesRepeatedKeysAtAnyDepth)
{
    struct Case {
        const char* text;
        const char* error;  // empty: accepted
    };
    // A key may repeat in siblings or at other depths, but not within one object. The third case
    // also shows that other keys between the two do not hide the repeat.
    const Case cases[] = {
        { R"({"text":"a","text":"b"})", "duplicate field `text`" },
        { R"({"query":{"tags":[],"matchAll":true,"tags":["x"]}})", "duplicate field `tags`" },
        { R"([{"key":1},{"key":2,"value":null,"key":3}])", "duplicate field `key`" },
        { R"({"a":{"k":1},"b":{"k":1}})", "" },      // same key in sibling objects
        { R"({"a":{"a":{"a":1}}})", "" },            // same key at different depths
        { R"({"k":1,"K":2})", "" },                  // keys are case-sensitive
        { " [1, {\"x\": 2}] \n", "" },
    };
    for (const auto& c : cases) {
        auto parsed = parse_json_strict(c.text);
        // Tests the first character: an empty text marks a case that must be accepted.
        if (*c.error) {
            ASSERT_FALSE(parsed) << c.text;
            EXPECT_EQ(parsed.error().message(), c.error);
        } else {
            EXPECT_TRUE(parsed) << c.text << ": " << parsed.error().message();
        }
    }
}

TEST(StrictJsonTest, RefusesNestingPastTheDepthLimit)
{
    // Wraps the number 1 in the given pair depth times: depth 2 with brackets gives [[1]]. The
    // number itself does not count as a level.
    auto nested = [](std::size_t depth, const char* open, const char* close) {
        std::string text;
        for (std::size_t level = 0; level < depth; ++level)
            text += open;
        text += "1";
        for (std::size_t level = 0; level < depth; ++level)
            text += close;
        return text;
    };
    EXPECT_TRUE(parse_json_strict(nested(kMaxJsonDepth, "[", "]")));
    // Objects and arrays share one limit: one object around kMaxJsonDepth - 1 arrays is exactly at
    // it.
    EXPECT_TRUE(parse_json_strict("{\"a\":" + nested(kMaxJsonDepth - 1, "[", "]") + "}"));
    const std::string deep = "nested deeper than 256 levels";
    // Reads the error only when there is one, so a text accepted by mistake shows up as a plain
    // mismatch.
    auto refusal = [](const Result<Json>& parsed) { return parsed ? std::string("accepted") : parsed.error().message(); };
    EXPECT_EQ(refusal(parse_json_strict(nested(kMaxJsonDepth + 1, "[", "]"))), deep);
    EXPECT_EQ(refusal(parse_json_strict(nested(kMaxJsonDepth + 1, "{\"a\":", "}"))), deep);
    // Five million levels, unclosed: refused at the limit, never read to the end.
    EXPECT_EQ(refusal(parse_command_arguments("write_text_atomic", std::string(5'000'000, '['))), deep);
}

TEST(StrictJsonTest, CommandArgumentsNameTheArgumentHoldingARepeatedKey)
{
    const std::string command = "query_workspace_index";
    struct Case {
        const char* text;
        const char* error;  // empty: accepted
    };
    // The message names the top-level argument, and then the repeated key, which may lie deeper.
    // When the argument itself is repeated, both names are the same, as with roots in the third
    // case. The last case repeats names only in different objects.
    const Case cases[] = {
        { R"({"roots":[],"query":{"tags":[],"tags":["x"]}})",
            "invalid args `query` for command `query_workspace_index`: duplicate field `tags`" },
        { R"({"query":{"properties":[{"key":"a","key":"b"}]},"roots":[]})",
            "invalid args `query` for command `query_workspace_index`: duplicate field `key`" },
        { R"({"roots":["/a"],"query":{},"roots":["/b"]})",
            "invalid args `roots` for command `query_workspace_index`: duplicate field `roots`" },
        { R"({"roots":[{"query":1}],"query":{"roots":1}})", "" },
    };
    for (const auto& c : cases) {
        auto parsed = parse_command_arguments(command, c.text);
        if (*c.error) {
            ASSERT_FALSE(parsed) << c.text;
            EXPECT_EQ(parsed.error().message(), c.error);
        } else {
            EXPECT_TRUE(parsed) << c.text << ": " << parsed.error().message();
        }
    }
    // A syntax error keeps the parser's own text and names no argument.
    EXPECT_TRUE(parse_command_arguments(command, "{\"roots\":").error().message().starts_with("parse error at line 1"));
}

TEST(StrictJsonTest, SyntaxErrorsAndTrailingTextAreRefusedWithThePosition)
{
    for (const char* text : { "", "{", "{\"a\":1} x", "[1,]", "\"\xFF\"", "{\"a\":1}{}" }) {
        auto parsed = parse_json_strict(text);
        ASSERT_FALSE(parsed) << text;
        EXPECT_TRUE(parsed.error().message().starts_with("parse error at line 1, column ")) << parsed.error().message();
    }
}

TEST(StrictJsonTest, KeyOrderIsKeptOnOutput)
{
    auto parsed = parse_json_strict(R"({"zeta":1,"alpha":{"b":true,"a":null},"mid":[3,2]})");
    ASSERT_TRUE(parsed);
    // Neither sorted nor regrouped: zeta stays ahead of alpha, and b ahead of a.
    EXPECT_EQ(parsed->dump(), R"({"zeta":1,"alpha":{"b":true,"a":null},"mid":[3,2]})");
    Json record;
    record["asset"] = "a.tar.gz";
    record["sha256"] = "00";
    EXPECT_EQ(record.dump(2), "{\n  \"asset\": \"a.tar.gz\",\n  \"sha256\": \"00\"\n}");
}

} // namespace

namespace {

// The writer must give the dump's exact bytes for every kind of string,
// since large replies are written by it and small ones by the dump.
TEST(JsonWriterTest, WritesTheBytesOfTheDump)
{
    // Covers escapes, control characters, text beyond ASCII and byte sequences that are not valid
    // UTF-8. The explicit length 10 keeps the text after the NUL, where a plain literal would end.
    const std::string strings[] = {
        "plain", "", "quote \" and \\ backslash", "tab\tnew\nline\r\x01\x1f", "del \x7f kept", "ünïcode ✓ 文章",
        std::string("nul \0 byte", 10), "bad \xff byte", "cut \xe6\x96 sequence", "\xed\xa0\x80 surrogate",
    };
    // From here on each change to the tree is matched by the same step in the writer, in the same
    // order; a step on one side alone breaks the comparison.
    Json tree = Json::object();
    JsonWriter out;
    out.begin_object();
    for (std::size_t i = 0; i < std::size(strings); ++i) {
        // The index keeps the keys distinct, and the string appended to it puts key escaping to
        // the same test as values. For i = 1 the entry is "k1":["",1,false,{}].
        auto key = "k" + std::to_string(i) + strings[i];
        tree[key] = Json::array({ strings[i], i, i % 2 == 0, Json::object() });
        out.key(key);
        out.begin_array();
        out.string(strings[i]);
        out.number(i);
        out.boolean(i % 2 == 0);
        out.value(Json::object());
        out.end_array();
    }
    tree["list"] = std::vector<std::string> { "a", "b" };
    out.key("list");
    out.strings({ "a", "b" });
    // The largest 64-bit value shows that numbers do not pass through a signed or floating type.
    tree["max"] = UINT64_MAX;
    out.key("max");
    out.number(UINT64_MAX);
    tree["written"] = Json::array({ Json::object({ { "a", 1 } }), "b" });
    out.key("written");
    out.begin_array();
    // Ready JSON goes in without quoting; the string after it still needs its comma.
    out.raw(R"({"a":1})");
    out.string("b");
    out.end_array();
    out.end_object();
    EXPECT_EQ(std::move(out).text(), JsonText::of(tree).text);
}

TEST(JsonWriterTest, ReadyTextRepliesAsItIs)
{
    CommandReply ready(JsonText { R"({"a":[1,2]})" });
    // Read before text(), which is called on the moved reply and may consume it.
    EXPECT_EQ(ready.json(), Json::parse(R"({"a":[1,2]})"));
    EXPECT_EQ(std::move(ready).text(), R"({"a":[1,2]})");
    CommandReply tree(Json { { "b", "\xff" } });
    // The invalid byte is replaced by U+FFFD, whose UTF-8 form is EF BF BD, so the reply stays
    // valid text.
    EXPECT_EQ(std::move(tree).text(), "{\"b\":\"\xef\xbf\xbd\"}");
}

} // namespace
