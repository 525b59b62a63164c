#pragma once
// HTTP and HTTPS requests over libcurl, for the installers' release
// lookups and downloads, the assistant's provider relay and the local
// model runtime's loopback interface.
//
// What every request gets:
// - no automatic redirects: a 3xx answer is the response, unless the
//   client's `redirect_policy` approves the hop;
// - a connect time-out and an optional total time-out (body included);
// - an optional size cap, checked against a declared Content-Length
//   before any body byte is read and again while the body streams;
// - cancellation: the flag is looked at every 20 ms, even while the peer
//   sends nothing;
// - certificate checks on, proxies from the environment, but never a proxy
//   for loopback addresses.
//
//   auto client = BRIN_TRY(HttpClient::create({ .user_agent = "..." }));
//   auto answer = client.send({ .url = "https://..." }, cancel);
//
// Calls block the calling thread until the exchange ends: run them on a
// blocking pool (commands whose exchanges may last minutes are marked
// `long_running`), never on the main thread or the task runtime's workers.

#include "support/process.h"
#include "support/result.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brin::support {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method { "GET" };
    std::string url {};
    /// Sent in this order. A name or value that could split the header
    /// block (control characters) makes the request fail unsent.
    HttpHeaders headers {};
    /// Sent as is with any method but GET (a POST always sends one).
    std::string body {};
    /// Largest accepted response body in bytes; none for no cap.
    std::optional<std::uint64_t> max_response_bytes {};
};

/// The status line and headers of one answer.
struct HttpHead {
    int status = 0;
    /// The reason phrase as sent (HTTP/2 sends none).
    std::string reason {};
    HttpHeaders headers {};
    /// The address that gave this answer (the last hop of a redirect chain).
    std::string url {};

    /// The first header of that name, compared without ASCII case.
    std::optional<std::string> header(std::string_view name) const;
    /// The declared Content-Length, when present and a plain number.
    std::optional<std::uint64_t> content_length() const;
};

struct HttpResponse {
    HttpHead head;
    std::string body;
};

struct HttpError {
    enum class Kind {
        Send,       // no answer: bad address, refused connection, TLS failure, unsendable header
        TimedOut,   // no answer within the connect or total time-out
        Body,       // the answer broke off while its body was read (a time-out included)
        TooLarge,   // the body was declared or grew larger than max_response_bytes
        Cancelled,  // the cancel flag was set
        Stopped,    // a streaming handler asked to stop
    };
    Kind kind;
    std::string message;
};

template<typename T>
using HttpResult = Result<T, HttpError>;

struct HttpClientOptions {
    std::chrono::milliseconds connect_timeout { std::chrono::seconds(10) };
    /// Bounds each whole exchange, body included; none for no limit.
    std::optional<std::chrono::milliseconds> total_timeout {};
    std::string user_agent {};
    /// Asked for each redirect: the next address and every address already
    /// requested in this chain. Follow only when it answers true; without a
    /// policy no redirect is followed. A 303 answer is followed with a GET.
    std::function<bool(const std::string& next, const std::vector<std::string>& chain)> redirect_policy {};
};

class HttpClient {
public:
    /// Fails only when the options cannot be used (a user agent with
    /// control characters).
    static Result<HttpClient> create(HttpClientOptions options);

    /// The whole answer, body in memory.
    HttpResult<HttpResponse> send(const HttpRequest& request, const CancelFlag& cancel = {}) const;

    /// Return false to stop: before the body (from on_head) or between chunks.
    using HeadHandler = std::function<bool(const HttpHead&)>;
    using ChunkHandler = std::function<bool(std::string_view chunk)>;

    /// Streams the answer: `on_head` once when the head has arrived, then
    /// `on_chunk` for each piece of the body as it arrives. Returns the head
    /// when the body was read to its end.
    HttpResult<HttpHead> stream(const HttpRequest& request, const CancelFlag& cancel, const HeadHandler& on_head,
        const ChunkHandler& on_chunk) const;

private:
    explicit HttpClient(HttpClientOptions options) : m_options(std::move(options)) {}

    HttpClientOptions m_options;
};

/// "404 Not Found": the status code and its standard reason phrase (the code
/// alone when it has none).
std::string http_status_text(int status);

/// "HTTP status client error (404 Not Found) for url (https://...)" (or
/// "server error" for 5xx): the text of a refused status.
std::string http_status_error_text(int status, std::string_view url);

/// Tests only: trust this CA bundle instead of the system's, so loopback
/// HTTPS fakes with a certificate made by the test can be reached. An
/// empty path restores the system bundle. Production code never calls it.
void set_test_ca_file(const std::filesystem::path& file);

} // namespace brin::support
