#include "support/json.h"

#include <gtest/gtest.h>

using namespace brin::support;

namespace {

TEST(StrictJsonTest, RefusesRepeatedKeysAtAnyDepth)
{
    struct Case {
        const char* text;
        const char* error;  // empty: accepted
    };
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
        if (*c.error) {
            ASSERT_FALSE(parsed) << c.text;
            EXPECT_EQ(parsed.error().message(), c.error);
        } else {
            EXPECT_TRUE(parsed) << c.text << ": " << parsed.error().message();
        }
    }
}

TEST(StrictJsonTest, CommandArgumentsNameTheArgumentHoldingARepeatedKey)
{
    const std::string command = "query_workspace_index";
    struct Case {
        const char* text;
        const char* error;  // empty: accepted
    };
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
    EXPECT_EQ(parsed->dump(), R"({"zeta":1,"alpha":{"b":true,"a":null},"mid":[3,2]})");
    Json record;
    record["asset"] = "a.tar.gz";
    record["sha256"] = "00";
    EXPECT_EQ(record.dump(2), "{\n  \"asset\": \"a.tar.gz\",\n  \"sha256\": \"00\"\n}");
}

} // namespace
