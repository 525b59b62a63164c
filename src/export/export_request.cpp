/*
 * Checks an export request against fixed lists of options and limits before an engine is started
 * with it. Sizes and diagrams come first, then the text of the arguments, then a walk that matches
 * each option to its rule and collects the formats, the output path and the options seen. Rules
 * that involve several options, such as citations or format against file extension, are applied to
 * that collected Walk afterwards. The first broken rule ends the check with its message; a request
 * that passes yields the format and destination.
 */
#include "export/export_request.h"

#include "support/documents.h"
#include "support/unicode.h"
#include "support/utf8.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <set>
#include <string_view>

namespace brin::exports {

namespace fs = std::filesystem;
using support::Error;
using support::Result;

namespace {

constexpr std::size_t max_diagram_name_chars = 128;
// The input name plus --from, --to and --output with their values make 1 + 3 × 2 = 7 entries, the
// least that can pass the later checks.
constexpr std::size_t min_arguments = 7;
constexpr std::size_t max_arguments = 64;
constexpr std::size_t max_argument_chars = 4096;

// The shortest accepted name is "diagram-.svg". The length limit counts characters, not bytes.
bool is_valid_diagram_name(std::string_view name)
{
    return name.size() >= 8 && name.starts_with("diagram-") && name.ends_with(".svg")
        && support::count_chars(name) <= max_diagram_name_chars
        // One plain component; a NUL would cut the name short on disk.
        && name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

Result<void> check_diagrams(const std::vector<PandocGeneratedAsset>& diagrams)
{
    if (diagrams.size() > max_generated_diagrams)
        return Error("Too many generated diagrams for one export");
    // The views point into `diagrams`, which outlives the set; a failed insert means the name was
    // used before, and two diagrams would then claim one file.
    std::set<std::string_view> names;
    std::uint64_t total = 0;
    for (const auto& diagram : diagrams) {
        if (!is_valid_diagram_name(diagram.name) || !names.insert(diagram.name).second)
            return Error("Generated diagram names are invalid");
        total += diagram.content.size();
        // The sum is compared after each diagram, so the loop stops at the one that crosses the
        // limit. A total exactly at the limit passes.
        if (total > max_export_bytes)
            return Error("Generated diagrams exceed the export limit");
        // White space around the markup is ignored, so a newline after the closing tag is
        // accepted.
        auto svg = support::trim_white_space(diagram.content);
        if (!svg.starts_with("<svg") || !svg.ends_with("</svg>"))
            return Error("A generated diagram is not valid SVG");
    }
    return {};
}

// C0 and C1 controls and DEL; C1 characters are 0xC2 0x80-0x9F in UTF-8.
bool has_control_character(std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F)
            return true;
        // In valid UTF-8 the byte after 0xC2 is at least 0x80, so only the upper bound needs
        // testing: U+0085 (C2 85) is refused, a no-break space (C2 A0) passes. Tabs and line
        // breaks were already refused above.
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F)
            return true;
    }
    return false;
}

enum class ValueRule { InputFormat, OutputFormat, Destination, File, ResourcePath };

struct ValueOption {
    std::string_view name;
    ValueRule rule;
};

// An option that takes a value must be listed here with its rule, or the walk refuses it. The
// array size has to grow with the list.
constexpr std::array<ValueOption, 8> value_options { {
    { "--from", ValueRule::InputFormat },
    { "--to", ValueRule::OutputFormat },
    { "--output", ValueRule::Destination },
    { "--template", ValueRule::File },
    { "--csl", ValueRule::File },
    { "--bibliography", ValueRule::File },
    { "--metadata-file", ValueRule::File },
    { "--resource-path", ValueRule::ResourcePath },
} };

constexpr std::array<std::string_view, 4> flag_options { "--standalone", "--toc", "--number-sections", "--citeproc" };

bool is_existing_file(const std::string& path)
{
    std::error_code error;
    return fs::is_regular_file(path, error);
}

Result<void> check_value(const ValueOption& option, const std::string& value)
{
    const std::string name(option.name);
    switch (option.rule) {
    case ValueRule::InputFormat:
        if (value != "markdown" && value != "gfm")
            return Error("Pandoc input format is not allowed");
        return {};
    case ValueRule::OutputFormat:
        if (value != "docx" && value != "epub" && value != "latex" && value != "odt")
            return Error("Pandoc output format is not allowed");
        return {};
    // The output path is judged in check_export_request, because its extension depends on --to,
    // which may come later in the arguments.
    case ValueRule::Destination:
        return {};
    case ValueRule::File:
        if (!value.starts_with('/'))
            return Error(name + " must be an absolute path");
        if (!is_existing_file(value))
            return Error(name + " file does not exist");
        return {};
    case ValueRule::ResourcePath:
        // Takes one folder per round. For "/a:/b" the first part is "/a"; dropping 2 + 1
        // characters leaves "/b", which has no colon, so the part equals the rest and the loop
        // ends. "/a:" leaves an empty part after the colon and is refused, as is an empty value.
        for (std::string_view rest = value;;) {
            auto part = rest.substr(0, rest.find(':'));
            if (!part.empty() && !part.starts_with('/'))
                return Error(name + " must be an absolute path");
            std::error_code error;
            if (part.empty() || !fs::is_directory(fs::path(part), error))
                return Error("Pandoc resource paths must be existing folders");
            if (part.size() == rest.size())
                return {};
            rest.remove_prefix(part.size() + 1);
        }
    }
    return {};
}

// What the walk learned from the arguments; an empty string means that the option was not given.
struct Walk {
    std::string from;
    std::string to;
    std::string output;
    // Flags are stored as views into the request's argument strings, so a Walk must not outlive
    // the request.
    std::set<std::string_view> seen;
};

Result<Walk> walk_options(const std::vector<std::string>& args)
{
    Walk walk;
    // Entry 0 is the input name, so options start at 1. A flag advances by one and an option with
    // its value by two. Names must match exactly: "--to=docx" is in neither list and is refused.
    for (std::size_t i = 1; i < args.size();) {
        const auto& arg = args[i];
        if (std::ranges::find(flag_options, arg) != flag_options.end()) {
            // A repeated flag is harmless to the set and accepted, unlike a repeated value option.
            walk.seen.insert(arg);
            i += 1;
            continue;
        }
        auto option = std::ranges::find(value_options, arg, &ValueOption::name);
        if (option == value_options.end())
            return Error("Pandoc option is not allowed: " + arg);
        // Each value option once: the engine must see the same value the
        // checks did, and only one output that the run can redirect.
        if (!walk.seen.insert(option->name).second)
            return Error("Pandoc option is repeated: " + arg);
        if (i + 1 >= args.size())
            return Error(arg + " requires a value");
        const auto& value = args[i + 1];
        // Catches a forgotten value: in "--output --toc" the second word would otherwise be taken
        // as the path.
        if (value.starts_with('-'))
            return Error(arg + " has an invalid value");
        if (auto checked = check_value(*option, value); !checked)
            return checked.error();
        if (option->name == "--from")
            walk.from = value;
        else if (option->name == "--to")
            walk.to = value;
        else if (option->name == "--output")
            walk.output = value;
        i += 2;
    }
    return walk;
}

// Two combinations pass: markdown with both --citeproc and --bibliography, where --csl is
// optional, or gfm with none of the three. Markdown without a bibliography is therefore refused,
// and so is gfm with one.
Result<void> check_citations(const Walk& walk)
{
    const bool citeproc = walk.seen.contains("--citeproc");
    const bool bibliography = walk.seen.contains("--bibliography");
    const bool consistent = citeproc == bibliography
        && (bibliography ? walk.from == "markdown" : walk.from == "gfm" && !walk.seen.contains("--csl"));
    if (!consistent)
        return Error("Pandoc citation options are inconsistent");
    return {};
}

} // namespace

// Only latex differs from its extension: "latex" gives "tex", "docx" stays "docx".
std::string expected_output_extension(const std::string& format)
{
    return format == "latex" ? "tex" : format;
}

Result<ExportTarget> check_export_request(const ExportRequest& request)
{
    if (request.markdown.size() > max_export_bytes)
        return Error("This document exceeds the 16 MB export limit");
    if (auto diagrams = check_diagrams(request.generated_assets); !diagrams)
        return diagrams.error();

    const auto& args = request.arguments;
    // Must precede the reading of args[0], which needs at least one entry.
    if (args.size() < min_arguments || args.size() > max_arguments)
        return Error("Pandoc export arguments are incomplete or too numerous");
    for (const auto& arg : args) {
        if (arg.empty() || support::count_chars(arg) > max_argument_chars || has_control_character(arg))
            return Error("Pandoc export arguments contain invalid text");
    }
    if (args[0].starts_with('-') || !support::is_supported_document(args[0]))
        return Error("Pandoc input must be a Markdown document name");

    auto walk = BRIN_TRY(walk_options(args));
    if (walk.to.empty())
        return Error("Pandoc output format is missing");
    if (walk.from.empty())
        return Error("Pandoc input format is missing");
    // Runs after the check for --from, since a missing input format would otherwise be reported as
    // a citation problem.
    if (auto citations = check_citations(walk); !citations)
        return citations.error();
    if (walk.output.empty())
        return Error("Pandoc output path is missing");

    const fs::path destination(walk.output);
    const auto expected = expected_output_extension(walk.to);
    // The comparison is exact and uses the last extension: with docx, "a.b.docx" passes, while
    // "a.DOCX" and a file named just ".docx", which has no extension, are refused.
    if (destination.extension() != "." + expected)
        return Error("Pandoc output must end in ." + expected);
    std::error_code error;
    // Only the parent folder has to exist; the output file itself may be new or already there.
    if (!walk.output.starts_with('/') || !fs::is_directory(destination.parent_path(), error))
        return Error("Pandoc output folder does not exist");
    return ExportTarget { walk.to, walk.output };
}

} // namespace brin::exports
