// The bytes stravikon-batch writes for generated drawings of every size class the tool treats
// apart (small ones without helper threads or mappings, ones of 1 MiB and more with them and
// in parts, ones of 32 MiB and more in larger parts), both ways, are kept here as digests: a change in how the work
// is split between threads, processes or system calls never changes an output byte. The
// digests are those of the outputs the tool gave when they were recorded; a change that is
// meant to change outputs records them anew.
#include "tests/app/batch/batch_run.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

std::uint64_t fnv1a(std::string_view bytes)
{
    std::uint64_t hash = 1469598103934665603ull;
    for (const char c : bytes) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    return hash;
}

std::string hex(std::uint64_t value)
{
    char text[20];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// A drawing of about `bytes` bytes, CR LF: $CLAYER, a table of 20 layers in mixed case, LINE
// and TEXT entities on them, some with their own colour; with `r2000` $ACADVER AC1015 and a
// subclass marker in each entity, so that it goes by group code.
std::string drawing(std::size_t bytes, bool r2000)
{
    std::string out;
    out.reserve(bytes + 4096);
    const auto line = [&](std::string_view text) {
        out.append(text);
        out.append("\r\n");
    };
    const auto layer = [](unsigned k) {
        char name[16];
        std::snprintf(name, sizeof name, k % 3 == 0 ? "Layer_%02u" : "LAYER_%02u", k);
        return std::string(name);
    };
    line("  0"), line("SECTION"), line("  2"), line("HEADER");
    if (r2000) {
        line("  9"), line("$ACADVER"), line("  1"), line("AC1015");
    }
    line("  9"), line("$CLAYER"), line("  8"), line(layer(3)), line("  0"), line("ENDSEC");
    line("  0"), line("SECTION"), line("  2"), line("TABLES"), line("  0"), line("TABLE");
    line("  2"), line("LAYER"), line(" 70"), line("    20");
    for (unsigned k = 1; k <= 20; ++k) {
        line("  0"), line("LAYER"), line("  2"), line(layer(k)), line(" 70"), line("     0");
        line(" 62"), line(std::to_string(k % 7 + 1)), line("  6"), line(k % 4 == 0 ? "DASHED" : "CONTINUOUS");
    }
    line("  0"), line("ENDTAB"), line("  0"), line("ENDSEC");
    line("  0"), line("SECTION"), line("  2"), line("ENTITIES");
    for (unsigned n = 1; out.size() < bytes; ++n) {
        line("  0"), line(n % 11 == 0 ? "TEXT" : "LINE");
        if (r2000) {
            line("100"), line("AcDbEntity");
        }
        line("  8"), line(layer(n % 20 + 1));
        if (n % 7 == 0) {
            line(" 62"), line("     3");
        }
        line(" 10"), line(std::to_string(n) + ".5"), line(" 20"), line(std::to_string(n * 2) + ".25");
        if (n % 11 == 0) {
            line("  1"), line("note " + std::to_string(n % 97));
        } else {
            line(" 11"), line(std::to_string(n * 3) + ".0"), line(" 21"), line(std::to_string(n * 4) + ".0");
        }
    }
    line("  0"), line("ENDSEC"), line("  0"), line("EOF");
    return out;
}

// Rows for half of the layers: renamed, one merged into another's name, colours and line types.
std::string office_template()
{
    std::string out;
    for (unsigned k = 1; k <= 20; k += 2) {
        char from[16];
        std::snprintf(from, sizeof from, k % 3 == 0 ? "Layer_%02u" : "LAYER_%02u", k);
        const std::string to = k == 5 ? "A-WALL-07" : "A-WALL-" + std::to_string(k);
        out += std::string(from) + "\r\nCONTINUOUS\r\n" + std::to_string(k % 7 + 1) + "\r\n" + to + "\r\n" +
               (k % 4 == 1 ? "HIDDEN" : "CONTINUOUS") + "\r\n" + std::to_string(k % 9 + 1) + "\r\n";
    }
    return out;
}

struct Case {
    const char* name;
    std::size_t bytes;
    bool r2000;
    // Digests of: the drawing applied in place, check's messages, the template new makes from
    // the drawing, print of that template.
    const char* applied;
    const char* checked;
    const char* made;
    const char* printed;
};

// The size classes: under 1 MiB, from 1 MiB (helper threads, the count mapped, in parts cut
// small for the helpers), from 32 MiB (in parts of their full size).
const Case cases[] = {
    {"small_r12", 20 << 10, false, "df62c264b1a94ba1", "f3f32b495e1a568b", "d0a629c23c2cc8a5", "df391e2fa3bb04bd"},
    {"small_r2000", 20 << 10, true, "0248550e318b188d", "f3f32b495e1a568b", "d0a629c23c2cc8a5", "df391e2fa3bb04bd"},
    {"mid_r12", 3 << 20, false, "d5bae7743ac71c9e", "f3f32b495e1a568b", "d0a629c23c2cc8a5", "df391e2fa3bb04bd"},
    {"mid_r2000", 3 << 20, true, "3e5afd55f8b00d19", "f3f32b495e1a568b", "d0a629c23c2cc8a5", "df391e2fa3bb04bd"},
    {"large_r12", 40 << 20, false, "a12931ff4d8d18b2", "f3f32b495e1a568b", "d0a629c23c2cc8a5", "df391e2fa3bb04bd"},
    {"large_r2000", 40 << 20, true, "db4157fc827b4178", "f3f32b495e1a568b", "d0a629c23c2cc8a5", "df391e2fa3bb04bd"},
};

TEST(OutputsDigest, EverySizeClassGivesTheRecordedBytes)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const std::string bytes = drawing(c.bytes, c.r2000);
        write_bytes(dir / "plan.dxf", bytes);
        write_bytes(dir / "office.tmp", office_template());

        const Outcome checked = batch(dir, "check office.tmp plan.dxf");
        EXPECT_EQ(checked.status, 1) << checked.err;
        const Outcome made = batch(dir, "new plan.dxf made.tmp");
        ASSERT_EQ(made.status, 0) << made.err;
        const Outcome printed = batch(dir, "print made.tmp");
        ASSERT_EQ(printed.status, 0) << printed.err;
        const Outcome applied = batch(dir, "apply -q office.tmp plan.dxf");
        ASSERT_EQ(applied.status, 0) << applied.err;
        const std::string result = read_bytes(dir / "plan.dxf");
        EXPECT_NE(result, bytes);

        const std::string got[] = {hex(fnv1a(result)), hex(fnv1a(checked.err)),
                                   hex(fnv1a(read_bytes(dir / "made.tmp"))), hex(fnv1a(printed.out))};
        const char* const want[] = {c.applied, c.checked, c.made, c.printed};
        const char* const what[] = {"applied", "checked", "made", "printed"};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(got[i], want[i]) << what[i];
        }
    }
}

// One archive of many small drawings and a few of 3 MiB, each layer list a little different:
// the template new makes is the same whether one job reads them or eight side by side, and
// apply gives every drawing the bytes it gets alone.
TEST(OutputsDigest, JobsChangeNoByte)
{
    ScratchDir dir;
    write_bytes(dir / "office.tmp", office_template());
    std::filesystem::create_directories(dir / "one");
    std::filesystem::create_directories(dir / "eight");
    for (int i = 0; i < 60; ++i) {
        std::string bytes = drawing(i % 20 == 0 ? 3 << 20 : 8 << 10, i % 3 == 0);
        // A layer of its own in each drawing, so that the order they are merged in shows.
        const std::string own = "OWN_" + std::to_string(i);
        for (std::size_t at = 0; (at = bytes.find("LAYER_02\r\n", at)) != std::string::npos;) {
            bytes.replace(at, 8, own);
        }
        char name[32];
        std::snprintf(name, sizeof name, "d%03d.dxf", i);
        write_bytes(dir / "one" / name, bytes);
        write_bytes(dir / "eight" / name, bytes);
    }
    const Outcome one = batch(dir, "new -j 1 -r one one.tmp");
    ASSERT_EQ(one.status, 0) << one.err;
    const Outcome eight = batch(dir, "new -j 8 -r one eight.tmp");
    ASSERT_EQ(eight.status, 0) << eight.err;
    const std::string made = read_bytes(dir / "one.tmp");
    EXPECT_NE(made.find("OWN_59"), std::string::npos);
    EXPECT_EQ(made, read_bytes(dir / "eight.tmp"));

    ASSERT_EQ(batch(dir, "apply -q -j 1 -r office.tmp one").status, 0);
    ASSERT_EQ(batch(dir, "apply -q -j 8 -r office.tmp eight").status, 0);
    for (int i = 0; i < 60; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "d%03d.dxf", i);
        EXPECT_EQ(read_bytes(dir / "one" / name), read_bytes(dir / "eight" / name)) << name;
    }
}

} // namespace
