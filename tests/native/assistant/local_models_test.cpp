/*
 * Runs the model download and the model trial against a local HTTP server that plays the engine,
 * and compares replies, error texts and emitted events with exact expected values. A test
 * registers its handlers and starts the server first, because engine() reads the server's address
 * and port, and then calls the function under test on its own thread. Handlers and the event
 * callback store what they saw in fixture members or test locals, which are checked after the call
 * has returned. The pause test also reads the event list while a pull is running, and does so
 * under its mutex.
 */
#include "assistant/local_models.h"
#include "engine_fixture.h"
#include "support/http.h"

#include <gtest/gtest.h>
#include <thread>

namespace brin::assistant {
namespace {

using installer::testing::wait_for;
using support::Json;
using support::testing::FakeHttpServer;

class LocalModelsTest : public ::testing::Test {
protected:
    // Built anew for each call, so the port is read after the test has started the server.
    LocalEngine engine() const { return { server.url(""), "127.0.0.1:" + std::to_string(server.port()) }; }

    // Streams the given pieces as separate chunks, then ends (or stalls).
    void pull_answers(std::vector<std::string> pieces, bool stall = false)
    {
        // The lambda copies `pieces` and `stall` because it runs when a request arrives, long
        // after pull_answers has returned.
        server->Post("/api/pull", [this, pieces, stall](const httplib::Request& req, httplib::Response& res) {
            pull_body = req.body;
            // httplib calls the provider after the handler itself has returned, hence the second
            // copy of the captures. One call writes every piece, and done() then ends the body.
            res.set_chunked_content_provider("application/x-ndjson", [this, pieces, stall](std::size_t, httplib::DataSink& sink) {
                for (const auto& piece : pieces) {
                    sink.write(piece.data(), piece.size());
                    // The gap makes it likely that the client reads each piece separately and has
                    // to join split lines itself.
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
                if (stall)
                    server.stall();
                sink.done();
                return true;
            });
        });
        server.start();
    }

    support::CommandReply pull(const std::string& model = "qwen3.5:4b") { return pull_local_ai_model(state, emit, model, engine()); }

    // A success turns into "(ok)", so a comparison with an expected error fails readably instead
    // of reading an error that is not there.
    static std::string message(const support::CommandReply& reply) { return reply ? "(ok)" : reply.error().message(); }

    FakeHttpServer server;
    AssistantState state;
    std::string pull_body;
    // Guards `events`, which the pulling thread fills while the pause test polls it from another
    // thread.
    std::mutex events_mutex;
    std::vector<std::string> events;
    // Events are kept as dumped text, so the comparisons also pin the field order and the number
    // format.
    support::EmitEvent emit = [this](std::string_view name, const Json& payload) {
        EXPECT_EQ(name, "local-ai-progress");
        std::lock_guard lock(events_mutex);
        events.push_back(payload.dump());
    };
};

TEST_F(LocalModelsTest, PullEmitsOneEventPerCompleteLine)
{
    // Blank, non-JSON and unterminated lines give no event. The line split across two pieces is
    // joined, and its 7.5 is reported as 0 because it is not an integer. `[1,2]` is valid JSON
    // without the expected fields, so it gives the default status "Downloading" with zeros.
    pull_answers({
        "{\"status\":\"pulling manifest\"}\n{\"status\":\"downloading\",\"completed\":5,\"total\":10}\n",
        "\n", "not json\n",
        "{\"status\":\"downloading\",\"comp", "leted\":7.5,\"total\":10}\n",
        "[1,2]\n",
        "{\"status\":\"success\"}\n{\"status\":\"unterminated\"}",
    });
    state.model_pull_cancel_requested = true;  // a pause sent while nothing ran does not stop the next pull
    auto reply = pull();
    ASSERT_TRUE(reply) << message(reply);
    EXPECT_EQ(*reply, nullptr);
    EXPECT_EQ(Json::parse(pull_body), (Json { { "model", "qwen3.5:4b" }, { "stream", true }, { "insecure", false } }));
    EXPECT_EQ(events, (std::vector<std::string> {
                          R"({"model":"qwen3.5:4b","status":"pulling manifest","completed":0,"total":0})",
                          R"({"model":"qwen3.5:4b","status":"downloading","completed":5,"total":10})",
                          R"({"model":"qwen3.5:4b","status":"downloading","completed":0,"total":10})",
                          R"({"model":"qwen3.5:4b","status":"Downloading","completed":0,"total":0})",
                          R"({"model":"qwen3.5:4b","status":"success","completed":0,"total":0})",
                      }));
}

TEST_F(LocalModelsTest, AnErrorLineEndsThePullAsAFailure)
{
    // The success line after the error must not rescue the pull. One event in total shows that
    // neither the error line nor anything after it was reported.
    pull_answers({ "{\"status\":\"pulling manifest\"}\n", "{\"error\":\"pull model manifest: file does not exist\"}\n",
        "{\"status\":\"success\"}\n" });
    EXPECT_EQ(message(pull()), "The model registry rejected the download: pull model manifest: file does not exist");
    EXPECT_EQ(events.size(), 1u);
}

TEST_F(LocalModelsTest, AnOverlongLineIsRefused)
{
    // Neither piece holds a newline or exceeds the limit alone, so the limit has to count across
    // reads: with a limit of 1000 the pieces are 500 and 501 bytes, 1001 together.
    pull_answers({ std::string(max_progress_line_bytes / 2, 'x'), std::string(max_progress_line_bytes / 2 + 1, 'x') });
    EXPECT_EQ(message(pull()), "The local engine returned an invalid progress stream.");
}

TEST_F(LocalModelsTest, PauseIsNoticedWhileTheEngineIsSilent)
{
    pull_answers({ "{\"status\":\"downloading\",\"completed\":1,\"total\":10}\n" }, true);
    // Waits for the first event so that the pause lands in a running pull; one sent earlier would
    // be forgotten when the pull starts.
    std::thread pauser([&] {
        EXPECT_TRUE(wait_for([&] {
            std::lock_guard lock(events_mutex);
            return !events.empty();
        }));
        cancel_local_ai_pull(state);
    });
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(message(pull()), "Download paused. Ollama can reuse completed parts when you resume.");
    // Joined before the thread object goes out of scope, since destroying a joinable std::thread
    // ends the process.
    pauser.join();
    // The engine stays silent for a minute: the pause ended the pull well before that.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

TEST_F(LocalModelsTest, RefusalsBeforeAndAtTheEngine)
{
    server->Post("/api/pull", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
    server->Post("/api/chat", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    server.start();
    // The names differ from a catalog entry by letter case, by a trailing space or entirely, so
    // matching is exact. The handlers answer 500 and 404, so a request that got through would
    // produce a different message.
    for (const char* model : { "qwen3.5:4B", "qwen3.5:4b ", "llama3:8b" }) {
        EXPECT_EQ(message(pull(model)), "This model is not in Brindlemar's checked local catalog.") << model;
        EXPECT_EQ(message(test_local_ai_model(model, engine())), "This model is not in Brindlemar's checked local catalog.") << model;
    }
    EXPECT_EQ(message(pull()), "The model registry rejected the download: " + support::http_status_error_text(500, engine().base_url + "/api/pull"));
    EXPECT_EQ(message(test_local_ai_model("qwen3.5:2b", engine())),
        "The local model could not load: " + support::http_status_error_text(404, engine().base_url + "/api/chat"));

    // With no listener on the port the connection itself fails, which each function reports in its
    // own words rather than as an HTTP status.
    LocalEngine nobody { "http://127.0.0.1:" + std::to_string(brin::support::testing::free_loopback_port()), "" };
    EXPECT_EQ(message(pull_local_ai_model(state, emit, "qwen3.5:2b", nobody)), "The local engine is not reachable. Start it and try again.");
    EXPECT_EQ(message(test_local_ai_model("qwen3.5:2b", nobody)), "The local model did not respond. Try a smaller model or restart Ollama.");
}

TEST_F(LocalModelsTest, ModelTestMeasuresTheAnswer)
{
    std::string answer;
    Json sent;
    server->Post("/api/chat", [&](const httplib::Request& req, httplib::Response& res) {
        sent = Json::parse(req.body);
        res.set_content(answer, "application/json");
    });
    server.start();
    // The speed is eval_count over eval_duration in nanoseconds: 40 tokens in 2000000000 ns, or 2
    // s, gives 20.0. A zero or absent duration gives null instead of a division, and blank or
    // absent content gives ready false.
    struct Case {
        std::string answer;
        std::string reply;  // with elapsedMs taken out
    } cases[] = {
        { R"({"message":{"content":"The room was unavailable."},"eval_count":40,"eval_duration":2000000000})",
            R"({"ready":true,"tokensPerSecond":20.0,"message":"Local assistance is ready."})" },
        { R"({"message":{"content":"  \n "},"eval_count":40,"eval_duration":0})",
            R"({"ready":false,"tokensPerSecond":null,"message":"The model returned no usable text."})" },
        { R"({"message":{"content":"ok"},"eval_count":40})", R"({"ready":true,"tokensPerSecond":null,"message":"Local assistance is ready."})" },
        { R"({"done_reason":"stop"})", R"({"ready":false,"tokensPerSecond":null,"message":"The model returned no usable text."})" },
    };
    for (const auto& c : cases) {
        // The handler holds `answer` by reference, so assigning it here changes the next response
        // without registering a new handler.
        answer = c.answer;
        auto reply = test_local_ai_model("qwen3.5:0.8b", engine());
        ASSERT_TRUE(reply) << message(reply);
        // The elapsed time differs from run to run, so its type is checked and the field removed
        // before the exact comparison.
        EXPECT_TRUE((*reply)["elapsedMs"].is_number_unsigned());
        reply->erase("elapsedMs");
        EXPECT_EQ(reply->dump(), c.reply);
    }
    // `sent` holds the request of the last case. Parsing and dumping the literal drops its line
    // breaks but keeps the field order under test.
    EXPECT_EQ(sent.dump(), Json::parse(R"({"model":"qwen3.5:0.8b","stream":false,"think":false,"keep_alive":"30s",
        "messages":[{"role":"user","content":"Rewrite clearly: The meeting was moved due to the fact that the room was unavailable."}],
        "options":{"temperature":0,"seed":42,"num_ctx":2048,"num_predict":80}})").dump());

    answer = "<html>";
    EXPECT_EQ(message(test_local_ai_model("qwen3.5:9b", engine())), "The local model returned an unreadable test response.");
}

} // namespace
} // namespace brin::assistant
