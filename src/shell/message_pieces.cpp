/*
 * Cuts long answers into pieces and gathers long calls from theirs, keeping what is unfinished in
 * maps keyed by random tokens. For an answer, start and next both lead to the private take, which
 * cuts at piece_end and stores the rest under a fresh token. A call's payload grows through add
 * under one unchanging token until take hands it over and forgets it.
 */
#include "shell/message_pieces.h"

#include "support/random.h"

#include <cstdio>

namespace brin::shell {

namespace {

std::string new_token()
{
    // Two 64-bit numbers, each zero-padded to 16 hex digits, and the closing null: 33 bytes.
    char token[33];
    std::snprintf(token, sizeof token, "%016llx%016llx", static_cast<unsigned long long>(support::random_u64()),
        static_cast<unsigned long long>(support::random_u64()));
    return token;
}

bool continues_sequence(char byte)
{
    // UTF-8 continuation bytes have the bit pattern 10xxxxxx.
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

} // namespace

std::size_t piece_end(std::string_view text, std::size_t from, std::size_t limit)
{
    // `from` must not lie past the end of the text: the subtraction is unsigned and would wrap.
    if (text.size() - from <= limit)
        return text.size();
    std::size_t end = from + limit;
    // With "aé" (3 bytes) and a limit of 2, the cut lands on the second byte of é and backs off to
    // 1.
    while (end > from && continues_sequence(text[end]))
        --end;
    if (end > from)
        return end;
    // One character longer than the limit: the piece holds it whole.
    end = from + limit;
    while (end < text.size() && continues_sequence(text[end]))
        ++end;
    return end;
}

ReplyPiece ReplyPieces::start(std::string text)
{
    return take(Held { std::move(text), 0 });
}

std::optional<ReplyPiece> ReplyPieces::next(std::string_view token)
{
    auto found = m_held.find(std::string(token));
    if (found == m_held.end())
        return std::nullopt;
    Held held = std::move(found->second);
    // The token is spent before the piece is cut, so asking again with it finds nothing.
    m_held.erase(found);
    return take(std::move(held));
}

ReplyPiece ReplyPieces::take(Held held)
{
    std::size_t end = piece_end(held.text, held.offset);
    // Most answers are one piece: the text itself, not a copy of it.
    if (held.offset == 0 && end == held.text.size())
        return { std::move(held.text), std::nullopt };
    ReplyPiece piece { held.text.substr(held.offset, end - held.offset), std::nullopt };
    if (end < held.text.size()) {
        // Only the offset moves; the whole text stays held until its last piece.
        held.offset = end;
        piece.more = new_token();
        m_held.emplace(*piece.more, std::move(held));
    }
    return piece;
}

std::optional<std::string> CallPieces::add(std::string_view token, std::string_view piece, std::size_t limit)
{
    std::string key(token);
    // A new payload goes through the same lookup and limit check as a continued one.
    if (key.empty()) {
        key = new_token();
        m_held.emplace(key, std::string());
    }
    auto found = m_held.find(key);
    if (found == m_held.end())
        return std::nullopt;
    // The whole payload is dropped, so later pieces naming this token get none too.
    if (found->second.size() + piece.size() > limit) {
        m_held.erase(found);
        return std::nullopt;
    }
    found->second.append(piece);
    return key;
}

std::optional<std::string> CallPieces::take(std::string_view token)
{
    auto found = m_held.find(std::string(token));
    if (found == m_held.end())
        return std::nullopt;
    std::string payload = std::move(found->second);
    m_held.erase(found);
    return payload;
}

std::optional<std::size_t> CallPieces::size(std::string_view token) const
{
    auto found = m_held.find(std::string(token));
    return found == m_held.end() ? std::nullopt : std::optional(found->second.size());
}

} // namespace brin::shell
