/*
 * Exercises passing long texts in pieces that are tied together by tokens. Replies are cut up:
 * start returns the first piece and, if text remains, a token that next trades for the following
 * piece. Calls are built up instead: add gathers pieces under one token, and take hands over the
 * joined text once. In both classes held counts the texts still kept, and clear drops them.
 */
#include "shell/message_pieces.h"

#include <gtest/gtest.h>

#include <string>

namespace brin::shell {
namespace {

// Takes every piece of `text` as the page does, following each token.
std::string handed_over(ReplyPieces& pieces, std::string text, std::size_t* count = nullptr)
{
    auto piece = pieces.start(std::move(text));
    std::string joined = piece.text;
    std::size_t taken = 1;
    while (piece.more) {
        auto next = pieces.next(*piece.more);
        EXPECT_TRUE(next.has_value());
        // EXPECT_TRUE does not stop the function, and gtest's ASSERT macros need a void return
        // type, so this break keeps the lines below from dereferencing an empty result.
        if (!next)
            break;
        piece = std::move(*next);
        joined += piece.text;
        ++taken;
    }
    if (count)
        *count = taken;
    return joined;
}

TEST(ReplyPiecesTest, EndsAPieceAtTheLimitOrBeforeTheCharacterItWouldCut)
{
    // "é" is two bytes, "€" three, "😀" four.
    struct Case {
        // In "ab€" a limit of 4 falls inside the € at bytes 2 to 4, so the piece ends at 2. A
        // character longer than the limit, as in the last row, is taken whole; ending at 0 would
        // make no progress.
        std::string text;
        std::size_t limit, end;
    } cases[] = {
        { "abcdef", 4, 4 },
        { "abc", 4, 3 },
        { "abcd", 4, 4 },
        { "abcé", 4, 3 },
        { "ab€", 4, 2 },
        { "a😀b", 4, 1 },
        { "😀b", 4, 4 },
        { "😀", 2, 4 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(piece_end(c.text, 0, c.limit), c.end) << c.text << " limit " << c.limit;
    // The result is an offset into the text, not a length: from 3 the limit reaches 7, inside the
    // €, so the end backs off to 5.
    EXPECT_EQ(piece_end("abcé€", 3, 4), 5u);
}

TEST(ReplyPiecesTest, AShortAnswerIsOnePieceAndHoldsNothing)
{
    ReplyPieces pieces;
    auto piece = pieces.start(R"({"text":"short"})");
    EXPECT_EQ(piece.text, R"({"text":"short"})");
    EXPECT_FALSE(piece.more);
    EXPECT_EQ(pieces.held(), 0u);
}

TEST(ReplyPiecesTest, ALongAnswerComesBackWholeInPiecesOfWholeCharacters)
{
    // Three-byte characters from the start, so that pieces of 1 MiB would cut
    // one unless backed off.
    std::string text;
    while (text.size() < 3 * kReplyPieceBytes + 100)
        text += "€a";
    ReplyPieces pieces;
    std::size_t count = 0;
    auto first = pieces.start(text);
    ASSERT_TRUE(first.more);
    EXPECT_LE(first.text.size(), kReplyPieceBytes);
    EXPECT_NE(first.text.back() & 0xC0, 0x80) << "the first piece ends inside a character";
    EXPECT_EQ(pieces.held(), 1u);
    // Drops the text held by the start above, so that the final held count covers only the full
    // run.
    pieces.clear();
    EXPECT_EQ(handed_over(pieces, text, &count), text);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(pieces.held(), 0u);
}

TEST(ReplyPiecesTest, ATokenServesOnePieceOnceAndAnUnknownOneNone)
{
    ReplyPieces pieces;
    // Two full pieces and one byte, so the third piece is the single "x".
    auto first = pieces.start(std::string(2 * kReplyPieceBytes + 1, 'x'));
    ASSERT_TRUE(first.more);
    EXPECT_EQ(first.more->size(), 32u);
    // Unknown tokens are refused without disturbing the text that is held, as the next valid call
    // shows.
    EXPECT_FALSE(pieces.next("0123456789abcdef0123456789abcdef"));
    EXPECT_FALSE(pieces.next(""));
    auto second = pieces.next(*first.more);
    ASSERT_TRUE(second);
    ASSERT_TRUE(second->more);
    EXPECT_NE(*second->more, *first.more);
    EXPECT_FALSE(pieces.next(*first.more)) << "a used token served again";
    auto last = pieces.next(*second->more);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->text, "x");
    EXPECT_FALSE(last->more);
    EXPECT_EQ(pieces.held(), 0u);
}

TEST(ReplyPiecesTest, TextsOfAPageThatIsGoneAreLetGo)
{
    ReplyPieces pieces;
    auto a = pieces.start(std::string(kReplyPieceBytes + 1, 'a'));
    auto b = pieces.start(std::string(kReplyPieceBytes + 1, 'b'));
    EXPECT_EQ(pieces.held(), 2u);
    pieces.clear();
    EXPECT_FALSE(pieces.next(*a.more));
    EXPECT_FALSE(pieces.next(*b.more));
}

TEST(CallPiecesTest, PiecesJoinInOrderUnderOneTokenTakenOnce)
{
    CallPieces pieces;
    // An empty token opens a new payload; passing the returned token appends to it.
    auto token = pieces.add("", R"({"text":"é)", 100);
    ASSERT_TRUE(token);
    EXPECT_EQ(token->size(), 32u);
    EXPECT_EQ(pieces.add(*token, R"(€"})", 100), token);
    // Size counts bytes: 11 in the first piece, where é takes two, and 5 in the second, where €
    // takes three.
    EXPECT_EQ(pieces.size(*token), 16u);
    EXPECT_EQ(pieces.take(*token), R"({"text":"é€"})");
    EXPECT_FALSE(pieces.take(*token)) << "a payload taken twice";
    EXPECT_FALSE(pieces.size(*token));
    EXPECT_EQ(pieces.held(), 0u);
}

TEST(CallPiecesTest, AnUnknownTokenOrAPayloadPastTheLimitIsRefusedAndLetGo)
{
    CallPieces pieces;
    EXPECT_FALSE(pieces.add("0123456789abcdef0123456789abcdef", "x", 100));
    EXPECT_FALSE(pieces.take("0123456789abcdef0123456789abcdef"));
    auto token = pieces.add("", "12345", 8);
    ASSERT_TRUE(token);
    // 5 + 4 = 9 bytes exceeds the limit of 8, and the refusal discards the 5 bytes already
    // gathered too.
    EXPECT_FALSE(pieces.add(*token, "6789", 8));
    EXPECT_FALSE(pieces.take(*token));
    EXPECT_EQ(pieces.held(), 0u);
    EXPECT_FALSE(pieces.add("", "123456789", 8));
    EXPECT_EQ(pieces.held(), 0u);
    auto other = pieces.add("", "a", 8);
    ASSERT_TRUE(other);
    pieces.clear();
    EXPECT_FALSE(pieces.take(*other));
}

} // namespace
} // namespace brin::shell
