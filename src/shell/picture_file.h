#pragma once
// The one gate every local picture passes before its bytes leave the disk:
// the `asset:` scheme that shows it, and the reads that embed it in exports,
// site bundles and the presentation. A picture is read only when its real
// path (symbolic links followed) lies inside one of the bounds' folders or
// is one of its files, and its bytes begin like the image type its name
// says. A link named "diagram.png" that points at a key file, or a picture
// elsewhere in the home folder, is refused. Plain file work, no GTK.

#include "shell/picture_names.h"
#include "shell/service_call.h"
#include "support/result.h"

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brin::shell {

/// Where pictures may come from, every entry in canonical form: the
/// document's folder and the open roots, and single files the user picked.
struct PictureBounds {
    std::vector<std::filesystem::path> folders;
    std::vector<std::filesystem::path> files;
    /// Where a picture named by a path that holds no file is looked up by
    /// its name: in the outermost of `folders` that holds the asking
    /// folder (the open folder holding the note, else the note's own
    /// folder), the nearest to it taken. None: no lookup.
    PictureNames* names = nullptr;
    /// The asking document's folder; the named path's folder when none.
    std::optional<std::filesystem::path> asking_folder;
};

struct Picture {
    std::string path;  // canonical
    std::string_view mime_type;
    Bytes bytes;
};

/// Pictures larger than this are refused rather than copied into a page.
inline constexpr std::uintmax_t kMaxPictureBytes = 20u * 1024 * 1024;

/// Whether `bytes` begin like the image type `mime_type` (PNG, JPEG, GIF,
/// WebP, AVIF, BMP signatures; SVG as XML text that holds an <svg element).
bool starts_like_image(std::string_view mime_type, std::span<const unsigned char> bytes);

/// Reads the picture at `path` (absolute). "picture left out: {path}"
/// names what was refused, with the reason after a colon.
support::Result<Picture> read_picture(std::string_view path, const PictureBounds& bounds);

} // namespace brin::shell
