#pragma once
// Where a picture named by a path that holds no file is found instead: a
// notes folder keeps its pictures in one attachments folder and names them
// from everywhere by their file name alone. The file of that name (in any
// case) below the open folders is taken, the nearest to the folder the path
// was asked from when several share it. What is found still passes the
// picture gate. Plain file work, no GTK.

#include <filesystem>
#include <optional>
#include <vector>

namespace brin::shell {

/// The file below `folders` whose name is `wanted`'s last part, compared
/// without case, nearest to `wanted`'s folder (fewest folder steps between
/// them, then the first path in byte order). Hidden entries, "target" and
/// "node_modules" are not looked into, nor links to folders; nullopt when
/// no file has the name.
std::optional<std::filesystem::path> nearest_picture_named(const std::filesystem::path& wanted, const std::vector<std::filesystem::path>& folders);

} // namespace brin::shell
