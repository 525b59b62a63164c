/*
 * Tests the local engine's defaults, model list, data folder, runtime lookup, status, start and
 * stop. The cases built on the fixture use a temporary data folder and PATH, with fake `ollama`
 * scripts or in-process HTTP servers in the engine's place. The start and stop cases look at
 * owned_runtime in the AssistantState to tell an engine the code launched from one it merely found
 * answering.
 */
#include "assistant/local_runtime.h"
#include "engine_fixture.h"

#include <csignal>
#include <fstream>
#include <gtest/gtest.h>

namespace brin::assistant {
namespace {

namespace fs = std::filesystem;
using installer::testing::read_file;
using installer::testing::ScopedEnv;
using installer::testing::wait_for;
using support::Json;
using support::testing::FakeHttpServer;
using testing::EngineTest;

TEST(LocalEngine, ProgramDefaults)
{
    EXPECT_EQ(default_local_engine().base_url, "http://127.0.0.1:11434");
    using Env = std::vector<std::pair<std::string, std::string>>;
    // The pairs are compared as a vector, so their order counts as well as their values.
    EXPECT_EQ(local_engine_environment(default_local_engine()),
        (Env { { "OLLAMA_HOST", "127.0.0.1:11434" }, { "OLLAMA_NO_CLOUD", "1" }, { "OLLAMA_KEEP_ALIVE", "60s" },
            { "OLLAMA_MAX_LOADED_MODELS", "1" }, { "OLLAMA_NUM_PARALLEL", "1" }, { "OLLAMA_MAX_QUEUE", "4" } }));
}

TEST(LocalEngine, CollectsModelsDefaultingMalformedFields)
{
    auto models = Json::parse(R"([
        {"name":"qwen3.5:2b","size":2000,"digest":"abc","details":{"parameter_size":"2B"}},
        {"size":5},
        {"name":7},
        {"name":"fraction","size":1.5,"digest":12},
        {"name":"negative","size":-3,"details":{}},
        "text"])");
    // Entries without a text name are dropped: the one with only a size, the one named 7 and the
    // bare "text". The others stay, with 1.5 and -3 becoming size 0 and the numeric digest 12
    // becoming an empty string.
    EXPECT_EQ(collect_local_models(models).dump(),
        R"([{"name":"qwen3.5:2b","size":2000,"digest":"abc","parameterSize":"2B"},)"
        R"({"name":"fraction","size":0,"digest":"","parameterSize":null},)"
        R"({"name":"negative","size":0,"digest":"","parameterSize":null}])");
}

TEST_F(EngineTest, DataFolderFollowsTheEnvironment)
{
    EXPECT_EQ(local_ai_data_dir(), temp.path() / "data" / "brindlemar" / "local-ai");
    // An empty value counts as unset, so the folder falls back to .local/share below HOME.
    ScopedEnv no_data { "XDG_DATA_HOME", "" };
    ScopedEnv home { "HOME", "/home/someone" };
    EXPECT_EQ(local_ai_data_dir(), fs::path("/home/someone/.local/share/brindlemar/local-ai"));
    // A relative value would put the runtime under the working folder.
    ::setenv("XDG_DATA_HOME", "data", 1);
    EXPECT_EQ(local_ai_data_dir(), fs::path("/home/someone/.local/share/brindlemar/local-ai"));
    ::setenv("HOME", "someone", 1);
    // With both variables relative there is no absolute base left, and the result is empty rather
    // than a guess.
    EXPECT_EQ(local_ai_data_dir(), std::nullopt);
    ::unsetenv("HOME");
    EXPECT_EQ(local_ai_data_dir(), std::nullopt);
}

TEST_F(EngineTest, FindsTheFirstRuntimeThatRuns)
{
    // Neither the managed folder nor the one on PATH has been created yet.
    EXPECT_EQ(find_local_ai_runtime(), std::nullopt);
    testing::write_fake_ollama(temp.path() / "broken", 1);
    testing::write_fake_ollama(temp.path() / "good", 0);
    // The broken script comes first on PATH but exits with 1 on `--version`, so the search must go
    // on to the good one.
    ScopedEnv search { "PATH", (temp.path() / "broken").string() + ":" + (temp.path() / "good").string() };
    EXPECT_EQ(find_local_ai_runtime(), temp.path() / "good" / "ollama");
    testing::write_fake_ollama(managed_bin, 0);
    // The good script is still on PATH, so this shows that the managed runtime takes precedence.
    EXPECT_EQ(find_local_ai_runtime(), managed_bin / "ollama");
}

TEST_F(EngineTest, StatusReportsWhatAnswers)
{
    // The port is free, so the probe finds nobody listening, and no runtime has been written
    // either.
    auto quiet = local_ai_status(engine_at(brin::support::testing::free_loopback_port()));
    EXPECT_EQ(quiet["runtimeInstalled"], false);
    EXPECT_EQ(quiet["runtimeRunning"], false);
    EXPECT_EQ(quiet["runtimePath"], nullptr);
    EXPECT_EQ(quiet["version"], nullptr);
    EXPECT_EQ(quiet["models"], Json::array());
    EXPECT_GT(quiet["totalMemoryBytes"].get<std::uint64_t>(), quiet["availableMemoryBytes"].get<std::uint64_t>());
    EXPECT_GE(quiet["cpuCores"].get<unsigned>(), 1u);
    std::vector<std::string> keys;
    for (const auto& [key, value] : quiet.items())
        keys.push_back(key);
    // The keys are compared in the order the reply yields them, so moving a field fails here too.
    EXPECT_EQ(keys, (std::vector<std::string> { "native", "os", "arch", "totalMemoryBytes", "availableMemoryBytes", "cpuCores",
                        "runtimeInstalled", "runtimeRunning", "runtimePath", "version", "models", "installerUrl",
                        "automaticInstallSupported", "automaticInstallNote" }));

    // A version in the body does not help when the status is 404 or 500, and a 200 needs a body
    // that parses. An empty object is enough to count as running, with the version left null.
    struct Case {
        int status;
        std::string body;
        bool running;
        Json version;
    } cases[] = {
        { 404, R"({"version":"0.9.2"})", false, nullptr },
        { 500, R"({"version":"0.9.2"})", false, nullptr },
        { 200, "not json", false, nullptr },
        { 200, "{}", true, nullptr },
        { 200, R"({"version":"0.9.2"})", true, "0.9.2" },
    };
    for (const auto& c : cases) {
        FakeHttpServer server;
        server->Get("/api/version", [&](const httplib::Request&, httplib::Response& res) {
            res.status = c.status;
            res.set_content(c.body, "application/json");
        });
        // The model list is served in every case, so a count of 0 below shows that it is left out
        // when the version probe fails.
        server->Get("/api/tags", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"models":[{"name":"qwen3.5:4b"}]})", "application/json");
        });
        server.start();
        auto status = local_ai_status(engine_at(server.port()));
        EXPECT_EQ(status["runtimeRunning"], c.running) << c.status << " " << c.body;
        EXPECT_EQ(status["version"], c.version) << c.body;
        EXPECT_EQ(status["models"].size(), c.running ? 1u : 0u) << c.body;
    }
}

TEST_F(EngineTest, StartLeavesAnEngineThatAlreadyAnswersAlone)
{
    FakeHttpServer server;
    server->Get("/api/version", [](const httplib::Request&, httplib::Response& res) { res.set_content("{}", "application/json"); });
    server.start();
    // This script could be started and would then write the env file, so the missing file at the
    // end proves that it was not run with `serve`.
    testing::write_fake_ollama(temp.path() / "bin", 0, temp.path() / "env");
    AssistantState state;
    auto reply = start_local_ai_runtime(state, engine_at(server.port()));
    ASSERT_TRUE(reply) << reply.error().message();
    EXPECT_FALSE(state.owned_runtime);
    EXPECT_FALSE(fs::exists(temp.path() / "env"));
}

TEST_F(EngineTest, StartWithoutARuntimeFails)
{
    AssistantState state;
    auto reply = start_local_ai_runtime(state, engine_at(brin::support::testing::free_loopback_port()));
    ASSERT_FALSE(reply);
    // The message must name the missing runtime, not an engine that failed to become ready.
    EXPECT_EQ(reply.error().message(), "The local engine is not installed.");
}

TEST_F(EngineTest, StartsItsOwnEngineAndStopsItAgain)
{
    testing::write_fake_ollama(temp.path() / "bin", 0, temp.path() / "env");
    auto engine = engine_at(brin::support::testing::free_loopback_port());
    AssistantState state;
    // A handle from an earlier start whose engine no longer answers: it is
    // ended before the new one takes its place.
    auto stale = support::ChildProcess::spawn({ .program = "/bin/sleep", .args = { "60" } });
    ASSERT_TRUE(stale);
    // The pid is kept here because the handle is moved into the state on the next line.
    pid_t stale_pid = stale->pid();
    state.owned_runtime.emplace(std::move(stale).value());

    auto reply = start_local_ai_runtime(state, engine);
    ASSERT_TRUE(reply) << reply.error().message();
    // Signal 0 delivers nothing and merely checks that the process exists. An unreaped child would
    // still be found, so this also shows that the old one was waited for.
    EXPECT_NE(::kill(stale_pid, 0), 0);
    // The fake engine records its variables sorted, which is why the order differs from the one in
    // ProgramDefaults. An extra OLLAMA_ variable would fail the comparison as well.
    EXPECT_EQ(read_file(temp.path() / "env"),
        "OLLAMA_HOST=" + engine.host + "\nOLLAMA_KEEP_ALIVE=60s\nOLLAMA_MAX_LOADED_MODELS=1\nOLLAMA_MAX_QUEUE=4\n"
        "OLLAMA_NO_CLOUD=1\nOLLAMA_NUM_PARALLEL=1\n");
    ASSERT_TRUE(state.owned_runtime);
    auto status = local_ai_status(engine);
    EXPECT_EQ(status["runtimeInstalled"], true);
    EXPECT_EQ(status["runtimeRunning"], true);
    // The size comes from the fake engine's own model list, so the status was read from the
    // process just started.
    EXPECT_EQ(status["models"][0]["parameterSize"], "2B");

    stop_owned_local_ai_runtime(state);
    EXPECT_FALSE(state.owned_runtime);
    // Polled because the check is on the port: the stop has worked once the version request gets
    // no answer.
    EXPECT_TRUE(wait_for([&] { return !probe_local_engine(engine, "/api/version"); }));
    stop_owned_local_ai_runtime(state);  // nothing left to stop
    EXPECT_FALSE(state.owned_runtime);
}

TEST_F(EngineTest, AnEngineThatNeverAnswersStaysRecordedForStop)
{
    fs::create_directories(temp.path() / "bin");
    // Any call but `serve` exits with 0, so the script passes as a working runtime; `serve`
    // becomes a sleep that never opens the port.
    std::ofstream(temp.path() / "bin" / "ollama") << "#!/bin/sh\n[ \"$1\" = serve ] && exec /bin/sleep 60\nexit 0\n";
    fs::permissions(temp.path() / "bin" / "ollama", fs::perms::owner_all);
    AssistantState state;
    auto reply = start_local_ai_runtime(state, engine_at(brin::support::testing::free_loopback_port()));
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().message(), "The local engine started but did not become ready. Open Ollama once, then check again.");
    // The start failed, yet the process is running, so the state must keep its handle or nothing
    // could end it later.
    ASSERT_TRUE(state.owned_runtime);
    // Read before the stop, which empties owned_runtime.
    pid_t pid = state.owned_runtime->pid();
    stop_owned_local_ai_runtime(state);
    EXPECT_NE(::kill(pid, 0), 0);
}

} // namespace
} // namespace brin::assistant
