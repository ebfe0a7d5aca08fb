// Names as drawings are named today in the name prompts: long, in folders, in any language;
// Tab completion; several files that one name matches ignoring case; the notice that names
// the folder searched.
#include "app/program_state.h"
#include "dialogs/dialog.h"
#include "platform/graphics/graphics.h"
#include "table/template_table.h"
#include "tests/dialogs/probe.h"
#include "tests/support/session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace probe;

namespace {

int table_rows()
{
    return template_table().entry_count / 6;
}

void make_folder(const session::Session& s, const char* name)
{
    std::filesystem::create_directories(s.directory() / name);
}

// Where a fitted line of `glyphs` in `cells` cells, centred on the screen, starts: a cut one
// fills all its cells.
int fitted_x(std::size_t glyphs, int cells)
{
    return mx - 4 * std::min(static_cast<int>(glyphs), cells);
}

} // namespace

TEST(WindowNames, LongNamesFoldersAndOtherLanguagesFindTheirDrawings)
{
    struct Case {
        const char* what;
        const char* file;
        const char* typed; // in a key script's quotes
    };
    const Case cases[] = {
        {"a name of 40 characters", "Site-plan-of-the-north-wing-level-2-rev7.dxf",
         "SITE-PLAN-OF-THE-NORTH-WING-LEVEL-2-REV7"},
        {"a subfolder", "sub/Plan.Dxf", "sub/PLAN"},
        {"a folder below a folder, and a name beyond ASCII", "sub/deep/T\xC3\xBCr-\xD0\xBF\xD0\xBB\xD0\xB0\xD0\xBD.dxf",
         "sub/deep/T\xC3\xBCr-\xD0\xBF\xD0\xBB\xD0\xB0\xD0\xBD"},
    };
    ASSERT_EQ(std::string_view(cases[0].typed).size(), 40u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        session::Session s;
        make_folder(s, "sub/deep");
        s.write_file(c.file, two_layers);
        const session::Result r = s.run(std::string("Enter \"") + c.typed + "\" Enter");
        ASSERT_TRUE(r.script_ran_out);
        EXPECT_EQ(table_rows(), 2) << r.trace_text();
        EXPECT_EQ(template_table().text(6), "Doors");
    }
}

TEST(WindowNames, ALongNameScrollsOnTheStripBehindACutMark)
{
    session::Session s;
    const std::string name = "Site-plan-of-the-north-wing-level-2-rev7";
    const session::Result r = s.run("Enter \"" + name + "\"");
    ASSERT_TRUE(r.script_ran_out);
    EXPECT_EQ(InputBuffer.text(), name) << "every character is kept";
    // The strip shows the last 28 characters after the mark, the mark in the first cell.
    const std::string tail = name.substr(name.size() - 28);
    EXPECT_TRUE(text_at(r.screen, WHITE, tail.c_str(), mx - 108, my + 43, mx - 108, mx + 119));
    EXPECT_GT(count_of(r.screen, WHITE, mx - 116, my + 43, mx - 109, my + 50), 6) << "the cut mark";
    // Eighteen characters still fit where typing starts, uncut.
    session::Session t;
    const session::Result short_name = t.run("Enter \"ABCDEFGHIJKLMNOPQR\"");
    EXPECT_TRUE(text_at(short_name.screen, WHITE, "ABCDEFGHIJKLMNOPQR", mx - 30, my + 43, mx - 119, mx + 119));
}

TEST(WindowNames, TabCompletesFromTheFolderInNameOrderAndShiftTabGoesBack)
{
    struct Case {
        const char* keys;
        const char* text;
    };
    const Case cases[] = {
        {"\"si\" Tab", "SITE-A"},
        {"\"si\" Tab Tab", "site-b"},
        {"\"si\" 3xTab", "Site-c"},
        {"\"si\" 4xTab", "SITE-A"}, // round to the first
        {"\"si\" 3xTab ShiftTab", "site-b"},
        {"\"si\" 3xTab 2xShiftTab", "SITE-A"},
        {"\"si\" ShiftTab", "Site-c"},
        {"\"SI\" Tab", "SITE-A"}, // what was typed is matched ignoring case
        {"\"si\" Tab \"x\"", "SITE-Ax"},
        {"\"si\" Tab \"x\" Tab", "SITE-Ax"}, // nothing begins so: the text stays
        {"\"si\" Tab Backspace", ""},
        {"\"zz\" Tab", "zz"},
        {"Tab", "other"}, // the first key clears the old text; everything completes
        {"\"sub/p\" Tab", "sub/Plan"},
        {"\"sub/\" 2xTab", "sub/q"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        session::Session s;
        make_folder(s, "sub");
        make_folder(s, "site-d.dxf"); // a folder is no drawing
        for (const char* name :
             {"site-b.dxf", "SITE-A.DXF", "Site-c.Dxf", "other.dxf", "site-z.tmp", "sub/Plan.dxf", "sub/q.DXF"}) {
            s.write_file(name, two_layers);
        }
        const session::Result r = s.run(std::string("Enter ") + c.keys);
        ASSERT_TRUE(r.script_ran_out);
        EXPECT_EQ(InputBuffer.text(), c.text);
        const std::string shown = c.text;
        if (!shown.empty()) {
            EXPECT_TRUE(text_at(r.screen, WHITE, shown.c_str(), mx - 30, my + 43, mx - 119, mx + 119));
        }
    }
    // LOAD completes from the templates, and Enter opens what Tab gave.
    session::Session s;
    s.write_file("site-z.tmp", "A\nB\n1\nC\nD\n2\n");
    s.write_file("site-a.dxf", two_layers);
    const session::Result r = s.run("Down Enter \"s\" Tab Enter");
    ASSERT_TRUE(r.script_ran_out);
    EXPECT_EQ(table_rows(), 1);
    EXPECT_EQ(template_table().text(3), "C");
}

TEST(WindowNames, ANameThatSeveralFilesMatchIgnoringCaseIsRefused)
{
    struct Case {
        const char* what;
        const char* keys;
        const char* first;
        const char* second;
    };
    const Case cases[] = {
        {"START", "Enter \"plan\" Enter", "plan.dxf", "PLAN.DXF"},
        // A file of exactly the name is one candidate among the rest, never chosen over them.
        {"START, one of them named exactly so", "Enter \"plan\" Enter", "plan.DXF", "PLAN.DXF"},
        {"EDIT", "Esc F1 2xDown Enter \"Plan\" Enter", "plan.dxf", "PLAN.DXF"},
        {"LOAD", "Down Enter \"t\" Enter", "t.tmp", "T.TMP"},
        {"SAVE", "Esc F1 4xDown Enter \"t\" Enter", "t.tmp", "T.TMP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        session::Session s;
        const std::string one = std::string(two_layers), other = "A\nB\n1\nC\nD\n2\n";
        s.write_file(c.first, one);
        s.write_file(c.second, other);
        const session::Result r = s.run(c.keys);
        ASSERT_TRUE(r.script_ran_out);
        EXPECT_TRUE(centred_line(text_row(r.screen, WHITE, 43, 119), std::string_view(several_match_text).size()));
        // Their names above the strip.
        const std::string names = std::string(c.first) + "  " + c.second;
        const std::string sorted = std::string(c.second) + "  " + c.first;
        EXPECT_TRUE(
            text_at(r.screen, LIGHTGRAY, sorted.c_str(), fitted_x(sorted.size(), 46), my + 22, mx - 188, mx + 188))
            << names;
        EXPECT_EQ(template_table().entry_count, 0);
        EXPECT_EQ(s.read_file(c.first), one);
        EXPECT_EQ(s.read_file(c.second), other);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(s.directory()), {}), 2);
    }
}

TEST(NotPresentNotice, NamesTheFolderThatWasSearchedAndFitsALongName)
{
    session::Session s;
    make_folder(s, "sub");
    const session::Result r = s.run("Down Enter \"sub/a-name-much-too-long-for-the-strip\" Enter");
    ASSERT_TRUE(r.script_ran_out);
    const std::string notice = "sub/a-name-much-too-long-for-the-strip.TMP is not present";
    EXPECT_EQ(InputBuffer.text(), notice);
    // The notice's end, after the cut mark, in yellow on the strip.
    EXPECT_TRUE(
        text_at(r.screen, YELLOW, notice.substr(notice.size() - 28).c_str(), mx - 108, my + 43, mx - 108, mx + 119));
    // The folder, whole or its end, in light grey above it.
    const std::string where = "in " + std::filesystem::canonical(s.directory() / "sub").string();
    const std::string shown = where.size() <= 46 ? where : where.substr(where.size() - 45);
    const int x = where.size() <= 46 ? fitted_x(where.size(), 46) : mx - 184 + 8;
    EXPECT_TRUE(text_at(r.screen, LIGHTGRAY, shown.c_str(), x, my + 22, x, mx + 188)) << where;
}
