/*
 * Holds the two ways of counting text pieces, over a whole reader and over blocks fed in turn, to
 * the number of pieces that reading really gives. One helper counts by reading and serves as the
 * reference, the other feeds the same bytes in steps of a chosen size. Fixed cases pin the edges,
 * random text compares the two at large, and the last tests cover the NUL and CR flags and the
 * progress step.
 */
#include "dxf/piece_count.h"
#include "tests/rewrite/fixture.h"

#include <gtest/gtest.h>

#include <random>

namespace {

std::uint64_t read_piece_count(const std::string& bytes)
{
    DosTextReader reader = DosTextReader::from_bytes(bytes);
    TextPiece piece;
    std::uint64_t n = 0;
    while (reader.read_piece(piece)) {
        ++n;
    }
    return n;
}

// The step must not be 0, or the loop would never move on. For empty bytes feed is never called,
// so finish alone has to give 0.
std::uint64_t counter_count(const std::string& bytes, std::size_t step)
{
    PieceCounter counter;
    for (std::size_t at = 0; at < bytes.size(); at += step) {
        counter.feed(std::string_view(bytes).substr(at, step));
    }
    return counter.finish();
}

TEST(PieceCount, CountsWhatReadPieceGives)
{
    const std::string line23(23, 'a'), line24(24, 'b'), line25(25, 'c'), line48(48, 'd');
    // The counts follow from a piece of at most 24 characters, line end included: 23 letters and
    // LF fill one, 24 letters push the LF into a second. CR LF takes one place, so 23 letters with
    // CR LF are still one piece.
    const struct {
        std::string bytes;
        std::uint64_t pieces;
    } cases[] = {
        {"", 0},
        {"\n", 1},
        {line23 + "\n", 1},
        {line24 + "\n", 2}, // the full piece, then an empty one with the line end
        {line25 + "\n", 2},
        {line48 + "\n", 3},
        {line48, 2},
        {"ab\ncd", 2}, // no last line end
        {line23 + "\r\n" + line24 + "\r\n", 3},
        {"a\r\r\nb\r\n", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(read_piece_count(c.bytes), c.pieces);
        DosTextReader reader = DosTextReader::from_bytes(c.bytes);
        EXPECT_EQ(count_pieces(reader), c.pieces);
        // Step 1 parts every CR from its LF, 7 does not divide 24, and 1000 gives each case in one
        // block.
        for (std::size_t step : {1u, 7u, 64u, 1000u}) {
            EXPECT_EQ(counter_count(c.bytes, step), c.pieces) << "fed " << step << " at a time";
        }
    }
}

// Lines of every length near the piece and chunk edges, CRs among them, fed in odd blocks.
TEST(PieceCount, RandomTextMatchesReadPiece)
{
    // The fixed seed gives the same texts on every run, so the round number in a message is enough
    // to find a failure again.
    std::mt19937 random(99);
    for (int round = 0; round < 200; ++round) {
        std::string bytes;
        const std::size_t lines = random() % 300;
        for (std::size_t i = 0; i < lines; ++i) {
            std::size_t length = random() % 4 == 0 ? random() % 80 : random() % 26;
            for (std::size_t j = 0; j < length; ++j) {
                bytes.push_back(random() % 9 == 0 ? '\r' : 'x');
            }
            // About one line in twenty gets no end and runs on into the next, which makes longer
            // lines and CRs in their middle.
            if (random() % 20 != 0) {
                bytes += random() % 2 == 0 ? "\r\n" : "\n";
            }
        }
        const std::uint64_t expected = read_piece_count(bytes);
        EXPECT_EQ(counter_count(bytes, bytes.size() + 1), expected) << "round " << round;
        EXPECT_EQ(counter_count(bytes, 1 + random() % 200), expected) << "round " << round;
    }
}

TEST(PieceCount, NotesWhatIsNoText)
{
    // A CR counts as lone only when something other than CR, LF or the end of the text follows its
    // run. The flags are read without calling finish.
    const struct {
        std::string bytes;
        bool nul;
        bool lone_cr;
    } cases[] = {
        {"  0\r\nSECTION\r\n", false, false},
        {"a\r\r\nb\r", false, false}, // doubled CR, and one at the very end
        {"  0\rSECTION\r", false, true},
        {std::string(63, 'x') + "\r" + "y", false, true}, // the CR ends one chunk
        {std::string(63, 'x') + "\r" + std::string(64, '\n'), false, false},
        {std::string("a\0b\n", 4), true, false},
        {std::string(100, 'x') + std::string(1, '\0'), true, false},
    };
    for (const auto& c : cases) {
        for (std::size_t step : {1u, 64u, 1000u}) {
            PieceCounter counter;
            for (std::size_t at = 0; at < c.bytes.size(); at += step) {
                counter.feed(std::string_view(c.bytes).substr(at, step));
            }
            EXPECT_EQ(counter.saw_nul(), c.nul) << testing::PrintToString(c.bytes) << " by " << step;
            EXPECT_EQ(counter.saw_lone_cr(), c.lone_cr) << testing::PrintToString(c.bytes) << " by " << step;
        }
    }
}

// 1234 / 100 is 12, times 10 is 120; multiplying first would give 123, and for the largest 32-bit
// value would not fit 32 bits.
TEST(PieceCount, ProgressStepTruncatesBeforeItMultiplies)
{
    EXPECT_EQ(progress_step(1234), 120u);
    EXPECT_EQ(progress_step(99), 0u);
    EXPECT_EQ(progress_step(5000), 500u);
    EXPECT_EQ(progress_step(0), 0u);
    EXPECT_EQ(progress_step(4294967295u), 429496720u);
}

} // namespace
