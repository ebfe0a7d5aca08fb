/*
 * Prints to a private CUPS scheduler and checks the bytes delivered, the queue chosen and the
 * message given on refusal. SetUp starts a scheduler for each test; the test adds its queues,
 * calls print_text_job and then reads what the capture device stored or counts the jobs left. The
 * environment variables that steer CUPS belong to the whole process, so the fixture clears them
 * around each test. Where the scheduler cannot start, the tests are skipped, not failed.
 */
#include "platform/printer/printer.h"
#include "tests/platform/printer/private_cups.h"

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

class PrinterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Either variable, inherited from the caller's shell, would beat the default queue that
        // the tests set with lpadmin -d.
        unsetenv("LPDEST");
        unsetenv("PRINTER");
        std::string why;
        // GoogleTest runs TearDown after a skip as well, so a folder left by a failed start is
        // still removed.
        if (!cups.start(why))
            GTEST_SKIP() << "no private print spooler: " << why;
    }
    void TearDown() override
    {
        cups.stop();
        unsetenv("LPDEST");
        unsetenv("CUPS_SERVER");
        // Makes libcups drop the socket it has cached, which would otherwise point later calls in
        // this process at a scheduler that is gone.
        cupsSetServer(nullptr);
    }

    PrivateCups cups;
};

// What the listing holds that a spooler or a filter could alter: CR LF line ends, runs of
// blanks, dots, a form feed, bytes above 127, and more than one write's worth of data.
std::string awkward_bytes()
{
    std::string bytes = "  Ver.2(Bata)        S T R A V I K O N\r\n\r\n\t\f";
    bytes += "\xE9\xFF\x80 L\xC3\xA4yer.........\r\n";
    // Adds whole rows until 70000 bytes are reached, so the result may pass that size by less than
    // one row.
    while (bytes.size() < 70000)
        bytes += "0 WALLS........... CONTINUOUS....... 7     \r\n\r\n";
    return bytes;
}

TEST_F(PrinterTest, DefaultQueueReceivesExactlyTheBytes)
{
    cups.add_queue("capq");
    cups.admin("lpadmin -d capq");
    std::string bytes = awkward_bytes();

    PrintResult result = print_text_job(bytes, "PLAN.TMP");

    ASSERT_TRUE(result.ok) << result.message;
    bool found = false;
    std::string received = cups.captured("capq", found);
    // Without this check a job that never came would look like one that arrived empty.
    ASSERT_TRUE(found) << "no job reached the device";
    EXPECT_EQ(received.size(), bytes.size());
    // Comparing inside EXPECT_TRUE keeps a failure short; EXPECT_EQ would print both long strings.
    EXPECT_TRUE(received == bytes) << "the spooler changed the bytes";
}

// Every CUPS client lets the user's own choice beat the server's default.
TEST_F(PrinterTest, UserDefaultDestinationWins)
{
    cups.add_queue("office");
    cups.add_queue("mine");
    cups.admin("lpadmin -d office");
    setenv("LPDEST", "mine", 1);

    PrintResult result = print_text_job("one line\r\n", "T");

    ASSERT_TRUE(result.ok) << result.message;
    bool found = false;
    EXPECT_EQ(cups.captured("mine", found), "one line\r\n");
    EXPECT_TRUE(found);
    // The count covers finished jobs too, so a copy that office had already printed would still
    // show up.
    EXPECT_EQ(cups.job_count("office"), 0);
}

// The choice made with lpoptions, kept in the user's ~/.cups. libcups reads HOME once per
// thread, so the print runs in a thread started after HOME names the test's folder.
TEST_F(PrinterTest, LpoptionsDefaultWins)
{
    cups.add_queue("office");
    cups.add_queue("mine");
    cups.admin("lpadmin -d office");
    std::filesystem::path home = cups.dir() / "home";
    std::filesystem::create_directories(home / ".cups");
    std::ofstream(home / ".cups" / "lpoptions") << "Default mine\n";
    const char* old_home = std::getenv("HOME");
    // Copied because setenv may invalidate the text getenv returned; afterwards old_home serves
    // only to tell whether HOME was set.
    std::string saved = old_home != nullptr ? old_home : "";
    setenv("HOME", home.c_str(), 1);

    PrintResult result;
    std::thread([&] { result = print_text_job("mine\r\n", "T"); }).join();
    // HOME is put back before the assertions, since a failing ASSERT leaves the function at once.
    // The join above guarantees that the print no longer needs it.
    if (old_home != nullptr)
        setenv("HOME", saved.c_str(), 1);
    else
        unsetenv("HOME");

    ASSERT_TRUE(result.ok) << result.message;
    bool found = false;
    EXPECT_EQ(cups.captured("mine", found), "mine\r\n");
    EXPECT_EQ(cups.job_count("office"), 0);
}

// One way for a print to be refused: setup brings it about, status_line must match exactly, and
// words need only occur somewhere in the message.
struct Refusal {
    const char* name;
    const char* setup; // shell command run against the private scheduler, after the queue
    const char* status_line;
    const char* words; // what the message must contain
};

class PrinterRefusalTest : public PrinterTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(PrinterRefusalTest, FailsWithAShortLineAndTheReason)
{
    const Refusal& refusal = GetParam();
    cups.add_queue("capq");
    // With an empty setup capq exists but is not the default, because add_queue does not make it
    // so; that is the NoDefaultQueue case.
    if (*refusal.setup != '\0')
        cups.admin(refusal.setup);

    PrintResult result = print_text_job("never printed\r\n", "T");

    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.status_line, refusal.status_line);
    EXPECT_LE(result.status_line.size(), 30u);
    EXPECT_NE(result.message.find(refusal.words), std::string::npos) << result.message;
    EXPECT_EQ(cups.job_count("capq"), 0) << "a refused print left a job behind";
}

// The lambda makes each name part of the test's name, so names must be unique and hold only
// letters, digits and underscores. In the Stopped case the reason given to cupsdisable, 'jammed',
// must come back in the message.
INSTANTIATE_TEST_SUITE_P(Spooler, PrinterRefusalTest,
                         ::testing::Values(Refusal{"NoDefaultQueue", "", "!!!  NO PRINTER  !!!", "no default printer"},
                                           Refusal{"Rejecting", "lpadmin -d capq && cupsreject -r 'out of paper' capq",
                                                   "!!!  PRINTER REFUSED  !!!", "accepting"},
                                           Refusal{"Stopped", "lpadmin -d capq && cupsdisable -r 'jammed' capq",
                                                   "!!!  PRINTER STOPPED  !!!", "jammed"}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

TEST_F(PrinterTest, NoSpoolerAnswering)
{
    cups.stop();
    // No socket exists at this path. The variable alone is not enough: the reset on the next line
    // makes libcups read it again.
    setenv("CUPS_SERVER", "/nonexistent/stravikon/cups.sock", 1);
    cupsSetServer(nullptr);

    PrintResult result = print_text_job("x\r\n", "T");

    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.status_line, "!!!  NO PRINT SPOOLER  !!!");
    EXPECT_NE(result.message.find("/nonexistent/stravikon/cups.sock"), std::string::npos) << result.message;
}

} // namespace
