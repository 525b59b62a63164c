/*
 * Turns the output of git log into commits by splitting it first into records and then into
 * fields, and bounds how many commits a caller may ask for. The pieces are views into one repaired
 * copy of the output, and text is copied out of them only for records that pass the checks.
 */
#include "history/git/history_log.h"

#include "support/trim_char_pair.h"
#include "support/unicode.h"
#include "support/utf8.h"

#include <algorithm>
#include <cctype>

namespace brin::history {

namespace {

constexpr char unit_separator = '\x1f';
constexpr char record_separator = '\x1e';

// Yields at least one piece, and an empty last one when the text ends with the separator: "a,b,"
// split at the comma gives "a", "b" and "". The pieces point into the text, which must outlive
// them.
std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> pieces;
    for (;;) {
        auto at = text.find(separator);
        pieces.push_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return pieces;
        text.remove_prefix(at + 1);
    }
}

// The lengths are those of SHA-1 and SHA-256 in hexadecimal. The unsigned parameter matters, as
// isxdigit is undefined for negative values.
bool is_commit_hash(std::string_view field)
{
    return (field.size() == 40 || field.size() == 64)
        && std::ranges::all_of(field, [](unsigned char c) { return std::isxdigit(c) != 0; });
}

} // namespace

std::uint64_t history_limit(std::optional<std::uint64_t> requested)
{
    // Only the upper end is bounded: 500 becomes 100, while 0 stays 0.
    return requested ? std::min(*requested, max_history_limit) : default_history_limit;
}

std::vector<GitCommit> parse_history_log(std::string_view output)
{
    const std::string text = support::make_valid_utf8(output);
    std::vector<GitCommit> commits;
    for (auto record : split(text, record_separator)) {
        // Git puts a line end after each record, so the next one starts with it; left in place, it
        // would make a 40-digit hash 41 characters long and the record would be dropped. What
        // follows the last separator has a single field and is skipped below.
        auto fields = split(support::trim_char_pair(record, '\r', '\n'), unit_separator);
        if (fields.size() != 5 || !is_commit_hash(fields[0]))
            continue;
        std::string summary(fields[4]);
        std::ranges::replace(summary, '\r', ' ');
        std::ranges::replace(summary, '\n', ' ');
        commits.push_back({
            .hash = std::string(fields[0]),
            .short_hash = std::string(fields[1]),
            .committed_at = std::string(fields[2]),
            .author = std::string(support::trim_white_space(fields[3])),
            .summary = std::string(support::trim_white_space(summary)),
        });
    }
    return commits;
}

} // namespace brin::history
