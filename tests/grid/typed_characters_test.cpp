// SPDX-License-Identifier: MIT
// Characters beyond ASCII typed into cells, stored in the encoding the grid shows the template
// in; the strip that tells apart names the font cannot draw; a refused row shown in the grid.
#include "grid/grid_key_loop.h"
#include "platform/display_text.h"
#include "tests/dialogs/probe.h"
#include "tests/grid/grid_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace grid_fixture;
using session::Result;
using session::Session;

namespace {

// A drawing of today with one layer, its header naming its version and code page.
std::string drawing_of(const std::string& acadver, const std::string& code_page)
{
    return "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\n" + acadver + "\n" +
           (code_page.empty() ? "" : "  9\n$DWGCODEPAGE\n  3\n" + code_page + "\n") +
           "  0\nENDSEC\n  0\nSECTION\n  2\nTABLES\n  0\nTABLE\n  2\nLAYER\n  5\n2\n 70\n1\n"
           "  0\nLAYER\n  5\n10\n100\nAcDbSymbolTableRecord\n100\nAcDbLayerTableRecord\n  2\nWalls\n 70\n0\n"
           " 62\n7\n  6\nCONTINUOUS\n  0\nENDTAB\n  0\nENDSEC\n  0\nEOF\n";
}

// The message strip's text row, for a cursor on the first rows of a page.
bool strip_shows(const Framebuffer& screen, int colour, const std::string& glyphs)
{
    const int x = probe::mx - 4 * static_cast<int>(glyphs.size());
    return probe::text_at(screen, colour, glyphs.c_str(), x, probe::my + 43, probe::mx - 118, probe::mx + 118);
}

std::function<void()> one_row(std::string from, std::string to, TextEncoding encoding)
{
    return [from, to, encoding] {
        template_of(2)();
        template_table().store(0, from);
        template_table().store(3, to);
        set_table_text_encoding(encoding);
    };
}

} // namespace

TEST(TypedCharacters, AnAc1021DrawingTakesThemInUtf8AndSavesTheBytes)
{
    Session s;
    s.write_file("PLAN.DXF", drawing_of("AC1021", "ANSI_1252"));
    const Result r = s.run("Enter \"plan\" Enter Del \"T\" U+00FC \"r\" U+0416 Enter "
                           "F1 4xDown Enter \"out\" Enter a");
    ASSERT_TRUE(r.script_ran_out) << r.trace_text();
    EXPECT_EQ(template_table().text(3), "T\xC3\xBCr\xD0\x96");
    const auto saved = s.read_file("out.TMP");
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(*saved, "Walls\r\nCONTINUOUS\r\n7\r\nT\xC3\xBCr\xD0\x96\r\nCONTINUOUS\r\n7\r\n");
}

TEST(TypedCharacters, ACodePageDrawingRefusesWhatItsCodePageLacksOnTheStrip)
{
    Session s;
    s.write_file("PLAN.DXF", drawing_of("AC1015", "ANSI_1251"));
    // Ж is in code page 1251, ü is not: the strip says so while the typing goes on.
    const Result refused = s.run("Enter \"plan\" Enter Del U+0416 U+00FC");
    ASSERT_TRUE(refused.script_ran_out);
    EXPECT_TRUE(strip_shows(refused.screen, LIGHTRED, "!!!  NO U+00FC IN CP1251  !!!"));
    Session t;
    t.write_file("PLAN.DXF", drawing_of("AC1015", "ANSI_1251"));
    const Result r = t.run("Enter \"plan\" Enter Del U+0416 U+00FC \"1\" Enter");
    ASSERT_TRUE(r.script_ran_out);
    EXPECT_EQ(template_table().text(3), "\xC6"
                                        "1")
        << "nothing is stored for the refused character";
    // The strip is gone once the key after it is read, and the grid under it is whole again.
    EXPECT_EQ(probe::count_of(r.screen, LIGHTRED, probe::mx - 118, probe::my + 38, probe::mx + 118, probe::my + 52), 0);
}

TEST(TypedCharacters, AFileLoadedWithUtf8TextIsShownAndTypedInUtf8)
{
    Session s;
    s.write_file("U.TMP", "T\xC3\xBCr\r\nCONTINUOUS\r\n7\r\nX\r\nCONTINUOUS\r\n7\r\n");
    s.write_file("D.TMP", "M\x81LLER\r\nCONTINUOUS\r\n7\r\nX\r\nCONTINUOUS\r\n7\r\n");
    const Result utf8 = s.run("Down Enter \"u\" Enter Del U+00E9 Enter");
    ASSERT_TRUE(utf8.script_ran_out);
    EXPECT_EQ(table_text_encoding(), TextEncoding::Utf8);
    EXPECT_EQ(template_table().text(3), "\xC3\xA9");
    const Result dos = s.run("Down Enter \"d\" Enter Del U+00E9 Enter");
    ASSERT_TRUE(dos.script_ran_out);
    EXPECT_EQ(table_text_encoding(), TextEncoding::Cp437);
    EXPECT_EQ(template_table().text(3), "\x82");
}

TEST(CellStrip, NamesTheFontCannotDrawAreSpelledOutAndToldApart)
{
    Session s;
    const std::string frame = "\xE5\x9B\xBE\xE6\xA1\x86\xE5\xB1\x82";  // 图框层
    const std::string hidden = "\xE6\xB6\x88\xE9\x9A\x90\xE5\xB1\x82"; // 消隐层
    const Result a = s.run_grid("Right Left", one_row(frame, frame, TextEncoding::Utf8));
    const Result b = s.run_grid("Right Left", one_row(hidden, hidden, TextEncoding::Utf8));
    EXPECT_TRUE(strip_shows(a.screen, WHITE, "<U+56FE><U+6846><U+5C42>"));
    EXPECT_TRUE(strip_shows(b.screen, WHITE, "<U+6D88><U+9690><U+5C42>"));
    // A name of a code page decoded through iconv.
    const Result cyrillic =
        s.run_grid("Right Left", one_row("\xCF\xEB-1", "\xCF\xEB-1", encoding_for_code_page("ANSI_1251")));
    EXPECT_TRUE(strip_shows(cyrillic.screen, WHITE, "<U+041F><U+043B>-1"));

    // On a row the font draws whole there is no strip, and leaving the row takes it away.
    const Result moved = s.run_grid("Down", one_row(frame, frame, TextEncoding::Utf8));
    const Result plain = s.run_grid("Down", one_row("PLAIN", "PLAIN", TextEncoding::Utf8));
    EXPECT_TRUE(
        probe::same_area(moved.screen, plain.screen, probe::mx - 120, probe::my + 37, probe::mx + 120, probe::my + 53));
    const Result shown = s.run_grid("Down Up", one_row(frame, frame, TextEncoding::Utf8));
    EXPECT_FALSE(
        probe::same_area(shown.screen, plain.screen, probe::mx - 120, probe::my + 37, probe::mx + 120, probe::my + 53));
}

TEST(CellStrip, StandsAboveItsPlaceWhereTheCursorRowLiesUnderIt)
{
    Session s;
    // Row 12 of the page is screen line 17, under the strip's place: the strip moves up.
    const Result r = s.run_grid("12xDown", [] {
        template_of(14)();
        template_table().store(12 * 6, "\xE5\x9B\xBE");
        set_table_text_encoding(TextEncoding::Utf8);
    });
    ASSERT_EQ(grid_cursor.cursor_row, 12);
    const std::string glyphs = "<U+56FE>";
    EXPECT_TRUE(probe::text_at(r.screen, WHITE, glyphs.c_str(), probe::mx - 32, probe::my + 43 - 48, probe::mx - 118,
                               probe::mx + 118));
    EXPECT_TRUE(cursor_at(r.screen, 1, cursor_top_of_line(17)));
}

TEST(RefusedRow, TheGridPagesToTheRowWithTheCursorOnItsCell)
{
    const std::string drawing = "  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n100\nAcDbEntity\n  8\nwalls\n"
                                " 62\n1\n  0\nENDSEC\n  0\nEOF\n";
    Session s;
    s.write_file("NEW.DXF", drawing);
    auto thirty_rows = [] {
        auto& table = template_table();
        for (int r = 0; r < 30; ++r) {
            const std::string name = "L" + std::to_string(r);
            const std::string to_colour = r == 28 ? "300" : "7";
            const std::string to_name = r == 28 ? "Walls-New" : r == 29 ? "L/29" : name;
            const std::string cells[6] = {name, "CONTINUOUS", "7", to_name, "CONTINUOUS", to_colour};
            for (int c = 0; c < 6; ++c) {
                table.store(r * 6 + c, cells[c]);
            }
        }
        table.store(28 * 6, "WALLS");
        table.entry_count = 180;
    };
    const Result r = s.run_grid("F1 2xDown Enter \"new\" Enter", thirty_rows);
    ASSERT_TRUE(r.script_ran_out);
    EXPECT_EQ(s.read_file("NEW.DXF"), drawing);
    EXPECT_TRUE(probe::centred_line(probe::text_row(r.screen, WHITE, 43, 119),
                                    std::string_view("!!!  ROW 29: BAD COLOUR  !!!").size()));
    // Two rows are refused: the first is shown, and the box says how many there are.
    const char* note = "THE FIRST OF 2 ROWS REFUSED";
    EXPECT_TRUE(probe::text_at(r.screen, LIGHTGRAY, note, probe::mx - 4 * static_cast<int>(std::strlen(note)),
                               probe::my + 22, probe::mx - 188, probe::mx + 188));
    // Page two (rows 24 to 47), the cursor on row 29's colour: screen line 6 of the page.
    EXPECT_EQ(grid_cursor.cursor_row, 28);
    EXPECT_EQ(grid_cursor.cursor_column, 3);
    EXPECT_TRUE(outline_is(r.screen, 599, cursor_top_of_line(6), 624, cursor_top_of_line(6) + 12, YELLOW))
        << "the TO colour cell, beside the prompt box";
    EXPECT_GT(ink_in_cell(r.screen, 5, 5), 0) << "row 29's TO colour is drawn";
    // After the key the grid is there with the cursor where it was put.
    const Result after = s.run_grid("F1 2xDown Enter \"new\" Enter a", thirty_rows);
    EXPECT_TRUE(cursor_at(after.screen, 3, cursor_top_of_line(6)));
    EXPECT_GT(ink_in_cell(after.screen, 5, 1), 0);
}
