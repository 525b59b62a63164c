/*
 * Turns a date and a path pattern into one note inside the workspace, then either reads the note
 * that is there or plans or creates a new one. The date is checked before anything else because
 * the placeholder expansion cuts it at fixed positions. The path is expanded and validated before
 * the disk is asked about it, and an existing note is answered before `apply` is looked at.
 */
#include "workspace/daily_note.h"

#include "support/documents.h"
#include "support/utf8.h"
#include "workspace/document_io.h"
#include "workspace/io_error.h"
#include "workspace/path_rules.h"
#include "workspace/path_text.h"
#include "workspace/read_capped.h"

#include <sys/stat.h>

namespace brin::workspace {

using support::Error;
using support::Result;

namespace {

constexpr std::size_t max_template_bytes = 524288;

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Expects digits only, which check_date has made sure of: "03" gives 0 * 10 + 3 = 3.
int number_at(std::string_view date, std::size_t start, std::size_t length)
{
    int value = 0;
    for (std::size_t i = start; i < start + length; ++i)
        value = value * 10 + (date[i] - '0');
    return value;
}

// The shape comes first, so the fixed offsets and digit arithmetic below hold.
Result<void> check_date(std::string_view date)
{
    bool shaped = date.size() == 10 && date[4] == '-' && date[7] == '-';
    for (std::size_t i = 0; shaped && i < date.size(); ++i)
        shaped = i == 4 || i == 7 || is_digit(date[i]);
    if (!shaped)
        return Error("date must use YYYY-MM-DD");
    int year = number_at(date, 0, 4), month = number_at(date, 5, 2), day = number_at(date, 8, 2);
    if (month < 1 || month > 12)
        return Error("date month is invalid");
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    static constexpr int lengths[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    // For 2024-02-30 this is 28 + 1 = 29, so day 30 is refused. 1900 is divisible by 100 but not
    // by 400, so its February keeps 28 days.
    int longest = lengths[month - 1] + (month == 2 && leap ? 1 : 0);
    if (day < 1 || day > longest)
        return Error("date day is invalid");
    return {};
}

void replace_all(std::string& text, std::string_view from, std::string_view to)
{
    // The search resumes after the inserted text, so a replacement that contained `from` would not
    // be expanded again without end.
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

std::string relative_below(const std::string& path, const std::string& root)
{
    auto rest = strip_path_prefix(path, root);
    // A path that is not below the root is given back whole, not as an error.
    if (!rest)
        return join_path_components(path);
    std::string joined;
    for (auto name : *rest)
        joined = joined.empty() ? std::string(name) : join_path(joined, name);
    return join_path_components(joined);
}

} // namespace

// The date must already have its ten-character shape: substr throws when the start lies past the
// end. With 2024-03-09, "{year}/{month}-{day}.md" becomes "2024/03-09.md". A checked date holds
// only digits and hyphens, so no replacement can form a new placeholder.
std::string expand_daily_placeholders(std::string_view text, std::string_view date)
{
    std::string out(text);
    replace_all(out, "{date}", date);
    replace_all(out, "{year}", date.substr(0, 4));
    replace_all(out, "{month}", date.substr(5, 2));
    replace_all(out, "{day}", date.substr(8, 2));
    replace_all(out, "{title}", date);
    return out;
}

Result<DailyNoteResult> materialize_daily_note(std::string_view root, std::string_view date,
    const std::optional<std::string>& path_pattern, const std::optional<std::string>& note_template, bool apply)
{
    if (auto valid = check_date(date); !valid)
        return valid.error();
    auto canonical_root = BRIN_TRY(validate_workspace_root(root));
    if (path_pattern && support::count_chars(*path_pattern) > max_path_chars)
        return Error("daily-note path pattern is too long");
    auto relative = expand_daily_placeholders(path_pattern.value_or("Daily/{date}.md"), date);
    // Any brace left after the expansion is refused, so "{week}.md" fails here, and so does a
    // literal brace in a file name. The template has no such check: unknown placeholders stay in
    // its text.
    if (relative.find_first_of("{}") != std::string::npos)
        return Error("daily-note path pattern contains an unknown placeholder");
    auto destination = BRIN_TRY(validate_relative_path(canonical_root, relative));
    if (!is_markdown_document(destination))
        return Error("daily-note path must use a Markdown file extension");
    // Measured before the expansion, and in bytes, while the pattern above is counted in
    // characters.
    if (note_template && note_template->size() > max_template_bytes)
        return Error("daily-note template exceeds " + std::to_string(max_template_bytes) + " bytes");
    auto text = expand_daily_placeholders(note_template.value_or("# {date}\n"), date);

    DailyNoteResult result;
    struct stat info {};
    // lstat sees a link at the destination as a link, so it is refused below as not a regular
    // file.
    if (lstat(destination.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode))
            return Error("daily-note destination is not a regular file");
        auto canonical = canonicalize(destination);
        if (!canonical)
            return Error("cannot resolve daily note: " + canonical.error().message());
        // A folder on the way may itself be a link, so the resolved path is compared with the root
        // again before the note is read.
        if (!path_starts_with(*canonical, canonical_root))
            return Error("daily-note destination resolves outside the workspace");
        auto existing = BRIN_TRY(read_file_capped(*canonical, mutation_limit));
        result.path = support::path_to_string(*canonical);
        result.relative_path = relative_below(*canonical, canonical_root);
        result.contents = std::move(existing.text);
        // `applied` and `created` stay false, even when the caller asked to apply: nothing was
        // written.
        result.existed = true;
        return result;
    }
    // errno still comes from the failed lstat. ENOENT also covers a missing parent folder, which
    // is created further down; other errors leave it unknown whether a note exists.
    if (errno != ENOENT)
        return Error("cannot inspect daily-note destination: " + last_io_error_text());

    destination = BRIN_TRY(resolve_destination(canonical_root, relative));
    result.path = support::path_to_string(destination);
    result.relative_path = relative_below(destination, canonical_root);
    // A plan carries the expanded text too, so the caller can show the note before it exists.
    result.contents = text;
    if (!apply)
        return result;
    auto folder = ensure_destination_folder(canonical_root, destination);
    if (!folder)
        return folder.error();
    // If the file appeared after the lstat, this reports an error and does not return the other
    // note's text.
    auto created = create_new_file(destination, text, "daily note was created concurrently");
    if (!created)
        return created.error();
    result.applied = true;
    result.created = true;
    return result;
}

// The three flags tell the outcomes apart: all false for a plan, `applied` and `created` true for
// a new note, only `existed` true for one found on disk.
support::Json daily_note_json(const DailyNoteResult& result)
{
    return {
        { "path", result.path },
        { "relativePath", result.relative_path },
        { "contents", result.contents },
        { "applied", result.applied },
        { "created", result.created },
        { "existed", result.existed },
    };
}

} // namespace brin::workspace
