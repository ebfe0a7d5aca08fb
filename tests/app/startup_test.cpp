// Start-up and end of the whole program on the headless screen: exit codes, what is printed,
// when graphics mode closes, and the save-under buffer.
#include "app/program_state.h"
#include "app/startup.h"
#include "platform/graphics/graphics.h"
#include "platform/headless/headless_backend.h"
#include "platform/headless/key_script.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The headless screen, with a record of what the program asked of it, in order.
class RecordingBackend final : public Backend {
public:
    explicit RecordingBackend(const std::string& script)
    {
        std::string error;
        auto steps = parse_key_script(script, error);
        EXPECT_TRUE(steps.has_value()) << error;
        if (steps) {
            inner.set_script(std::move(*steps));
        }
    }

    bool open(std::string& error) override
    {
        events.push_back("open");
        return inner.open(error);
    }
    void close() override
    {
        events.push_back("close");
        inner.close();
    }
    void present(const Framebuffer& screen) override { inner.present(screen); }
    KeyBytes wait_key() override
    {
        try {
            KeyBytes key = inner.wait_key();
            events.push_back("key " + name_for_key(key));
            return key;
        } catch (const InputClosed&) {
            events.push_back("no more keys");
            throw;
        }
    }

    HeadlessBackend inner;
    std::vector<std::string> events;
};

// Each test runs the program in a fresh empty directory of its own.
class Startup : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous_ = fs::current_path();
        dir_ = fs::temp_directory_path() / ("stravikon-startup-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::current_path(dir_);
    }
    void TearDown() override
    {
        fs::current_path(previous_);
        fs::remove_all(dir_);
    }

    // Runs the program and gives its exit code; what it printed goes to `printed`.
    int run(Backend* backend)
    {
        ::testing::internal::CaptureStdout();
        int code = run_program(backend);
        printed = ::testing::internal::GetCapturedStdout();
        return code;
    }

    std::string printed;

private:
    fs::path previous_;
    fs::path dir_;
};

// From the start: to QUIT STRAVIKON, refuse with N; Esc in the grid the refusal opened then
// returns through the menu's dispatch to start-up, which waits for one more key.
constexpr const char* to_the_last_key = "5xDown Enter n Enter Esc";

TEST_F(Startup, DisplayThatCannotOpenPrintsOneLineAndGivesOne)
{
    RecordingBackend backend("Enter");
    backend.inner.fail_open("no display to open a window on");
    EXPECT_EQ(run(&backend), 1);
    EXPECT_EQ(printed, "Graphics error: no display to open a window on\n");
    // Nothing is drawn and no key is read.
    EXPECT_EQ(backend.events, std::vector<std::string>{"open"});
    EXPECT_EQ(backend.inner.present_count(), 0);
}

TEST_F(Startup, DriverThatCannotBeRegisteredEndsSilentlyWithZero)
{
    EXPECT_EQ(run(nullptr), 0);
    EXPECT_EQ(printed, "");
}

TEST_F(Startup, NormalEndWaitsForOneMoreKeyThenClosesGraphicsWithOne)
{
    RecordingBackend backend(std::string(to_the_last_key) + " x");
    EXPECT_EQ(run(&backend), 1);
    EXPECT_EQ(printed, "");
    EXPECT_EQ(backend.inner.keys_left(), 0u);
    EXPECT_FALSE(backend.inner.script_exhausted());
    ASSERT_GE(backend.events.size(), 3u);
    EXPECT_EQ(backend.events.front(), "open");
    // The last key is read with graphics still open, and only then does it close, once.
    EXPECT_EQ(backend.events[backend.events.size() - 2], "key x");
    EXPECT_EQ(backend.events.back(), "close");
    EXPECT_EQ(std::count(backend.events.begin(), backend.events.end(), "close"), 1);
}

TEST_F(Startup, AfterTheMenuReturnsTheScreenStaysUntilAKeyComes)
{
    RecordingBackend backend(to_the_last_key);
    EXPECT_EQ(run(&backend), 1);
    // The program asked for that key: it had not ended by itself.
    EXPECT_TRUE(backend.inner.script_exhausted());
    ASSERT_GE(backend.events.size(), 2u);
    EXPECT_EQ(backend.events[backend.events.size() - 2], "no more keys");
    EXPECT_EQ(backend.events.back(), "close");
}

TEST_F(Startup, EveryOtherEndGivesOneAndClosesGraphicsOnce)
{
    struct Case {
        const char* what;
        const char* script;
        bool keys_ran_out;
    };
    const Case cases[] = {
        {"confirmed quit, y", "5xDown Enter y Enter", false}, {"confirmed quit, Y", "5xDown Enter Y Enter", false},
        {"window closed in the menu", "Down", true},          {"window closed at once", "", true},
        {"window closed in the grid", "Esc Down", true},
    };
    for (const Case& c : cases) {
        RecordingBackend backend(c.script);
        EXPECT_EQ(run(&backend), 1) << c.what;
        EXPECT_EQ(printed, "") << c.what;
        EXPECT_EQ(backend.inner.script_exhausted(), c.keys_ran_out) << c.what;
        EXPECT_EQ(std::count(backend.events.begin(), backend.events.end(), "close"), 1) << c.what;
        EXPECT_FALSE(backend.inner.is_open()) << c.what;
    }
}

TEST_F(Startup, SaveUnderBufferHoldsThePopupWindow)
{
    RecordingBackend backend("");
    run(&backend);
    // The PopupWindow is 398 x 198 pixels wherever it lies.
    unsigned expected = imagesize(0, 0, 397, 197);
    ASSERT_NE(expected, 0xFFFFu);
    EXPECT_EQ(popup_image_size, expected);
    EXPECT_EQ(SaveUnderBuffer.size(), expected);
}

TEST_F(Startup, EachRunStartsAfresh)
{
    // A run that ended in the middle of the grid leaves nothing behind for the next one.
    RecordingBackend first("Esc Down Down");
    EXPECT_EQ(run(&first), 1);
    RecordingBackend second(std::string(to_the_last_key) + " x");
    EXPECT_EQ(run(&second), 1);
    EXPECT_FALSE(second.inner.script_exhausted());
    EXPECT_EQ(second.events.back(), "close");
}

} // namespace
