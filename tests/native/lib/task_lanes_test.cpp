#include "lib/command_table.h"
#include "lib/dispatcher.h"

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace brin::lib {
namespace {

using namespace std::chrono_literals;
using support::CommandReply;
using support::Json;

// A loopback server that takes every connection and never answers.
class SilentServer {
public:
    SilentServer()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(m_listener, 64) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            ADD_FAILURE() << "cannot listen on the loopback interface";
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] {
            while (!m_stopping) {
                pollfd ready { m_listener, POLLIN, 0 };
                if (::poll(&ready, 1, 20) <= 0)
                    continue;
                int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (client >= 0) {
                    std::lock_guard lock(m_mutex);
                    m_clients.push_back(client);
                }
            }
        });
    }
    ~SilentServer()
    {
        m_stopping = true;
        m_thread.join();
        for (int client : m_clients)
            ::close(client);
        ::close(m_listener);
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/v1/chat"; }
    std::size_t connections()
    {
        std::lock_guard lock(m_mutex);
        return m_clients.size();
    }

private:
    int m_listener = -1;
    int m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stopping { false };
    std::mutex m_mutex;
    std::vector<int> m_clients;
};

template<typename Condition>
bool eventually(Condition condition, std::chrono::seconds bound = 60s)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

class TaskLanesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "brin-lanes-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::filesystem::path folder;
    ManagedState state;
    Dispatcher dispatcher { command_table({ { state, "0.3.11", [](int) {} }, [](std::string_view, const Json&) {} }) };
};

// Sixteen provider calls that never get an answer must not hold back a save.
TEST_F(TaskLanesTest, ASaveCompletesWhileSixteenProviderCallsAreStalled)
{
    constexpr int stalled = 16;
    SilentServer server;
    std::atomic<int> relay_answers { 0 };
    for (int call = 0; call < stalled; ++call) {
        Json request { { "requestId", "stalled-" + std::to_string(call) }, { "url", server.url() },
            { "headers", Json::object() }, { "body", "{}" }, { "timeoutMs", 300000 } };
        ASSERT_TRUE(dispatcher.dispatch_command(
            { "ai_http_request", Json { { "request", request } }, {}, "main", [&](CommandReply) { ++relay_answers; } }));
    }
    ASSERT_TRUE(eventually([&] { return server.connections() == stalled; })) << "the provider calls did not all start";

    const auto document = folder / "notes.md";
    std::promise<CommandReply> saved;
    ASSERT_TRUE(dispatcher.dispatch_command({ "write_text_atomic",
        Json { { "path", document.string() }, { "contents", "# Kept\n" } }, {}, "main",
        [&](CommandReply reply) { saved.set_value(std::move(reply)); } }));
    auto answer = saved.get_future();
    ASSERT_EQ(answer.wait_for(60s), std::future_status::ready) << "the save waited behind the provider calls";
    auto reply = answer.get();
    ASSERT_TRUE(reply) << reply.error().message();
    EXPECT_EQ(relay_answers, 0) << "the save completed only after provider calls ended";
    std::ifstream written(document, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), "# Kept\n");

    for (int call = 0; call < stalled; ++call) {
        dispatcher.dispatch_command({ "cancel_ai_request", Json { { "requestId", "stalled-" + std::to_string(call) } }, {},
            "main", [](CommandReply) {} });
    }
    EXPECT_TRUE(eventually([&] { return relay_answers == stalled; }));
}

} // namespace
} // namespace brin::lib
