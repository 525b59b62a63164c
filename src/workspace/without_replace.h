#pragma once
// Moving and copying files without ever replacing anything: the hard link
// and the exclusive create are what refuse a destination that appeared
// after the caller's checks ("destination already exists").

#include "support/result.h"

#include <string_view>

namespace brin::workspace {

/// Gives `from` the new name `to`: a hard link, then the old name removed.
/// Where no link can be made (another file system) the file is copied
/// with `copy_without_replace` and the original removed.
support::Result<void> move_without_replace(std::string_view from, std::string_view to);

/// An exact copy under a new, exclusively created name, carrying the
/// source's permission bits; sources over 8,388,608 bytes are refused and
/// a partial copy is removed.
support::Result<void> copy_without_replace(std::string_view from, std::string_view to);

} // namespace brin::workspace
