/*
 * Decodes the arguments of one command call into C++ types and turns a command's reply into a JSON
 * value or text. The typed getters share one path: lookup() finds the key or reports a call of the
 * wrong shape, then the Decoder for the requested type converts the value or answers none. On
 * none, the getter builds the rejection text from the value found and the decoder's own expected
 * wording. The getters are templates defined here, so other files can use just the types
 * instantiated at the end.
 */
#include "support/command_args.h"

#include "support/documents.h"

#include <cmath>

namespace brin::support {

JsonText JsonText::of(const Json& value)
{
    // Under the default strict handler dump() would throw on a string with invalid UTF-8; the
    // replace handler keeps a reply from failing that way.
    return { value.dump(-1, ' ', false, Json::error_handler_t::replace) };
}

Json CommandReply::json() const
{
    if (const auto* text = std::get_if<JsonText>(&m_value))
        return Json::parse(text->text);
    // A reply holding an Error also gets here, and value() then throws std::bad_variant_access, so
    // test has_value() first.
    return value();
}

std::string CommandReply::text() &&
{
    // Ready text is moved out rather than copied, which is why the method needs an rvalue reply;
    // do not read the reply's text afterwards.
    if (auto* text = std::get_if<JsonText>(&m_value))
        return std::move(text->text);
    return JsonText::of(value()).text;
}

CommandArgs::CommandArgs(std::string command, Json object, bool bytes_payload)
    : m_command(std::move(command))
    , m_object(std::move(object))
    , m_bytes_payload(bytes_payload)
{
}

Error CommandArgs::invalid(std::string_view key, std::string_view detail) const
{
    return Error("invalid args `" + std::string(key) + "` for command `" + m_command + "`: " + std::string(detail));
}

// Has three outcomes: an error when the call carried no object, a null pointer when the key is
// absent, and otherwise a pointer into m_object, usable only while this CommandArgs lives. A key
// whose value is JSON null counts as found, so each getter decides what null means.
Result<const Json*> CommandArgs::lookup(std::string_view key) const
{
    if (m_bytes_payload)
        return Error("command " + m_command + " expected a value for key " + std::string(key) + " but the IPC call used a bytes payload");
    if (!m_object.is_object())
        return invalid(key, describe_mismatch(m_object, "a map"));
    auto it = m_object.find(key);
    if (it == m_object.end())
        return static_cast<const Json*>(nullptr);
    return &*it;
}

std::string describe_mismatch(const Json& value, std::string_view expected)
{
    std::string found;
    switch (value.type()) {
    case Json::value_t::null:
        found = "null";
        break;
    case Json::value_t::boolean:
        found = std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
        break;
    case Json::value_t::string:
        // dump() supplies the double quotes and escapes, so the other cases' backticks are not
        // needed here.
        found = "string " + value.dump();
        break;
    case Json::value_t::number_integer:
        found = "integer `" + value.dump() + "`";
        break;
    case Json::value_t::number_unsigned:
        found = "integer `" + value.dump() + "`";
        break;
    case Json::value_t::number_float:
        found = "floating point `" + value.dump() + "`";
        break;
    case Json::value_t::array:
        found = "sequence";
        break;
    case Json::value_t::object:
        found = "map";
        break;
    default:
        found = "value";
        break;
    }
    return "invalid type: " + found + ", expected " + std::string(expected);
}

namespace {

// One specialization per argument type; the primary template stays undefined, so asking for
// another type fails to compile.
template<typename T>
struct Decoder;

template<>
struct Decoder<std::string> {
    static constexpr std::string_view expected = "a string";
    static std::optional<std::string> decode(const Json& v)
    {
        if (!v.is_string())
            return std::nullopt;
        return v.get<std::string>();
    }
};

template<>
struct Decoder<bool> {
    static constexpr std::string_view expected = "a boolean";
    static std::optional<bool> decode(const Json& v)
    {
        if (!v.is_boolean())
            return std::nullopt;
        return v.get<bool>();
    }
};

template<>
struct Decoder<std::uint64_t> {
    static constexpr std::string_view expected = "a non-negative integer";
    static std::optional<std::uint64_t> decode(const Json& v)
    {
        // The JSON library stores parsed non-negative integers as unsigned, but one built in C++
        // from an int as signed, so 5 can arrive in either form. A value of -1 or 5.0 matches
        // neither branch and is refused.
        if (v.is_number_unsigned())
            return v.get<std::uint64_t>();
        if (v.is_number_integer() && v.get<std::int64_t>() >= 0)
            return static_cast<std::uint64_t>(v.get<std::int64_t>());
        return std::nullopt;
    }
};

template<>
struct Decoder<std::int64_t> {
    static constexpr std::string_view expected = "an integer";
    static std::optional<std::int64_t> decode(const Json& v)
    {
        if (v.is_number_integer())
            return v.get<std::int64_t>();
        if (v.is_number_unsigned() && v.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX))
            return static_cast<std::int64_t>(v.get<std::uint64_t>());
        return std::nullopt;
    }
};

template<>
struct Decoder<double> {
    static constexpr std::string_view expected = "a number";
    static std::optional<double> decode(const Json& v)
    {
        if (!v.is_number())
            return std::nullopt;
        double d = v.get<double>();
        // Integers are accepted too and converted; infinity and NaN are refused.
        return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
    }
};

template<>
struct Decoder<std::vector<std::string>> {
    static constexpr std::string_view expected = "a sequence of strings";
    static std::optional<std::vector<std::string>> decode(const Json& v)
    {
        if (!v.is_array())
            return std::nullopt;
        std::vector<std::string> out;
        for (const auto& item : v) {
            // One item of another type refuses the whole list, while an empty array decodes to an
            // empty list.
            if (!item.is_string())
                return std::nullopt;
            out.push_back(item.get<std::string>());
        }
        return out;
    }
};

// Accepts everything, so required<Json> can return a JSON null; optional<Json> turns null into
// none before the decoder is reached.
template<>
struct Decoder<Json> {
    static constexpr std::string_view expected = "any value";
    static std::optional<Json> decode(const Json& v) { return v; }
};

} // namespace

template<typename T>
Result<T> CommandArgs::required(std::string_view key) const
{
    auto found = BRIN_TRY(lookup(key));
    if (!found)
        return Error("command " + m_command + " missing required key " + std::string(key));
    // Null is decoded like any other value here, so a null for a string key reads "invalid type:
    // null, expected a string" instead of being reported as a missing key.
    auto value = Decoder<T>::decode(*found);
    if (!value)
        return invalid(key, describe_mismatch(*found, Decoder<T>::expected));
    return std::move(*value);
}

template<typename T>
Result<std::optional<T>> CommandArgs::optional(std::string_view key) const
{
    auto found = BRIN_TRY(lookup(key));
    // Just absence and null give none; a present value of the wrong type is still an error, not
    // silently dropped.
    if (!found || found->is_null())
        return std::optional<T>();
    auto value = Decoder<T>::decode(*found);
    if (!value)
        return invalid(key, describe_mismatch(*found, Decoder<T>::expected));
    return std::optional<T>(std::move(*value));
}

Result<std::string> CommandArgs::path(std::string_view key) const
{
    auto text = BRIN_TRY(required<std::string>(key));
    // Wrapping the detail in invalid() makes a bad path name its key and command, as a type
    // mismatch does.
    if (auto checked = check_path_text(text); !checked)
        return invalid(key, checked.error().message());
    return text;
}

// A new argument type needs both a Decoder and a line below; without the line, a call from another
// file compiles but does not link.
#define BRIN_INSTANTIATE(T)                                                        \
    template Result<T> CommandArgs::required<T>(std::string_view) const;           \
    template Result<std::optional<T>> CommandArgs::optional<T>(std::string_view) const;
BRIN_INSTANTIATE(std::string)
BRIN_INSTANTIATE(bool)
BRIN_INSTANTIATE(std::uint64_t)
BRIN_INSTANTIATE(std::int64_t)
BRIN_INSTANTIATE(double)
BRIN_INSTANTIATE(std::vector<std::string>)
BRIN_INSTANTIATE(Json)
#undef BRIN_INSTANTIATE

} // namespace brin::support
