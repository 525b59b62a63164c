#pragma once
// What the `asset:` scheme serves: pictures below the home folder that pass
// the picture gate (picture_file.h), each with the image type its extension
// names. Documents show their pictures through it; nothing else of the home
// folder (keys, settings, the program's own data) is reachable this way.
// Plain text work, no GTK.

#include "shell/path_scope.h"
#include "support/result.h"

#include <optional>
#include <string>
#include <string_view>

namespace brin::shell {

/// The image MIME type of a path's last extension (any case), or none for
/// anything that is not one of the page's image types (the same table
/// as the page's `ASSET_MIME_TYPES`).
std::optional<std::string_view> asset_mime_type(std::string_view path);

struct AssetFile {
    std::string path;
    std::string_view mime_type;
};

/// The file an asset address names, asset://localhost/%2Fhome%2Fme%2Fa.png
/// or asset://localhost/home/me/a.png (query and fragment ignored).
/// "forbidden path: {path}" outside the home folder, "not an image asset:
/// {path}" for any other type.
support::Result<AssetFile> asset_file(std::string_view address, const PathMatcher& home_paths);

/// The picture an asset address names, read through the picture gate with
/// the scope's picture bounds; `asset_file`'s refusals first.
support::Result<Picture> asset_picture(std::string_view address, const PathMatcher& home_paths, const FsScope& scope);

} // namespace brin::shell
