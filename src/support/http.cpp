/*
 * Runs blocking HTTP exchanges over libcurl and decides on redirects itself. HttpClient::stream
 * checks the headers, then loops over run_hop, which drives one transfer to one address. The
 * libcurl callbacks work on a shared Hop: they fill in the head, count the body bytes and store
 * the reason when they end a transfer early. run_hop turns that state into a result or a next
 * address. HttpClient::send is stream with a handler that collects the body.
 */
#include "support/http.h"

#include <curl/curl.h>
#include <memory>
#include <mutex>

namespace brin::support {

namespace {

// How long one wait for network activity may last before the cancel flag
// is looked at again.
constexpr int cancel_poll_ms = 20;

// Loopback requests go straight to the local peer even when a proxy is set.
constexpr const char* no_proxy_hosts = "localhost,127.0.0.1,::1";

std::mutex g_ca_mutex;
std::string g_test_ca_file;

// Global set-up must be done before threads open easy handles, which would otherwise trigger it
// themselves. HttpClient::create calls this before it makes a client.
void ensure_curl_initialised()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// A multi handle holding one easy handle; removes it before either goes.
class MultiTransfer {
public:
    explicit MultiTransfer(CURL* easy) : m_multi(curl_multi_init()), m_easy(easy)
    {
        if (m_multi)
            curl_multi_add_handle(m_multi, m_easy);
    }
    ~MultiTransfer()
    {
        if (m_multi) {
            curl_multi_remove_handle(m_multi, m_easy);
            curl_multi_cleanup(m_multi);
        }
    }
    MultiTransfer(const MultiTransfer&) = delete;
    MultiTransfer& operator=(const MultiTransfer&) = delete;

    CURLM* get() const { return m_multi; }

private:
    CURLM* m_multi;
    CURL* m_easy;
};

// CR and LF are refused because they would end a header line early. The loop variable is unsigned
// so that UTF-8 bytes from 0x80 up do not turn negative and count as below 0x20.
bool has_control_character(std::string_view text)
{
    for (unsigned char c : text) {
        if ((c < 0x20 && c != '\t') || c == 0x7F)
            return true;
    }
    return false;
}

// Spaces and colons are refused, so a name cannot run into the separator run_hop puts after it:
// X-Id passes, X Id does not.
bool is_token(std::string_view name)
{
    static constexpr std::string_view extra = "!#$%&'*+-.^_`|~";
    if (name.empty())
        return false;
    for (char c : name) {
        bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum && extra.find(c) == std::string_view::npos)
            return false;
    }
    return true;
}

char ascii_lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i]))
            return false;
    }
    return true;
}

// Returns a view into the caller's text. Cutting line ends at the back turns the CRLF that closes
// a head into the empty line on_header_line looks for.
std::string_view trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

// Everything one request hop shares with the libcurl callbacks.
struct Hop {
    const HttpClientOptions* options;
    const HttpRequest* request;
    const HttpClient::HeadHandler* on_head;
    const HttpClient::ChunkHandler* on_chunk;
    const std::vector<std::string>* chain;

    HttpHead head {};
    // Set once a final head is accepted. Later blank lines then count as the end of trailers, and
    // a later transfer error counts as a broken body.
    bool head_done = false;
    std::uint64_t received = 0;
    std::optional<std::string> follow {};   // an approved redirect target
    std::optional<HttpError> failure {};    // a refusal decided in a callback
};

HttpError too_large(std::uint64_t cap)
{
    return { HttpError::Kind::TooLarge, "response body is larger than " + std::to_string(cap) + " bytes" };
}

// A Location value made absolute against the address that sent it.
std::optional<std::string> resolve_reference(const std::string& base, const std::string& reference)
{
    // The second set call resolves a relative reference against the address already in the handle,
    // so the base must go in first: base path /a/b with reference c gives /a/c.
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), curl_url_cleanup);
    if (!url || curl_url_set(url.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK
        || curl_url_set(url.get(), CURLUPART_URL, reference.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    char* text = nullptr;
    if (curl_url_get(url.get(), CURLUPART_URL, &text, 0) != CURLUE_OK)
        return std::nullopt;
    std::string result(text);
    curl_free(text);
    return result;
}

// Called at the blank line that ends a final (non-1xx) head. Returns
// false to end the transfer before its body.
bool finish_head(Hop& hop)
{
    // Without a policy, a usable Location or the policy's approval, a 3xx is handled as an
    // ordinary answer. This comes before the size check, so a followed redirect's body does not
    // count against the cap.
    const auto& policy = hop.options->redirect_policy;
    if (hop.head.status >= 300 && hop.head.status < 400 && policy) {
        auto location = hop.head.header("Location");
        auto next = location ? resolve_reference(hop.head.url, *location) : std::nullopt;
        if (next && policy(*next, *hop.chain)) {
            hop.follow = next;
            return false;
        }
    }
    // A missing or malformed Content-Length passes here; on_body_bytes still counts what arrives.
    auto cap = hop.request->max_response_bytes;
    auto declared = hop.head.content_length();
    if (cap && declared && *declared > *cap) {
        hop.failure = too_large(*cap);
        return false;
    }
    hop.head_done = true;
    if (*hop.on_head && !(*hop.on_head)(hop.head)) {
        hop.failure = HttpError { HttpError::Kind::Stopped, "the transfer was stopped" };
        return false;
    }
    return true;
}

// libcurl passes one complete header line per call. Returning its full length goes on; returning 0
// makes libcurl abort the transfer.
std::size_t on_header_line(char* data, std::size_t size, std::size_t count, void* user)
{
    auto& hop = *static_cast<Hop*>(user);
    std::size_t length = size * count;
    std::string_view line = trim(std::string_view(data, length));
    if (line.starts_with("HTTP/")) {
        // A status line starts a new head (after a 1xx answer, a second one).
        hop.head = HttpHead { .url = hop.head.url };
        // For HTTP/1.1 200 OK the space is at 8, the code starts at 9 and the reason at 13. An
        // HTTP/2 line ends after the code, so the reason stays empty.
        auto space = line.find(' ');
        if (space != std::string_view::npos && line.size() >= space + 4) {
            auto code = line.substr(space + 1, 3);
            hop.head.status = (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');
            if (line.size() > space + 5)
                hop.head.reason = std::string(line.substr(space + 5));
        }
        return length;
    }
    if (!line.empty()) {
        auto colon = line.find(':');
        if (colon != std::string_view::npos)
            hop.head.headers.emplace_back(std::string(line.substr(0, colon)), std::string(trim(line.substr(colon + 1))));
        return length;
    }
    if (hop.head.status < 200 || hop.head_done)
        return length;  // end of an interim answer, or of trailers
    return finish_head(hop) ? length : 0;
}

// The cap is tested before the handler runs, so a piece that crosses it is not delivered at all:
// with a cap of 10 and 8 bytes received, 2 more pass and 4 more end the transfer.
std::size_t on_body_bytes(char* data, std::size_t size, std::size_t count, void* user)
{
    auto& hop = *static_cast<Hop*>(user);
    std::size_t length = size * count;
    auto cap = hop.request->max_response_bytes;
    std::uint64_t total = hop.received + length;
    // An unsigned sum that wraps comes out smaller than what it started from; the largest value
    // then stands in for it.
    if (total < hop.received)
        total = UINT64_MAX;
    if (cap && total > *cap) {
        hop.failure = too_large(*cap);
        return 0;
    }
    hop.received = total;
    if (*hop.on_chunk && !(*hop.on_chunk)(std::string_view(data, length))) {
        hop.failure = HttpError { HttpError::Kind::Stopped, "the transfer was stopped" };
        return 0;
    }
    return length;
}

std::string failure_detail(CURLcode code, const char* error_buffer)
{
    return *error_buffer ? std::string(error_buffer) : std::string(curl_easy_strerror(code));
}

// Exactly one member is set: result ends the chain, follow asks stream for another hop.
struct HopOutcome {
    std::optional<HttpResult<HttpHead>> result;
    std::optional<std::string> follow;
};

// Each hop gets a fresh easy handle, so its time-outs start anew. The multi interface gives the
// loop a point at which to look at cancel, which curl_easy_perform would not.
HopOutcome run_hop(Hop& hop, const std::string& url, const CancelFlag& cancel)
{
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy)
        return { HttpError { HttpError::Kind::Send, "could not prepare the HTTP request" }, {} };
    hop.head.url = url;
    const auto& request = *hop.request;
    const auto& options = *hop.options;

    char error_buffer[CURL_ERROR_SIZE] = {};
    CURL* e = easy.get();
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    // Signals act on the whole process, so libcurl must not use them for time-outs while requests
    // run on several threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_NOPROXY, no_proxy_hosts);
    // A proxy's CONNECT answer must not read as the server's head.
    curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, error_buffer);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout.count()));
    if (options.total_timeout)
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(options.total_timeout->count()));
    if (!options.user_agent.empty())
        curl_easy_setopt(e, CURLOPT_USERAGENT, options.user_agent.c_str());
    std::string ca_file;
    {
        std::lock_guard lock(g_ca_mutex);
        ca_file = g_test_ca_file;
    }
    if (!ca_file.empty())
        curl_easy_setopt(e, CURLOPT_CAINFO, ca_file.c_str());
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, on_header_line);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &hop);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body_bytes);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &hop);

    // "Expect:" stops libcurl from waiting for a 100 answer before large bodies.
    std::unique_ptr<curl_slist, ListDeleter> headers(curl_slist_append(nullptr, "Expect:"));
    for (const auto& [name, value] : request.headers)
        headers.reset(curl_slist_append(headers.release(), (name + ": " + value).c_str()));
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());

    // A POST takes this branch even with an empty body, which sends a length of 0. A GET's body is
    // ignored.
    if (request.method == "POST" || (request.method != "GET" && !request.body.empty())) {
        // libcurl does not copy these bytes, so the body must stay unchanged until the transfer
        // ends. The explicit size lets it contain NUL bytes.
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }
    // Setting POSTFIELDS implies POST. This replaces only the method word, so a PUT goes out as
    // PUT with the body set above.
    if (request.method != "GET" && request.method != "POST")
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, request.method.c_str());

    // Declared after easy and headers, so it is destroyed first and detaches the handle while both
    // still exist.
    MultiTransfer multi(e);
    if (!multi.get())
        return { HttpError { HttpError::Kind::Send, "could not prepare the HTTP request" }, {} };
    int running = 1;
    while (true) {
        // Looked at before the first perform, so a flag that is already set sends nothing. A null
        // flag means the request cannot be cancelled.
        if (cancel && cancel->load())
            return { HttpError { HttpError::Kind::Cancelled, "the request was cancelled" }, {} };
        curl_multi_perform(multi.get(), &running);
        if (!running)
            break;
        // Returns early on socket activity, so the wait limit does not slow down arriving data.
        curl_multi_poll(multi.get(), nullptr, 0, cancel_poll_ms, nullptr);
    }

    CURLcode code = CURLE_OK;
    int pending = 0;
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &pending)) {
        if (message->msg == CURLMSG_DONE)
            code = message->data.result;
    }
    // A transfer ended by a callback shows up in code as a mere write error, so the two stored
    // decisions are read before it.
    if (hop.follow)
        return { std::nullopt, hop.follow };
    if (hop.failure)
        return { *hop.failure, {} };
    if (code == CURLE_OK)
        return { hop.head, {} };
    std::string detail = failure_detail(code, error_buffer);
    // A time-out after the head was accepted is reported as Body; TimedOut is left for exchanges
    // that end before that.
    if (hop.head_done)
        return { HttpError { HttpError::Kind::Body, "error reading response body: " + detail }, {} };
    auto kind = code == CURLE_OPERATION_TIMEDOUT ? HttpError::Kind::TimedOut : HttpError::Kind::Send;
    return { HttpError { kind, "error sending request for url (" + url + "): " + detail }, {} };
}

} // namespace

std::optional<std::string> HttpHead::header(std::string_view name) const
{
    for (const auto& [key, value] : headers) {
        if (equals_ignoring_ascii_case(key, name))
            return value;
    }
    return std::nullopt;
}

std::optional<std::uint64_t> HttpHead::content_length() const
{
    auto value = header("Content-Length");
    // Nineteen digits reach at most 9,999,999,999,999,999,999, which fits in 64 bits, so the sum
    // below cannot overflow. It builds 42 as 0, 4, 42.
    if (!value || value->empty() || value->size() > 19)
        return std::nullopt;
    std::uint64_t length = 0;
    for (char c : *value) {
        if (c < '0' || c > '9')
            return std::nullopt;
        length = length * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return length;
}

Result<HttpClient> HttpClient::create(HttpClientOptions options)
{
    if (has_control_character(options.user_agent))
        return Error("the HTTP user agent holds a control character");
    ensure_curl_initialised();
    return HttpClient(std::move(options));
}

// The chunk handler accepts everything, so only max_response_bytes limits the memory used. A
// failure drops the part already collected.
HttpResult<HttpResponse> HttpClient::send(const HttpRequest& request, const CancelFlag& cancel) const
{
    std::string body;
    auto head = stream(request, cancel, {}, [&body](std::string_view chunk) {
        body.append(chunk);
        return true;
    });
    if (!head)
        return head.error();
    return HttpResponse { std::move(head).value(), std::move(body) };
}

// Headers are checked before any connection is opened. The policy sees the chain with the current
// address last, and its answers decide how long the loop goes on.
HttpResult<HttpHead> HttpClient::stream(const HttpRequest& request, const CancelFlag& cancel, const HeadHandler& on_head,
    const ChunkHandler& on_chunk) const
{
    for (const auto& [name, value] : request.headers) {
        if (!is_token(name) || has_control_character(value))
            return HttpError { HttpError::Kind::Send, "error sending request for url (" + request.url + "): invalid header " + name };
    }
    HttpRequest current = request;
    std::vector<std::string> chain;
    std::string url = request.url;
    while (true) {
        chain.push_back(url);
        Hop hop { .options = &m_options, .request = &current, .on_head = &on_head, .on_chunk = &on_chunk, .chain = &chain };
        auto outcome = run_hop(hop, url, cancel);
        if (!outcome.follow)
            return std::move(*outcome.result);
        // Other followed redirects repeat the method and body. The change is made on stream's own
        // copy, so the caller's request stays as it was.
        if (hop.head.status == 303) {
            current.method = "GET";
            current.body.clear();
        }
        url = *outcome.follow;
    }
}

std::string http_status_text(int status)
{
    static const std::pair<int, const char*> phrases[] = {
        { 100, "Continue" }, { 101, "Switching Protocols" }, { 200, "OK" }, { 201, "Created" }, { 202, "Accepted" },
        { 203, "Non Authoritative Information" }, { 204, "No Content" }, { 205, "Reset Content" },
        { 206, "Partial Content" }, { 300, "Multiple Choices" }, { 301, "Moved Permanently" }, { 302, "Found" },
        { 303, "See Other" }, { 304, "Not Modified" }, { 307, "Temporary Redirect" }, { 308, "Permanent Redirect" },
        { 400, "Bad Request" }, { 401, "Unauthorized" }, { 402, "Payment Required" }, { 403, "Forbidden" },
        { 404, "Not Found" }, { 405, "Method Not Allowed" }, { 406, "Not Acceptable" },
        { 407, "Proxy Authentication Required" }, { 408, "Request Timeout" }, { 409, "Conflict" }, { 410, "Gone" },
        { 411, "Length Required" }, { 412, "Precondition Failed" }, { 413, "Payload Too Large" },
        { 414, "URI Too Long" }, { 415, "Unsupported Media Type" }, { 416, "Range Not Satisfiable" },
        { 417, "Expectation Failed" }, { 418, "I'm a teapot" }, { 421, "Misdirected Request" },
        { 422, "Unprocessable Entity" }, { 425, "Too Early" }, { 426, "Upgrade Required" },
        { 428, "Precondition Required" }, { 429, "Too Many Requests" }, { 431, "Request Header Fields Too Large" },
        { 451, "Unavailable For Legal Reasons" }, { 500, "Internal Server Error" }, { 501, "Not Implemented" },
        { 502, "Bad Gateway" }, { 503, "Service Unavailable" }, { 504, "Gateway Timeout" },
        { 505, "HTTP Version Not Supported" }, { 511, "Network Authentication Required" },
    };
    for (const auto& [code, phrase] : phrases) {
        if (code == status)
            return std::to_string(status) + " " + phrase;
    }
    return std::to_string(status);
}

std::string http_status_error_text(int status, std::string_view url)
{
    // Any status outside 400 to 599 is a plain error: 302 gives HTTP status error (302 Found).
    const char* kind = status >= 500 && status < 600 ? "server error" : status >= 400 && status < 500 ? "client error" : "error";
    return "HTTP status " + std::string(kind) + " (" + http_status_text(status) + ") for url (" + std::string(url) + ")";
}

// Takes effect for hops that start afterwards; one already running keeps the copy run_hop made
// under the same lock.
void set_test_ca_file(const std::filesystem::path& file)
{
    std::lock_guard lock(g_ca_mutex);
    g_test_ca_file = file.string();
}

} // namespace brin::support
