#pragma once
// Documents named by a launch: which arguments are documents, and how they
// are queued for the page (allowed in the file scope with their folders,
// added to PendingOpen, announced with "open-pending").

#include "lib/pending_open.h"
#include "support/command_args.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace brin::lib {

/// The canonical paths, as text, of the supported regular files that
/// `arguments` names (the first argument, the program, is skipped; relative
/// ones are joined to `working_directory`), in order and once each.
std::vector<std::string> document_paths_from_args(const std::vector<std::string>& arguments,
    const std::filesystem::path& working_directory);

struct DocumentIntake {
    PendingOpen& pending_open;
    /// Lets the page's file access reach one document, and the folder the
    /// sidebar lists beside it, for the rest of the run.
    std::function<support::Result<void>(const std::string& path)> allow_document;
    support::EmitEvent emit;
};

/// Queues each document that the arguments name. A path that cannot be
/// allowed is reported on standard error and skipped; one already waiting
/// is skipped silently; every added path is announced once.
void queue_opened_documents(const DocumentIntake& intake, const std::vector<std::string>& arguments,
    const std::filesystem::path& working_directory);

} // namespace brin::lib
