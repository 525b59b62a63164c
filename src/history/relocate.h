#pragma once
// Carrying a document's version history along when the document is
// renamed, and undoing the rename when that fails.

#include "support/result.h"

#include <string_view>

namespace brin::history {

/// Copies every version of `former`'s history into `renamed`'s (identical
/// versions once, colliding ids renumbered), prunes it, and only then
/// deletes the old copies, so a failure at any step leaves the whole
/// history where it was.
support::Result<void> relocate_document_history(std::string_view root, std::string_view former, std::string_view renamed);

/// Gives the document at `current` its former name again without
/// replacing anything else that took that name.
support::Result<void> restore_renamed_document(std::string_view current, std::string_view former);

} // namespace brin::history
