#pragma once
// What the print view is told when a print fails. GTK's reason is a system
// message about a file ("Error opening file …: No such file or directory");
// where the file's folder shows why, the outcome names the cause and the
// folder, so that the view can say what to do instead.

#include "support/command_args.h"

#include <filesystem>
#include <optional>
#include <string>

namespace brin::shell {

/// The "failed" outcome for GTK's `reason`, with `cause` "missingFolder" and
/// `folder` when the folder of `pdf` (the file a print to a file wrote to)
/// does not exist; without a file, or with a folder that exists, the reason alone.
support::Json print_failure_outcome(std::string reason, const std::optional<std::filesystem::path>& pdf);

} // namespace brin::shell
