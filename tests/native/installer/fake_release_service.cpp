/*
 * Plays the release service for the installer tests: an HTTPS server on the loopback address that
 * describes a release, serves its archive and misbehaves on request. Publishing an asset builds
 * the release description, and the chosen fault then decides how the download route answers.
 * Handlers run on server threads while the test thread changes faults and reads counters, so one
 * mutex guards that state. Small helpers for temporary folders, environment variables and waiting
 * on a condition stand beside it.
 */
#include "fake_release_service.h"

#include "support/digest.h"
#include "support/http.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace brin::installer::testing {

namespace fs = std::filesystem;

namespace {

// One self-signed certificate for 127.0.0.1 per test process.
const fs::path& certificate_folder()
{
    // A static local is set up once even when threads race, so openssl runs a single time and
    // later calls reuse the folder. If the setup throws, the next call tries again.
    static const fs::path folder = [] {
        auto dir = fs::temp_directory_path() / ("brin-release-cert-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        // Tests may have narrowed PATH to their own fake programs.
        std::string command = "PATH=/usr/local/bin:/usr/bin:/bin openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1"
                              " -addext subjectAltName=IP:127.0.0.1 -keyout '"
            + (dir / "key.pem").string() + "' -out '" + (dir / "cert.pem").string() + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0)
            throw std::runtime_error("openssl could not make the test certificate");
        // The handler must be a plain function pointer, so the lambda cannot capture dir and works
        // out the same path again from the process id.
        std::atexit([] { fs::remove_all(fs::temp_directory_path() / ("brin-release-cert-" + std::to_string(::getpid()))); });
        return dir;
    }();
    return folder;
}

} // namespace

// A file that cannot be opened gives an empty string rather than an error, so a comparison with
// expected text simply fails.
std::string read_file(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool wait_for(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the clock, so one that already holds succeeds whatever the
    // limit. It is then called again about every 5 milliseconds on the caller's thread.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TempFolder::TempFolder()
{
    // The process id separates test programs and the counter separates folders within one program,
    // giving names that end in 4321-0, then 4321-1.
    static std::atomic<int> counter { 0 };
    m_path = fs::temp_directory_path() / ("brin-installer-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(m_path);
    fs::create_directories(m_path);
}

TempFolder::~TempFolder()
{
    // The overload with an error code is used because an exception thrown from a destructor would
    // end the program.
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
}

ScopedEnv::ScopedEnv(std::string name, const std::string& value) : m_name(std::move(name))
{
    // The old value is copied before setenv can invalidate the pointer. A variable that was not
    // set leaves m_previous empty, so the destructor removes it again instead of leaving it blank.
    if (const char* previous = std::getenv(m_name.c_str()))
        m_previous = previous;
    ::setenv(m_name.c_str(), value.c_str(), 1);
}

ScopedEnv::~ScopedEnv()
{
    if (m_previous)
        ::setenv(m_name.c_str(), m_previous->c_str(), 1);
    else
        ::unsetenv(m_name.c_str());
}

FakeReleaseService::FakeReleaseService()
    : m_server(certificate_folder() / "cert.pem", certificate_folder() / "key.pem")
{
    // The certificate is self-signed, so the HTTP client would reject this server unless it is
    // named as a trusted root first.
    support::set_test_ca_file(certificate_folder() / "cert.pem");
    m_server->Get("/api/latest", [this](const httplib::Request&, httplib::Response& response) {
        std::lock_guard lock(m_mutex);
        ++m_hits;
        response.status = m_release_status;
        response.set_content(m_release_json, "application/json");
    });
    m_server->Get(R"(/download/.*)", [this](const httplib::Request& request, httplib::Response& response) {
        serve_download(request, response);
    });
    // Each hop redirects to the next lower number and hop 0 to the file, so starting at /hop/2
    // gives three redirects: to 1, to 0 and to /files/asset.
    m_server->Get(R"(/hop/(\d+))", [this](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(m_mutex);
        ++m_hits;
        int left = std::stoi(request.matches[1]);
        response.set_redirect(left > 0 ? m_server.url("/hop/" + std::to_string(left - 1)) : m_server.url("/files/asset"));
    });
    m_server->Get("/files/asset", [this](const httplib::Request&, httplib::Response& response) {
        std::lock_guard lock(m_mutex);
        ++m_hits;
        // The provider runs after this handler has returned and released the lock, so it needs its
        // own copy of the bytes in case a test publishes another asset meanwhile.
        auto bytes = m_asset.bytes;
        response.set_chunked_content_provider("application/octet-stream",
            [bytes](std::size_t, httplib::DataSink& sink) {
                sink.write(bytes.data(), bytes.size());
                sink.done();
                return true;
            });
    });
    m_server.start();
}

InstallerProfile FakeReleaseService::profile(const InstallerProfile& base) const
{
    auto copy = base;
    copy.service.latest_release_url = m_server.url("/api/latest");
    copy.service.download_base = m_server.url("/download/");
    // Only the numeric address is listed as a redirect host, which makes "localhost" a foreign
    // host even though it reaches the same machine.
    copy.service.redirect_hosts = { "127.0.0.1" };
    return copy;
}

std::string FakeReleaseService::download_url(const std::string& tag, const std::string& name) const
{
    return m_server.url("/download/" + tag + "/" + name);
}

void FakeReleaseService::publish(const AssetFile& asset, std::string digest)
{
    std::lock_guard lock(m_mutex);
    m_asset = asset;
    // The unrelated asset comes first and has no digest, so the installer has to choose by name
    // rather than take the first entry. The digest argument is the bare hex text; the "sha256:"
    // prefix is added here.
    nlohmann::json release {
        { "tag_name", asset.tag },
        { "name", "Release " + asset.tag },
        { "assets", nlohmann::json::array({
                        { { "name", "unrelated.zip" }, { "browser_download_url", download_url(asset.tag, "unrelated.zip") }, { "size", 3 }, { "digest", nullptr } },
                        { { "name", asset.name }, { "browser_download_url", download_url(asset.tag, asset.name) },
                            { "size", asset.bytes.size() }, { "digest", "sha256:" + (digest.empty() ? support::sha256_hex(asset.bytes) : digest) } },
                    }) },
    };
    m_release_json = release.dump();
}

void FakeReleaseService::set_release_json(std::string json)
{
    std::lock_guard lock(m_mutex);
    m_release_json = std::move(json);
}

void FakeReleaseService::set_release_status(int status)
{
    std::lock_guard lock(m_mutex);
    m_release_status = status;
}

void FakeReleaseService::set_fault(DownloadFault fault)
{
    std::lock_guard lock(m_mutex);
    m_fault = fault;
}

int FakeReleaseService::hits() const
{
    std::lock_guard lock(m_mutex);
    return m_hits;
}

// Counts requests to the /download/ route alone, while hits() also includes the release
// description, the redirect hops and the final file.
int FakeReleaseService::download_hits() const
{
    std::lock_guard lock(m_mutex);
    return m_download_hits;
}

std::vector<std::string> FakeReleaseService::ranges() const
{
    std::lock_guard lock(m_mutex);
    return m_ranges;
}

void FakeReleaseService::serve_download(const httplib::Request& request, httplib::Response& response)
{
    std::lock_guard lock(m_mutex);
    ++m_hits;
    ++m_download_hits;
    std::string range = request.get_header_value("Range");
    m_ranges.push_back(range);
    std::size_t start = 0;
    // For "bytes=500-" the text after the prefix is "500-", and stoull stops at the dash and gives
    // 500. Without a Range header the start stays 0.
    if (range.starts_with("bytes="))
        start = std::stoull(range.substr(6));
    const auto& bytes = m_asset.bytes;

    // Bodies go out chunked, so cpp-httplib leaves statuses and ranges to us.
    auto send = [&response](std::string body, int status, bool stall_after = false, const support::testing::FakeHttpServer* server = nullptr) {
        response.status = status;
        // The body is captured by value because it is sent after serve_download has returned. The
        // mutex is free by then, so a stalled transfer does not block a test that changes the
        // fault or reads a counter.
        response.set_chunked_content_provider("application/octet-stream",
            [body, stall_after, server](std::size_t, httplib::DataSink& sink) {
                sink.write(body.data(), body.size());
                if (stall_after)
                    server->stall();
                sink.done();
                return true;
            });
    };
    switch (m_fault) {
    case DownloadFault::None:
        // With 1000 bytes and a start of 500 the header reads "bytes 500-999/1000", because the
        // end position is inclusive.
        if (start > 0) {
            response.set_header("Content-Range",
                "bytes " + std::to_string(start) + "-" + std::to_string(bytes.size() - 1) + "/" + std::to_string(bytes.size()));
            return send(bytes.substr(start), 206);
        }
        return send(bytes, 200);
    case DownloadFault::IgnoreRange: return send(bytes, 200);
    case DownloadFault::WrongStart:
        response.set_header("Content-Range", "bytes 0-" + std::to_string(bytes.size() - 1) + "/" + std::to_string(bytes.size()));
        return send(bytes, 206);
    case DownloadFault::NotSatisfiable: response.status = 416; return;
    case DownloadFault::ExtraBytes: return send(bytes + "surplus", 200);
    // The chunked body is ended properly, so the client sees no transport error and can notice the
    // shortfall only by comparing with the published size.
    case DownloadFault::EndEarly: return send(bytes.substr(0, bytes.size() / 2), 200);
    case DownloadFault::Stall: return send(bytes.substr(0, bytes.size() / 2), 200, true, &m_server);
    case DownloadFault::NotFound: response.status = 404; return;
    case DownloadFault::ServerError: response.status = 500; return;
    case DownloadFault::RedirectToHttp:
        return response.set_redirect("http://127.0.0.1:" + std::to_string(m_server.port()) + "/files/asset");
    case DownloadFault::RedirectForeignHost:
        return response.set_redirect("https://localhost:" + std::to_string(m_server.port()) + "/files/asset");
    // The redirect to /hop/3 is the first; hops 3, 2, 1 and 0 add four more, which makes five.
    // Starting at /hop/2 makes four.
    case DownloadFault::RedirectFiveTimes: return response.set_redirect(m_server.url("/hop/3"));
    case DownloadFault::RedirectFourTimes: return response.set_redirect(m_server.url("/hop/2"));
    }
}

} // namespace brin::installer::testing
