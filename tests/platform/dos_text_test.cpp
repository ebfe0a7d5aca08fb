#include "platform/dos_text.h"
#include "platform/safe_file.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <cstring>

#include <random>
#include <string>
#include <vector>

namespace {

// A read written back as it came: its text, then "\n" where a newline ended it.
using Reads = std::vector<std::string>;

Reads reads_of(DosTextReader& reader)
{
    Reads reads;
    TextPiece piece;
    while (reader.read_piece(piece)) {
        reads.push_back(std::string(piece.text) + (piece.newline ? "\n" : ""));
    }
    return reads;
}

// The read rules done the slow, obvious way, to hold the buffered reader against.
std::string reference_text(std::string_view bytes)
{
    std::string text;
    for (char c : bytes) {
        if (c == ctrl_z) {
            break;
        }
        if (c != '\r') {
            text += c;
        }
    }
    return text;
}

Reads reference_reads(std::string_view bytes)
{
    const std::string text = reference_text(bytes);
    Reads reads;
    std::string current;
    for (char c : text) {
        current += c;
        if (c == '\n' || current.size() == piece_limit) {
            reads.push_back(current);
            current.clear();
        }
    }
    if (!current.empty()) {
        reads.push_back(current);
    }
    return reads;
}

std::string line(std::size_t length, char c = 'x')
{
    return std::string(length, c);
}

struct ReadCase {
    const char* name;
    std::string bytes;
    Reads reads;
};

TEST(DosTextReader, CutsReadsByTheDosRules)
{
    const std::string x23 = line(23), x24 = line(24), x25 = line(25), x48 = line(48);
    const std::vector<ReadCase> cases = {
        {"empty input", "", {}},
        {"short lines, LF", "A\nBC\n", {"A\n", "BC\n"}},
        {"CR LF and bare LF alike", "A\r\nB\nC\r\n", {"A\n", "B\n", "C\n"}},
        {"empty lines", "\n\r\n\n", {"\n", "\n", "\n"}},
        {"23 characters arrive whole", x23 + "\r\n", {x23 + "\n"}},
        {"24 characters, then the newline alone", x24 + "\r\n", {x24, "\n"}},
        {"25 characters", x25 + "\n", {x24, "x\n"}},
        {"48 characters", x48 + "\n", {x24, x24, "\n"}},
        {"CR-only line ends are dropped, lines run together", "AB\rCD\r", {"ABCD"}},
        {"CR-only file longer than a read",
         line(20, 'a') + "\r" + line(20, 'b') + "\r",
         {line(20, 'a') + line(4, 'b'), line(16, 'b')}},
        {"Ctrl-Z mid-line ends the text",
         "AB\nCD\x1a"
         "EF\n",
         {"AB\n", "CD"}},
        {"Ctrl-Z at the start",
         "\x1a"
         "AB\n",
         {}},
        {"last line without newline", "AB\nCD", {"AB\n", "CD"}},
        {"NUL bytes are text", std::string("A\0B\n", 4), {std::string("A\0B\n", 4)}},
        {"a CR between the halves of a long line", line(12) + "\r" + line(12) + "\n", {x24, "\n"}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        DosTextReader reader = DosTextReader::from_bytes(c.bytes);
        EXPECT_EQ(reads_of(reader), c.reads);
        EXPECT_EQ(reference_reads(c.bytes), c.reads); // the reference agrees with the rules
    }
}

TEST(DosTextReader, FileReadsMatchMemoryReadsAndTheText)
{
    ScratchDir dir;
    const std::vector<std::string> inputs = {"", "A\r\nB", line(24) + "\n" + line(47) + "\r\n", "AB\x1a\r\nCD\n"};
    for (const std::string& bytes : inputs) {
        SCOPED_TRACE(bytes);
        write_bytes(dir / "f.txt", bytes);
        std::error_code error;
        DosTextReader file;
        ASSERT_TRUE(file.open(dir / "f.txt", error)) << error.message();
        EXPECT_EQ(reads_of(file), reference_reads(bytes));
        EXPECT_FALSE(file.read_failed());
    }
}

// More than the 256 KiB buffer, with lines of every length from 0 to 80 and CR LF and bare
// LF mixed, so that reads and CR LF pairs fall across the buffer's edge at many offsets.
std::string large_input(unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes;
    while (bytes.size() < 3 * 256 * 1024 + 1000) {
        const std::size_t length = random() % 81;
        for (std::size_t i = 0; i < length; ++i) {
            bytes += static_cast<char>('a' + random() % 26);
        }
        bytes += (random() % 2 == 0) ? "\r\n" : "\n";
        if (random() % 5000 == 0) {
            bytes += line(300000, 'q'); // a line longer than the whole buffer
        }
    }
    return bytes + "tail without newline";
}

TEST(DosTextReader, LargeFileReadsByPieceAndByBlockAsTheReference)
{
    ScratchDir dir;
    for (unsigned seed : {1u, 2u}) {
        const std::string bytes = large_input(seed);
        write_bytes(dir / "big.txt", bytes);
        std::error_code error;
        {
            DosTextReader file;
            ASSERT_TRUE(file.open(dir / "big.txt", error));
            EXPECT_TRUE(reads_of(file) == reference_reads(bytes)) << "seed " << seed;
            EXPECT_EQ(file.raw_bytes_read(), bytes.size());
        }
        {
            DosTextReader file;
            ASSERT_TRUE(file.open(dir / "big.txt", error));
            std::string text;
            std::string_view block;
            while (file.read_block(block)) {
                EXPECT_EQ(block.find('\r'), std::string_view::npos);
                text += block;
            }
            EXPECT_TRUE(text == reference_text(bytes)) << "seed " << seed;
        }
        {
            DosTextReader file;
            ASSERT_TRUE(file.open(dir / "big.txt", error));
            std::string raw;
            std::string_view block;
            while (file.read_raw_block(block)) {
                raw += block;
            }
            EXPECT_TRUE(raw == bytes) << "seed " << seed;
        }
    }
}

TEST(DosTextReader, RawBlocksStopAtCtrlZ)
{
    ScratchDir dir;
    write_bytes(dir / "z.txt", "AB\r\nCD\x1aignored");
    std::error_code error;
    DosTextReader file;
    ASSERT_TRUE(file.open(dir / "z.txt", error));
    std::string raw;
    std::string_view block;
    while (file.read_raw_block(block)) {
        raw += block;
    }
    EXPECT_EQ(raw, "AB\r\nCD");
    EXPECT_TRUE(file.ended_at_ctrl_z());
    EXPECT_TRUE(file.data_after_ctrl_z());
}

// Raw blocks read ahead by a helper thread: the same bytes as read in this one, cut at the
// same Ctrl-Z; and what follows the Ctrl-Z is still there to be looked at, however far the
// helper had read past it.
TEST(DosTextReader, ReadingAheadGivesTheSameBlocks)
{
    std::string lines;
    for (std::size_t i = 0; lines.size() < 700000; ++i) {
        lines += std::string(i % 40, static_cast<char>('a' + i % 26)) + "\r\n";
    }
    const std::string z(1, ctrl_z);
    const struct {
        const char* what;
        std::string bytes;
        bool ctrl_z;
        bool data_after;
    } cases[] = {
        {"no Ctrl-Z", lines, false, false},
        {"empty", "", false, false},
        {"Ctrl-Z at the start", z + lines, true, true},
        {"Ctrl-Z, then padding over many blocks", lines + z + std::string(500000, ' '), true, false},
        {"Ctrl-Z, data many blocks on", lines.substr(0, 1000) + z + std::string(500000, '\n') + "X", true, true},
        // The data right after the 64 KiB the caller's first block holds: in the block the
        // helper has read already.
        {"Ctrl-Z, data in the next block",
         std::string(65530, 'a') + z + std::string(200, ' ') + "X" + std::string(300000, ' '), true, true},
    };
    ScratchDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_bytes(dir / "ahead.txt", c.bytes);
        std::error_code error;
        std::string raw[2];
        for (int ahead = 0; ahead < 2; ++ahead) {
            DosTextReader file;
            ASSERT_TRUE(file.open(dir / "ahead.txt", error));
            if (ahead == 1) {
                file.read_ahead();
            }
            std::string_view block;
            while (file.read_raw_block(block)) {
                raw[ahead] += block;
            }
            EXPECT_FALSE(file.read_failed());
            EXPECT_EQ(file.ended_at_ctrl_z(), c.ctrl_z);
            EXPECT_EQ(file.data_after_ctrl_z(), c.data_after);
        }
        EXPECT_TRUE(raw[1] == raw[0]);
        EXPECT_TRUE(raw[1] == c.bytes.substr(0, c.bytes.find(ctrl_z)));
    }
    // Closed, or moved, with the helper part way through the file.
    write_bytes(dir / "ahead.txt", lines);
    std::error_code error;
    DosTextReader file;
    ASSERT_TRUE(file.open(dir / "ahead.txt", error));
    file.read_ahead();
    std::string_view block;
    ASSERT_TRUE(file.read_raw_block(block));
    std::string raw(block);
    DosTextReader moved = std::move(file);
    while (moved.read_raw_block(block)) {
        raw += block;
    }
    EXPECT_TRUE(raw == lines);
    ASSERT_TRUE(moved.open(dir / "ahead.txt", error));
    moved.read_ahead();
    ASSERT_TRUE(moved.read_raw_block(block));
    moved.close();
    EXPECT_FALSE(moved.read_raw_block(block));
}

TEST(DosTextReader, DataAfterCtrlZ)
{
    struct Case {
        std::string bytes;
        bool ctrl_z;
        bool data_after;
    };
    const std::vector<Case> cases = {
        {"AB\n", false, false},
        {"AB\n\x1a", true, false},
        {"AB\n\x1a\x1a\r\n  \n", true, false},
        {std::string("AB\n\x1a\0\0", 6), true, false},
        {"AB\n\x1aX", true, true},
        {"A\rB\r\x1a\r\n0\n", true, true},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        DosTextReader memory = DosTextReader::from_bytes(c.bytes);
        reads_of(memory);
        EXPECT_EQ(memory.ended_at_ctrl_z(), c.ctrl_z);
        EXPECT_EQ(memory.data_after_ctrl_z(), c.data_after);

        write_bytes(dir / "z.txt", c.bytes);
        std::error_code error;
        DosTextReader file;
        ASSERT_TRUE(file.open(dir / "z.txt", error));
        reads_of(file);
        EXPECT_EQ(file.ended_at_ctrl_z(), c.ctrl_z);
        EXPECT_EQ(file.data_after_ctrl_z(), c.data_after);
    }
    // Data far behind the Ctrl-Z, beyond the first buffer.
    write_bytes(dir / "far.txt", "AB\n\x1a" + std::string(600000, ' ') + "X");
    std::error_code error;
    DosTextReader file;
    ASSERT_TRUE(file.open(dir / "far.txt", error));
    EXPECT_EQ(reads_of(file), Reads{"AB\n"});
    EXPECT_TRUE(file.data_after_ctrl_z());
}

TEST(DosTextReader, SkipRestReadsTheFileToItsEnd)
{
    ScratchDir dir;
    const std::string bytes = "AB\r\n" + std::string(700000, 'x') + "\x1a" + "tail";
    write_bytes(dir / "s.txt", bytes);
    std::error_code error;
    DosTextReader file;
    ASSERT_TRUE(file.open(dir / "s.txt", error));
    std::string_view block;
    ASSERT_TRUE(file.read_raw_block(block));
    file.skip_rest();
    EXPECT_EQ(file.raw_bytes_read(), bytes.size());
    EXPECT_FALSE(file.read_failed());
    EXPECT_FALSE(file.read_raw_block(block));
}

// Every way of reading, against every way a file can end, wherever its end falls among the
// buffer's edges: the text before the end comes out exactly. (A last line without its line
// end, shorter than a read, once came out of bytes the buffer had just moved: "A" CR LF
// "WALLS" read as "LLSLS".)
TEST(DosTextReader, EveryWayOfReadingEveryWayAFileEnds)
{
    // The last lines: 1 to 30 characters, ended by nothing, LF, CR LF or a CR alone; then a
    // line with a Ctrl-Z at each of its positions, with and without bytes after it.
    std::vector<std::string> tails;
    for (std::size_t length = 1; length <= 30; ++length) {
        const std::string text = "WALLS-" + line(length, static_cast<char>('a' + length % 26));
        for (const char* end : {"", "\n", "\r\n", "\r"}) {
            tails.push_back(text.substr(0, length) + end);
        }
    }
    const std::string z(1, ctrl_z);
    for (const std::string& base : {std::string("ABCDEFGHIJ\r\n"), line(27, 'k') + "\r\n"}) {
        for (std::size_t at = 0; at <= base.size(); ++at) {
            tails.push_back(base.substr(0, at) + z);
            tails.push_back(base.substr(0, at) + z + base.substr(at) + "after");
        }
    }
    // Where the tail begins: at the file's start, after a short line, and just before, at and
    // after the edges of the read-ahead block (64 KiB) and of the buffer (256 KiB).
    std::vector<std::size_t> starts = {0, 2, 3};
    for (const std::size_t edge : {std::size_t{64} << 10, std::size_t{256} << 10}) {
        for (const std::size_t before : {31u, 25u, 24u, 23u, 12u, 5u, 2u, 1u, 0u}) {
            starts.push_back(edge - before);
        }
        starts.push_back(edge + 7);
    }
    const auto lines_of = [](std::size_t size) {
        // Lines that end exactly at `size`, the last one ended by "\n" (a CR LF where it fits).
        std::string bytes;
        if (size == 2) {
            return std::string("A\n");
        }
        while (bytes.size() + 12 <= size) {
            bytes += "  0\r\nLINE\r\n";
        }
        if (bytes.size() < size) {
            bytes += std::string(size - bytes.size() - 1, 'p') + "\n";
        }
        return bytes;
    };
    ScratchDir dir;
    const std::filesystem::path path = dir / "END.TXT";
    for (const std::size_t start : starts) {
        const std::string head = lines_of(start);
        ASSERT_EQ(head.size(), start);
        // Every tail where the file is short, every seventh at the edges (each reads a large
        // file eight times).
        const std::size_t step = start <= 3 || start == (std::size_t{256} << 10) - 1 ? 1 : 7;
        for (std::size_t t = start % step; t < tails.size(); t += step) {
            const std::string& tail = tails[t];
            const std::string bytes = head + tail;
            SCOPED_TRACE(testing::Message() << "tail begins at " << start << ": " << testing::PrintToString(tail));
            write_bytes(path, bytes);
            const std::string text = reference_text(bytes);
            const std::string raw = bytes.substr(0, bytes.find(ctrl_z));
            const bool has_z = bytes.find(ctrl_z) != std::string::npos;
            std::error_code error;
            const auto opened = [&] {
                DosTextReader reader;
                EXPECT_TRUE(reader.open(path, error)) << error.message();
                return reader;
            };
            const auto gather = [](DosTextReader& reader, bool (DosTextReader::*next)(std::string_view&)) {
                std::string all;
                std::string_view block;
                while ((reader.*next)(block)) {
                    all += block;
                }
                return all;
            };
            {
                DosTextReader reader = opened();
                const Reads reads = reads_of(reader);
                // Compared whole only where they differ: thousands of reads per case.
                if (reads != reference_reads(bytes)) {
                    ADD_FAILURE() << "pieces differ";
                }
                EXPECT_EQ(reader.ended_at_ctrl_z(), has_z);
                DosTextReader memory = DosTextReader::from_bytes(bytes);
                if (reads_of(memory) != reads) {
                    ADD_FAILURE() << "pieces from memory differ";
                }
            }
            {
                DosTextReader reader = opened();
                EXPECT_TRUE(gather(reader, &DosTextReader::read_block) == text) << "blocks";
                EXPECT_EQ(reader.ended_at_ctrl_z(), has_z);
                DosTextReader memory = DosTextReader::from_bytes(bytes);
                EXPECT_TRUE(gather(memory, &DosTextReader::read_block) == text) << "blocks from memory";
            }
            for (const bool ahead : {false, true}) {
                DosTextReader reader = opened();
                if (ahead) {
                    reader.read_ahead();
                }
                EXPECT_TRUE(gather(reader, &DosTextReader::read_raw_block) == raw) << "raw blocks, ahead " << ahead;
                EXPECT_EQ(reader.ended_at_ctrl_z(), has_z);
                EXPECT_FALSE(reader.read_failed());
            }
            {
                DosTextReader reader = opened();
                EXPECT_TRUE(gather(reader, &DosTextReader::read_file_block) == bytes) << "file blocks";
            }
        }
    }
}

TEST(DosTextReader, RefusesWhatCannotBeRead)
{
    ScratchDir dir;
    std::error_code error;
    DosTextReader reader;
    EXPECT_FALSE(reader.open(dir / "missing.txt", error));
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
    EXPECT_FALSE(reader.is_open());

    EXPECT_FALSE(reader.open(dir.path(), error));
    EXPECT_EQ(error, std::errc::is_a_directory);

    TextPiece piece;
    EXPECT_FALSE(reader.read_piece(piece)); // a closed reader just has no text
    std::string_view block;
    EXPECT_FALSE(reader.read_block(block));

    if (!running_as_root()) {
        write_bytes(dir / "locked.txt", "A\n");
        std::filesystem::permissions(dir / "locked.txt", std::filesystem::perms::none);
        EXPECT_FALSE(reader.open(dir / "locked.txt", error));
        EXPECT_EQ(error, std::errc::permission_denied);
    }
}

TEST(DosTextReader, MovedFromReaderIsClosed)
{
    DosTextReader a = DosTextReader::from_bytes("A\nB\n");
    TextPiece piece;
    ASSERT_TRUE(a.read_piece(piece));
    DosTextReader b = std::move(a);
    EXPECT_FALSE(a.is_open()); // NOLINT(bugprone-use-after-move): the point of the test
    EXPECT_FALSE(a.read_piece(piece));
    ASSERT_TRUE(b.read_piece(piece));
    EXPECT_EQ(piece.text, "B");
}

TEST(DosTextWriter, NewlinesGoOutAsCrLf)
{
    ScratchDir dir;
    DosTextWriter writer;
    std::error_code error;
    ASSERT_TRUE(writer.open(dir / "out.txt", error));
    writer.write("A\nB");
    writer.write("\n\n");
    writer.write_raw("C\n");
    // Enough to pass the writer's own buffer several times.
    const std::string long_text(700000, 'y');
    writer.write(long_text);
    ASSERT_TRUE(writer.close(error)) << error.message();
    EXPECT_TRUE(read_bytes(dir / "out.txt") == "A\r\nB\r\n\r\nC\n" + long_text);
}

TEST(DosTextWriter, ReportsAFailedWriteAtClose)
{
    ScratchDir dir;
    DosTextWriter writer;
    std::error_code error;
    ASSERT_TRUE(writer.open(dir / "out.txt", error));
    inject_io_fault(IoStep::Write);
    writer.write("A\n");
    EXPECT_FALSE(writer.close(error));
    EXPECT_EQ(error.value(), 5);
    clear_io_fault();

    EXPECT_FALSE(writer.open(dir / "no-such-dir" / "out.txt", error));
    EXPECT_FALSE(writer.is_open());
}

// Written behind by a helper thread: the same bytes in the same order, over many buffers,
// through every way of writing; and a failed write of the helper's or of this thread's is
// reported at close, with nothing written after it.
TEST(DosTextWriter, WritingBehindKeepsOrderAndErrors)
{
    ScratchDir dir;
    std::string expected;
    const auto write_lots = [&expected](DosTextWriter& writer) {
        expected.clear();
        for (int round = 0; round < 300; ++round) {
            const std::string line(static_cast<std::size_t>(round * 37 % 5000), static_cast<char>('a' + round % 26));
            writer.write(line + "\n");
            expected += line + "\r\n";
            const std::span<char> room = writer.space(100);
            ASSERT_GE(room.size(), 100u);
            std::memcpy(room.data(), "built in place\r\n", 16);
            writer.wrote(16);
            expected += "built in place\r\n";
            const std::string raw(static_cast<std::size_t>(round % 7) * 1000, 'R');
            writer.write_raw(raw);
            expected += raw;
        }
    };
    DosTextWriter writer;
    std::error_code error;
    ASSERT_TRUE(writer.open(dir / "behind.txt", error));
    writer.write_behind();
    write_lots(writer);
    ASSERT_GT(expected.size(), 8 * DosTextWriter::block_size);
    ASSERT_TRUE(writer.close(error)) << error.message();
    EXPECT_TRUE(read_bytes(dir / "behind.txt") == expected);

    // The helper's writes fail: a device that is always full.
    if (std::filesystem::exists("/dev/full")) {
        ASSERT_TRUE(writer.open("/dev/full", error));
        writer.write_behind();
        write_lots(writer);
        EXPECT_TRUE(writer.failed());
        EXPECT_FALSE(writer.close(error));
        EXPECT_EQ(error, std::errc::no_space_on_device);
    }

    // The third block fails: what follows it is dropped, not written after a gap.
    ASSERT_TRUE(writer.open(dir / "behind.txt", error));
    writer.write_behind();
    inject_io_fault(IoStep::Write, 3);
    write_lots(writer);
    EXPECT_FALSE(writer.close(error));
    EXPECT_EQ(error.value(), 5);
    clear_io_fault();
    const std::string written = read_bytes(dir / "behind.txt");
    EXPECT_EQ(written.size(), 2 * DosTextWriter::block_size);
    EXPECT_TRUE(expected.compare(0, written.size(), written) == 0);
}

TEST(DosNames, LookUpFindsOneFileOrNamesEveryCandidate)
{
    ScratchDir dir;
    write_bytes(dir / "plan.dxf", "");
    write_bytes(dir / "Both.tmp", "");
    write_bytes(dir / "BOTH.TMP", "");
    std::filesystem::create_directory(dir / "Sub");
    write_bytes(dir / "Sub" / "Site.DXF", "");
    struct Case {
        const char* given;
        ExactName exact;
        NameMatch match;
        std::vector<std::string> paths; // the one found, or every candidate
    };
    const Case cases[] = {
        {"PLAN.DXF", ExactName::Wins, NameMatch::One, {"plan.dxf"}},
        {"plan.dxf", ExactName::CountsAsOne, NameMatch::One, {"plan.dxf"}},
        {"BOTH.TMP", ExactName::Wins, NameMatch::One, {"BOTH.TMP"}},
        {"BOTH.TMP", ExactName::CountsAsOne, NameMatch::Several, {"BOTH.TMP", "Both.tmp"}},
        {"both.tmp", ExactName::Wins, NameMatch::Several, {"BOTH.TMP", "Both.tmp"}},
        {"Sub/site.dxf", ExactName::Wins, NameMatch::One, {"Sub/Site.DXF"}},
        {"sub/site.dxf", ExactName::Wins, NameMatch::None, {"sub/site.dxf"}}, // folders as given
        {"NEW.TMP", ExactName::Wins, NameMatch::None, {"NEW.TMP"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        const NameLookup found = look_up_name(c.given, dir.path(), c.exact);
        EXPECT_EQ(found.match, c.match);
        std::vector<std::string> got;
        if (found.match == NameMatch::Several) {
            for (const auto& p : found.candidates) {
                got.push_back(p.lexically_relative(dir.path()).string());
            }
        } else {
            got.push_back(found.path.lexically_relative(dir.path()).string());
        }
        EXPECT_EQ(got, c.paths);
    }
    EXPECT_EQ(look_up_name("sub/x.dxf", dir.path()).folder, dir / "sub/");
    const NameLookup nowhere = look_up_name("X.DXF", dir / "missing-dir");
    EXPECT_EQ(nowhere.match, NameMatch::None);
    EXPECT_EQ(nowhere.path, dir / "missing-dir" / "X.DXF");
}

TEST(DosNames, CaseIsFoldedForLettersOnly)
{
    EXPECT_TRUE(equal_ignoring_case("Layer", "LAYER"));
    EXPECT_FALSE(equal_ignoring_case("LAYERS", "LAYER"));
    EXPECT_FALSE(equal_ignoring_case("@", "`")); // 0x40 and 0x60 are not a letter pair
    EXPECT_FALSE(equal_ignoring_case("\xc4", "\xe4"));
    EXPECT_EQ(to_upper_ascii('z'), 'Z');
    EXPECT_EQ(to_upper_ascii('{'), '{');
}

} // namespace
