#pragma once
// Long texts crossing between the page and the window in pieces, one
// message each. Turning a 20 MB note's text into a string of the other side
// held the window's thread for half a second in one go, on opening it and on
// saving it; a piece at a time, the window answers between pieces.
//
// An answer: its first piece carries a token, which the page posts back to
// get the next piece, until a piece carries none; the page joins them before
// reading the whole as JSON. A call: the page posts its payload's pieces
// first, each answered with the token of the payload so far, and then the
// call itself naming that token in place of a payload.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace brin::shell {

/// The most bytes of text one piece of an answer carries.
inline constexpr std::size_t kReplyPieceBytes = 1u << 20;

/// Where the piece of `text` that starts at `from` ends: at most `limit`
/// bytes on, backed off to the start of a UTF-8 sequence so that every
/// piece is whole text (a character longer than `limit` makes a piece of
/// its own). Always past `from` while text is left.
std::size_t piece_end(std::string_view text, std::size_t from, std::size_t limit = kReplyPieceBytes);

struct ReplyPiece {
    std::string text;
    /// The token that asks for the next piece; none on the last.
    std::optional<std::string> more;
};

/// The answers still being handed to one page, by token. Tokens are
/// unpredictable and good for one piece each; a text is let go once its
/// last piece is taken, or with the page.
class ReplyPieces {
public:
    /// The first piece of `text`, keeping the rest when any is left.
    ReplyPiece start(std::string text);
    /// The piece `token` asks for; none for a token not handed out or
    /// already used.
    std::optional<ReplyPiece> next(std::string_view token);
    /// Lets every held text go: the page that would ask is gone.
    void clear() { m_held.clear(); }
    std::size_t held() const { return m_held.size(); }

private:
    struct Held {
        std::string text;
        std::size_t offset = 0;
    };
    ReplyPiece take(Held held);

    std::unordered_map<std::string, Held> m_held;
};

/// The payloads one page is still sending, by token.
class CallPieces {
public:
    /// Adds `piece` to the payload `token` names, or starts a new one when
    /// `token` is empty; answers the payload's token. None when `token` is
    /// not held, or the payload would grow past `limit` bytes (it is let go).
    std::optional<std::string> add(std::string_view token, std::string_view piece, std::size_t limit);
    /// The payload `token` names, let go as it is taken; none when not held.
    std::optional<std::string> take(std::string_view token);
    /// The bytes of the payload `token` names; none when not held.
    std::optional<std::size_t> size(std::string_view token) const;
    void clear() { m_held.clear(); }
    std::size_t held() const { return m_held.size(); }

private:
    std::unordered_map<std::string, std::string> m_held;
};

} // namespace brin::shell
