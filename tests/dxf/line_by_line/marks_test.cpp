// The masks the rewrite engine passes plain lines by: the 256-bit kernel gives the plain
// kernel's bits exactly, and the bits stop at every line the engine must look at and at no
// ordinary line, whatever the offset of the lines in the 64-byte windows.
#include "dxf/line_by_line/rewrite_marks.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

struct Marks {
    std::vector<std::uint64_t> nl;
    std::vector<std::uint64_t> stop;
    rewrite_marks::LineEndFinding found;
};

Marks mark(rewrite_marks::Kernel kernel, const std::string& bytes)
{
    const std::size_t words = rewrite_marks::window_count(bytes.size());
    Marks m;
    m.nl.assign(words, 0);
    m.stop.assign(words, 0);
    m.found = kernel(bytes.data(), bytes.size(), m.nl.data(), m.stop.data());
    return m;
}

bool bit(const std::vector<std::uint64_t>& words, std::size_t at)
{
    return (words[at >> 6] >> (at & 63)) & 1;
}

// Lines as a drawing has them, with markers, near-markers, long lines and short L lines.
std::string random_bytes(std::mt19937& random, std::size_t lines, bool mixed_ends)
{
    const char* vocabulary[] = {"  0", "LINE", "  8",        "LAYER",   "layer",    "L1",     "L",   "  6",
                                " 62", " 10",  "-12.500000", "$CLAYER", "$ACADVER", "   256", "  2", " 66",
                                " 68", "",     " 8",         "   8",    "$",        "LAYERS"};
    std::string out;
    for (std::size_t k = 0; k < lines; ++k) {
        const auto pick = static_cast<std::size_t>(random() % 30);
        if (pick < std::size(vocabulary)) {
            out += vocabulary[pick];
        } else if (pick == 29) {
            const std::size_t lengths[] = {22, 23, 41, 42, 63, 64, 65, 130};
            out += std::string(lengths[random() % 8], 'z');
        } else {
            out += std::string(static_cast<std::size_t>(20 + random() % 8), static_cast<char>('a' + random() % 26));
        }
        const auto end = random() % 16;
        out += !mixed_ends || end < 10 ? "\r\n" : end < 14 ? "\n" : "\r";
    }
    return out;
}

bool needs_a_look(std::string_view line)
{
    return line == "  8" || line == "  6" || line == " 62" || (line.size() == 5 && (line[0] | 0x20) == 'l') ||
           (line.size() == 7 && line[0] == '$') || line.size() >= 24;
}

// Checks the bits of one kernel against what the lines are.
void expect_bits_fit_the_lines(const std::string& bytes, const Marks& m)
{
    const std::size_t covered = m.nl.size() * 64;
    bool cr_before = false;
    bool mismatch = false;
    bool any_cr = false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        mismatch |= (bytes[i] == '\n') != cr_before;
        cr_before = bytes[i] == '\r';
        any_cr |= cr_before;
        if (i < covered) {
            ASSERT_EQ(bit(m.nl, i), bytes[i] == '\n') << "at " << i;
        }
    }
    EXPECT_EQ(m.found.mismatch, mismatch);
    EXPECT_EQ(m.found.any_cr, any_cr);
    // Each line, from just after a line feed; its text ends at its first CR or line feed. A
    // block with CRs elsewhere is worked on with them dropped and marked again, so a line with
    // a CR inside is held only to having its stops.
    for (std::size_t start = 0; start < covered;) {
        const std::size_t nl = std::min(bytes.find('\n', start), bytes.size());
        const std::size_t end = std::min(bytes.find_first_of("\r\n", start), bytes.size());
        const std::string_view line(bytes.data() + start, end - start);
        bool stopped = false;
        for (std::size_t i = start; i < std::min(nl + 1, covered); ++i) {
            stopped |= bit(m.stop, i);
        }
        if (end + 1 <= covered && needs_a_look(line)) {
            EXPECT_TRUE(stopped) << "no stop in \"" << line << "\" at " << start;
        }
        const bool plain_end = end == nl || (end + 1 == nl && bytes[end] == '\r');
        if (plain_end && !line.empty() && line[0] != 'L' && line[0] != 'l' && line[0] != '$' && !needs_a_look(line)) {
            EXPECT_FALSE(stopped) << "a stop in \"" << line << "\" at " << start;
        }
        start = nl + 1;
    }
}

TEST(RewriteMarks, BitsStopAtEveryLineToLookAtAndNoOrdinaryOne)
{
    std::mt19937 random(7);
    for (bool mixed : {false, true}) {
        for (std::size_t offset = 0; offset < 64; ++offset) {
            SCOPED_TRACE((mixed ? "mixed line ends, offset " : "CR LF, offset ") + std::to_string(offset));
            const std::string bytes = std::string(offset, 'x') + "\r\n" + random_bytes(random, 300, mixed);
            expect_bits_fit_the_lines(bytes, mark(&rewrite_marks::mark_plain, bytes));
            if (rewrite_marks::wide_kernel() != nullptr) {
                expect_bits_fit_the_lines(bytes, mark(rewrite_marks::wide_kernel(), bytes));
            }
        }
    }
}

TEST(RewriteMarks, WideKernelGivesThePlainKernelsBits)
{
    if (rewrite_marks::wide_kernel() == nullptr) {
        GTEST_SKIP() << "no 256-bit kernel on this processor";
    }
    std::mt19937 random(11);
    for (int round = 0; round < 200; ++round) {
        std::string bytes = random_bytes(random, static_cast<std::size_t>(random() % 200), round % 2 == 1);
        bytes.erase(0, random() % 8); // the block may begin inside a line
        for (std::size_t size : {bytes.size(), bytes.size() > 71 ? std::size_t{71} : std::size_t{0}, std::size_t{72},
                                 std::size_t{135}, std::size_t{136}}) {
            if (size > bytes.size()) {
                continue;
            }
            const std::string block = bytes.substr(0, size);
            const Marks plain = mark(&rewrite_marks::mark_plain, block);
            const Marks wide = mark(rewrite_marks::wide_kernel(), block);
            ASSERT_EQ(plain.nl, wide.nl) << "round " << round << ", size " << size;
            ASSERT_EQ(plain.stop, wide.stop) << "round " << round << ", size " << size;
            ASSERT_EQ(plain.found.mismatch, wide.found.mismatch);
            ASSERT_EQ(plain.found.any_cr, wide.found.any_cr);
        }
    }
}

} // namespace
