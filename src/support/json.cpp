#include "support/json.h"

#include <set>
#include <string>
#include <vector>

namespace brin::support {

namespace {

struct DuplicateKey {
    std::string key;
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

} // namespace

Result<Json> parse_json_strict(std::string_view text)
{
    // One set of keys per open object, innermost last.
    std::vector<std::set<std::string>> open_objects;
    auto watch = [&open_objects](int, Json::parse_event_t event, Json& parsed) {
        switch (event) {
        case Json::parse_event_t::object_start:
            open_objects.emplace_back();
            break;
        case Json::parse_event_t::object_end:
            open_objects.pop_back();
            break;
        case Json::parse_event_t::key:
            if (!open_objects.back().insert(parsed.get<std::string>()).second)
                throw DuplicateKey { parsed.get<std::string>() };
            break;
        default:
            break;
        }
        return true;
    };
    try {
        return Json::parse(text, watch);
    } catch (const DuplicateKey& duplicate) {
        return Error("duplicate field `" + duplicate.key + "`");
    } catch (const Json::exception& error) {
        return Error(without_exception_id(error.what()));
    }
}

} // namespace brin::support
