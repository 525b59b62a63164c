/*
 * Picks a folder name for an export's diagrams and fills such a folder. The two halves meet in the
 * marker file: staging writes it, and a later search reads it to tell the folder of an earlier
 * export, whose name may be used again, from one that belongs to someone else. The search only
 * looks and creates nothing.
 */
#include "export/latex_diagrams.h"

#include "export/export_files.h"
#include "support/os_error.h"
#include "support/utf8.h"

#include <cerrno>
#include <fstream>
#include <sys/stat.h>

namespace brin::exports {

namespace fs = std::filesystem;
using support::Error;
using support::Result;

namespace {

constexpr int last_candidate = 10000;

enum class Candidate { Free, OurFolder, Taken };

Candidate inspect_candidate(const fs::path& path)
{
    std::error_code error;
    auto status = fs::symlink_status(path, error);
    // Comes before the error test, because a missing path can set `error` as well.
    if (status.type() == fs::file_type::not_found)
        return Candidate::Free;
    if (error || !fs::is_directory(status))
        return Candidate::Taken;
    // Only a regular marker is read: a FIFO planted there must not block.
    const auto marker = path / diagram_marker_name;
    if (!fs::is_regular_file(fs::symlink_status(marker, error)))
        return Candidate::Taken;
    std::ifstream in(marker, std::ios::binary);
    // One byte more than the marker text: a longer file gives 33 bytes instead of 32 and so
    // doesn't match.
    std::string content(diagram_marker_text.size() + 1, '\0');
    in.read(content.data(), static_cast<std::streamsize>(content.size()));
    content.resize(static_cast<size_t>(in.gcount()));
    return content == diagram_marker_text ? Candidate::OurFolder : Candidate::Taken;
}

} // namespace

Result<std::string> prepare_latex_diagram_folder(const fs::path& destination)
{
    const std::string stem = destination.stem().native();
    if (stem.empty() || !support::is_valid_utf8(stem))
        return Error("The LaTeX export filename is invalid");
    // A bare "thesis.tex" has no parent path and is refused here.
    if (!destination.has_parent_path())
        return Error("The LaTeX export folder is invalid");
    const auto parent = destination.parent_path();
    const std::string first = stem + "-assets";
    for (int number = 1; number <= last_candidate; ++number) {
        // For "thesis.tex" this tries "thesis-assets", then "thesis-assets-2", and so on up to
        // "thesis-assets-10000".
        const auto name = number == 1 ? first : first + "-" + std::to_string(number);
        if (inspect_candidate(parent / name) != Candidate::Taken)
            return name;
    }
    return Error("A safe LaTeX diagram folder name could not be created");
}

Result<void> stage_latex_diagram_assets(const fs::path& parent, const std::string& folder_name,
    const std::vector<PandocGeneratedAsset>& diagrams)
{
    const auto folder = parent / folder_name;
    // mkdir fails when the name exists, so the files below go into a newly made folder.
    if (::mkdir(folder.c_str(), 0777) != 0)
        return Error("The diagram export folder could not be prepared: " + support::os_error_text(errno));
    for (const auto& diagram : diagrams) {
        if (auto written = write_text_file(folder / diagram.name, diagram.content); !written)
            return written.error().with_context("A rendered diagram could not be staged");
    }
    // The marker comes last, so a folder left half filled has none and counts as taken.
    if (auto written = write_text_file(folder / diagram_marker_name, diagram_marker_text); !written)
        return written.error().with_context("The diagram export marker could not be staged");
    return {};
}

} // namespace brin::exports
