#pragma once
// Loopback HTTP and HTTPS fakes for tests: a cpp-httplib server on
// 127.0.0.1, on a port the system picks, run on its own thread.
//
//   FakeHttpServer server;
//   server->Get("/x", [](const httplib::Request&, httplib::Response& res) { ... });
//   server.start();
//   client.send({ .url = server.url("/x") });
//
// Handlers that must stall wait on `stall()`, which returns once the test
// ends (or after a minute), so the server can always stop. A test that
// times how soon a client gives up on a stalled peer compares with that minute.

// Link with pkg-config's cpp-httplib: it defines the TLS support macro the
// shared library was built with.
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace brin::support::testing {

class FakeHttpServer {
public:
    FakeHttpServer() : m_server(std::make_unique<httplib::Server>()) {}
    /// HTTPS with the given PEM certificate and key.
    FakeHttpServer(const std::filesystem::path& cert, const std::filesystem::path& key)
        : m_server(std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str()))
        , m_scheme("https")
    {
    }
    ~FakeHttpServer()
    {
        m_released = true;
        m_server->stop();
        if (m_thread.joinable())
            m_thread.join();
    }
    FakeHttpServer(const FakeHttpServer&) = delete;
    FakeHttpServer& operator=(const FakeHttpServer&) = delete;

    httplib::Server* operator->() { return m_server.get(); }

    /// Binds and serves; call after the handlers are registered.
    void start()
    {
        m_port = m_server->bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server->listen_after_bind(); });
        while (!m_server->is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    int port() const { return m_port; }
    std::string url(const std::string& path) const
    {
        return m_scheme + "://127.0.0.1:" + std::to_string(m_port) + path;
    }

    /// Blocks a handler until the test ends, at most a minute.
    void stall() const
    {
        for (int i = 0; i < 6000 && !m_released; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

private:
    std::unique_ptr<httplib::Server> m_server;
    std::string m_scheme { "http" };
    std::thread m_thread;
    std::atomic<bool> m_released { false };
    int m_port = 0;
};

/// A loopback port that was free a moment ago: nothing listens on it, so
/// connections to it are refused.
inline int free_loopback_port()
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

} // namespace brin::support::testing
