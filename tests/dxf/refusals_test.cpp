// The tables of refusals: every row, in every table, read as the screens and the batch tool
// read it.
#include "dxf/rewrite_status.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// Each row's strip text fits the strip in the style of the others, its terminal text says
// something once composed (every "{}" filled), and no two outcomes share a strip text but the
// pairs listed in `shared`, which the screen does not tell apart on purpose.
template <class Outcome, std::size_t N>
void check_rows(const Refusal<Outcome> (&table)[N], const std::function<std::string(Outcome)>& compose,
                const std::set<std::pair<Outcome, Outcome>>& shared)
{
    // An ASSERT below that fails leaves this function at once, so later rows of that table go
    // unread; the calling test still goes on to its next table.
    for (std::size_t i = 0; i < N; ++i) {
        const Refusal<Outcome>& row = table[i];
        const std::string line = row.line;
        SCOPED_TRACE(line);
        // The frame takes ten of the 30 characters, "!!!  " in front and "  !!!" behind, which
        // leaves 20 for the text. "!!!  DISK FULL  !!!" has 9 characters of text and 19 in all.
        EXPECT_LE(line.size(), 30u);
        // This has to be an ASSERT: with fewer than ten characters the unsigned `size() - 10`
        // would wrap, and with exactly ten the text would be empty, where front() and back() are
        // undefined. Eleven characters leave at least one to look at.
        ASSERT_GT(line.size(), 10u);
        EXPECT_EQ(line.substr(0, 5), "!!!  ");
        EXPECT_EQ(line.substr(line.size() - 5), "  !!!");
        const std::string text = line.substr(5, line.size() - 10);
        // Together with the frame checks this pins the padding at exactly two spaces on each side.
        EXPECT_NE(text.front(), ' ');
        EXPECT_NE(text.back(), ' ');
        for (const char c : text) {
            EXPECT_FALSE(c >= 'a' && c <= 'z') << "the strip is written in capitals";
        }
        const std::string message = compose(row.outcome);
        EXPECT_FALSE(message.empty());
        EXPECT_EQ(message.find("{}"), std::string::npos) << message;
        // Starting at i + 1 compares each pair of rows once, the earlier row first. A pair in
        // `shared` must therefore be listed in table order; the other way round the lookup misses
        // it and the test fails.
        for (std::size_t k = i + 1; k < N; ++k) {
            if (line == table[k].line) {
                EXPECT_TRUE(shared.contains({row.outcome, table[k].outcome})) << "row " << k << " has it too";
            }
        }
    }
}

// One error serves all the tables. Its wording comes from the C library, so expected texts are
// built from message() and not from a literal.
const std::error_code io_error(EIO, std::generic_category());

TEST(Refusals, EveryRowFitsTheStripAndSaysSomethingOnATerminal)
{
    {
        // The braces end each trace with its table, so a failure in a later table does not carry
        // the name of an earlier one.
        SCOPED_TRACE("rewrite");
        // Naming the outcome type lets the lambda convert to std::function and the braces to the
        // set; the row count N is still deduced from the array.
        check_rows<RewriteStatus>(rewrite_refusals,
                                  [](RewriteStatus status) {
                                      // Each status gets the same error, whether or not its
                                      // message shows one, so a row that needs a reason has
                                      // something to fill in. The scan table gets line numbers in
                                      // the same way.
                                      return rewrite_status_message({status, io_error, 0, {}});
                                  },
                                  {});
    }
    {
        SCOPED_TRACE("scan");
        check_rows<ScanStatus>(scan_refusals,
                               [](ScanStatus status) { return scan_status_message(status, io_error, 7, 13); },
                               {{ScanStatus::ListCreateFailed, ScanStatus::ListWriteFailed}});
    }
    {
        SCOPED_TRACE("template file");
        check_rows<TemplateFileStatus>(template_file_refusals,
                                       [](TemplateFileStatus status) {
                                           // The long line number is set for each status too, so
                                           // the row that names a line has one.
                                           TemplateFileResult result;
                                           result.status = status;
                                           result.error = io_error;
                                           result.read.long_line = 9;
                                           return template_file_status_message(result, "PLAN.TMP");
                                       },
                                       {});
    }
}

// The rows above are checked for having a message at all; here the whole text is compared, so a
// changed word, number or reason shows up.
TEST(Refusals, WhatVariesIsComposedIntoTheFixedText)
{
    const std::string io = io_error.message();
    struct Case {
        std::string composed;
        std::string expected;
    };
    TemplateFileResult long_line;
    long_line.status = TemplateFileStatus::LineTooLong;
    long_line.read.long_line = 40;
    TemplateFileResult unreadable;
    unreadable.status = TemplateFileStatus::ReadFailed;
    unreadable.error = io_error;
    const Case cases[] = {
        // The line of the layer list names its layer (six lines a layer); unknown, "a layer".
        {scan_status_message(ScanStatus::ListLineTooLong, {}, 0, 12),
         "layer 2 has a name or line type longer than 255 bytes"},
        {scan_status_message(ScanStatus::ListLineTooLong, {}, 0, 13),
         "layer 3 has a name or line type longer than 255 bytes"},
        {scan_status_message(ScanStatus::ListLineTooLong, {}), "a layer has a name or line type longer than 255 bytes"},
        {scan_status_message(ScanStatus::NotPairs, {}, 7, 13), "does not read as group-code/value pairs (line 7)"},
        // The system's reason follows a failure to open, read or write, never a refusal.
        {scan_status_message(ScanStatus::NotPresent, io_error), "cannot be opened: " + io},
        {scan_status_message(ScanStatus::ListWriteFailed, io_error), "cannot write the layer list: " + io},
        {scan_status_message(ScanStatus::NotRegular, make_error_code(FileRefusal::NotRegular)),
         "not a regular file (a device, FIFO or socket)"},
        {template_file_status_message(long_line, "a.tmp"),
         "template a.tmp: line 40 is longer than 255 bytes; nothing was loaded"},
        {template_file_status_message(unreadable, "a.tmp"), "reading template a.tmp failed: " + io},
        {rewrite_status_message({RewriteStatus::ScratchName, {}, 0, {}}),
         "the names TESTER.CT2 and TEMPFILE.CT2 are the program's scratch files, never a drawing; the drawing is "
         "unchanged"},
        {rewrite_status_message({RewriteStatus::WriteFailed, io_error, 0, {}}),
         "writing the scratch file TESTER.CT2 failed (" + io + "); the drawing is unchanged"},
        {rewrite_status_message({RewriteStatus::InUse, make_error_code(FileRefusal::InUse), 0, {}}),
         "another run is rewriting this drawing now; try again when it has finished; the drawing is unchanged"},
        {rewrite_status_message({RewriteStatus::Changed, io_error, 0, {}}), "changed during the run; left as it is"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.composed, c.expected);
    }
}

} // namespace
