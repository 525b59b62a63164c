#pragma once
// Storing a pasted or dropped file in the "assets" folder beside a
// document, under a name that never replaces an existing asset.

#include "support/result.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brin::workspace {

/// Letters and digits (any script), "-", "." and "_" stay; every other
/// character becomes "_". An empty name becomes "image.png".
std::string sanitize_asset_name(std::string_view name);

/// Writes `bytes` as a new file in the assets folder of the document's
/// folder and answers "assets/<name used>": photo.png, photo-1.png, … The
/// document path passes the document guard; the assets folder is opened
/// without following a link and each candidate is created exclusively, so
/// nothing is written through a link, outside that folder, or over
/// another asset.
support::Result<std::string> save_asset(std::string_view doc_path, std::string_view name, const std::vector<std::uint8_t>& bytes);

} // namespace brin::workspace
