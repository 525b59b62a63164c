/*
 * Turns launch arguments into documents waiting for the page. queue_opened_documents filters the
 * arguments through document_paths_from_args, then takes each path through permission, the pending
 * queue and the announcement, in that order, so the page is not told of a path before it is
 * allowed and queued.
 */
#include "lib/opened_documents.h"

#include "support/documents.h"

#include <algorithm>
#include <cstdio>

namespace brin::lib {

namespace fs = std::filesystem;

std::vector<std::string> document_paths_from_args(const std::vector<std::string>& arguments,
    const fs::path& working_directory)
{
    std::vector<std::string> documents;
    for (std::size_t index = 1; index < arguments.size(); ++index) {
        const auto& argument = arguments[index];
        fs::path path = argument.starts_with('/') ? fs::path(argument) : working_directory / argument;
        std::error_code error;
        // An option such as "--flag" is joined to the working directory like a relative path and
        // drops out here, as does a missing file, for which the error overload gives false instead
        // of throwing.
        if (!support::is_supported_document(path) || !fs::is_regular_file(path, error))
            continue;
        auto canonical = fs::canonical(path, error);
        if (error)
            continue;
        // A link named notes.md may point at any file: only a target that is
        // itself a document may be opened (and allowed in the file scope).
        if (!support::is_supported_document(canonical))
            continue;
        auto text = support::path_to_string(canonical);
        // Compared after links and dots are resolved, so "notes.md" and "./notes.md" yield one
        // entry.
        if (std::find(documents.begin(), documents.end(), text) == documents.end())
            documents.push_back(std::move(text));
    }
    return documents;
}

void queue_opened_documents(const DocumentIntake& intake, const std::vector<std::string>& arguments,
    const fs::path& working_directory)
{
    for (const auto& path : document_paths_from_args(arguments, working_directory)) {
        auto allowed = intake.allow_document(path);
        if (!allowed) {
            std::fprintf(stderr, "Cannot authorize the opened document: %s\n", allowed.error().message().c_str());
            continue;
        }
        if (intake.pending_open.add(path))
            intake.emit("open-pending", nullptr);
    }
}

} // namespace brin::lib
