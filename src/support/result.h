#pragma once
// A value or a one-line error message: the fallible return type of every
// backend function. Library exceptions are caught where they arise and
// turned into an Error; nothing throws across subsystem boundaries.

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace brin::support {

/// One human-readable failure. The message is the text a command replies
/// with, so it names the item at fault ("could not read notes.md: ...").
class Error {
public:
    explicit Error(std::string message) : m_message(std::move(message)) {}

    const std::string& message() const { return m_message; }

    /// Prefixes the failed action: "could not save: " + the cause.
    Error with_context(std::string_view action) const
    {
        return Error(std::string(action) + ": " + m_message);
    }

private:
    std::string m_message;
};

/// `E` is Error for nearly every function; a few layers (the process runner,
/// the HTTP client) return a richer error whose kind the caller branches on.
template<typename T, typename E = Error>
class [[nodiscard]] Result {
public:
    Result(T value) : m_value(std::move(value)) {}
    Result(E error) : m_value(std::move(error)) {}

    bool has_value() const { return std::holds_alternative<T>(m_value); }
    explicit operator bool() const { return has_value(); }

    T& value() & { return std::get<T>(m_value); }
    const T& value() const& { return std::get<T>(m_value); }
    T&& value() && { return std::get<T>(std::move(m_value)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const E& error() const { return std::get<E>(m_value); }

private:
    std::variant<T, E> m_value;
};

struct Unit {};

template<typename E>
class [[nodiscard]] Result<void, E> {
public:
    Result() = default;
    Result(E error) : m_error(std::move(error)) {}

    bool has_value() const { return !m_error.has_value(); }
    explicit operator bool() const { return has_value(); }
    const E& error() const { return *m_error; }

private:
    std::optional<E> m_error;
};

} // namespace brin::support

/// Returns the error of a failed Result from the enclosing function, else
/// yields its value.
#define BRIN_TRY(expr)                                   \
    ({                                                   \
        auto _brin_result = (expr);                      \
        if (!_brin_result)                               \
            return _brin_result.error();                 \
        std::move(_brin_result).value();                 \
    })
