#include "shell/page_call.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace brin::shell {
namespace {

const std::string kKey = "0123456789abcdefABCD";

// A posted message whose fields record which of them were copied out.
class FakeFields final : public MessageFields {
public:
    explicit FakeFields(std::map<std::string, std::string> fields) : m_fields(std::move(fields)) {}

    std::optional<std::size_t> length(const char* name) const override
    {
        auto found = m_fields.find(name);
        return found == m_fields.end() ? std::nullopt : std::optional(found->second.size());
    }
    std::optional<std::string> text(const char* name) const override
    {
        copied.insert(name);
        auto found = m_fields.find(name);
        return found == m_fields.end() ? std::nullopt : std::optional(found->second);
    }

    mutable std::set<std::string> copied;

private:
    std::map<std::string, std::string> m_fields;
};

std::map<std::string, std::string> message(std::string key, std::string payload, std::optional<std::string> body = std::nullopt)
{
    std::map<std::string, std::string> fields { { "cmd", "plugin:fs|write_file" }, { "key", std::move(key) },
        { "payload", std::move(payload) }, { "headers", R"({"path":"%2Ftmp%2Fa"})" } };
    if (body)
        fields["body"] = *body;
    return fields;
}

// Both steps a message takes: its fields copied out, then read.
std::optional<PageCall> read_message(const FakeFields& fields)
{
    auto posted = take_page_call(fields, kKey);
    return posted ? read_page_call(std::move(*posted)) : std::nullopt;
}

TEST(PageCall, AWrongKeyIsDroppedBeforeAnythingElseIsRead)
{
    const std::string flood = "{\"a\":" + std::string(50'000'000, '[');
    struct Case {
        const char* what;
        std::string key;
        std::set<std::string> copied;
    } cases[] = {
        { "no key", "", {} },
        { "a key of another length", kKey + "0", {} },
        { "a 50 MB key", std::string(50'000'000, 'k'), {} },
        { "a key of the same length", "0123456789abcdefABCE", { "key" } },
    };
    for (const auto& c : cases) {
        auto fields = message(c.key, flood);
        if (c.key.empty())
            fields.erase("key");
        FakeFields posted(fields);
        EXPECT_FALSE(take_page_call(posted, kKey)) << c.what;
        EXPECT_EQ(posted.copied, c.copied) << c.what;
    }
}

TEST(PageCall, TheRightKeyReadsTheCallWithinItsLimits)
{
    FakeFields write(message(kKey, "{}", "aGVsbG8="));
    auto call = read_message(write);
    ASSERT_TRUE(call);
    EXPECT_EQ(call->command, "plugin:fs|write_file");
    EXPECT_EQ(call->headers.at("path"), "%2Ftmp%2Fa");
    EXPECT_EQ(std::string(call->body->begin(), call->body->end()), "hello");
    EXPECT_FALSE(call->refusal);

    // The largest write passes; one byte more and nothing of it is read.
    const std::size_t largest = kMaxMessageLength - message(kKey, "{}").at("headers").size() - 20 - 2;
    FakeFields full(message(kKey, "{}", std::string(largest, 'A')));
    EXPECT_TRUE(read_message(full));
    FakeFields over(message(kKey, "{}", std::string(largest + 1, 'A')));
    EXPECT_FALSE(take_page_call(over, kKey));
    EXPECT_EQ(over.copied, std::set<std::string> { "key" });

    struct Refused {
        std::string payload;
        std::optional<std::string> body;
        std::string refusal;
    } refused[] = {
        { std::string(5'000'000, '['), std::nullopt, "nested deeper than 256 levels" },
        { R"({"path":"a","path":"b"})", std::nullopt, "invalid args `path` for command `plugin:fs|write_file`: duplicate field `path`" },
        { "{}", "not base64!", "the body of plugin:fs|write_file is not Base64" },
    };
    for (const auto& r : refused) {
        FakeFields posted(message(kKey, r.payload, r.body));
        auto read = read_message(posted);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->refusal ? read->refusal->message() : "", r.refusal);
    }
}

TEST(PageCall, KeysCompareWhole)
{
    EXPECT_TRUE(same_key(kKey, kKey));
    EXPECT_FALSE(same_key(kKey.substr(0, 19), kKey));
    EXPECT_FALSE(same_key("", kKey));
    EXPECT_FALSE(same_key(std::string(kKey).replace(19, 1, "X"), kKey));
}

} // namespace
} // namespace brin::shell
