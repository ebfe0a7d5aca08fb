// The stravikon-headless tool as a user runs it: exit codes, messages, screenshots.
#include <gtest/gtest.h>

#include <unistd.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Each test gets a fresh directory of its own, and run() starts the tool inside it, so scripts,
// pictures and saved files stay apart from those of other tests.
class HeadlessTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test's name together keep tests running at the same time in
        // separate processes out of each other's directory.
        dir_ =
            fs::temp_directory_path() / ("stravikon-headless-" + std::to_string(::getpid()) + "-" +
                                         std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Process ids come round again, so a directory left by a run that was killed may already
        // bear this name.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    void write(const std::string& name, const std::string& text) const
    {
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the tool starts.
        std::ofstream(dir_ / name, std::ios::binary) << text;
    }
    std::string read(const std::string& name) const
    {
        // A file that is missing reads as "", so a picture never written fails its comparison
        // instead of throwing.
        std::ifstream in(dir_ / name, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }

    // Runs the tool in the test's directory with these arguments; gives its exit code.
    int run(const std::string& args)
    {
        // The arguments go in unquoted for the shell to split into words. The tool's path is
        // resolved after the cd, so a relative one would be looked up in dir_.
        std::string command = "cd '" + dir_.string() + "' && '" STRAVIKON_HEADLESS "' " + args + " >out.txt 2>err.txt";
        int status = std::system(command.c_str());
        out = read("out.txt");
        err = read("err.txt");
        // std::system gives a wait status, not an exit code; -1 matches no code the tests expect.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path dir_;
    std::string out;
    std::string err;
};

TEST_F(HeadlessTool, ExitCodeIsTheProgramsOrThreeWhenTheKeysRunOut)
{
    struct Case {
        const char* what;
        const char* script;
        int code;
    };
    // The last row is the second without its final x: one key fewer turns 1 into 3.
    const Case cases[] = {
        {"confirmed quit", "5xDown Enter y Enter", 1},
        {"normal end", "5xDown Enter n Enter Esc x", 1},
        {"keys ran out in the menu", "Down Down", 3},
        {"keys ran out at the last key", "5xDown Enter n Enter Esc", 3},
    };
    for (const Case& c : cases) {
        write("keys.txt", c.script);
        EXPECT_EQ(run("keys.txt"), c.code) << c.what;
        EXPECT_EQ(out, "") << c.what;
        if (c.code == 3) {
            EXPECT_NE(err.find("key script ran out"), std::string::npos) << c.what << ": " << err;
        } else {
            EXPECT_EQ(err, "") << c.what;
        }
    }
}

TEST_F(HeadlessTool, ShotsAndFramesAreWrittenAsPng)
{
    // The comment ends at the newline, so the Enter y Enter after it still counts; without those
    // keys the run would not end with 1.
    write("keys.txt", "shot:menu Esc shot:grid F1 5xDown # a comment\n Enter y Enter");
    ASSERT_EQ(run("--shots shots --frames frames keys.txt"), 1) << err;
    for (const char* name : {"shots/menu.png", "shots/grid.png", "frames/frame-00001.png"}) {
        EXPECT_EQ(read(name).substr(0, 8), "\x89PNG\r\n\x1a\n") << name;
    }
    // The menu and the grid are different pictures.
    EXPECT_NE(read("shots/menu.png"), read("shots/grid.png"));
}

TEST_F(HeadlessTool, RunsInTheCurrentDirectory)
{
    // Saving a template writes it where the tool was started.
    write("keys.txt", "Esc F1 4xDown Enter \"PLAN\" Enter Esc Esc 5xDown Enter y Enter");
    run("keys.txt");
    EXPECT_TRUE(fs::exists(dir_ / "PLAN.TMP")) << err;
}

TEST_F(HeadlessTool, WrongCommandLinesAndScriptsGiveTwoAndSayWhy)
{
    struct Case {
        const char* what;
        const char* args;
        const char* message;
    };
    // The misspelt key stands on the second line, which is the number the message must give.
    write("bad.txt", "Enter\nEnterr\n");
    const Case cases[] = {
        {"no script", "", "usage:"},
        {"missing script", "nothing-here.txt", "nothing-here.txt"},
        {"bad key name, with its line", "bad.txt", "line 2"},
        {"unknown option", "--colour bad.txt", "--colour"},
        {"option without its folder", "--shots", "--shots"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.args), 2) << c.what;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
    }
}

TEST_F(HeadlessTool, HelpAndVersionPrintALine)
{
    EXPECT_EQ(run("--help"), 0);
    EXPECT_NE(out.find("usage: stravikon-headless"), std::string::npos);
    EXPECT_EQ(run("--version"), 0);
    // Searching backwards from position 0 can match only at the very start of the output.
    EXPECT_EQ(out.rfind("stravikon-headless ", 0), 0u);
}

} // namespace
