#pragma once
// Putting a finished export in place. The previous output (and, for LaTeX,
// its diagram folder) is moved aside first and moved back if the new one
// cannot be placed, so a failure leaves the user's files as they were.

#include "support/result.h"

#include <filesystem>

namespace brin::exports {

/// Replaces `destination` with `temporary_output`, keeping any existing
/// destination as a backup until the rename succeeded.
support::Result<void> place_export_output(const std::filesystem::path& temporary_output,
    const std::filesystem::path& destination);

/// The same for an output and its diagram folder together: both old ones
/// are moved aside, both new ones moved in, and on any failure everything
/// placed is taken away again and the old ones restored.
support::Result<void> place_export_with_diagrams(const std::filesystem::path& temporary_output,
    const std::filesystem::path& destination, const std::filesystem::path& temporary_folder,
    const std::filesystem::path& diagram_folder);

} // namespace brin::exports
