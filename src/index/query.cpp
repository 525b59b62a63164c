#include "index/query.h"

#include "index/index_builder.h"
#include "index/text_helpers.h"
#include "index/unicode_text.h"

#include <algorithm>

namespace brin::index {

using support::Error;
using support::Json;
using support::Result;

namespace {

constexpr std::size_t max_filters = 256;
constexpr std::size_t max_text_chars = 256;
constexpr std::size_t max_filter_key_chars = 128;
constexpr std::uint64_t default_limit = 200;
constexpr std::uint64_t max_limit = 2000;

Result<std::optional<std::string>> decode_optional_string(const support::CommandArgs& args, const Json& value)
{
    if (value.is_null())
        return std::optional<std::string>();
    if (!value.is_string())
        return args.invalid("query", support::describe_mismatch(value, "a string"));
    return std::optional<std::string>(value.get<std::string>());
}

Result<std::vector<std::string>> decode_tags(const support::CommandArgs& args, const Json& value)
{
    if (!value.is_array())
        return args.invalid("query", support::describe_mismatch(value, "a sequence"));
    std::vector<std::string> tags;
    for (const auto& item : value) {
        if (!item.is_string())
            return args.invalid("query", support::describe_mismatch(item, "a string"));
        tags.push_back(item.get<std::string>());
    }
    return tags;
}

Result<WorkspacePropertyFilter> decode_filter(const support::CommandArgs& args, const Json& value)
{
    WorkspacePropertyFilter filter;
    if (value.is_array()) {
        if (value.empty())
            return args.invalid("query", "missing field `key`");
        if (!value[0].is_string())
            return args.invalid("query", support::describe_mismatch(value[0], "a string"));
        filter.key = value[0].get<std::string>();
        if (value.size() > 1)
            filter.value = BRIN_TRY(decode_optional_string(args, value[1]));
        return filter;
    }
    if (!value.is_object())
        return args.invalid("query", support::describe_mismatch(value, "struct WorkspacePropertyFilter"));
    auto key = value.find("key");
    if (key == value.end())
        return args.invalid("query", "missing field `key`");
    if (!key->is_string())
        return args.invalid("query", support::describe_mismatch(*key, "a string"));
    filter.key = key->get<std::string>();
    if (auto v = value.find("value"); v != value.end())
        filter.value = BRIN_TRY(decode_optional_string(args, *v));
    return filter;
}

Result<std::vector<WorkspacePropertyFilter>> decode_filters(const support::CommandArgs& args, const Json& value)
{
    if (!value.is_array())
        return args.invalid("query", support::describe_mismatch(value, "a sequence"));
    std::vector<WorkspacePropertyFilter> filters;
    for (const auto& item : value)
        filters.push_back(BRIN_TRY(decode_filter(args, item)));
    return filters;
}

Result<bool> decode_bool(const support::CommandArgs& args, const Json& value)
{
    if (!value.is_boolean())
        return args.invalid("query", support::describe_mismatch(value, "a boolean"));
    return value.get<bool>();
}

bool equals_ascii_case_insensitive(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
        char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] + 32) : b[i];
        if (x != y)
            return false;
    }
    return true;
}

bool text_criterion(const IndexDocument& document, const std::string& needle)
{
    auto holds = [&](std::string_view field) { return lower_case(field).find(needle) != std::string::npos; };
    if (holds(document.title) || holds(document.relative_path))
        return true;
    for (const auto& heading : document.headings)
        if (holds(heading.text))
            return true;
    for (const auto& tag : document.tags)
        if (tag.find(needle) != std::string::npos)
            return true;
    for (const auto& property : document.properties) {
        if (holds(property.key))
            return true;
        for (const auto& value : property.values)
            if (holds(value))
                return true;
    }
    return false;
}

bool property_criterion(const IndexDocument& document, const WorkspacePropertyFilter& filter)
{
    auto key = trim_white_space(filter.key);
    if (key.empty() || char_count(key) > max_filter_key_chars)
        return false;
    std::optional<std::string_view> wanted;
    if (filter.value) {
        wanted = trim_white_space(*filter.value);
        if (char_count(*wanted) > max_field_chars)
            return false;
    }
    for (const auto& property : document.properties) {
        if (!equals_ascii_case_insensitive(property.key, key))
            continue;
        if (!wanted)
            return true;
        for (const auto& value : property.values)
            if (equals_ascii_case_insensitive(value, *wanted))
                return true;
    }
    return false;
}

} // namespace

Result<WorkspaceQuery> decode_workspace_query(const support::CommandArgs& args, const Json& value)
{
    WorkspaceQuery query;
    if (value.is_array()) {
        if (value.size() > 4)
            return args.invalid("query", "invalid length " + std::to_string(value.size()) + ", expected struct WorkspaceQuery with 4 elements");
        if (value.size() > 0)
            query.text = BRIN_TRY(decode_optional_string(args, value[0]));
        if (value.size() > 1)
            query.tags = BRIN_TRY(decode_tags(args, value[1]));
        if (value.size() > 2)
            query.properties = BRIN_TRY(decode_filters(args, value[2]));
        if (value.size() > 3)
            query.match_all = BRIN_TRY(decode_bool(args, value[3]));
        return query;
    }
    if (!value.is_object())
        return args.invalid("query", support::describe_mismatch(value, "struct WorkspaceQuery"));
    if (auto it = value.find("text"); it != value.end())
        query.text = BRIN_TRY(decode_optional_string(args, *it));
    if (auto it = value.find("tags"); it != value.end())
        query.tags = BRIN_TRY(decode_tags(args, *it));
    if (auto it = value.find("properties"); it != value.end())
        query.properties = BRIN_TRY(decode_filters(args, *it));
    if (auto it = value.find("matchAll"); it != value.end())
        query.match_all = BRIN_TRY(decode_bool(args, *it));
    return query;
}

bool match_workspace_query(const IndexDocument& document, const WorkspaceQuery& query)
{
    std::vector<bool> criteria;
    if (query.text) {
        auto lowered = lower_case(trim_white_space(*query.text));
        if (!lowered.empty())
            criteria.push_back(char_count(lowered) <= max_text_chars && text_criterion(document, lowered));
    }
    for (const auto& tag : query.tags) {
        auto normalized = normalize_tag(tag);
        criteria.push_back(!normalized.empty() && std::find(document.tags.begin(), document.tags.end(), normalized) != document.tags.end());
    }
    for (const auto& filter : query.properties)
        criteria.push_back(property_criterion(document, filter));
    if (criteria.empty())
        return true;
    if (query.match_all)
        return std::all_of(criteria.begin(), criteria.end(), [](bool b) { return b; });
    return std::any_of(criteria.begin(), criteria.end(), [](bool b) { return b; });
}

Result<WorkspaceQueryResult> query_workspace_index_worker(
    const std::vector<std::string>& roots, const WorkspaceQuery& query, std::optional<std::uint64_t> limit)
{
    if (query.tags.size() > max_filters || query.properties.size() > max_filters)
        return Error("workspace query has too many filters");
    if (query.text && char_count(*query.text) > max_text_chars)
        return Error("workspace query text may contain at most " + std::to_string(max_text_chars) + " characters");
    auto index = BRIN_TRY(build_workspace_index(roots));
    std::uint64_t keep = limit ? std::min(*limit, max_limit) : default_limit;
    WorkspaceQueryResult result;
    for (auto& document : index.documents) {
        if (!match_workspace_query(document, query))
            continue;
        if (result.total_matches < keep)
            result.documents.push_back(std::move(document));
        ++result.total_matches;
    }
    result.truncated = result.total_matches > keep;
    result.index_truncated = index.truncated;
    return result;
}

Json workspace_query_result_json(WorkspaceQueryResult&& result)
{
    Json object = object_with_room(4);
    write_index_documents(object, std::move(result.documents));
    object["totalMatches"] = result.total_matches;
    object["truncated"] = result.truncated;
    object["indexTruncated"] = result.index_truncated;
    return object;
}

} // namespace brin::index
