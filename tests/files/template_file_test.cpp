/*
 * Saves and loads template tables as text files, one entry to a CR LF line, in a scratch
 * directory. Tests build a table with table_of or write raw bytes with write_bytes, run one save
 * or load, then compare its status with the entries or bytes left behind. Where a load is to be
 * refused, the table is filled beforehand, so that an untouched table can be told from a cleared
 * one. Write faults are set outside the call that meets them and last until cleared. The last test
 * passes loaded tables on to check_template and their paths to check_template_target.
 */
#include "files/template_file.h"
#include "platform/safe_file.h"
#include "tests/support/scratch_dir.h"
#include "tests/table/tables.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class TemplateFile : public ::testing::Test {
protected:
    // GoogleTest runs this even when a fatal assertion has ended the test body early, so a fault
    // left set does not reach the next test.
    void TearDown() override { clear_io_fault(); }
    ScratchDir dir;
};

TEST_F(TemplateFile, SaveThenLoadGivesBackTheTemplate)
{
    // Nine entries are one row of six and half of another, so a file need not hold whole rows. The
    // empty entry must come back as an entry: it is saved as a bare CR LF and counts towards the
    // nine.
    const std::vector<std::string> entries = {"WALLS", "CONTINUOUS",         "7", "Walls new", "DASHED", "-7",
                                              "",      std::string(23, 'n'), "12"};
    const auto saved = table_of(entries);
    const auto path = dir / "PLAN.TMP";
    ASSERT_EQ(save_template_file(path, *saved).status, TemplateFileStatus::Ok);

    std::string expected;
    for (const std::string& e : entries) {
        expected += e + "\r\n";
    }
    EXPECT_EQ(read_bytes(path), expected); // exactly entry_count lines and nothing else

    auto loaded = std::make_unique<TemplateTable>();
    const TemplateFileResult result = load_template_file(path, *loaded);
    EXPECT_EQ(result.status, TemplateFileStatus::Ok);
    EXPECT_EQ(result.read.entries, 9);
    EXPECT_EQ(entries_of(*loaded), entries);
}

TEST_F(TemplateFile, EmptyTemplateIsAnEmptyFile)
{
    const auto empty = std::make_unique<TemplateTable>();
    const auto path = dir / "E.TMP";
    ASSERT_EQ(save_template_file(path, *empty).status, TemplateFileStatus::Ok);
    EXPECT_EQ(read_bytes(path), "");

    // The table starts with one entry, so the count of 0 below must come from the load and not
    // from a new table.
    auto loaded = table_of({"OLD"});
    EXPECT_EQ(load_template_file(path, *loaded).status, TemplateFileStatus::Ok);
    EXPECT_EQ(loaded->entry_count, 0);
    EXPECT_EQ(loaded->text(0), "OLD"); // past the new end, slots keep their text
}

TEST_F(TemplateFile, EachReadIsOneEntry)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> entries;
    };
    const std::string x24(24, 'x');
    const std::string x255(255, 'x');
    // 24 + 2 + 22 = 48 bytes but 47 characters, with the two-byte character right after the 24th
    // byte.
    const std::string y48 = std::string(24, 'y') + "\xd0\x9a" + std::string(22, 'Y'); // UTF-8 in it
    // The 255-byte case ends its three lines in LF, in CR LF and in nothing. In the Ctrl-Z cases
    // the B stands in a literal of its own because it is a hex digit: written in one piece, \x1aB
    // would be read as a single escape. A Ctrl-Z at the start of a line adds no empty entry, so
    // that case gives A alone.
    const std::vector<Case> cases = {
        {"bare LF", "A\nB\n", {"A", "B"}},
        {"CR LF", "A\r\nB\r\n", {"A", "B"}},
        {"empty line is an empty entry", "A\r\n\r\nB\r\n", {"A", "", "B"}},
        {"last line without newline", "A\r\nBC", {"A", "BC"}},
        {"24 characters are one entry", x24 + "\r\nNEXT\r\n", {x24, "NEXT"}},
        {"255 bytes are one entry, LF or CR LF", x255 + "\n" + y48 + "\r\n" + x255, {x255, y48, x255}},
        {"a long last line without newline", "A\r\n" + y48, {"A", y48}},
        {"Ctrl-Z inside a long line ends it",
         y48 + "\x1a"
               "B\r\n",
         {y48}},
        {"Ctrl-Z ends the file",
         "A\r\n\x1a"
         "B\r\n",
         {"A"}},
        {"blanks stay", " A B \r\n", {" A B "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_bytes(dir / "T.TMP", c.bytes);
        auto table = std::make_unique<TemplateTable>();
        ASSERT_EQ(load_template_file(dir / "T.TMP", *table).status, TemplateFileStatus::Ok);
        EXPECT_EQ(entries_of(*table), c.entries);
    }
}

TEST_F(TemplateFile, ShorterLoadLeavesNoTailAndKeepsLaterSlots)
{
    // Slot 0 goes from 17 characters to two: a copy that did not end the new text would leave
    // "ABNG LAYER NAME 1". Seven entries shrink to two, so slots 2 and 6 lie past the new end and
    // must keep their text.
    auto table = table_of({"LONG LAYER NAME 1", "CONTINUOUS", "7", "LONG LAYER NAME 1", "CONTINUOUS", "7", "SECOND"});
    write_bytes(dir / "S.TMP", "AB\r\nC\r\n");
    ASSERT_EQ(load_template_file(dir / "S.TMP", *table).status, TemplateFileStatus::Ok);
    EXPECT_EQ(table->entry_count, 2);
    EXPECT_EQ(table->text(0), "AB");
    EXPECT_EQ(table->text(1), "C");
    EXPECT_EQ(table->text(2), "7");
    EXPECT_EQ(table->text(6), "SECOND");
}

TEST_F(TemplateFile, TableCapacityIsTheLimitOfALoad)
{
    std::string lines;
    // Writes E0 to E2399, one line for each slot. The checks below use the plain number 2400, so a
    // change of table_slots shows up here.
    for (int i = 0; i < table_slots; ++i) {
        lines += "E" + std::to_string(i) + "\r\n";
    }
    write_bytes(dir / "FULL.TMP", lines);
    auto table = std::make_unique<TemplateTable>();
    TemplateFileResult full = load_template_file(dir / "FULL.TMP", *table);
    EXPECT_EQ(full.status, TemplateFileStatus::Ok);
    EXPECT_FALSE(full.read.truncated);
    EXPECT_EQ(table->entry_count, 2400);

    write_bytes(dir / "OVER.TMP", lines + "EXTRA1\r\nEXTRA2\r\n");
    // Two lines too many are no error: the status stays Ok and only the truncated flag tells of
    // the loss. The entries counted are the 2400 kept, not the 2402 in the file, and the last slot
    // holds E2399 rather than an extra line.
    TemplateFileResult over = load_template_file(dir / "OVER.TMP", *table);
    EXPECT_EQ(over.status, TemplateFileStatus::Ok);
    EXPECT_TRUE(over.read.truncated);
    EXPECT_EQ(over.read.entries, 2400);
    EXPECT_EQ(table->entry_count, 2400);
    EXPECT_EQ(table->text(2399), "E2399");
}

TEST_F(TemplateFile, MissingOrUnreadableFileIsNotPresent)
{
    auto table = table_of({"KEEP"});
    EXPECT_EQ(load_template_file(dir / "NONE.TMP", *table).status, TemplateFileStatus::NotPresent);
    // A directory exists under the name but cannot be read as a file. It gets the same answer as a
    // missing file, and the table stays as it was.
    std::filesystem::create_directory(dir / "DIR.TMP");
    EXPECT_EQ(load_template_file(dir / "DIR.TMP", *table).status, TemplateFileStatus::NotPresent);
    // Root may read a file whatever its permission bits say, so the locked file would load and the
    // check would fail.
    if (!running_as_root()) {
        write_bytes(dir / "LOCK.TMP", "X\r\n");
        std::filesystem::permissions(dir / "LOCK.TMP", std::filesystem::perms::none);
        EXPECT_EQ(load_template_file(dir / "LOCK.TMP", *table).status, TemplateFileStatus::NotPresent);
    }
    EXPECT_EQ(table->entry_count, 1);
    EXPECT_EQ(table->text(0), "KEEP");
}

// A line over 255 bytes refuses the whole file wherever it stands: the table, its count and
// the slots past it stay as they were, and the result says which line it was. The carriage
// return of a CR LF line end is no part of the line.
TEST_F(TemplateFile, ALineOver255BytesRefusesTheLoadAndKeepsTheTable)
{
    const std::vector<std::string> before = {"WALLS", "CONTINUOUS", "7", "WALLS", "CONTINUOUS", "7", "PAST"};
    // Exactly at the limit: each line is 257 bytes with its CR LF, but only the 255 before the
    // line end count.
    write_bytes(dir / "OK.TMP", std::string(255, 'a') + "\r\n" + std::string(255, 'b') + "\r\n");
    auto fits = table_of(before);
    ASSERT_EQ(load_template_file(dir / "OK.TMP", *fits).status, TemplateFileStatus::Ok);
    EXPECT_EQ(fits->entry_count, 2);

    for (const char* eol : {"\r\n", "\n"}) {
        SCOPED_TRACE(eol);
        // The long line comes third, after two good ones. A load that filled the table while
        // reading would have replaced WALLS and CONTINUOUS by A and B before it met the line;
        // long_line counts from 1 and so is 3.
        write_bytes(dir / "LONG.TMP", "A\r\nB\r\n" + std::string(256, 'c') + eol + "D\r\n");
        auto table = table_of(before);
        // Lowers the count below the seven entries stored, so that PAST in slot 6 lies past the
        // end. The loop below runs over all seven and so checks that slot too.
        table->entry_count = 6;
        const TemplateFileResult result = load_template_file(dir / "LONG.TMP", *table);
        EXPECT_EQ(result.status, TemplateFileStatus::LineTooLong);
        EXPECT_EQ(result.read.long_line, 3);
        EXPECT_EQ(table->entry_count, 6);
        for (std::size_t i = 0; i < before.size(); ++i) {
            EXPECT_EQ(table->text(static_cast<int>(i)), before[i]);
        }
    }

    // The layer list goes the same way, and is deleted all the same.
    const auto list = dir / layer_list_file_name;
    write_bytes(list, std::string(300, 'L') + "\r\n");
    auto table = table_of(before);
    EXPECT_EQ(read_layer_list(list, *table).status, TemplateFileStatus::LineTooLong);
    EXPECT_EQ(table->text(0), "WALLS");
    EXPECT_FALSE(std::filesystem::exists(list));
}

TEST_F(TemplateFile, LongEntriesAreSavedWhole)
{
    // The long entries are 32 bytes, 255 bytes (the most a load takes) and 45 bytes, the last with
    // two two-byte characters in front. The short ones between them show that a long line does not
    // spill into its neighbours.
    const std::vector<std::string> entries = {
        "xref-Bishop-Overland-08$0$A-WALL",         "CONTINUOUS", "7", std::string(255, 'z'),
        "\xd0\x9a\xd0\xb0 " + std::string(40, 'd'), "3"};
    const auto path = dir / "LONG.TMP";
    ASSERT_EQ(save_template_file(path, *table_of(entries)).status, TemplateFileStatus::Ok);
    std::string expected;
    for (const std::string& e : entries) {
        expected += e + "\r\n";
    }
    EXPECT_EQ(read_bytes(path), expected);
    auto loaded = std::make_unique<TemplateTable>();
    ASSERT_EQ(load_template_file(path, *loaded).status, TemplateFileStatus::Ok);
    EXPECT_EQ(entries_of(*loaded), entries);
}

TEST_F(TemplateFile, LayerListIsReadThenDeleted)
{
    const auto list = dir / layer_list_file_name;
    write_bytes(list, "WALLS\r\nCONTINUOUS\r\n7\r\nWALLS\r\nCONTINUOUS\r\n7\r\n");
    auto table = std::make_unique<TemplateTable>();
    const TemplateFileResult result = read_layer_list(list, *table);
    EXPECT_EQ(result.status, TemplateFileStatus::Ok);
    EXPECT_EQ(table->entry_count, 6);
    EXPECT_EQ(table->text(3), "WALLS");
    EXPECT_FALSE(std::filesystem::exists(list));

    // The first read deleted the list, so a second one finds nothing: a list can be taken only
    // once.
    EXPECT_EQ(read_layer_list(list, *table).status, TemplateFileStatus::NotPresent);
}

TEST_F(TemplateFile, SaveReplacesAnExistingFile)
{
    const auto path = dir / "OLD.TMP";
    write_bytes(path, "ONE\r\nTWO\r\nTHREE\r\nFOUR\r\n");
    // Owner read and write plus group read, mode 640. The new file must end up with the same bits,
    // so a save that puts a new file in place of the old has to carry them over.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                           std::filesystem::perms::group_read);
    ASSERT_EQ(save_template_file(path, *table_of({"NEW"})).status, TemplateFileStatus::Ok);
    EXPECT_EQ(read_bytes(path), "NEW\r\n");
    // The mask keeps the nine read, write and execute bits and leaves set-id and sticky bits out
    // of the comparison.
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read);
    // Nothing but the template is left in the directory.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
}

TEST_F(TemplateFile, FailedSaveLeavesTheOldFileUntouched)
{
    const auto path = dir / "OLD.TMP";
    const std::string old = "ONE\r\nTWO\r\n";
    // Makes the save fail at each of three steps in turn. The old file is written again every
    // round, so each round starts from the same bytes.
    for (IoStep step : {IoStep::Create, IoStep::Write, IoStep::Rename}) {
        SCOPED_TRACE(static_cast<int>(step));
        write_bytes(path, old);
        inject_io_fault(step);
        const TemplateFileResult result = save_template_file(path, *table_of({"NEW", "X"}));
        // Cleared before the checks, so that the fault covers the save alone.
        clear_io_fault();
        EXPECT_EQ(result.status, TemplateFileStatus::WriteFailed);
        EXPECT_TRUE(result.error);
        EXPECT_EQ(read_bytes(path), old);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()),
                  1)
            << "a scratch file was left behind";
    }
    EXPECT_EQ(save_template_file(dir / "no-dir" / "A.TMP", *table_of({"A"})).status, TemplateFileStatus::WriteFailed);
    // A directory of the template's name is not replaced by a file.
    std::filesystem::create_directory(dir / "D.TMP");
    // The file inside shows whether the directory survived: a save that removed it to make room
    // would lose "kept".
    write_bytes(dir / "D.TMP" / "inside", "kept");
    EXPECT_EQ(save_template_file(dir / "D.TMP", *table_of({"A"})).status, TemplateFileStatus::WriteFailed);
    EXPECT_EQ(read_bytes(dir / "D.TMP" / "inside"), "kept");
}

} // namespace

// A last line without its line end, longer than everything before it and shorter than a
// read, loads whole: it once came from bytes the reader had just moved ("LLSLS").
TEST(TemplateFileEnd, ALastLineLongerThanTheRestLoadsWhole)
{
    ScratchDir dir;
    // The last lines have 5 and 18 bytes, against 3 bytes before them. Only the first pair spells
    // out its type, which fixes the element type for the second.
    for (const auto& [bytes, last] : {std::pair<std::string, std::string>{"A\r\nWALLS", "WALLS"},
                                      {"0\r\nLAYER-ZERO-RENAMED", "LAYER-ZERO-RENAMED"}}) {
        write_bytes(dir / "T.TMP", bytes);
        auto table = std::make_unique<TemplateTable>();
        ASSERT_EQ(load_template_file(dir / "T.TMP", *table).status, TemplateFileStatus::Ok);
        EXPECT_EQ(table->entry_count, 2);
        EXPECT_EQ(table->text(1), last);
    }
}

#include "files/input_kind.h"

namespace {

// What is read as a template: anything but a drawing, however many lines it has. What a new
// template may replace unasked: only an empty file or whole rows.
TEST_F(TemplateFile, AnyNumberOfLinesIsATemplateOnlyADrawingIsNot)
{
    // The two answers are separate. Seven lines are read as a template, but 7 is one row of six
    // and one line over, so the file is not replaced unasked. Six lines without the last line end
    // still count as a whole row. A line "0" alone makes no drawing: the row of layer 0 passes,
    // while 0 followed by SECTION or EOF does not.
    const struct {
        const char* what;
        std::string bytes;
        bool template_read;
        bool replaced_unasked;
    } cases[] = {
        {"empty", "", true, true},
        {"a whole row", "WALLS\r\nDASHED\r\n1\r\nW2\r\nH2\r\n3\r\n", true, true},
        {"two lines", "WALLS\r\nDASHED\r\n", true, false},
        {"four lines", "WALLS\r\nDASHED\r\n1\r\nW2\r\n", true, false},
        {"a row without its last line end", "WALLS\r\nDASHED\r\n1\r\nW2\r\nH2\r\n3", true, true},
        {"seven lines", "WALLS\nDASHED\n1\nW2\nH2\n3\nDOORS\n", true, false},
        {"layer 0 and colour 0 in a row", "0\r\nCONTINUOUS\r\n0\r\n0\r\nCONTINUOUS\r\n0\r\n", true, true},
        {"a drawing's head", "  0\r\nSECTION\r\n  2\r\nHEADER\r\n  0\r\nENDSEC\r\n", false, false},
        {"a drawing after a byte order mark", "\xEF\xBB\xBF  0\r\nSECTION\r\n  2\r\nHEADER\r\n", false, false},
        {"an EOF pair", "WALLS\r\n0\r\nEOF\r\n", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto path = dir / "T.TMP";
        write_bytes(path, c.bytes);
        auto table = std::make_unique<TemplateTable>();
        const TemplateFileResult read = load_template_file(path, *table);
        // A drawing loads with status Ok as well, since its lines are ordinary text to the loader;
        // it takes check_template to turn it away.
        ASSERT_EQ(read.status, TemplateFileStatus::Ok);
        // Both checks give a value that is true when they object, so the negation means accepted.
        EXPECT_EQ(!check_template(*table, read.read.entries), c.template_read);
        EXPECT_EQ(!check_template_target(path), c.replaced_unasked);
    }
    // With no file under the name there is nothing to lose, so there is no objection.
    EXPECT_FALSE(check_template_target(dir / "NONE.TMP"));
}

} // namespace
