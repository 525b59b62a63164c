/*
 * Holds the two fixed installer profiles and the small functions that derive names and messages
 * from them. A release tag goes through `asset_name` to find the asset in the release, and through
 * `download_file_name` to name the kept file. The texts are patterns whose {} marks
 * `format_message` fills at the moment a step fails, so each pattern must have as many marks as
 * its caller passes values. Both profiles are constants shared by reference, and nothing here
 * changes them after they are built.
 */
#include "export/installer/installer_profile.h"

namespace brin::installer {

std::string InstallerProfile::asset_name(const std::string& tag) const
{
    // The runtime's asset has the same name in every release, so `tag` is not used here.
    if (kind == InstallerKind::LocalRuntime)
        return "ollama-linux-amd64.tar.zst";
    return "pandoc-" + tag + "-linux-amd64.tar.gz";
}

std::string InstallerProfile::download_file_name(const std::string& tag) const
{
    // This asset name already contains the tag, so files of different releases cannot collide. The
    // runtime's asset name does not, which is why the version is put in front of it below.
    if (kind == InstallerKind::ExportEngine)
        return asset_name(tag);
    // Strips every leading "v": "v1.2.3" gives position 1 and so
    // "1.2.3-ollama-linux-amd64.tar.zst". For a tag that is empty or all "v" the search returns
    // npos; the `min` turns that into the tag's size, so `substr` yields an empty version instead
    // of throwing.
    auto version = tag.substr(std::min(tag.find_first_not_of('v'), tag.size()));
    return version + "-" + asset_name(tag);
}

const InstallerProfile& export_engine_profile()
{
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    // `download_base` must end in a slash, because the address check appends the tag straight to
    // it. `phase_status` must keep the order of `InstallPhase`, whose value is its index. The
    // limits are two hours for `total_timeout` and 1 GiB (1 << 30 bytes) for an asset.
    static const InstallerProfile profile {
        .kind = InstallerKind::ExportEngine,
        .service = {
            .latest_release_url = "https://api.github.com/repos/jgm/pandoc/releases/latest",
            .download_base = "https://github.com/jgm/pandoc/releases/download/",
            .redirect_hosts = { "github.com", "release-assets.githubusercontent.com" },
            .record_source = "github.com/jgm/pandoc",
        },
        .event_name = "export-engine-progress",
        .total_timeout = std::chrono::seconds(7200),
        .user_agent = "Brindlemar export engine setup",
        .tag_needs_leading_v = false,
        .max_asset_size = 1ull << 30,
        .fallback_url = "https://pandoc.org/installing.html",
        .texts = {
            .phase_status = {
                "Checking Pandoc's current official release",
                "Downloading the official Pandoc export engine",
                "Verifying Pandoc's published SHA-256 digest",
                "Installing the verified engine in Brindlemar's private data folder",
                "Verified export engine installed",
            },
            .release_send_failed = "Could not check Pandoc's official release: {}",
            .release_unavailable = "Pandoc's release service was unavailable: {}",
            .release_unverifiable = "Pandoc's release description could not be verified, so no download was started.",
            .unsafe_tag = "Pandoc's release identifier was not safe to use.",
            .no_asset = "Pandoc does not publish an automatic setup archive for this device.",
            .unusable_asset = "Pandoc's release did not include a usable SHA-256 digest and exact official URL.",
            .no_data_folder = "Brindlemar could not find its private user data folder for setup.",
            .connect_failed = "Download paused before it could connect. Choose Try again to resume: {}",
            .position_unconfirmed = "The server did not confirm the saved download position. The partial file was discarded; choose Try again to restart safely.",
            .bad_status = "The official download returned {}. Choose Try again to resume.",
            .body_interrupted = "Download paused. Choose Try again to continue: {}",
            .ended_early = "Download paused at {} of {} bytes. Choose Try again to resume.",
            .digest_mismatch = "The download did not match Pandoc's published SHA-256 digest and was discarded.",
            .cancelled = "Setup paused. The verified partial download will resume when you choose Try again.",
            .busy = "Export-engine setup is already running.",
            .installed = "The verified Pandoc export engine is ready. It runs only when you export; no administrator access, background service, or document upload was added.",
        },
        .cleanup_errors = CleanupErrors::Ignore,
        .after_swap_failure = AfterSwapFailure::KeepStaging,
    };
    return profile;
}

const InstallerProfile& local_runtime_profile()
{
    // Same layout rules as the export engine's profile, with wider limits: eight hours and 4 GiB.
    // 1 << 32 does not fit in 32 bits, so the `ull` suffix is needed. `tag_needs_leading_v` makes
    // `accept_release_asset` refuse a tag such as "1.2.3" that would pass for the export engine.
    static const InstallerProfile profile {
        .kind = InstallerKind::LocalRuntime,
        .service = {
            .latest_release_url = "https://api.github.com/repos/ollama/ollama/releases/latest",
            .download_base = "https://github.com/ollama/ollama/releases/download/",
            .redirect_hosts = { "github.com", "release-assets.githubusercontent.com" },
            .record_source = "github.com/ollama/ollama",
        },
        .event_name = "local-ai-install-progress",
        .total_timeout = std::chrono::seconds(28800),
        .user_agent = "Brindlemar local AI setup",
        .tag_needs_leading_v = true,
        .max_asset_size = 1ull << 32,
        .fallback_url = "https://ollama.com/download/linux",
        .texts = {
            .phase_status = {
                "Checking Ollama's current official release",
                "Downloading from Ollama's official release",
                "Verifying the complete SHA-256 digest",
                "Installing the verified runtime in your user data folder",
                "Verified local engine installed",
            },
            .release_send_failed = "Could not check Ollama's official release: {}",
            .release_unavailable = "Ollama's release service was unavailable: {}",
            .release_unverifiable = "Ollama's release description could not be verified and no download was started.",
            .unsafe_tag = {},
            .no_asset = "Ollama does not publish an automatic setup package for this device.",
            .unusable_asset = "Ollama's release did not include a usable SHA-256 digest and exact official URL.",
            .no_data_folder = "Brindlemar could not find a private user data folder for setup.",
            .connect_failed = "Download paused before it could connect. Try again to resume: {}",
            .position_unconfirmed = "The server did not confirm the saved download position. The partial file was discarded; choose Install again to restart safely.",
            .bad_status = "The official download returned {}. Try again to resume.",
            .body_interrupted = "Download paused. Try again to continue from this point: {}",
            .ended_early = "Download paused at {} of {} bytes. Try again to resume.",
            .digest_mismatch = "The download did not match Ollama's published SHA-256 digest and was discarded.",
            .cancelled = "Setup paused. Any safely saved partial download will resume when you choose Install again.",
            .busy = "Local engine setup is already running.",
            .installed = "Ollama is installed in Brindlemar's user data folder. No administrator access or background login item was added.",
        },
        .cleanup_errors = CleanupErrors::Pause,
        .after_swap_failure = AfterSwapFailure::RemoveStaging,
    };
    return profile;
}

std::string format_message(std::string_view pattern, std::initializer_list<std::string_view> values)
{
    std::string out;
    auto next = values.begin();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // At the last character `compare` sees just one byte, so a lone "{" there is copied as
        // text. Once the values run out, further {} marks are copied unchanged; surplus values are
        // ignored.
        if (pattern.compare(i, 2, "{}") == 0 && next != values.end()) {
            // Values go straight to the output and are not scanned again, so a {} inside an error
            // message stays as it is. "{} of {}" with "500" and "1000" gives "500 of 1000".
            out += *next++;
            // Skips the closing brace; the loop's own step skips the opening one.
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

} // namespace brin::installer
