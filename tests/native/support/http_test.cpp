/*
 * Runs the HTTP client against a loopback server and checks answers, redirects, size caps,
 * streaming, cancelling, time-outs and TLS trust. Each network test registers its handlers, starts
 * the server and only then sends, because the address needs the port chosen at start. send() gives
 * the whole body at once, while stream() passes the head and then the chunks to callbacks that can
 * stop the transfer. Failures are told apart by their Kind, so the tests compare that more often
 * than the message. The last test checks status texts without a server.
 */
#include "fake_http_server.h"
#include "support/http.h"
#include "test_files.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/pem.h>
#include <sys/socket.h>
#include <unistd.h>
#include <openssl/x509v3.h>

using namespace brin::support;
using brin::support::testing::FakeHttpServer;
using brin::support::testing::free_loopback_port;
using brin::support::testing::ScopedEnv;
using brin::support::testing::TempDir;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;
using Kind = HttpError::Kind;

// Each call makes a new client, so the time-outs, user agent and redirect policy of one test do
// not reach another. EXPECT_TRUE is used because ASSERT_TRUE needs a function that returns void.
HttpClient make_client(HttpClientOptions options = {})
{
    auto client = HttpClient::create(std::move(options));
    EXPECT_TRUE(client);
    return std::move(client).value();
}

TEST(HttpClientTest, SendsTheRequestAndReturnsTheWholeAnswer)
{
    FakeHttpServer server;
    // Folds the request headers and body into the answer, so one round trip shows both directions.
    server->Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
        res.status = 201;
        res.set_header("X-Seen", req.get_header_value("X-Api-Key") + "|" + req.get_header_value("User-Agent"));
        res.set_content("got " + req.body, "application/json");
    });
    server.start();
    auto client = make_client({ .user_agent = "Brindlemar test" });
    auto answer = client.send({ .method = "POST", .url = server.url("/echo"), .headers = { { "X-Api-Key", "k1" } }, .body = "{\"a\":1}" });
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ(answer->head.status, 201);
    // The handler sets only the number; the reason phrase comes from the server's status line.
    EXPECT_EQ(answer->head.reason, "Created");
    // The header was set as X-Seen: the lookup must ignore case.
    EXPECT_EQ(answer->head.header("x-seen"), "k1|Brindlemar test");
    EXPECT_EQ(answer->head.header("content-type"), "application/json");
    EXPECT_EQ(answer->body, "got {\"a\":1}");
}

TEST(HttpClientTest, LoopbackNeverGoesThroughAProxy)
{
    FakeHttpServer server;
    server->Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("direct", "text/plain"); });
    server.start();
    ScopedEnv http_proxy("http_proxy", "http://192.0.2.1:9");
    ScopedEnv all_proxy("ALL_PROXY", "http://192.0.2.1:9");
    auto answer = make_client({ .connect_timeout = 2s }).send({ .url = server.url("/") });
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ(answer->body, "direct");
}

TEST(HttpClientTest, RedirectsAreFollowedOnlyWhenThePolicyAgrees)
{
    FakeHttpServer server;
    std::atomic<int> target_hits { 0 };
    server->Get("/one", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/two", 302); });
    server->Get("/two", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/target", 301); });
    server->Get("/target", [&](const httplib::Request& req, httplib::Response& res) {
        ++target_hits;
        res.set_content("arrived " + req.get_header_value("X-Resume"), "text/plain");
    });
    server.start();

    // Without a policy the first redirect itself is the answer, with its Location left as the
    // server sent it.
    auto plain = make_client().send({ .url = server.url("/one") });
    ASSERT_TRUE(plain) << plain.error().message;
    EXPECT_EQ(plain->head.status, 302);
    EXPECT_EQ(plain->head.header("Location"), "/two");

    std::vector<std::vector<std::string>> asked;
    // Records each question as the chain so far plus the next address. The first call has the
    // chain [/one], size 1, and agrees; the second has [/one, /two], size 2, and refuses, so the
    // 301 of /two becomes the answer.
    auto up_to_two_hops = [&](const std::string& next, const std::vector<std::string>& chain) {
        asked.push_back(chain);
        asked.back().push_back(next);
        return chain.size() < 2;
    };
    auto stopped = make_client({ .redirect_policy = up_to_two_hops }).send({ .url = server.url("/one") });
    ASSERT_TRUE(stopped) << stopped.error().message;
    EXPECT_EQ(stopped->head.status, 301);
    EXPECT_EQ(stopped->head.url, server.url("/two"));
    // The server sends relative locations, but the policy is asked with absolute addresses.
    std::vector<std::vector<std::string>> expected {
        { server.url("/one"), server.url("/two") },
        { server.url("/one"), server.url("/two"), server.url("/target") },
    };
    EXPECT_EQ(asked, expected);
    // Has to be checked before the next client, which does reach the target.
    EXPECT_EQ(target_hits, 0);

    auto always = [](const std::string&, const std::vector<std::string>&) { return true; };
    auto followed = make_client({ .redirect_policy = always }).send({ .url = server.url("/one"), .headers = { { "X-Resume", "5" } } });
    ASSERT_TRUE(followed) << followed.error().message;
    EXPECT_EQ(followed->head.status, 200);
    EXPECT_EQ(followed->head.url, server.url("/target"));
    EXPECT_EQ(followed->body, "arrived 5");  // request headers travel along
}

TEST(HttpClientTest, SizeCapHoldsForDeclaredAndStreamedBodies)
{
    FakeHttpServer server;
    server->Get("/declared", [](const httplib::Request&, httplib::Response& res) {
        // The body goes out with a Content-Length of 1001, one byte over the smaller cap.
        res.set_content(std::string(1001, 'x'), "text/plain");
    });
    server->Get("/chunked", [](const httplib::Request& req, httplib::Response& res) {
        std::size_t total = std::stoul(req.get_param_value("n"));
        // Called again with a growing offset until done() ends the body: n=1001 gives pieces of
        // 300, 300, 300 and 101 bytes. With no length declared, the client can notice the excess
        // only by counting.
        res.set_chunked_content_provider("text/plain", [total](std::size_t offset, httplib::DataSink& sink) {
            if (offset < total) {
                std::string piece(std::min<std::size_t>(300, total - offset), 'y');
                sink.write(piece.data(), piece.size());
            } else {
                sink.done();
            }
            return true;
        });
    });
    server.start();
    struct Case {
        std::string path;
        std::uint64_t cap;
        bool accepted;
        // An upper bound, not an exact count, since how the body is split into chunks is not
        // fixed. Bytes within the cap may be delivered before the refusal.
        std::uint64_t streamed_at_most;
    };
    const Case cases[] = {
        { "/declared", 1001, true, 1001 },
        { "/declared", 1000, false, 0 },  // refused before any body byte
        { "/chunked?n=1000", 1000, true, 1000 },
        { "/chunked?n=1001", 1000, false, 1000 },
    };
    auto client = make_client();
    for (const auto& c : cases) {
        std::uint64_t streamed = 0;
        // The two empty arguments leave out the cancel flag and the head callback.
        auto head = client.stream({ .url = server.url(c.path), .max_response_bytes = c.cap }, {}, {}, [&](std::string_view chunk) {
            streamed += chunk.size();
            return true;
        });
        EXPECT_EQ(head.has_value(), c.accepted) << c.path << " cap " << c.cap;
        if (!c.accepted) {
            EXPECT_EQ(head.error().kind, Kind::TooLarge) << c.path;
            // Both refused cases have a cap of 1000, so the text can be fixed here.
            EXPECT_EQ(head.error().message, "response body is larger than 1000 bytes");
        }
        EXPECT_LE(streamed, c.streamed_at_most) << c.path;
    }
}

TEST(HttpClientTest, StreamsARangedAnswerAndStopsWhenAHandlerSaysSo)
{
    FakeHttpServer server;
    // The fake answers Range requests with 206 and a Content-Range.
    server->Get("/file", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("0123456789", "application/octet-stream");
    });
    server.start();
    auto client = make_client();
    std::string received;
    std::optional<HttpHead> seen;
    auto head = client.stream(
        { .url = server.url("/file"), .headers = { { "Range", "bytes=4-" } } }, {},
        [&](const HttpHead& h) {
            // Copied, so that the head can be checked after the transfer has ended.
            seen = h;
            return true;
        },
        [&](std::string_view chunk) {
            received.append(chunk);
            return true;
        });
    ASSERT_TRUE(head) << head.error().message;
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->status, 206);
    EXPECT_EQ(seen->header("Content-Range"), "bytes 4-9/10");
    // The length is that of the part, not of the file: bytes 4 to 9 of 10 are 6 bytes.
    EXPECT_EQ(seen->content_length(), 6u);
    EXPECT_EQ(received, "456789");

    bool body_read = false;
    // A head callback that returns false ends the transfer as Stopped, before the body callback is
    // called.
    auto refused = client.stream({ .url = server.url("/file") }, {}, [](const HttpHead&) { return false; }, [&](std::string_view) {
        body_read = true;
        return true;
    });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, Kind::Stopped);
    EXPECT_FALSE(body_read);
}

TEST(HttpClientTest, CancelIsNoticedWithinAShortTimeWhilePeerIsSilent)
{
    FakeHttpServer server;
    server->Get("/silent-head", [&](const httplib::Request&, httplib::Response&) { server.stall(); });
    server->Get("/silent-body", [&](const httplib::Request&, httplib::Response& res) {
        // Promises 100 bytes but writes 3 before it stalls, so the client has its head and is
        // waiting for the rest of the body when the cancel comes.
        res.set_content_provider(100, "text/plain", [&](std::size_t, std::size_t, httplib::DataSink& sink) {
            sink.write("abc", 3);
            server.stall();
            return false;
        });
    });
    server.start();
    auto client = make_client();
    for (std::string path : { "/silent-head", "/silent-body" }) {
        // A new flag for each path, since a flag already set would cancel the second request at
        // once.
        auto cancel = std::make_shared<std::atomic<bool>>(false);
        Clock::time_point cancelled_at;
        std::thread canceller([&] {
            std::this_thread::sleep_for(300ms);
            // Taken before the flag is set, so that the measured time covers the whole reaction.
            cancelled_at = Clock::now();
            cancel->store(true);
        });
        auto answer = client.send({ .url = server.url(path) }, cancel);
        auto noticed = Clock::now();
        // Joining comes before the first read of cancelled_at, which the other thread writes, and
        // before the ASSERT, which may leave the test while the thread could still be running.
        canceller.join();
        ASSERT_FALSE(answer) << path;
        EXPECT_EQ(answer.error().kind, Kind::Cancelled) << path;
        // The peer stays silent for a minute: returning well before that shows the cancel was
        // noticed while waiting, not when the peer let go. Loose enough for a busy machine.
        EXPECT_LT(noticed - cancelled_at, 20s) << path;
    }
}

TEST(HttpClientTest, TimeOutsAndSendFailuresAreToldApart)
{
    FakeHttpServer server;
    server->Get("/silent-head", [&](const httplib::Request&, httplib::Response&) { server.stall(); });
    server->Get("/silent-body", [&](const httplib::Request&, httplib::Response& res) {
        // Writes nothing, yet the head has already gone out when this runs, so the time-out falls
        // into the body.
        res.set_content_provider(100, "text/plain", [&](std::size_t, std::size_t, httplib::DataSink&) {
            server.stall();
            return false;
        });
    });
    int hits = 0;
    server->Get("/hit", [&](const httplib::Request&, httplib::Response&) { ++hits; });
    server.start();
    // The limit spans the whole request, and is far shorter than the stall of up to a minute.
    auto client = make_client({ .total_timeout = 300ms });

    auto head_timeout = client.send({ .url = server.url("/silent-head") });
    ASSERT_FALSE(head_timeout);
    // The same limit gives two kinds: TimedOut while no head has arrived, Body once the head is
    // there.
    EXPECT_EQ(head_timeout.error().kind, Kind::TimedOut);

    auto body_timeout = client.send({ .url = server.url("/silent-body") });
    ASSERT_FALSE(body_timeout);
    EXPECT_EQ(body_timeout.error().kind, Kind::Body);

    auto refused = client.send({ .url = "http://127.0.0.1:" + std::to_string(free_loopback_port()) + "/" });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, Kind::Send);

    // The line break would smuggle in a second header, X-Evil. The request has to fail as a whole,
    // and hits, still 0 at the end, shows that it never got to the handler.
    auto injected = client.send({ .url = server.url("/hit"), .headers = { { "X-Key", "a\r\nX-Evil: 1" } } });
    ASSERT_FALSE(injected);
    EXPECT_EQ(injected.error().kind, Kind::Send);
    // A scheme other than HTTP or HTTPS counts as a failure to send.
    auto ftp = client.send({ .url = "ftp://127.0.0.1/" });
    ASSERT_FALSE(ftp);
    EXPECT_EQ(ftp.error().kind, Kind::Send);
    EXPECT_EQ(hits, 0);
}

// A self-signed certificate for 127.0.0.1, written as PEM files.
void make_certificate(const std::filesystem::path& cert_file, const std::filesystem::path& key_file)
{
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    // The field counts from zero, so 2 means X.509 version 3, the one that allows extensions.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Valid from a minute ago until an hour from now; the early start allows for small clock
    // differences.
    X509_gmtime_adj(X509_getm_notBefore(cert), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // Issuer and subject are the same name, which together with signing by its own key makes it
    // self-signed.
    X509_set_issuer_name(cert, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    // The address is given as an IP alternative name, because a client that connects to an IP
    // address matches it against that entry. CA:TRUE lets the certificate serve as its own trust
    // anchor.
    for (auto [nid, value] : { std::pair { NID_subject_alt_name, "IP:127.0.0.1" }, std::pair { NID_basic_constraints, "critical,CA:TRUE" } }) {
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
        // Position -1 appends. The certificate takes a copy, so the extension is freed here.
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    }
    // Signing has to come last, since the signature covers the fields and extensions set above.
    X509_sign(cert, key, EVP_sha256());
    FILE* out = std::fopen(cert_file.c_str(), "w");
    PEM_write_X509(out, cert);
    std::fclose(out);
    out = std::fopen(key_file.c_str(), "w");
    PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(out);
    X509_free(cert);
    EVP_PKEY_free(key);
}

TEST(HttpClientTest, HttpsFakeIsTrustedOnlyThroughTheTestCaSetting)
{
    TempDir dir;
    make_certificate(dir.path() / "cert.pem", dir.path() / "key.pem");
    // The files must exist by now: the server loads them when it is constructed.
    FakeHttpServer server(dir.path() / "cert.pem", dir.path() / "key.pem");
    server->Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("secure", "text/plain"); });
    server.start();
    auto client = make_client();

    auto untrusted = client.send({ .url = server.url("/") });
    ASSERT_FALSE(untrusted);
    EXPECT_EQ(untrusted.error().kind, Kind::Send);

    // Set after the client was made and used: the same client must pick up the setting on its next
    // request.
    set_test_ca_file(dir.path() / "cert.pem");
    auto trusted = client.send({ .url = server.url("/") });
    // Cleared before the ASSERT, which would leave the test on failure and let the setting reach
    // later tests.
    set_test_ca_file({});
    ASSERT_TRUE(trusted) << trusted.error().message;
    EXPECT_EQ(trusted->body, "secure");
}

TEST(HttpStatusTextTest, NamesTheStatusAndTheAddress)
{
    EXPECT_EQ(http_status_text(404), "404 Not Found");
    // 299 has no standard reason phrase, so the number stands alone.
    EXPECT_EQ(http_status_text(299), "299");
    // The wording follows the class of the status: 4xx is a client error, 5xx a server error.
    EXPECT_EQ(http_status_error_text(404, "https://a.example/x"), "HTTP status client error (404 Not Found) for url (https://a.example/x)");
    EXPECT_EQ(http_status_error_text(503, "https://a.example/"), "HTTP status server error (503 Service Unavailable) for url (https://a.example/)");
}

} // namespace
