/*
 * Decodes typed values from the JSON arguments of a command and checks which are accepted and how
 * a refusal is worded. Each test builds a CommandArgs from a command name and an object, then asks
 * for a key as required, where absence and null are errors, or as optional, where both give an
 * empty value. The messages are compared whole, so a change of wording breaks these tests.
 */
#include "support/command_args.h"

#include <gtest/gtest.h>

using namespace brin::support;

namespace {

TEST(CommandArgsTest, DecodingRejectionsNameTheCommandAndKey)
{
    CommandArgs empty("resolve_app_exit", Json::object());
    EXPECT_EQ(empty.required<bool>("approved").error().message(), "command resolve_app_exit missing required key approved");

    CommandArgs text("resolve_app_exit", Json { { "approved", "yes" } });
    EXPECT_EQ(text.required<bool>("approved").error().message(),
        "invalid args `approved` for command `resolve_app_exit`: invalid type: string \"yes\", expected a boolean");

    // The third argument marks a call that came with a bytes payload, so the message blames the
    // payload instead of a missing key.
    CommandArgs bytes("read_tree", Json::object(), true);
    EXPECT_EQ(bytes.required<std::string>("dir").error().message(),
        "command read_tree expected a value for key dir but the IPC call used a bytes payload");
}

TEST(CommandArgsTest, CountsRefuseNegativeAndFractionalNumbers)
{
    struct Case {
        Json value;
        bool ok;
    };
    // Zero is the lowest count accepted; the string "3" and true are refused, not converted.
    const Case cases[] = { { 0, true }, { 80, true }, { -1, false }, { 2.5, false }, { "3", false }, { true, false } };
    for (const auto& c : cases) {
        CommandArgs args("search_workspace", Json { { "limit", c.value } });
        EXPECT_EQ(args.required<std::uint64_t>("limit").has_value(), c.ok) << c.value.dump();
    }
}

TEST(CommandArgsTest, OptionalNullAndAbsentAreTheSameAndExtraKeysAreIgnored)
{
    CommandArgs null_limit("search_workspace", Json { { "limit", nullptr }, { "extra", 1 } });
    CommandArgs absent("search_workspace", Json::object());
    // value() unwraps the decoding result, so what must be empty is the optional inside it.
    EXPECT_FALSE(null_limit.optional<std::uint64_t>("limit").value());
    EXPECT_FALSE(absent.optional<std::uint64_t>("limit").value());

    // The inner braces become the array ["a", 2], whose second element is not a string.
    CommandArgs list("scan_workspace_index", Json { { "roots", { "a", 2 } } });
    EXPECT_EQ(list.required<std::vector<std::string>>("roots").error().message(),
        "invalid args `roots` for command `scan_workspace_index`: invalid type: sequence, expected a sequence of strings");
    CommandArgs null_required("read_tree", Json { { "dir", nullptr } });
    EXPECT_EQ(null_required.required<std::string>("dir").error().message(),
        "invalid args `dir` for command `read_tree`: invalid type: null, expected a string");
}

} // namespace
