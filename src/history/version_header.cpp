/*
 * Turns one version's metadata into a single line of JSON and back. Reading first demands a JSON
 * object, then takes a required member with `field` and checks its type with a second helper. The
 * first failure ends the parse with its error, so a caller gets a complete summary or none.
 */
#include "history/version_header.h"

#include "support/json.h"

namespace brin::history {

using support::Error;
using support::Json;
using support::Result;

support::Json summary_json(const HistoryVersionSummary& summary)
{
    return {
        { "id", summary.id },
        { "createdMs", summary.created_ms },
        { "bytes", summary.bytes },
        { "sourceModifiedMs", summary.source_modified_ms ? Json(*summary.source_modified_ms) : Json(nullptr) },
        { "sha256", summary.sha256 },
    };
}

std::string write_history_version_header(const HistoryVersionSummary& summary)
{
    // The indent of -1 keeps the object on one line, which the line-based index depends on. The
    // `replace` handler puts a replacement character where a string is not valid UTF-8; the
    // default handler would throw.
    return summary_json(summary).dump(-1, ' ', false, Json::error_handler_t::replace);
}

namespace {

Result<const Json*> field(const Json& object, const char* key)
{
    auto it = object.find(key);
    if (it == object.end())
        return Error(std::string("missing field `") + key + "`");
    return &*it;
}

Result<std::uint64_t> unsigned_field(const Json& value)
{
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>();
    // Non-negative integers were taken above, so a number that gets here is negative: -5 is
    // reported as "integer `-5`, expected u64".
    if (value.is_number_integer())
        return Error("invalid value: integer `" + value.dump() + "`, expected u64");
    return Error(support::describe_mismatch(value, "u64"));
}

Result<std::string> string_field(const Json& value)
{
    if (!value.is_string())
        return Error(support::describe_mismatch(value, "a string"));
    return value.get<std::string>();
}

} // namespace

Result<HistoryVersionSummary> parse_history_version_header(std::string_view text)
{
    auto json = BRIN_TRY(support::parse_json_strict(text));
    if (!json.is_object())
        return Error(support::describe_mismatch(json, "struct HistoryVersionSummary"));
    HistoryVersionSummary summary;
    summary.id = BRIN_TRY(string_field(*BRIN_TRY(field(json, "id"))));
    summary.created_ms = BRIN_TRY(unsigned_field(*BRIN_TRY(field(json, "createdMs"))));
    summary.bytes = BRIN_TRY(unsigned_field(*BRIN_TRY(field(json, "bytes"))));
    // Absent and null both leave the time unset, which matches the null that `summary_json`
    // writes.
    if (auto it = json.find("sourceModifiedMs"); it != json.end() && !it->is_null())
        summary.source_modified_ms = BRIN_TRY(unsigned_field(*it));
    summary.sha256 = BRIN_TRY(string_field(*BRIN_TRY(field(json, "sha256"))));
    return summary;
}

} // namespace brin::history
