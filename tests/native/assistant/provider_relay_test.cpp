/*
 * Checks which provider requests the relay accepts, what it sends and how it hands the answer
 * back. The first group calls the rule functions for identifiers, time-outs and addresses
 * directly, without a server. The fixture group sends whole commands through ai_http_request to a
 * local HTTP server, whose plain HTTP address has to pass the same address rules. Running calls
 * are registered in state.active_requests under their request id, which is how cancel_ai_request
 * finds them from another thread, and several tests check that the registry is empty once the
 * calls have ended.
 */
#include "assistant/provider_address.h"
#include "assistant/provider_relay.h"
#include "fake_release_service.h"
#include "support/fake_http_server.h"

#include <gtest/gtest.h>
#include <thread>

namespace brin::assistant {
namespace {

using support::Json;
using support::testing::FakeHttpServer;

TEST(RelayRules, RequestIdentifiers)
{
    // An empty identifier is accepted, and 80 characters is the longest length allowed.
    EXPECT_TRUE(is_valid_request_id(""));
    EXPECT_TRUE(is_valid_request_id(std::string(80, 'a')));
    EXPECT_TRUE(is_valid_request_id("3f2b8c1e-9d4a-4b7e-8f00-123456789abc"));
    // Each entry breaks one rule: 81 characters, an underscore, a space, and bytes outside ASCII.
    for (std::string bad : { std::string(81, 'a'), std::string("a_b"), std::string("a b"), std::string("caf\xc3\xa9") })
        EXPECT_FALSE(is_valid_request_id(bad)) << bad;
}

TEST(RelayRules, TimeOutIsClamped)
{
    using std::chrono::milliseconds;
    // A missing value means 120 seconds. A given value is forced into the range 1000 to 300000 ms,
    // so 0 becomes one second and does not mean "no limit".
    EXPECT_EQ(relay_timeout(std::nullopt), milliseconds(120000));
    EXPECT_EQ(relay_timeout(0), milliseconds(1000));
    EXPECT_EQ(relay_timeout(999), milliseconds(1000));
    EXPECT_EQ(relay_timeout(45000), milliseconds(45000));
    EXPECT_EQ(relay_timeout(300001), milliseconds(300000));
}

TEST(RelayRules, PrivateAndLoopbackAddresses)
{
    for (const char* yes : { "10.1.2.3", "127.0.0.1", "172.31.0.1", "192.168.0.2", "::1", "fd12::1", "fc00::" })
        EXPECT_TRUE(is_private_or_loopback_address(yes)) << yes;
    for (const char* no : { "169.254.0.1", "0.0.0.0", "172.32.0.1", "8.8.8.8", "fe80::1", "::ffff:127.0.0.1", "::", "localhost", "" })
        EXPECT_FALSE(is_private_or_loopback_address(no)) << no;
}

TEST(RelayRules, ProviderAddresses)
{
    const std::string invalid = "The provider address is invalid.";
    const std::string scheme = "The provider must use HTTP or HTTPS.";
    const std::string credentials = "Credentials and fragments are not allowed in provider addresses.";
    const std::string query = "Credentials are not allowed in provider query parameters.";
    const std::string plain = "Unencrypted provider addresses are allowed only on this device or a private network.";
    // Plain HTTP passes for localhost and for private or loopback addresses, while `.local` names
    // and localhost.example.com need HTTPS. An empty fragment (`#` alone) and a password without a
    // user name are refused too. Query names are decoded and matched in part, ignoring case:
    // `x%5Fauth` becomes `x_auth` and is refused, and `monkey` is refused for containing `key`.
    // `Pass+word` becomes "Pass word", which no longer contains "password" and passes.
    struct Case {
        const char* url;
        std::string message;  // empty: accepted
    } cases[] = {
        { "https://api.example.com/v1/chat?model=x&api_version=2", "" },
        { "http://localhost:11434/api/chat", "" },
        { "http://studio.local/v1", plain },
        { "http://STUDIO.LOCAL./v1", plain },
        { "https://studio.local/v1", "" },
        { "http://[::1]:8080/v1", "" },
        { "http://[fd12::1]/v1", "" },
        { "http://10.1.2.3/v1", "" },
        { "http://172.31.0.1/v1", "" },
        { "http://192.168.0.2/v1", "" },
        { "HTTPS://API.EXAMPLE.COM/v1", "" },
        { "not a url", invalid },
        { "https://", invalid },
        { "ftp://example.com/file", scheme },
        { "file:///etc/passwd", scheme },
        { "https://user@example.com/v1", credentials },
        { "https://:secret@example.com/v1", credentials },
        { "https://example.com/v1#", credentials },
        { "https://example.com/v1#part", credentials },
        { "https://example.com/v1?api_key=1", query },
        { "https://example.com/v1?Access_Token=1", query },
        { "https://example.com/v1?monkey=1", query },
        { "https://example.com/v1?x%5Fauth=1", query },
        { "https://example.com/v1?model=x&Pass+word=1", "" },
        { "https://example.com/v1?model=x&my+password=1", query },
        { "http://169.254.0.1/v1", plain },
        { "http://0.0.0.0/v1", plain },
        { "http://172.32.0.1/v1", plain },
        { "http://[fe80::1]/v1", plain },
        { "http://[::ffff:127.0.0.1]/v1", plain },
        { "http://api.example.com/v1", plain },
        { "http://localhost.example.com/v1", plain },
    };
    for (const auto& c : cases) {
        auto checked = check_provider_address(c.url);
        // An accepted address is compared as an empty message, so one column of the table covers
        // both results.
        EXPECT_EQ(checked ? "" : checked.error().message(), c.message) << c.url;
    }
}

TEST(RelayRules, TheCheckedHostIsTheHostThatIsReached)
{
    // Browsers read "\" as "/" here, so the host is 127.0.0.1 and the rest
    // is path; the address sent must say the same.
    auto sent = check_provider_address("http://127.0.0.1\\@example.com/");
    ASSERT_TRUE(sent) << sent.error().message();
    EXPECT_TRUE(sent->starts_with("http://127.0.0.1/")) << *sent;
    // "@example.com/" is 13 characters long, so this requires it to be the very end of the
    // address, inside the path.
    EXPECT_EQ(sent->find("@example.com/"), sent->size() - 13) << *sent;

    // The mirrored case: the host is now example.com, and the loopback address after the backslash
    // is part of the path and must not make plain HTTP acceptable.
    auto spoofed = check_provider_address("http://example.com\\@127.0.0.1/");
    ASSERT_FALSE(spoofed);
    EXPECT_EQ(spoofed.error().message(), "Unencrypted provider addresses are allowed only on this device or a private network.");
}

class ProviderRelayTest : public ::testing::Test {
protected:
    // Builds a complete request with the fixed id "req-1", which the cancel tests rely on.
    // `headers` defaults to an empty object because the field may not be left out.
    Json request(const std::string& path, Json headers = Json::object(), std::string body = "{}")
    {
        return Json { { "requestId", "req-1" }, { "url", server.url(path) }, { "headers", headers }, { "body", body } };
    }

    // Wraps the object under the argument name `request`, so argument decoding is tested along
    // with the relay. The parameter is a copy, which matters when threads share one request
    // object.
    support::CommandReply call(Json request_object)
    {
        return ai_http_request(state, support::CommandArgs("ai_http_request", Json { { "request", request_object } }));
    }

    static std::string message(const support::CommandReply& reply) { return reply ? "(ok)" : reply.error().message(); }

    void start() { server.start(); }

    AssistantState state;
    FakeHttpServer server;
    // Atomic because the handler counts on a server thread while the test reads on its own.
    std::atomic<int> hits { 0 };
};

TEST_F(ProviderRelayTest, PassesAnyStatusThroughWithTheAllowedHeaders)
{
    Json seen;
    server->Post("/v1/chat", [&](const httplib::Request& req, httplib::Response& res) {
        // The request below sets neither Accept nor Content-Type, so the JSON values expected for
        // them come from the relay.
        seen = Json { { "accept", req.get_header_value("Accept") }, { "type", req.get_header_value("Content-Type") },
            { "auth", req.get_header_value("Authorization") }, { "version", req.get_header_value("anthropic-version") },
            { "body", req.body } };
        res.status = 401;
        res.set_content(R"({"error":"bad key"})", "application/json; charset=utf-8");
    });
    // Points at the route that answers 401. A relay that followed redirects would report 401 here
    // instead of 307.
    server->Post("/moved", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/v1/chat", 307); });
    // The content type holds bytes outside ASCII, and the reply is expected to fall back to
    // application/json instead of failing.
    server->Post("/odd-type", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("{}", "text/pl\xc3\xa4in");
    });
    start();

    auto reply = call(request("/v1/chat", { { "Authorization", "Bearer k" }, { "anthropic-version", "2023-06-01" } }, R"({"q":1})"));
    ASSERT_TRUE(reply) << message(reply);
    // A 401 from the provider is a successful relay call: the status and the body reach the caller
    // unchanged.
    EXPECT_EQ(reply->dump(), R"({"status":401,"contentType":"application/json; charset=utf-8","body":"{\"error\":\"bad key\"}"})");
    EXPECT_EQ(seen, (Json { { "accept", "application/json" }, { "type", "application/json" }, { "auth", "Bearer k" },
                        { "version", "2023-06-01" }, { "body", R"({"q":1})" } }));

    auto redirected = call(request("/moved"));
    ASSERT_TRUE(redirected) << message(redirected);
    EXPECT_EQ((*redirected)["status"], 307);

    auto odd = call(request("/odd-type"));
    ASSERT_TRUE(odd) << message(odd);
    EXPECT_EQ((*odd)["contentType"], "application/json");
    EXPECT_TRUE(state.active_requests.empty());
}

TEST_F(ProviderRelayTest, RefusesRequestsBeforeSendingThem)
{
    server->Post("/v1", [&](const httplib::Request&, httplib::Response& res) {
        ++hits;
        res.set_content("{}", "application/json");
    });
    start();
    // X-Custom comes first in its object, yet the message names Cookie. The line break in the
    // Authorization value would otherwise start a header of its own. The fourth case has a bad
    // address as well as an oversized body, and the expected message shows that the size is
    // checked first.
    struct Case {
        Json request;
        std::string message;
    } cases[] = {
        { request("/v1", { { "X-Custom", "1" }, { "Cookie", "a=b" }, { "Authorization", "k" } }), "The provider header Cookie is not allowed." },
        { request("/v1", { { "Accept", "text/html" } }), "The provider header Accept is not allowed." },
        { request("/v1", { { "Authorization", "Bearer k\r\nX-Injected: 1" } }),
            "The provider could not be reached: the value of header Authorization holds a control character" },
        { [&] { auto r = request("/v1"); r["url"] = "nonsense"; r["body"] = std::string(max_relay_request_bytes + 1, 'x'); return r; }(),
            "The assistant request is too large. Select less text and try again." },
        { [&] { auto r = request("/v1"); r["requestId"] = "bad id"; return r; }(), "The assistant request identifier is invalid." },
    };
    // The printed request is cut to 200 characters because one of the bodies is larger than the
    // relay limit.
    for (const auto& c : cases)
        EXPECT_EQ(message(call(c.request)), c.message) << c.request.dump().substr(0, 200);
    // Shows that every refusal came before sending, including the one whose message says the
    // provider could not be reached.
    EXPECT_EQ(hits, 0);

    // A body of exactly the limit still goes out, so the limit is inclusive. A run of `x` is not
    // JSON, so the relay does not insist on a JSON body either.
    auto exact = request("/v1");
    exact["body"] = std::string(max_relay_request_bytes, 'x');
    EXPECT_TRUE(call(exact));
    EXPECT_EQ(hits, 1);

    // Leaving the field out is an argument error, unlike sending an empty object.
    auto missing = request("/v1");
    missing.erase("headers");
    EXPECT_EQ(message(call(missing)), "invalid args `request` for command `ai_http_request`: missing field `headers`");
}

TEST_F(ProviderRelayTest, ResponseSizeAndTextLimits)
{
    // Returns a handler that answers with `size` bytes and a Content-Length. It copies `size`,
    // since the parameter is gone by the time a request arrives.
    auto fixed = [](std::size_t size) {
        return [size](const httplib::Request&, httplib::Response& res) { res.set_content(std::string(size, 'a'), "application/json"); };
    };
    server->Post("/exact", fixed(max_relay_response_bytes));
    server->Post("/declared-over", fixed(max_relay_response_bytes + 1));
    // A chunked answer declares no length, so the relay can notice the excess only by counting
    // what it receives.
    server->Post("/chunked-over", [](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/json", [](std::size_t offset, httplib::DataSink& sink) {
            std::string piece(64 * 1024, 'a');
            if (offset > max_relay_response_bytes) {
                sink.done();
                return true;
            }
            // Brings the total to exactly one byte over the limit. With a limit of 100000, the
            // first call writes 65536 bytes and the second, at offset 65536, writes 100001 - 65536
            // = 34465.
            sink.write(piece.data(), offset + piece.size() > max_relay_response_bytes + 1 ? max_relay_response_bytes + 1 - offset : piece.size());
            if (offset + piece.size() > max_relay_response_bytes)
                sink.done();
            return true;
        });
    });
    // A lone 0xE9 byte is "é" in Latin-1 but not valid UTF-8. Such a body is refused and not
    // repaired.
    server->Post("/latin1", [](const httplib::Request&, httplib::Response& res) { res.set_content("caf\xe9", "application/json"); });
    start();

    auto exact = call(request("/exact"));
    ASSERT_TRUE(exact) << message(exact);
    EXPECT_EQ((*exact)["body"].get<std::string>().size(), max_relay_response_bytes);
    EXPECT_EQ(message(call(request("/declared-over"))), "The provider response is too large.");
    EXPECT_EQ(message(call(request("/chunked-over"))), "The provider response is too large.");
    EXPECT_EQ(message(call(request("/latin1"))), "The provider response is not valid text.");
}

TEST_F(ProviderRelayTest, CancelEndsOnlyTheCallNowRegisteredUnderItsId)
{
    std::atomic<int> arrived { 0 };
    server->Post("/slow", [&](const httplib::Request&, httplib::Response&) {
        ++arrived;
        server.stall();
    });
    start();

    auto slow = request("/slow");
    // The shortest time-out the clamp permits, so the older call ends quickly without being
    // cancelled.
    slow["timeoutMs"] = 1000;
    support::CommandReply first { Json() }, second { Json() };
    std::thread older([&] { first = call(slow); });
    // The older thread takes `slow` by reference. Once its request has arrived it has made its
    // copy, so the time-out can be erased without a data race.
    ASSERT_TRUE(installer::testing::wait_for([&] { return arrived >= 1; }));
    // The second call now runs under the default of two minutes, so an end within 20 seconds has
    // to come from the cancel.
    slow.erase("timeoutMs");
    std::thread newer([&] { second = call(slow); });
    // Both calls use "req-1". The newer one must be under way before the older one times out, or
    // the test would not cover two calls sharing an id.
    ASSERT_TRUE(installer::testing::wait_for([&] { return arrived >= 2; }));

    // The older call times out on its own and must leave the newer call's
    // registration in place, so the cancel still reaches it.
    older.join();
    EXPECT_EQ(message(first), "The provider took too long to respond.");
    auto started = std::chrono::steady_clock::now();
    cancel_ai_request(state, "req-1");
    newer.join();
    EXPECT_EQ(message(second), "The assistant request was cancelled.");
    // The provider stays silent for a minute: the cancel ended the call well before that.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    EXPECT_TRUE(state.active_requests.empty());

    cancel_ai_request(state, "no-such-id");  // nothing registered: nothing happens
    EXPECT_TRUE(state.active_requests.empty());
}

TEST_F(ProviderRelayTest, CancelDuringTheBody)
{
    // Set after the first bytes are written, so the cancel arrives when the response has begun and
    // the relay is waiting for the rest of the body.
    std::atomic<bool> body_started { false };
    server->Post("/dribble", [&](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/json", [&](std::size_t, httplib::DataSink& sink) {
            sink.write("[1,", 3);
            body_started = true;
            server.stall();
            sink.done();
            return true;
        });
    });
    start();
    std::thread canceller([&] {
        EXPECT_TRUE(installer::testing::wait_for([&] { return body_started.load(); }));
        // The flag shows that the server has written, not that the client has read. The short wait
        // gives the relay time to get into the body.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        cancel_ai_request(state, "req-1");
    });
    EXPECT_EQ(message(call(request("/dribble"))), "The assistant request was cancelled.");
    canceller.join();
}

} // namespace
} // namespace brin::assistant
