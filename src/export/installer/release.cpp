/*
 * Decides from text alone whether a release asset may be downloaded and whether a download may
 * resume. The release JSON is parsed first, then an asset is looked up by name, and
 * `accept_release_asset` returns the digest to compare with only if every rule holds.
 * `check_resume_position` serves the later download.
 */
#include "export/installer/release.h"

#include <cctype>
#include <charconv>
#include <nlohmann/json.hpp>

namespace brin::installer {

namespace {

bool is_tag_byte(char c)
{
    // The cast is needed because `isalnum` is undefined for negative `char` values.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.';
}

} // namespace

support::Result<Release> parse_release(std::string_view json_text)
{
    // `at` and `get` throw on a missing key or wrong type, so one malformed asset rejects the
    // whole release.
    try {
        auto value = nlohmann::json::parse(json_text);
        Release release;
        if (!value.at("assets").is_array())
            return support::Error("assets is not a list");
        release.tag_name = value.at("tag_name").get<std::string>();
        for (const auto& item : value.at("assets")) {
            ReleaseAsset asset;
            asset.name = item.at("name").get<std::string>();
            asset.browser_download_url = item.at("browser_download_url").get<std::string>();
            // Checked first because `get` would convert -1 or 1.5 without an error.
            if (!item.at("size").is_number_unsigned())
                return support::Error("size is not an unsigned number");
            asset.size = item.at("size").get<std::uint64_t>();
            if (auto digest = item.find("digest"); digest != item.end() && !digest->is_null())
                asset.digest = digest->get<std::string>();
            release.assets.push_back(std::move(asset));
        }
        return release;
    } catch (const nlohmann::json::exception& error) {
        return support::Error(error.what());
    }
}

bool is_safe_release_tag(std::string_view tag)
{
    if (tag.empty() || tag.size() > 64)
        return false;
    for (char c : tag) {
        if (!is_tag_byte(c))
            return false;
    }
    return true;
}

const ReleaseAsset* find_release_asset(const std::vector<ReleaseAsset>& assets, std::string_view name)
{
    for (const auto& asset : assets) {
        if (asset.name == name)
            return &asset;
    }
    return nullptr;
}

std::optional<std::string> accept_release_asset(const ReleaseAsset& asset, const std::string& tag, const InstallerProfile& profile)
{
    // `front` is reached only after the tag check has ruled out an empty tag.
    if (!is_safe_release_tag(tag) || (profile.tag_needs_leading_v && tag.front() != 'v'))
        return std::nullopt;
    if (asset.size < 1 || asset.size > profile.max_asset_size)
        return std::nullopt;
    // 71 is 7 characters of "sha256:" plus 64 hexadecimal digits.
    if (!asset.digest || asset.digest->size() != 71 || !asset.digest->starts_with("sha256:"))
        return std::nullopt;
    std::string hex = asset.digest->substr(7);
    for (char& c : hex) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (asset.browser_download_url != profile.service.download_base + tag + "/" + asset.name)
        return std::nullopt;
    return hex;
}

bool check_resume_position(std::optional<std::string_view> content_range, std::uint64_t saved_size)
{
    if (!content_range || content_range->size() < 6 || !content_range->starts_with("bytes "))
        return false;
    auto rest = content_range->substr(6);
    auto dash = rest.find('-');
    if (dash == std::string_view::npos || dash == 0)
        return false;
    auto number = rest.substr(0, dash);
    // `from_chars` does not accept a plus sign, so one is removed.
    if (number.front() == '+')
        number.remove_prefix(1);
    if (number.empty())
        return false;
    std::uint64_t start = 0;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), start);
    // Refuses overflow and trailing characters such as "500x".
    if (error != std::errc() || end != number.data() + number.size())
        return false;
    return start == saved_size;
}

} // namespace brin::installer
