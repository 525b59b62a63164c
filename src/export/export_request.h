#pragma once
// An export request from the publishing panel and the checks it must pass
// before any file is touched: the document and diagram limits, and the
// Pandoc argument list against a fixed allow-list.

#include "support/result.h"

#include <cstdint>
#include <string>
#include <vector>

namespace brin::exports {

/// A diagram the page already rendered; the document refers to it as
/// "brindlemar-export-diagrams/<name>".
struct PandocGeneratedAsset {
    std::string name;
    std::string content;
};

struct ExportRequest {
    /// The input document's name, then Pandoc options.
    std::vector<std::string> arguments;
    std::string markdown;
    std::string source_name;
    std::vector<PandocGeneratedAsset> generated_assets;
};

/// What the checks established about an accepted request.
struct ExportTarget {
    /// The value of --to: docx, epub, latex or odt.
    std::string format;
    /// The value of --output: an absolute path in an existing folder,
    /// ending in the format's extension.
    std::string destination;
};

inline constexpr std::uint64_t max_export_bytes = 16 * 1024 * 1024;
inline constexpr std::size_t max_generated_diagrams = 128;

/// Runs every check in order and answers the first failure's message.
/// Beyond the allow-list, each value option may appear once, and file and
/// folder values must be absolute: Pandoc runs in a staging folder, so a
/// relative value would name another file than the one checked.
support::Result<ExportTarget> check_export_request(const ExportRequest& request);

/// "tex" for latex, else the format itself.
std::string expected_output_extension(const std::string& format);

} // namespace brin::exports
