#pragma once
// Everything that tells the two installers apart: the release service they
// ask, their limits, file names, texts and the few places where they behave
// differently. The shared pipeline takes one profile and never asks which
// installer it runs for.

#include "export/installer/install_progress.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace brin::installer {

/// Where an outside project publishes its releases. The official values are
/// compiled in; tests hand the installers a copy pointing at a loopback fake
/// (whose certificate they trust through the HTTP client's test CA setting).
struct ReleaseService {
    /// The API address answering the latest release description.
    std::string latest_release_url;
    /// The repository's address followed by "/releases/download/".
    std::string download_base;
    /// The only hosts a redirect may lead to.
    std::vector<std::string> redirect_hosts;
    /// Host name, "/", owner, "/", repository: the install record's `source`.
    std::string record_source;
};

/// The fixed sentences of one installer, by the step that uses them.
struct InstallerTexts {
    std::array<std::string, 5> phase_status;  // by InstallPhase
    std::string release_send_failed;          // {} = client error
    std::string release_unavailable;          // {} = status error
    std::string release_unverifiable;
    std::string unsafe_tag;                   // empty: the tag is checked with the asset
    std::string no_asset;
    std::string unusable_asset;
    std::string no_data_folder;
    std::string connect_failed;               // {}
    std::string position_unconfirmed;
    std::string bad_status;                   // {} = code and reason
    std::string body_interrupted;             // {}
    std::string ended_early;                  // {} of {}
    std::string digest_mismatch;
    std::string cancelled;
    std::string busy;
    std::string installed;
};

enum class InstallerKind { ExportEngine, LocalRuntime };
enum class CleanupErrors { Ignore, Pause };
enum class AfterSwapFailure { KeepStaging, RemoveStaging };

struct InstallerProfile {
    InstallerKind kind { InstallerKind::ExportEngine };
    ReleaseService service;
    std::string event_name;
    std::chrono::seconds total_timeout { 0 };
    std::string user_agent;
    bool tag_needs_leading_v { false };
    std::uint64_t max_asset_size { 0 };
    std::string fallback_url;
    InstallerTexts texts;
    CleanupErrors cleanup_errors { CleanupErrors::Ignore };
    AfterSwapFailure after_swap_failure { AfterSwapFailure::KeepStaging };

    /// The release asset this installer downloads for a release tag.
    std::string asset_name(const std::string& tag) const;
    /// The file under `downloads` that the verified asset is kept as.
    std::string download_file_name(const std::string& tag) const;
};

const InstallerProfile& export_engine_profile();
const InstallerProfile& local_runtime_profile();

/// Replaces {} in order by the given texts.
std::string format_message(std::string_view pattern, std::initializer_list<std::string_view> values);

} // namespace brin::installer
