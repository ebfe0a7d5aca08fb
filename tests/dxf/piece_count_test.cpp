#include "dxf/piece_count.h"
#include "tests/support/rewrite_fixture.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// What the counting must agree with: one read_piece after another.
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

std::vector<PieceKernel> kernels()
{
    std::vector<PieceKernel> found = {PieceKernel::Plain};
    if (piece_kernel_supported(PieceKernel::Avx2)) {
        found.push_back(PieceKernel::Avx2);
    }
    return found;
}

const char* name(PieceKernel kernel)
{
    return kernel == PieceKernel::Avx2 ? "avx2" : "plain";
}

std::uint64_t counter_count(const std::string& bytes, std::size_t step, PieceKernel kernel, bool file_bytes)
{
    PieceCounter counter(kernel);
    for (std::size_t at = 0; at < bytes.size(); at += step) {
        const std::string_view part = std::string_view(bytes).substr(at, step);
        if (file_bytes) {
            counter.feed_file(part);
        } else {
            counter.feed(part);
        }
    }
    return counter.finish();
}

// Every way of counting in memory, each kernel, blocks of many sizes: all give read_piece's
// count. Bytes with a Ctrl-Z are only fed as file bytes (feed takes them cut already).
void expect_counts_in_memory(const std::string& bytes, const std::vector<std::size_t>& steps)
{
    const std::uint64_t expected = read_piece_count(bytes);
    const bool has_ctrl_z = bytes.find(ctrl_z) != std::string::npos;
    for (PieceKernel kernel : kernels()) {
        for (std::size_t step : steps) {
            EXPECT_EQ(counter_count(bytes, step, kernel, true), expected)
                << name(kernel) << ", file bytes fed " << step << " at a time";
            if (!has_ctrl_z) {
                EXPECT_EQ(counter_count(bytes, step, kernel, false), expected)
                    << name(kernel) << ", fed " << step << " at a time";
            }
        }
    }
}

// Counted in two halves side by side (forced, whatever the size) and in one pass: the same
// verdict, and where the drawing is text, the same findings. (Which faults of a file that is
// no text get noted depends on where the pass stopped, in either way of counting.)
void expect_halves_agree(const std::filesystem::path& path, PieceKernel kernel)
{
    const DrawingCount whole = count_drawing(path, kernel, ~std::uint64_t{0});
    const DrawingCount halves = count_drawing(path, kernel, 0);
    EXPECT_EQ(halves.opened, whole.opened);
    EXPECT_EQ(halves.read_failed, whole.read_failed);
    EXPECT_EQ(halves.text_ok(), whole.text_ok()) << name(kernel) << ", in two halves";
    if (whole.text_ok()) {
        EXPECT_EQ(halves.ended_at_ctrl_z, whole.ended_at_ctrl_z);
        EXPECT_EQ(halves.data_after_ctrl_z, whole.data_after_ctrl_z);
        if (!whole.data_after_ctrl_z) {
            EXPECT_EQ(halves.pieces, whole.pieces) << name(kernel) << ", in two halves";
        }
    }
}

// The same bytes as a file: the whole counting pass of the rewrite (in one pass and in two
// halves), and count_pieces over a reader of the file.
void expect_counts_of_file(const ScratchDir& dir, const std::string& bytes)
{
    const std::uint64_t expected = read_piece_count(bytes);
    const auto path = dir / "count.dxf";
    write_bytes(path, bytes);
    for (PieceKernel kernel : kernels()) {
        const DrawingCount counted = count_drawing(path, kernel);
        EXPECT_TRUE(counted.opened);
        EXPECT_FALSE(counted.read_failed);
        if (counted.text_ok() && !counted.data_after_ctrl_z) {
            EXPECT_EQ(counted.pieces, expected) << name(kernel) << ", count_drawing";
        }
        expect_halves_agree(path, kernel);
    }
    DosTextReader reader;
    std::error_code error;
    ASSERT_TRUE(reader.open(path, error));
    EXPECT_EQ(count_pieces(reader), expected) << "count_pieces over the file";
    DosTextReader memory = DosTextReader::from_bytes(bytes);
    EXPECT_EQ(count_pieces(memory), expected) << "count_pieces over bytes in memory";
}

const std::vector<std::size_t> some_steps = {1, 7, 63, 64, 65, 200, 1u << 20};

TEST(PieceCount, CountsWhatReadPieceGives)
{
    const std::string line23(23, 'a'), line24(24, 'b'), line25(25, 'c'), line48(48, 'd');
    const std::string z(1, ctrl_z);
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
        {"ab\ncd", 2},        // no last line end
        {line23 + "\r\n", 1}, // 24 bytes, but 23 characters
        {line23 + "\r\n" + line24 + "\r\n" + line25 + "\r\n" + line48 + "\r\n", 1 + 2 + 2 + 3},
        {"a\r\r\nb\r\n", 2},
        {line23 + "\r\r\n" + line23 + "\r\r\r\n", 2},
        {"ab\r\ncd" + z + "ef\r\ngh\r\n", 2},    // Ctrl-Z mid-line ends the text
        {line48 + "\r\n" + z + "\r\n  \r\n", 3}, // Ctrl-Z after the last line, then padding
        {line25 + z, 2},
        {z + "abc\r\n", 0},
        {std::string("a\0b\r\n\0\0\0", 8) + line23 + "\r\n", 3}, // NULs are characters
        {"a\rb\r\n", 1}, // a CR inside a line is dropped, as the reader drops it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        ASSERT_EQ(read_piece_count(c.bytes), c.pieces);
        expect_counts_in_memory(c.bytes, some_steps);
    }
    ScratchDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        expect_counts_of_file(dir, c.bytes);
    }
}

// A line of each length near the piece limit, ended in each way, begun at every place of a
// 64-byte window and of the next, after short lines or after line feeds alone.
TEST(PieceCount, LinesAcrossEveryWindowEdge)
{
    const std::size_t lengths[] = {0, 1, 22, 23, 24, 25, 40, 47, 48, 49, 50, 63, 64, 65, 72, 97};
    const char* endings[] = {"\n", "\r\n", "\r\r\n", ""};
    for (std::size_t length : lengths) {
        for (const char* ending : endings) {
            for (std::size_t offset = 0; offset <= 130; ++offset) {
                for (int prefix_kind = 0; prefix_kind < 2; ++prefix_kind) {
                    std::string bytes;
                    if (prefix_kind == 0) {
                        bytes.assign(offset, '\n');
                    } else {
                        while (bytes.size() + 4 <= offset) {
                            bytes += "ab\r\n";
                        }
                        bytes.append(offset - bytes.size(), 'q'); // part of the long line
                    }
                    bytes.append(length, 'x');
                    bytes += ending;
                    bytes += "  8\r\n0\r\n";
                    SCOPED_TRACE("length " + std::to_string(length) + " at " + std::to_string(offset) + " prefix " +
                                 std::to_string(prefix_kind) + " ending " +
                                 testing::PrintToString(std::string(ending)));
                    expect_counts_in_memory(bytes, {1u << 20, 64, 33});
                    if (testing::Test::HasFailure()) {
                        return;
                    }
                }
            }
        }
    }
}

// Random drawings with everything that makes a window unusual: long lines, CR LF and LF,
// doubled and lone CRs, NULs, and now and then a Ctrl-Z with padding or data after it.
TEST(PieceCount, RandomTextMatchesReadPiece)
{
    std::mt19937 random(99);
    ScratchDir dir;
    for (int round = 0; round < 300; ++round) {
        std::string bytes;
        const std::size_t lines = random() % 400;
        for (std::size_t i = 0; i < lines; ++i) {
            const std::size_t length = random() % 4 == 0 ? random() % 80 : random() % 26;
            for (std::size_t j = 0; j < length; ++j) {
                const auto pick = random() % 200;
                bytes.push_back(pick == 0 ? '\0' : pick < 8 ? '\r' : static_cast<char>('a' + pick % 26));
            }
            if (random() % 20 != 0) {
                bytes += random() % 2 == 0 ? "\r\n" : random() % 5 == 0 ? "\r\r\n" : "\n";
            }
        }
        if (round % 5 == 0) {
            bytes.insert(random() % (bytes.size() + 1), 1, ctrl_z);
        }
        SCOPED_TRACE("round " + std::to_string(round));
        expect_counts_in_memory(bytes, {bytes.size() + 1, 1 + random() % 200, 64 * (1 + random() % 4)});
        if (round % 10 == 0) {
            expect_counts_of_file(dir, bytes);
        }
    }
}

// The drawing is mapped in stretches of 8 MiB and read in blocks of 256 KiB: what crosses
// those edges is counted and checked as anywhere else.
TEST(PieceCount, FileEdgesChangeNothing)
{
    const std::size_t stretch = 4u << 20;
    std::string body;
    std::mt19937 random(7);
    while (body.size() < stretch + 100000) {
        body += random() % 8 == 0 ? std::string(20 + random() % 40, 'T') : std::string(1 + random() % 10, '7');
        body += "\r\n";
    }
    ScratchDir dir;
    const struct {
        std::size_t at; // where "\r\n" and the insert go, counted back from the stretch edge
        std::string insert;
    } cases[] = {
        {6, std::string(3, 'L') + "\r\n"},          // CR the last byte of a stretch, LF the first of the next
        {10, std::string(40, 'L') + "\r\n"},        // a long line across the edge
        {12, std::string(23, 'L') + "\r\n"},        // 23 characters, 25 bytes, across the edge
        {2, std::string(1, ctrl_z) + "\r\n  \r\n"}, // Ctrl-Z at the first byte of a stretch
    };
    for (const auto& c : cases) {
        std::string bytes = body;
        const std::size_t at = stretch - c.at;
        bytes.insert(at, "\r\n" + c.insert);
        if (c.insert[0] == ctrl_z) {
            bytes.resize(at + 2 + c.insert.size()); // nothing but padding after it
        }
        SCOPED_TRACE(testing::PrintToString(c.insert));
        expect_counts_of_file(dir, bytes);
        const DrawingCount counted = count_drawing(dir / "count.dxf");
        EXPECT_TRUE(counted.text_ok());
        EXPECT_FALSE(counted.data_after_ctrl_z);
    }
    // Data after the Ctrl-Z found only in the next stretch.
    std::string bytes = body;
    bytes[stretch - 5] = ctrl_z;
    for (std::size_t i = stretch - 4; i < bytes.size(); ++i) {
        bytes[i] = ' ';
    }
    bytes[stretch + 50] = 'X';
    write_bytes(dir / "late.dxf", bytes);
    const DrawingCount late = count_drawing(dir / "late.dxf");
    EXPECT_TRUE(late.ended_at_ctrl_z);
    EXPECT_TRUE(late.data_after_ctrl_z);
}

// The second half begins at the first line after the middle; what lies near that edge must
// come out as in one pass.
TEST(PieceCount, HalvesMeetAtALine)
{
    ScratchDir dir;
    const std::string z(1, ctrl_z);
    const std::string lines = [] {
        std::string text;
        for (std::size_t i = 0; i < 2000; ++i) {
            text += i % 9 == 0 ? std::string(30 + i % 50, 'W') + "\r\n" : "  8\r\n";
        }
        return text;
    }();
    const struct {
        const char* what;
        std::string first; // before the middle
        std::string second;
    } cases[] = {
        {"plain lines", lines, lines},
        {"a long line across the middle", lines + std::string(300, 'L'), std::string(300, 'L') + "\r\n" + lines},
        {"CR LF split at the middle", lines + "ab\r", "\n" + lines},
        {"Ctrl-Z in the first half, padding after", lines + z + "  \r\n", std::string(lines.size(), ' ')},
        {"Ctrl-Z in the first half, data after", lines + z + "  \r\n", std::string(lines.size(), ' ') + "X"},
        {"Ctrl-Z in the second half", lines, lines + z + "\r\n\t"},
        {"NUL in the second half", lines, lines + std::string(1, '\0')},
        {"NUL in the first half", std::string(1, '\0') + lines, lines},
        {"lone CR in the second half", lines, "ab\rcd" + lines},
        {"no line end after the middle", lines, std::string(100000, 'Q')},
        {"no line end at all", std::string(5000, 'Q'), std::string(5000, 'Q')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = c.first + c.second;
        write_bytes(dir / "halves.dxf", bytes);
        const std::uint64_t expected = read_piece_count(bytes);
        for (PieceKernel kernel : kernels()) {
            expect_halves_agree(dir / "halves.dxf", kernel);
            const DrawingCount halves = count_drawing(dir / "halves.dxf", kernel, 0);
            if (halves.text_ok() && !halves.data_after_ctrl_z) {
                EXPECT_EQ(halves.pieces, expected) << name(kernel);
            }
        }
    }
}

TEST(PieceCount, NotesWhatIsNoText)
{
    const std::string z(1, ctrl_z);
    const struct {
        std::string bytes;
        bool nul;
        bool lone_cr;
    } cases[] = {
        {"  0\r\nSECTION\r\n", false, false},
        {"a\r\r\nb\r", false, false}, // doubled CR, and one at the very end
        {"  0\rSECTION\r", false, true},
        {std::string(63, 'x') + "\r" + "y", false, true}, // the CR ends one window
        {std::string(63, 'x') + "\r" + std::string(64, '\n'), false, false},
        {std::string(200, 'x') + "\rx" + std::string(200, 'x'), false, true},
        {std::string("a\0b\n", 4), true, false},
        {std::string(100, 'x') + std::string(1, '\0'), true, false},
        {std::string(130, 'x') + std::string(1, '\0') + std::string(130, 'x'), true, false},
    };
    // Bytes from a file: what follows the Ctrl-Z is not the text.
    const struct {
        std::string bytes;
        bool nul;
        bool lone_cr;
    } file_cases[] = {
        {"ab\r" + z, false, false}, // the CR is at the very end of the text
        {std::string(63, 'x') + "\r" + z + "y", false, false},
        {"ab\r\n" + z + std::string(3, '\0'), false, false},
        {"ab\r\n" + z + "\rx", false, false},
        {std::string(70, 'x') + "\ry" + z, false, true},
        {std::string("\0", 1) + z, true, false},
    };
    for (PieceKernel kernel : kernels()) {
        for (std::size_t step : {1u, 64u, 1000u}) {
            const auto trace = testing::PrintToString(std::string(name(kernel))) + " by " + std::to_string(step);
            for (const auto& c : cases) {
                PieceCounter counter(kernel);
                for (std::size_t at = 0; at < c.bytes.size(); at += step) {
                    counter.feed(std::string_view(c.bytes).substr(at, step));
                }
                EXPECT_EQ(counter.saw_nul(), c.nul) << testing::PrintToString(c.bytes) << trace;
                EXPECT_EQ(counter.saw_lone_cr(), c.lone_cr) << testing::PrintToString(c.bytes) << trace;
            }
            for (const auto& c : file_cases) {
                PieceCounter counter(kernel);
                for (std::size_t at = 0; at < c.bytes.size(); at += step) {
                    counter.feed_file(std::string_view(c.bytes).substr(at, step));
                }
                EXPECT_TRUE(counter.ended_at_ctrl_z()) << testing::PrintToString(c.bytes) << trace;
                EXPECT_EQ(counter.saw_nul(), c.nul) << testing::PrintToString(c.bytes) << trace;
                EXPECT_EQ(counter.saw_lone_cr(), c.lone_cr) << testing::PrintToString(c.bytes) << trace;
            }
        }
    }
}

TEST(PieceCount, DrawingOnDisk)
{
    ScratchDir dir;
    const std::string z(1, ctrl_z);
    const struct {
        std::string bytes;
        bool text_ok;
        bool ended_at_ctrl_z;
        bool data_after_ctrl_z;
        std::uint64_t pieces; // where the count is meaningful
    } cases[] = {
        {"", true, false, false, 0},
        {"  0\r\nEOF\r\n", true, false, false, 2},
        {"  0\r\nEOF\r\n" + z, true, true, false, 2},
        {"  0\r\nEOF\r\n" + z + " \t\r\n" + std::string(2, '\0') + z + z, true, true, false, 2},
        {"  0\r\nEOF\r\n" + z + "  0\r\nLINE\r\n", true, true, true, 2},
        {"  0\r\nEOF" + z + "\rX", true, true, true, 2},
        {std::string("  0\r\nE\0F\r\n", 10), false, false, false, 0},
        {"  0\rEOF\r\n", false, false, false, 0},
        {std::string(5000, 'x') + "\r" + std::string(5000, 'x'), false, false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes.substr(0, 40)));
        write_bytes(dir / "d.dxf", c.bytes);
        for (PieceKernel kernel : kernels()) {
            const DrawingCount counted = count_drawing(dir / "d.dxf", kernel);
            EXPECT_TRUE(counted.opened);
            EXPECT_FALSE(counted.read_failed);
            EXPECT_EQ(counted.text_ok(), c.text_ok);
            if (c.text_ok) {
                EXPECT_EQ(counted.ended_at_ctrl_z, c.ended_at_ctrl_z);
                EXPECT_EQ(counted.data_after_ctrl_z, c.data_after_ctrl_z);
                EXPECT_EQ(counted.pieces, c.pieces);
            }
            expect_halves_agree(dir / "d.dxf", kernel);
        }
    }
    const DrawingCount missing = count_drawing(dir / "missing.dxf");
    EXPECT_FALSE(missing.opened);
    EXPECT_EQ(missing.error, std::errc::no_such_file_or_directory);
    const DrawingCount directory = count_drawing(dir.path());
    EXPECT_FALSE(directory.opened);
    EXPECT_EQ(directory.error, std::errc::is_a_directory);
}

TEST(PieceCount, ProgressStepTruncatesBeforeItMultiplies)
{
    EXPECT_EQ(progress_step(1234), 120u);
    EXPECT_EQ(progress_step(99), 0u);
    EXPECT_EQ(progress_step(5000), 500u);
    EXPECT_EQ(progress_step(0), 0u);
    EXPECT_EQ(progress_step(4294967295u), 429496720u);
}

} // namespace
