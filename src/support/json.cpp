#include "support/json.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace brin::support {

namespace {

struct DuplicateKey {
    std::string key;
    /// The key of the outermost object under which it was repeated.
    std::string argument;
};

// nlohmann's messages start with "[json.exception.parse_error.101] ";
// the rest reads well on its own.
std::string without_exception_id(const char* what)
{
    std::string_view text(what);
    if (text.starts_with("[json.exception.")) {
        auto end = text.find("] ");
        if (end != std::string_view::npos)
            text.remove_prefix(end + 2);
    }
    return std::string(text);
}

struct TooDeep {};

// Parses `text`, throwing DuplicateKey for a key repeated in one object,
// TooDeep past kMaxJsonDepth open arrays and objects (before reading any
// further, so a deep text costs no more than a shallow one), and the
// parser's exception for any other fault.
Json parse_refusing_repeats(std::string_view text)
{
    // One entry per open array or object, innermost last; objects keep the
    // keys seen so far.
    std::vector<std::optional<std::set<std::string>>> open;
    std::string argument;
    auto watch = [&](int, Json::parse_event_t event, Json& parsed) {
        switch (event) {
        case Json::parse_event_t::object_start:
            if (open.size() == kMaxJsonDepth)
                throw TooDeep {};
            open.emplace_back(std::set<std::string>());
            break;
        case Json::parse_event_t::array_start:
            if (open.size() == kMaxJsonDepth)
                throw TooDeep {};
            open.emplace_back(std::nullopt);
            break;
        case Json::parse_event_t::object_end:
        case Json::parse_event_t::array_end:
            open.pop_back();
            break;
        case Json::parse_event_t::key: {
            auto key = parsed.get<std::string>();
            if (open.size() == 1)
                argument = key;
            if (!open.back()->insert(key).second)
                throw DuplicateKey { std::move(key), argument };
            break;
        }
        default:
            break;
        }
        return true;
    };
    return Json::parse(text, watch);
}

// Parses strictly; a repeated key fails with `refuse_repeat(duplicate)`.
template<typename RefuseRepeat>
Result<Json> parse_strictly(std::string_view text, RefuseRepeat refuse_repeat)
{
    try {
        return parse_refusing_repeats(text);
    } catch (const DuplicateKey& duplicate) {
        return refuse_repeat(duplicate);
    } catch (const TooDeep&) {
        return Error("nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
    } catch (const Json::exception& error) {
        return Error(without_exception_id(error.what()));
    }
}

std::string duplicate_field(const DuplicateKey& duplicate)
{
    return "duplicate field `" + duplicate.key + "`";
}

} // namespace

Result<Json> parse_json_strict(std::string_view text)
{
    return parse_strictly(text, [](const DuplicateKey& duplicate) { return Error(duplicate_field(duplicate)); });
}

Result<Json> parse_command_arguments(std::string_view command, std::string_view text)
{
    return parse_strictly(text, [command](const DuplicateKey& duplicate) {
        return CommandArgs(std::string(command), Json::object()).invalid(duplicate.argument, duplicate_field(duplicate));
    });
}

} // namespace brin::support
