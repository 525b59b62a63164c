#pragma once
// What the print view is told when a print fails. GTK's reason is a system
// message about a file ("Error opening file …: Permission denied"), without
// the error's code; where the file's folder shows why, the outcome names
// the cause and the folder, so that the view can say what to do instead:
// "missingFolder", "readOnlyFolder", "diskFull" or "nameRefused" (a name
// the folder's file system does not take, with the file's `name`).

#include "support/command_args.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace brin::shell {

/// How the folder of a failed print is looked at; tests replace them.
struct PrintFileChecks {
    /// The errno of making `file` anew, 0 when it could be made (it is then
    /// removed again); EEXIST when a file is there.
    std::function<int(const std::filesystem::path& file)> create;
    /// The bytes the user may still write in `folder`; none when unknown.
    std::function<std::optional<std::uintmax_t>(const std::filesystem::path& folder)> free_bytes;

    static PrintFileChecks system();
};

/// The "failed" outcome for GTK's `reason`, with the `cause` and `folder`
/// that the folder of `pdf` (the file a print to a file wrote to) shows;
/// without a file, or with nothing wrong to be seen, the reason alone.
support::Json print_failure_outcome(std::string reason, const std::optional<std::filesystem::path>& pdf,
    const PrintFileChecks& checks = PrintFileChecks::system());

} // namespace brin::shell
