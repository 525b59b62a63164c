/*
 * Answers workspace queries: it decodes the JSON argument, matches it against an index snapshot
 * and writes the reply. The decoders accept each struct either as an object with named fields or
 * as an array with the fields in order. query_index gives each criterion a row of marks, one per
 * document, then joins the rows with "all" or "any". query_workspace_index_worker refreshes the
 * shared index for the given roots before it runs the same query, and workspace_query_reply_text
 * turns the outcome into JSON.
 */
#include "index/query.h"

#include "index/index_cache.h"
#include "index/link_maps.h"
#include "index/records.h"
#include "index/text_helpers.h"
#include "index/unicode_text.h"

#include <algorithm>

namespace brin::index {

using support::Error;
using support::Json;
using support::Result;

namespace {

// Applies to tags and to properties separately, not to their sum.
constexpr std::size_t max_filters = 256;
constexpr std::size_t max_text_chars = 256;
constexpr std::size_t max_filter_key_chars = 128;
// Used only when the caller gives no limit; a given limit is lowered to `max_limit` if it is above
// that.
constexpr std::uint64_t default_limit = 200;
constexpr std::uint64_t max_limit = 2000;

Result<std::optional<std::string>> decode_optional_string(const support::CommandArgs& args, const Json& value)
{
    // Null means "not given" and is not an error, unlike in the decoders for tags, filters and
    // booleans.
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

// Accepts {"key": "status", "value": "done"} as well as ["status", "done"]. The key is required; a
// value that is absent or null asks only whether the property exists.
Result<WorkspacePropertyFilter> decode_filter(const support::CommandArgs& args, const Json& value)
{
    WorkspacePropertyFilter filter;
    if (value.is_array()) {
        if (value.empty())
            return args.invalid("query", "missing field `key`");
        if (!value[0].is_string())
            return args.invalid("query", support::describe_mismatch(value[0], "a string"));
        filter.key = value[0].get<std::string>();
        // Elements after the second are not looked at.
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

// Folds ASCII letters only; other bytes must match exactly.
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

// `needle` must already be lower-case, because only the document's side is folded here. It may
// occur anywhere in a field, but has to fit within a single one.
bool text_criterion(const StoredDocument& document, const std::string& needle)
{
    auto holds = [&](std::string_view field) { return lower_case(field).find(needle) != std::string::npos; };
    if (holds(document.title()) || holds(document.relative_path()))
        return true;
    for (auto heading : document.headings())
        if (holds(heading.text))
            return true;
    // Tags are compared as stored; they went through normalize_tag when the document's metadata
    // was extracted.
    for (auto tag : document.tags())
        if (tag.find(needle) != std::string::npos)
            return true;
    for (auto property : document.properties()) {
        if (holds(property.key))
            return true;
        for (auto value : property.values)
            if (holds(value))
                return true;
    }
    return false;
}

// Compares whole values, so "do" does not match "done". If several properties share the key, one
// fitting value among them is enough.
bool property_criterion(const StoredDocument& document, const WorkspacePropertyFilter& filter)
{
    auto key = trim_white_space(filter.key);
    // An empty or overlong key matches nothing instead of failing the query.
    if (key.empty() || char_count(key) > max_filter_key_chars)
        return false;
    // Stays unset when the filter has no value, in which case the key alone decides.
    std::optional<std::string_view> wanted;
    if (filter.value) {
        wanted = trim_white_space(*filter.value);
        if (char_count(*wanted) > max_field_chars)
            return false;
    }
    for (auto property : document.properties()) {
        if (!equals_ascii_case_insensitive(property.key, key))
            continue;
        if (!wanted)
            return true;
        for (auto value : property.values)
            if (equals_ascii_case_insensitive(value, *wanted))
                return true;
    }
    return false;
}

// Rejects oversized queries before any document is examined. The text is measured as given,
// including white space around it.
Result<void> check_query(const WorkspaceQuery& query)
{
    if (query.tags.size() > max_filters || query.properties.size() > max_filters)
        return Error("workspace query has too many filters");
    if (query.text && char_count(*query.text) > max_text_chars)
        return Error("workspace query text may contain at most " + std::to_string(max_text_chars) + " characters");
    return {};
}

} // namespace

Result<WorkspaceQuery> decode_workspace_query(const support::CommandArgs& args, const Json& value)
{
    WorkspaceQuery query;
    if (value.is_array()) {
        // The order is text, tags, properties, matchAll, as in ["plan", ["work"], [], true].
        // Trailing elements may be left out and keep their defaults, but a fifth one is an error.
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
    // Absent fields keep their defaults and unknown ones are ignored. A null is accepted only for
    // the text.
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

Result<WorkspaceQueryResult> query_index(const IndexSnapshot& index, const WorkspaceQuery& query, std::optional<std::uint64_t> limit)
{
    if (auto checked = check_query(query); !checked)
        return checked.error();

    // Each criterion marks the documents it holds for; tags and property
    // keys are looked up, text is searched in the records.
    const auto count = index.documents.size();
    // One row per criterion, indexed by the document's position in the snapshot.
    std::vector<std::vector<bool>> criteria;
    // The returned reference holds only until the next call, which may move the rows. Each block
    // below therefore finishes with its row before another is added.
    auto criterion = [&]() -> std::vector<bool>& { return criteria.emplace_back(count, false); };
    if (query.text) {
        auto lowered = lower_case(trim_white_space(*query.text));
        // Blank text adds no criterion, so it does not restrict the result.
        if (!lowered.empty()) {
            auto& marks = criterion();
            // Lower-casing can lengthen the text past the limit that check_query tested. The row
            // then stays all false and no error is raised.
            if (char_count(lowered) <= max_text_chars)
                for (std::size_t d = 0; d < count; ++d)
                    marks[d] = text_criterion(index.documents[d]->document, lowered);
        }
    }
    for (const auto& tag : query.tags) {
        // The row is added before the tag is examined, so a tag that normalizes to nothing still
        // counts as a criterion that no document meets. Under `match_all` this empties the result;
        // otherwise it adds no matches.
        auto& marks = criterion();
        auto normalized = normalize_tag(tag);
        if (!normalized.empty())
            for_each_listed(index.maps().documents_by_tag, normalized, [&](std::uint32_t d) { marks[d] = true; });
    }
    for (const auto& filter : query.properties) {
        auto& marks = criterion();
        // The map only narrows the search to documents listed under the lower-case key.
        // property_criterion then decides, as it also checks the value and the length limits.
        for_each_listed(index.maps().documents_by_property, ascii_lower(trim_white_space(filter.key)),
            [&](std::uint32_t d) { marks[d] = property_criterion(index.documents[d]->document, filter); });
    }

    // No limit gives 200, 5000 becomes 2000, and 0 returns no documents but still counts the
    // matches.
    std::uint64_t keep = limit ? std::min(*limit, max_limit) : default_limit;
    WorkspaceQueryResult result;
    for (std::size_t d = 0; d < count; ++d) {
        auto holds = [d](const std::vector<bool>& marks) { return marks[d]; };
        // A query without criteria matches every document. This needs its own test, because any_of
        // over no rows is false.
        bool matches = criteria.empty() || (query.match_all ? std::all_of(criteria.begin(), criteria.end(), holds)
                                                             : std::any_of(criteria.begin(), criteria.end(), holds));
        if (!matches)
            continue;
        // Matches beyond the limit are counted but not returned. With `keep` at 2 and three
        // matches, two documents are returned, the total is 3 and the result is marked truncated.
        if (result.total_matches < keep)
            result.documents.push_back(index.documents[d]);
        ++result.total_matches;
    }
    result.truncated = result.total_matches > keep;
    // Kept apart from `truncated`: this flag tells of the index itself, not of the limit on this
    // reply.
    result.index_truncated = index.truncated;
    return result;
}

Result<WorkspaceQueryResult> query_workspace_index_worker(
    const std::vector<std::string>& roots, const WorkspaceQuery& query, std::optional<std::uint64_t> limit)
{
    // query_index makes the same check, but doing it here rejects a bad query before the index is
    // refreshed.
    if (auto checked = check_query(query); !checked)
        return checked.error();
    auto index = BRIN_TRY(shared_index_cache().refresh(roots));
    return query_index(*index, query, limit);
}

support::JsonText workspace_query_reply_text(const WorkspaceQueryResult& result)
{
    support::JsonWriter out;
    out.begin_object();
    out.key("documents");
    out.begin_array();
    for (const auto& entry : result.documents)
        write_index_document(out, entry->document);
    out.end_array();
    // The outer object is still open at this point; the writer is handed over together with the
    // total and both flags to complete the reply.
    return finish_listing_reply(std::move(out), result.total_matches, result.truncated, result.index_truncated);
}

} // namespace brin::index
