#pragma once
// The latest-release description of an outside project and the checks that
// decide whether one of its assets may be downloaded at all.

#include "export/installer/installer_profile.h"
#include "support/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brin::installer {

struct ReleaseAsset {
    std::string name;
    std::string browser_download_url;
    std::uint64_t size { 0 };
    std::optional<std::string> digest;
};

struct Release {
    std::string tag_name;
    std::vector<ReleaseAsset> assets;
};

/// Strict JSON (white space around the value only); unknown keys ignored.
support::Result<Release> parse_release(std::string_view json_text);

/// 1 to 64 bytes, each an ASCII letter, digit, "-" or ".".
bool is_safe_release_tag(std::string_view tag);

/// The first asset named exactly `name`.
const ReleaseAsset* find_release_asset(const std::vector<ReleaseAsset>& assets, std::string_view name);

/// The asset's digest as 64 lower-case hexadecimal characters when the tag,
/// size, digest form and exact official download address all pass the
/// profile's rules; none otherwise.
std::optional<std::string> accept_release_asset(const ReleaseAsset& asset, const std::string& tag, const InstallerProfile& profile);

/// Whether a 206 answer's Content-Range starts at `saved_size`.
bool check_resume_position(std::optional<std::string_view> content_range, std::uint64_t saved_size);

} // namespace brin::installer
