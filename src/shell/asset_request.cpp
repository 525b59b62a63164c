/*
 * Turns an asset address into a file path, checks it and reads the picture. address_path strips
 * the scheme, host, query and fragment and decodes the rest; asset_file then tests the home folder
 * before the image type, and asset_picture reads only what passed both.
 */
#include "shell/asset_request.h"

#include "support/utf8.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace brin::shell {

using support::Error;

namespace {

std::string address_path(std::string_view address)
{
    // Without a colon, find returns npos, and npos + 1 wraps to 0, which keeps the whole address.
    address = address.substr(address.find(':') + 1);
    if (address.starts_with("//")) {
        address.remove_prefix(2);
        auto slash = address.find('/');
        address = slash == std::string_view::npos ? std::string_view() : address.substr(slash);
    }
    // Cut before decoding, so that an encoded "%3F" or "%23" stays part of the file name.
    address = address.substr(0, address.find_first_of("?#"));
    auto path = support::percent_decode_lossy(address);
    // "/%2Fhome/me/a.png" decodes to "//home/me/a.png"; dropping one slash gives the same path as
    // the unencoded form.
    while (path.starts_with("//"))
        path.erase(0, 1);
    return path;
}

} // namespace

std::optional<std::string_view> asset_mime_type(std::string_view path)
{
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kTypes { {
        { "png", "image/png" },
        { "jpg", "image/jpeg" },
        { "jpeg", "image/jpeg" },
        { "gif", "image/gif" },
        { "webp", "image/webp" },
        { "svg", "image/svg+xml" },
        { "avif", "image/avif" },
        { "bmp", "image/bmp" },
        { "ico", "image/x-icon" },
        { "apng", "image/apng" },
    } };
    auto dot = path.rfind('.');
    // A dot followed by a slash belongs to a folder name: "/a.b/c" has no extension.
    if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos)
        return std::nullopt;
    std::string extension(path.substr(dot + 1));
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const auto& [name, type] : kTypes) {
        if (extension == name)
            return type;
    }
    return std::nullopt;
}

support::Result<AssetFile> asset_file(std::string_view address, const PathMatcher& home_paths)
{
    static const CallScopes home { { Scope { { "$HOME/**" }, {} } } };
    auto path = address_path(address);
    // The check runs on the decoded path, the same string that is returned for reading.
    if (!home_paths.admits(home, path))
        return Error("forbidden path: " + path);
    auto type = asset_mime_type(path);
    if (!type)
        return Error("not an image asset: " + path);
    return AssetFile { std::move(path), *type };
}

support::Result<Picture> asset_picture(std::string_view address, const PathMatcher& home_paths, const FsScope& scope)
{
    auto file = BRIN_TRY(asset_file(address, home_paths));
    return read_picture(file.path, scope.picture_bounds());
}

} // namespace brin::shell
