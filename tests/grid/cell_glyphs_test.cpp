// SPDX-License-Identifier: MIT
// Names beyond ASCII in the grid and the cell editor: shown through the table's encoding,
// stored and saved byte for byte as they were read.
#include "platform/display_text.h"
#include "tests/grid/grid_fixture.h"

#include <gtest/gtest.h>

using namespace grid_fixture;
using session::Result;
using session::Session;

namespace {

// One row whose FROM name is `name` (the TO side as the fixture makes it), read in `encoding`.
std::function<void()> row_named(std::string name, TextEncoding encoding)
{
    return [name, encoding] {
        template_of(1)();
        template_table().store(0, name);
        set_table_text_encoding(encoding);
    };
}

// The pixels of the FROM name cell of row 0.
std::vector<std::uint8_t> name_cell(const Framebuffer& screen)
{
    std::vector<std::uint8_t> cell;
    for (int y = row_y(0); y <= row_y(0) + 7; ++y) {
        for (int x = 15; x <= 145; ++x) {
            cell.push_back(screen.at(x, y));
        }
    }
    return cell;
}

} // namespace

TEST(CellGlyphs, TheSameLettersShowTheSameWhateverTheEncoding)
{
    // "MÜLLER ÉTÉ" as a DOS drawing, a UTF-8 drawing and a Windows-1252 drawing write it.
    Session s;
    const Result dos = s.run_grid("Down", row_named("M\x9ALLER \x90T\x90", TextEncoding::Cp437));
    EXPECT_EQ(template_table().text(0), "M\x9ALLER \x90T\x90");
    const Result utf8 = s.run_grid("Down", row_named("M\xC3\x9CLLER \xC3\x89T\xC3\x89", TextEncoding::Utf8));
    EXPECT_EQ(template_table().text(0), "M\xC3\x9CLLER \xC3\x89T\xC3\x89") << "the bytes stay as they were";
    const Result ansi = s.run_grid("Down", row_named("M\xDCLLER \xC9T\xC9", TextEncoding::Ansi1252));
    EXPECT_EQ(name_cell(utf8.screen), name_cell(dos.screen));
    EXPECT_EQ(name_cell(ansi.screen), name_cell(dos.screen));

    // The Ü is drawn: the cell differs from one with a plain U there.
    const Result plain = s.run_grid("Down", row_named("MULLER \x90T\x90", TextEncoding::Cp437));
    EXPECT_NE(name_cell(plain.screen), name_cell(dos.screen));
}

TEST(CellGlyphs, BytesWithoutAGlyphShowThePlaceholder)
{
    Session s;
    // A euro sign in UTF-8, and a control byte: one placeholder each.
    const Result odd = s.run_grid("Down", row_named("A\xE2\x82\xAC\x01", TextEncoding::Utf8));
    const Result boxes = s.run_grid("Down", row_named("A\x7F\x7F", TextEncoding::Cp437));
    EXPECT_EQ(name_cell(odd.screen), name_cell(boxes.screen));
}

TEST(CellGlyphs, SavedTemplateKeepsTheBytes)
{
    Session s;
    // F1, SAVE THIS TEMPLATE (the fifth item), the name, Enter, any key for the notice.
    Result r = s.run_grid("F1 4xDown Enter \"T\" Enter a Esc", row_named("M\xC3\x9CLLER", TextEncoding::Utf8));
    const auto saved = s.read_file("T.TMP");
    ASSERT_TRUE(saved.has_value()) << r.trace_text();
    EXPECT_EQ(saved->substr(0, 9), "M\xC3\x9CLLER\r\n");
}
