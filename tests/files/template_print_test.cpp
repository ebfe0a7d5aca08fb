/*
 * Compares the listing made from a template table, byte for byte, with text put together from
 * headings, entries and dots. Expected text is written with bare newlines and goes through crlf
 * once, just before the comparison. A row is six entries, three for each side; names and line
 * types are filled to 17 characters and colours are not. The last test also switches the text
 * encoding, which is held outside the table and decides how many characters a name is counted as.
 */
#include "files/template_print.h"
#include "platform/display_text.h"
#include "tests/table/tables.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Puts a carriage return before each newline without looking at what precedes it, so text that
// already has CR LF would come out with two carriage returns.
std::string crlf(std::string text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n') {
            out += '\r';
        }
        out += c;
    }
    return out;
}

const std::string headings = "  Ver.2(Bata)" + std::string(8, ' ') + "S T R A V I K O N" + std::string(10, ' ') +
                             listing_maker_notice + "\n\n\n\n\n" + "       *** LAYER INFO FROM ***" +
                             std::string(17, ' ') + "*** LAYER INFO TO ***\n\n\n" +
                             "Layer Name       Line Type       Clr    Layer Name       Line Type       Clr\n\n";

// The fill after a name or line type is 17 less the characters it shows: WALLS has five and takes
// dots(12).
std::string dots(std::size_t n)
{
    return std::string(n, '.');
}

TEST(TemplatePrint, EmptyTemplatePrintsOnlyTheHeadings)
{
    const auto table = std::make_unique<TemplateTable>();
    // Slot 0 holds text but no row is expected: what is printed depends on the entry count, not on
    // what the slots hold.
    table->store(0, "NOT PRINTED");
    EXPECT_EQ(format_listing(*table), crlf(headings));
}

TEST(TemplatePrint, ColumnHeadingLabelsSitAtTheirColumns)
{
    const std::string heading = "Layer Name       Line Type       Clr    Layer Name       Line Type       Clr";
    // Columns count from 0. The line type starts at 17 in heading and rows alike, but Clr stands
    // at 33, one column before the colour at 17 + 17 = 34. The to side starts at 40, after a
    // one-digit colour and five blanks.
    EXPECT_EQ(heading.find("Line Type"), 17u);
    EXPECT_EQ(heading.find("Clr"), 33u);
    EXPECT_EQ(heading.find("Layer Name", 1), 40u);
    EXPECT_EQ(heading.find("Line Type", 20), 57u);
    EXPECT_EQ(heading.rfind("Clr"), 73u);
    EXPECT_NE(format_listing(*std::make_unique<TemplateTable>()).find(heading + "\r\n\r\n"), std::string::npos);
}

TEST(TemplatePrint, OneRow)
{
    // An empty name still takes its whole column, 17 dots, and 16 characters leave room for one.
    const auto table = table_of({"WALLS", "CONTINUOUS", "7", "", std::string(16, 'S'), "12"});
    const std::string row = "WALLS" + dots(12) + "CONTINUOUS" + dots(7) + "7" + "     " + dots(17) +
                            std::string(16, 'S') + "." + "12" + "\n\n";
    EXPECT_EQ(format_listing(*table), crlf(headings + row));
}

TEST(TemplatePrint, SeventeenCharactersGetNoDots)
{
    // 17 characters just fill the column and 20 run past it. Neither gets a dot or a blank, so the
    // next piece follows at once.
    const std::string name17(17, 'N'), name20(20, 'M');
    const auto table = table_of({name17, name20, "1", "A", "B", "2"});
    const std::string row = name17 + name20 + "1     " + "A" + dots(16) + "B" + dots(16) + "2\n\n";
    EXPECT_EQ(format_listing(*table), crlf(headings + row));
}

// Names and line types of 24 bytes and more are printed whole, the line running on, with one
// blank after each so that it does not join the next piece; colours are printed whole too.
TEST(TemplatePrint, LongEntriesArePrintedWholeWithABlankAfter)
{
    const std::string xref = "xref-Bishop-Overland-08$0$A-WALL";
    const std::string type24(24, 'T'), to255(255, 'W'), colour30(30, '0');
    // The 23-character line type has no blank after it while the 24-character one does, which
    // fixes where the blank begins.
    const auto table = table_of({xref, type24, "7", to255, std::string(23, 'h'), colour30});
    const std::string row =
        xref + " " + type24 + " " + "7     " + to255 + " " + std::string(23, 'h') + colour30 + "\n\n";
    EXPECT_EQ(format_listing(*table), crlf(headings + row));
}

TEST(TemplatePrint, EveryThirdRowEndsAGroup)
{
    // Four rows, so that one follows the end of a group. The third, r == 2, gets two more newlines
    // after its usual two; the fourth starts a new group and gets none.
    std::vector<std::string> entries;
    for (int r = 0; r < 4; ++r) {
        const std::string n = std::to_string(r);
        for (const char* e : {"L", "T", "1", "L", "T", "1"}) {
            entries.push_back(e + n);
        }
    }
    const auto table = table_of(entries);
    std::string expected = headings;
    for (int r = 0; r < 4; ++r) {
        const std::string n = std::to_string(r);
        expected += "L" + n + dots(15) + "T" + n + dots(15) + "1" + n + "     " + "L" + n + dots(15) + "T" + n +
                    dots(15) + "1" + n + "\n\n";
        if (r == 2) {
            expected += "\n\n";
        }
    }
    EXPECT_EQ(format_listing(*table), crlf(expected));
}

TEST(TemplatePrint, PartialLastRowEndsWithoutNewline)
{
    // The row stops after its fourth entry: the to name still gets its dots, but no line end
    // follows.
    const auto table = table_of({"A", "B", "7", "C"});
    EXPECT_EQ(format_listing(*table), crlf(headings + "A" + dots(16) + "B" + dots(16) + "7     " + "C" + dots(16)));
}

TEST(TemplatePrint, WideColourShiftsTheToSide)
{
    const auto narrow = format_listing(*table_of({"A", "B", "7", "C", "D", "7"}));
    const auto wide = format_listing(*table_of({"A", "B", "-256", "C", "D", "7"}));
    // The search starts past the headings, whose Clr also holds a capital C. The to name stands at
    // 17 + 17 + 1 + 5 = 40; -256 is three characters wider than 7 and moves it to 43.
    const std::size_t row = crlf(headings).size();
    EXPECT_EQ(narrow.find('C', row) - row, 40u);
    EXPECT_EQ(wide.find('C', row) - row, 43u);
}

TEST(TemplatePrint, StreamGetsTheSameBytes)
{
    const auto table = table_of({"A", "B", "7"});
    std::ostringstream out;
    write_listing(out, *table);
    EXPECT_EQ(out.str(), format_listing(*table));
}

} // namespace

TEST(TemplatePrint, NamesAreFilledByTheCharactersTheyShow)
{
    // "MÜLLER" is six characters: in UTF-8 seven bytes, in code page 437 six. The bytes go out
    // as they are; the dots make both seventeen characters wide.
    const auto table = table_of({"M\xC3\x9CLLER",
                                 "D\xC3\x89"
                                 "CAL\xC3\x89",
                                 "1", "M\x9ALLER", "X", "2"});
    set_table_text_encoding(TextEncoding::Utf8);
    const std::string listing = format_listing(*table);
    // The listing above is already made, so this affects only the last check. There the same name
    // counts as seven characters, one for each byte, and gets 10 dots instead of 11.
    set_table_text_encoding(TextEncoding::Cp437);
    const std::string row = "M\xC3\x9CLLER" + dots(11) +
                            "D\xC3\x89"
                            "CAL\xC3\x89" +
                            dots(11) + "1     " + "M\x9ALLER" + dots(11) + "X" + dots(16) + "2\n\n";
    // The code page 437 name in a UTF-8 table is not valid UTF-8: its byte shows as one
    // placeholder. In a code page 437 table every byte is a character.
    EXPECT_EQ(listing, crlf(headings + row));
    EXPECT_EQ(format_listing(*table).substr(crlf(headings).size(), 7 + 10), "M\xC3\x9CLLER" + dots(10));
}
