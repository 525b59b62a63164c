#pragma once
// Compact JSON text written straight into one string, for replies too
// large to build as a tree of values first. The bytes are exactly those
// `JsonText::of` gives for the same values written in the same order, so
// a reply keeps its form whichever way it is made.
//
//   JsonWriter out;
//   out.begin_object();
//   out.key("roots");
//   out.begin_array();
//   out.string("/home/me/notes");
//   out.end_array();
//   out.end_object();
//   JsonText reply { std::move(out).text() };

#include "support/command_args.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brin::support {

/// Appends `text` as a JSON string, quoted and escaped as `JsonText::of`
/// writes it (invalid UTF-8 as U+FFFD).
void append_json_string(std::string& out, std::string_view text);

class JsonWriter {
public:
    void begin_object() { open('{'); }
    void end_object() { close('}'); }
    void begin_array() { open('['); }
    void end_array() { close(']'); }

    /// The key of the next value inside an object.
    void key(std::string_view name);

    void string(std::string_view text);
    void number(std::uint64_t value);
    void boolean(bool value);
    /// A key and its value.
    void string_field(std::string_view name, std::string_view text)
    {
        key(name);
        string(text);
    }
    void number_field(std::string_view name, std::uint64_t value)
    {
        key(name);
        number(value);
    }
    void boolean_field(std::string_view name, bool value)
    {
        key(name);
        boolean(value);
    }
    void strings(const std::vector<std::string>& texts);
    /// A value written as a tree, for the small parts of a large reply.
    void value(const Json& value);
    /// A value already written as JSON text by another writer.
    void raw(std::string_view json);

    /// Room for about `bytes` more bytes of text.
    void reserve(std::size_t bytes) { m_text.reserve(m_text.size() + bytes); }
    std::string text() && { return std::move(m_text); }

private:
    void open(char bracket);
    void close(char bracket);
    /// The comma before every value but the first of its object or array.
    void separate();

    std::string m_text;
    /// Per open object or array: whether a value was written in it.
    std::vector<bool> m_written;
    bool m_after_key = false;
};

} // namespace brin::support
