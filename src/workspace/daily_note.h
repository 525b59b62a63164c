#pragma once
// Finding or creating the daily note of one date inside a workspace root.
// An existing note is never changed: its current text is returned.

#include "support/command_args.h"
#include "support/result.h"

#include <optional>
#include <string>
#include <string_view>

namespace brin::workspace {

struct DailyNoteResult {
    std::string path;
    std::string relative_path;
    std::string contents;
    bool applied = false;
    bool created = false;
    bool existed = false;

    bool operator==(const DailyNoteResult&) const = default;
};

/// Replaces {date}, {year}, {month}, {day} and {title} with the parts of a
/// YYYY-MM-DD date.
std::string expand_daily_placeholders(std::string_view text, std::string_view date);

/// `path_pattern` defaults to "Daily/{date}.md", `note_template` to
/// "# {date}\n"; an empty one is used as it is.
support::Result<DailyNoteResult> materialize_daily_note(std::string_view root, std::string_view date,
    const std::optional<std::string>& path_pattern, const std::optional<std::string>& note_template, bool apply);

support::Json daily_note_json(const DailyNoteResult& result);

} // namespace brin::workspace
