/*
 * Runs the engine's version probe, reads the version from the first line it prints, and builds the
 * process options for an export. A failed probe and a banner without a number both count as "not
 * version 3". The export options are just returned; starting the process is up to the caller.
 */
#include "export/pandoc_command.h"

#include "support/unicode.h"
#include "support/utf8.h"

#include <charconv>

namespace brin::exports {

namespace fs = std::filesystem;

std::optional<std::string> probe_pandoc_banner(const fs::path& executable)
{
    auto options = support::version_probe(executable);
    options.env = { { "PAGER", "cat" } };
    options.stdout_to = support::Stdio::capture();
    auto run = support::run_process(options);
    if (!run || !run->status.success())
        return std::nullopt;
    auto text = support::make_valid_utf8(run->out);
    if (text.empty())
        return "Pandoc";
    // Without a line end, find gives npos and the whole text is taken; "pandoc 3.1\r\n" gives
    // "pandoc 3.1".
    auto line = std::string_view(text).substr(0, text.find('\n'));
    if (line.ends_with('\r'))
        line.remove_suffix(1);
    return std::string(line);
}

namespace {

// An unsigned decimal with at most one leading "+"; none on any other
// character or on overflow.
std::optional<unsigned long long> read_unsigned(std::string_view text)
{
    if (text.starts_with('+'))
        text.remove_prefix(1);
    unsigned long long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A lone "+" leaves nothing to read and fails, as does "3a", where parsing stops before the
    // end. from_chars accepts no sign for an unsigned value, so "++3" and "-3" fail too.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

std::optional<BannerVersion> banner_version(std::string_view banner)
{
    std::u32string word;
    // The sentinel space ends the last word.
    for (char32_t c : support::to_utf32(banner) + U' ') {
        if (!support::is_white_space(c)) {
            word += c;
            continue;
        }
        if (word.empty())
            continue;
        auto text = support::to_utf8(word);
        // For "pandoc 3.1.11", the word "pandoc" is no number and is skipped; "3.1.11" is then cut
        // to "3", giving the full word and the number 3. A word without a dot is parsed whole.
        if (auto number = read_unsigned(std::string_view(text).substr(0, text.find('.'))))
            return BannerVersion { std::move(text), *number };
        word.clear();
    }
    return std::nullopt;
}

bool banner_reports_pandoc_3(std::string_view banner)
{
    auto version = banner_version(banner);
    return version && version->major >= 3;
}

bool pandoc_version_of(const fs::path& executable)
{
    auto banner = probe_pandoc_banner(executable);
    return banner && banner_reports_pandoc_3(*banner);
}

support::ProcessOptions pandoc_export_process(const fs::path& executable, std::vector<std::string> args,
    const fs::path& staging, const fs::path& stderr_file)
{
    return {
        .program = executable.native(),
        .args = std::move(args),
        .env = { { "PAGER", "cat" }, { "GIT_TERMINAL_PROMPT", "0" } },
        .cwd = staging,
        .stdin_from = support::Stdio::null(),
        .stdout_to = support::Stdio::null(),
        .stderr_to = support::Stdio::to_file(stderr_file),
    };
}

} // namespace brin::exports
