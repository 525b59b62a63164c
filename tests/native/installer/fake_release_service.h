#pragma once
// A loopback HTTPS stand-in for the release service: the latest-release
// description and the asset downloads (with Range), switchable into the
// faults the installers must survive. It counts every request and records
// the Range header of each download.

#include "export/installer/installer_profile.h"
#include "support/fake_http_server.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace brin::installer::testing {

enum class DownloadFault {
    None,
    IgnoreRange,     // 200 with the whole file to a ranged request
    WrongStart,      // 206 whose Content-Range starts at 0
    NotSatisfiable,  // 416
    ExtraBytes,      // the file and then some more
    EndEarly,        // half the file, then a clean end
    Stall,           // half the file, then silence until the test ends
    NotFound,        // 404
    ServerError,     // 500
    RedirectToHttp,
    RedirectForeignHost,
    RedirectFiveTimes,
    RedirectFourTimes,
};

struct AssetFile {
    std::string tag;
    std::string name;
    std::string bytes;
};

class FakeReleaseService {
public:
    FakeReleaseService();

    /// A copy of `base` pointing at this server; trusts its certificate.
    InstallerProfile profile(const InstallerProfile& base) const;

    /// Serves `asset` under its official address and describes it in the
    /// release JSON with its real digest (or `digest` when given).
    void publish(const AssetFile& asset, std::string digest = {});
    void set_release_json(std::string json);
    void set_release_status(int status);
    void set_fault(DownloadFault fault);

    int hits() const;
    int download_hits() const;
    std::vector<std::string> ranges() const;
    std::string download_url(const std::string& tag, const std::string& name) const;

private:
    void serve_download(const httplib::Request& request, httplib::Response& response);

    mutable std::mutex m_mutex;
    AssetFile m_asset;
    std::string m_release_json;
    int m_release_status = 200;
    DownloadFault m_fault = DownloadFault::None;
    int m_hits = 0;
    int m_download_hits = 0;
    std::vector<std::string> m_ranges;
    support::testing::FakeHttpServer m_server;
};

std::string read_file(const std::filesystem::path& file);

/// A fresh folder under the system's temporary folder, removed at exit of
/// the owning test.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

/// Polls `condition` every 5 ms; false when it is still false after `limit`,
/// which is generous for a busy machine.
bool wait_for(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(60));

/// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::string& value);
    ~ScopedEnv();

private:
    std::string m_name;
    std::optional<std::string> m_previous;
};

} // namespace brin::installer::testing
