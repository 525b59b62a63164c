/*
 * Asks the release service for its latest release and downloads one asset into a partial file that
 * later calls can continue. One client, limited by the redirect policy, is meant for both
 * requests. Failures come back as an `InstallStop`, which tells the caller whether the install was
 * cancelled, can be tried again or is refused. The size of the partial file on disk is the only
 * record of how far a download got. A finished download has the published length and nothing more:
 * its digest is not checked here.
 */
#include "export/installer/release_client.h"
#include "support/os_error.h"

#include <algorithm>
#include <cerrno>
#include <curl/curl.h>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace brin::installer {

namespace fs = std::filesystem;
using support::HttpError;
using support::os_error_text;

namespace {

struct UrlParts {
    std::string scheme;
    std::string host;
};

std::optional<UrlParts> parse_url(const std::string& text)
{
    // The handle is freed on every return path.
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), curl_url_cleanup);
    if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    auto part = [&](CURLUPart which) -> std::optional<std::string> {
        char* value = nullptr;
        if (curl_url_get(url.get(), which, &value, 0) != CURLUE_OK)
            return std::nullopt;
        // curl allocates the text, so it is copied before `curl_free` releases it.
        std::string out(value);
        curl_free(value);
        return out;
    };
    auto scheme = part(CURLUPART_SCHEME);
    auto host = part(CURLUPART_HOST);
    if (!scheme || !host)
        return std::nullopt;
    return UrlParts { *scheme, *host };
}

// Only a Content-Range made of visible ASCII and tabs is read at all.
std::optional<std::string_view> printable_header(const std::optional<std::string>& value)
{
    if (!value)
        return std::nullopt;
    // One unfit byte hides the whole header, which the position check then treats as missing.
    // Reading bytes as unsigned makes those above 0x7f fail the upper bound instead of turning
    // negative.
    for (unsigned char c : *value) {
        if (c != '\t' && (c < 0x20 || c > 0x7e))
            return std::nullopt;
    }
    // The view points into the caller's string and is valid only as long as that string.
    return std::string_view(*value);
}

void remove_ignoring_errors(const fs::path& file)
{
    // The `error_code` overload does not throw, and a file that is already gone is no error.
    std::error_code ignored;
    fs::remove(file, ignored);
}

// The partial file being written; closing reports the error of the last
// writes (D7), the destructor closes quietly after a stop.
class PartialFile {
public:
    static support::Result<PartialFile> open(const fs::path& path, bool append)
    {
        // Appending keeps the saved bytes for a resumed download; otherwise the file is emptied.
        // `O_CLOEXEC` keeps the descriptor out of programs started meanwhile.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0666);
        if (fd < 0)
            return support::Error(os_error_text(errno));
        return PartialFile(fd);
    }
    // The moved-from object is left with -1, so its destructor does not close the descriptor now
    // owned by the new one.
    PartialFile(PartialFile&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    PartialFile(const PartialFile&) = delete;
    ~PartialFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    support::Result<void> write(std::string_view bytes)
    {
        // `write` may take only part of the bytes, so the rest is offered again. A call
        // interrupted by a signal before writing anything is simply repeated.
        while (!bytes.empty()) {
            auto count = ::write(m_fd, bytes.data(), bytes.size());
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0)
                return support::Error(os_error_text(errno));
            bytes.remove_prefix(static_cast<std::size_t>(count));
        }
        return {};
    }

    support::Result<void> close()
    {
        int fd = std::exchange(m_fd, -1);
        if (::fsync(fd) != 0 || ::close(fd) != 0)
            return support::Error(os_error_text(errno));
        return {};
    }

private:
    explicit PartialFile(int fd) : m_fd(fd) {}
    int m_fd = -1;
};

} // namespace

bool installer_redirect_policy(const std::vector<std::string>& hosts, const std::string& next,
    const std::vector<std::string>& chain)
{
    // A chain of five or more addresses ends the redirects.
    if (chain.size() >= 5)
        return false;
    auto parts = parse_url(next);
    if (!parts || parts->scheme != "https")
        return false;
    // The host must match a listed name exactly; a subdomain of a listed host is refused.
    return std::find(hosts.begin(), hosts.end(), parts->host) != hosts.end();
}

void emit_install_progress(const support::EmitEvent& emit, const InstallerProfile& profile, InstallPhase phase,
    std::uint64_t completed, std::uint64_t total, bool can_cancel, bool can_resume)
{
    if (!emit)
        return;
    // The enum value is the index into `phase_status`, so `Verify` picks entry 2. Reordering one
    // without the other would show the wrong sentence.
    InstallProgress progress { phase, profile.texts.phase_status[static_cast<std::size_t>(phase)], completed, total,
        can_cancel, can_resume };
    emit(profile.event_name, progress.to_json());  // delivery failures never fail the install
}

StepResult<support::HttpClient> new_installer_client(const InstallerProfile& profile)
{
    // Copied so the redirect policy owns its host list and does not depend on the profile's
    // lifetime.
    auto hosts = profile.service.redirect_hosts;
    auto client = support::HttpClient::create({
        .connect_timeout = std::chrono::seconds(10),
        .total_timeout = profile.total_timeout,
        .user_agent = profile.user_agent,
        .redirect_policy = [hosts](const std::string& next, const std::vector<std::string>& chain) {
            return installer_redirect_policy(hosts, next, chain);
        },
    });
    if (!client)
        return InstallStop::paused("Could not prepare the secure download: " + client.error().message());
    return std::move(client).value();
}

StepResult<Release> fetch_latest_release(const support::HttpClient& client, const InstallerProfile& profile,
    const support::CancelFlag& cancel)
{
    const auto& texts = profile.texts;
    auto answer = client.send({ .url = profile.service.latest_release_url }, cancel);
    if (!answer) {
        switch (answer.error().kind) {
        case HttpError::Kind::Cancelled: return InstallStop::cancelled();
        // The request never got an answer: no network, no name lookup or no route.
        case HttpError::Kind::Send:
        case HttpError::Kind::TimedOut: return InstallStop::offline(format_message(texts.release_send_failed, { answer.error().message }));
        default: return InstallStop::failed(texts.release_unverifiable);
        }
    }
    int status = answer->head.status;
    // Handled before parsing, so an error page from the service pauses the install instead of
    // being refused as an unverifiable release.
    if (status >= 400 && status <= 599)
        return InstallStop::paused(format_message(texts.release_unavailable,
            { support::http_status_error_text(status, answer->head.url) }));
    auto release = parse_release(answer->body);
    if (!release)
        return InstallStop::failed(texts.release_unverifiable);
    return std::move(release).value();
}

// Continues from what `partial` already holds, and leaves that file in place on most stops so a
// later call can go on. It is deleted only when its bytes cannot be a usable beginning: longer
// than the published size, or continued at an unconfirmed position.
StepResult<support::Unit> download_release_asset(const support::HttpClient& client, const InstallerProfile& profile,
    const ReleaseAsset& asset, const fs::path& partial, const support::CancelFlag& cancel,
    const support::EmitEvent& emit)
{
    const auto& texts = profile.texts;
    std::uint64_t position = 0;
    std::error_code error;
    // A missing file sets `error`, leaving `position` at 0 for a fresh download.
    if (auto length = fs::file_size(partial, error); !error) {
        position = length;
        if (position > asset.size) {
            remove_ignoring_errors(partial);
            position = 0;
        }
    }
    // A partial file already at full size would ask for bytes past the end
    // and be answered 416 forever: it goes straight to the digest check.
    if (position == asset.size)
        return support::Unit {};

    support::HttpRequest request { .url = asset.browser_download_url };
    // With 500 bytes saved this asks for "bytes=500-", everything from offset 500 on.
    if (position != 0)
        request.headers.emplace_back("Range", "bytes=" + std::to_string(position) + "-");

    // The callbacks can only answer true or false, so they leave the reason for ending the
    // transfer here.
    std::optional<InstallStop> stop;
    std::optional<PartialFile> file;
    DownloadProgressThrottle throttle;
    auto on_head = [&](const support::HttpHead& head) {
        bool resuming = false;
        // Appending is allowed only for a 206 whose range starts exactly at the saved size; any
        // other start would leave a gap or an overlap in the file.
        if (position != 0 && head.status == 206) {
            if (!check_resume_position(printable_header(head.header("Content-Range")), position)) {
                remove_ignoring_errors(partial);
                stop = InstallStop::paused(texts.position_unconfirmed);
                return false;
            }
            resuming = true;
        } else if (head.status < 200 || head.status > 299) {
            stop = InstallStop::paused(format_message(texts.bad_status, { support::http_status_text(head.status) }));
            return false;
        } else {
            // Another 2xx answer is taken as the whole file, so counting starts at 0 and the saved
            // bytes are truncated on opening.
            position = 0;
        }
        // Opened only after the status is accepted, so an error answer never truncates the saved
        // part or mixes its body into it.
        auto opened = PartialFile::open(partial, resuming);
        if (!opened) {
            stop = InstallStop::paused("The download could not be saved: " + opened.error().message());
            return false;
        }
        file.emplace(std::move(opened).value());
        return true;
    };
    auto on_chunk = [&](std::string_view chunk) {
        // On overflow the count is pinned to the maximum, so a wrapped, small value cannot slip
        // past the size check below.
        if (__builtin_add_overflow(position, chunk.size(), &position))
            position = UINT64_MAX;
        // Checked before writing: with 1000 bytes published and 900 received, a chunk of 200 makes
        // 1100 and is never written.
        if (position > asset.size) {
            file.reset();
            remove_ignoring_errors(partial);
            stop = InstallStop::failed("The official download exceeded its published size and was discarded.");
            return false;
        }
        if (auto written = file->write(chunk); !written) {
            stop = InstallStop::paused("The download could not be saved: " + written.error().message());
            return false;
        }
        if (throttle.should_report(position, asset.size))
            emit_install_progress(emit, profile, InstallPhase::Download, position, asset.size, true, true);
        return true;
    };

    auto streamed = client.stream(request, cancel, on_head, on_chunk);
    // Looked at before the stream's own error, since a callback that ended the transfer knows the
    // precise cause.
    if (stop)
        return *stop;
    if (!streamed) {
        switch (streamed.error().kind) {
        case HttpError::Kind::Cancelled: return InstallStop::cancelled();
        case HttpError::Kind::Send:
        case HttpError::Kind::TimedOut:
            // Without an open file no answer was accepted, so the text speaks of connecting. With
            // one, the transfer broke midway and the interrupted text below applies.
            if (!file)
                return InstallStop::paused(format_message(texts.connect_failed, { streamed.error().message }));
            [[fallthrough]];
        default: return InstallStop::paused(format_message(texts.body_interrupted, { streamed.error().message }));
        }
    }
    // Closed before the length is judged, so a late write error is reported rather than lost.
    if (auto closed = file->close(); !closed)
        return InstallStop::paused("The download could not be finished: " + closed.error().message());
    // The short file stays on disk: after 600 of 1000 bytes, the next call finds size 600 and asks
    // for "bytes=600-".
    if (position != asset.size)
        return InstallStop::paused(format_message(texts.ended_early, { std::to_string(position), std::to_string(asset.size) }));
    return support::Unit {};
}

} // namespace brin::installer
