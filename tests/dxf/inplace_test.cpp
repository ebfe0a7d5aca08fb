// Rewriting drawings in place: a newer version saved under the drawing's name during the run is
// never lost, the drawing keeps its owner, group and mode, a copy elsewhere is no more readable
// than the drawing, and a run ended by a signal leaves no scratch file behind.
#include "dxf/drawing_job.h"
#include "platform/safe_file.h"
#include "tests/dxf/line_by_line/reference_rewrite.h"
#include "tests/support/rewrite_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

const Row walls{"WALLS", "DASHED", "1", "W2", "H2", "3"};
const std::string template_bytes = dos_lines({"WALLS", "DASHED", "1", "W2", "H2", "3"});

std::string drawing_of(std::size_t bytes)
{
    std::string drawing;
    while (drawing.size() < bytes) {
        drawing += "  0\r\nLINE\r\n  8\r\nwalls\r\n  6\r\nDASHED\r\n 10\r\n1.0\r\n";
    }
    return drawing;
}

std::string rewritten_of(const std::string& drawing)
{
    TemplateTable table = make_table({walls});
    return reference_rewrite(drawing, table);
}

const std::string newer = dos_lines({"  0", "SECTION", "  2", "ENTITIES", "  0", "ENDSEC", "  0", "EOF"});

bool is_scratch(const std::filesystem::path& path)
{
    return path.filename().string().rfind("TESTER.CT2", 0) == 0;
}

// The scratch files anywhere below `dir`.
std::vector<std::string> scratch_files(const std::filesystem::path& dir)
{
    std::vector<std::string> found;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (is_scratch(it->path())) {
            found.push_back(it->path().string());
        }
    }
    return found;
}

// What an editor does on saving: the new version written beside the name, renamed over it.
void save_newer_version(const std::filesystem::path& drawing)
{
    const std::filesystem::path beside = drawing.parent_path() / "editor-save.tmp";
    write_bytes(beside, newer);
    std::filesystem::rename(beside, drawing);
}

enum class Meanwhile { Saved, Removed };

void happen(Meanwhile what, const std::filesystem::path& drawing)
{
    if (what == Meanwhile::Saved) {
        save_newer_version(drawing);
    } else {
        std::filesystem::remove(drawing);
    }
}

void expect_left_as_it_is(Meanwhile what, const std::filesystem::path& drawing)
{
    if (what == Meanwhile::Saved) {
        EXPECT_EQ(read_bytes(drawing), newer);
    } else {
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(drawing)));
    }
}

class ChangedDuringTheRun : public testing::TestWithParam<Meanwhile> {
protected:
    void TearDown() override { before_next_rename(nullptr); }
};

// The name checked just before the rename, in one run and in a group: what is there is kept,
// the copy removed, and the run says so; a drawing of the same group after it goes on.
TEST_P(ChangedDuringTheRun, WhatIsAtTheNameIsLeftAsItIs)
{
    const Meanwhile what = GetParam();
    const std::string drawing = drawing_of(64 * 1024);
    for (const bool grouped : {false, true}) {
        SCOPED_TRACE(grouped ? "grouped" : "alone");
        ScratchDir dir;
        write_bytes(dir / "A.DXF", drawing);
        write_bytes(dir / "B.DXF", drawing);
        before_next_rename([&](const std::filesystem::path& target) {
            EXPECT_EQ(target.filename(), "A.DXF");
            happen(what, target);
        });
        TemplateTable table = make_table({walls});
        DrawingRewrite a(dir / "A.DXF");
        DrawingRewrite b(dir / "B.DXF");
        if (grouped) {
            ReplaceGroup group;
            a.write_copy(table, nullptr, group);
            b.write_copy(table, nullptr, group);
            for (const std::error_code& error : group.flush()) {
                ASSERT_FALSE(error);
            }
            a.put_in_place();
            b.put_in_place();
            group.flush_directories();
        } else {
            a.run(table, nullptr);
            b.run(table, nullptr);
        }
        EXPECT_EQ(a.status(), RewriteStatus::Changed);
        EXPECT_EQ(a.status_line(), "!!!  DRAWING CHANGED  !!!");
        EXPECT_EQ(a.message(), "changed during the run; left as it is");
        expect_left_as_it_is(what, dir / "A.DXF");
        EXPECT_EQ(b.status(), RewriteStatus::Ok);
        EXPECT_EQ(read_bytes(dir / "B.DXF"), rewritten_of(drawing));
        EXPECT_TRUE(scratch_files(dir.path()).empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Meanwhile, ChangedDuringTheRun, testing::Values(Meanwhile::Saved, Meanwhile::Removed),
                         [](const testing::TestParamInfo<Meanwhile>& param) {
                             return param.param == Meanwhile::Saved ? std::string("NewerVersionSaved")
                                                                    : std::string("Removed");
                         });

// A child process, its standard output and error to files, the signals it may be sent at their
// defaults whatever the test runner left them at; `as` a user and group other than root.
pid_t spawn_batch(const std::filesystem::path& dir, const std::vector<std::string>& arguments, int as = -1)
{
    std::vector<std::string> words{STRAVIKON_BATCH};
    words.insert(words.end(), arguments.begin(), arguments.end());
    const std::string out = (dir / ".out").string();
    const std::string err = (dir / ".err").string();
    const pid_t pid = ::fork();
    if (pid != 0) {
        return pid;
    }
    for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
        std::signal(number, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (as >= 0 && (::setgroups(0, nullptr) != 0 || ::setgid(static_cast<gid_t>(as)) != 0 ||
                    ::setuid(static_cast<uid_t>(as)) != 0)) {
        ::_exit(126);
    }
    const int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (::chdir(dir.c_str()) != 0 || out_fd < 0 || err_fd < 0) {
        ::_exit(126);
    }
    ::dup2(out_fd, STDOUT_FILENO);
    ::dup2(err_fd, STDERR_FILENO);
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

int wait_for(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return status;
}

// Waits (at most 60 s) until a scratch file of the run is below `dir`; its name, or empty where
// the run ended first.
std::string first_scratch(const std::filesystem::path& dir, pid_t pid)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
        const std::vector<std::string> found = scratch_files(dir);
        if (!found.empty()) {
            return found.front();
        }
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            return {};
        }
    }
    return {};
}

// The real tool over a drawing large enough that its copy takes a while: the editor saves (or
// removes) the drawing while the copy is being written. The run fails for that drawing, exit 1.
TEST_P(ChangedDuringTheRun, ARealRunLeavesTheNewerVersion)
{
    const Meanwhile what = GetParam();
    const std::string drawing = drawing_of(std::size_t{48} << 20);
    bool raced = false;
    for (int attempt = 0; attempt < 3 && !raced; ++attempt) {
        ScratchDir dir;
        write_bytes(dir / "T.TMP", template_bytes);
        write_bytes(dir / "PLAN.DXF", drawing);
        const pid_t pid = spawn_batch(dir.path(), {"apply", "T.TMP", "PLAN.DXF", "--report", "R.JSON"});
        ASSERT_GT(pid, 0);
        const std::string scratch = first_scratch(dir.path(), pid);
        ASSERT_FALSE(scratch.empty()) << "the run made no scratch file";
        happen(what, dir / "PLAN.DXF");
        // The race counts only where the copy had not yet taken the name when the editor did.
        raced = std::filesystem::exists(scratch);
        const int status = wait_for(pid);
        if (!raced) {
            continue;
        }
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        expect_left_as_it_is(what, dir / "PLAN.DXF");
        EXPECT_NE(read_bytes(dir / ".err").find("stravikon-batch: PLAN.DXF: changed during the run; left as it is"),
                  std::string::npos)
            << read_bytes(dir / ".err");
        EXPECT_NE(read_bytes(dir / "R.JSON").find("\"outcome\":\"failed\""), std::string::npos);
        EXPECT_TRUE(scratch_files(dir.path()).empty());
    }
    EXPECT_TRUE(raced) << "the copy took the name each time before the editor saved";
}

struct FileState {
    unsigned owner = 0;
    unsigned group = 0;
    unsigned mode = 0;
    bool operator==(const FileState&) const = default;
};

FileState state_of(const std::filesystem::path& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return {info.st_uid, info.st_gid, info.st_mode & 07777};
}

std::ostream& operator<<(std::ostream& out, const FileState& state)
{
    char text[48];
    std::snprintf(text, sizeof text, "%u:%u %04o", state.owner, state.group, state.mode);
    return out << text;
}

constexpr unsigned nobody = 65534;

// As root over someone else's drawing: its owner, group and mode stay, in place by the tool
// (grouped flushes) and by EDIT A DXF FILE's job (one run); set-group-ID too.
TEST(InPlace, OwnerGroupAndModeStay)
{
    if (!running_as_root()) {
        GTEST_SKIP() << "giving a file to another user takes root";
    }
    const std::string drawing = drawing_of(4096);
    ScratchDir dir;
    write_bytes(dir / "T.TMP", template_bytes);
    const FileState cases[] = {{nobody, nobody, 0640}, {nobody, 0, 0600}, {0, nobody, 02660}};
    for (const FileState& before : cases) {
        SCOPED_TRACE(testing::PrintToString(before));
        for (const char* name : {"TOOL.DXF", "JOB.DXF"}) {
            write_bytes(dir / name, drawing);
            ASSERT_EQ(::chown((dir / name).c_str(), before.owner, before.group), 0);
            ASSERT_EQ(::chmod((dir / name).c_str(), before.mode), 0);
        }
        const pid_t pid = spawn_batch(dir.path(), {"apply", "-q", "T.TMP", "TOOL.DXF"});
        EXPECT_EQ(wait_for(pid), 0) << read_bytes(dir / ".err");
        TemplateTable table = make_table({walls});
        DrawingRewrite job(dir / "JOB.DXF");
        EXPECT_EQ(job.run(table, nullptr).status, RewriteStatus::Ok);
        EXPECT_TRUE(job.result().owner_changed.empty());
        for (const char* name : {"TOOL.DXF", "JOB.DXF"}) {
            EXPECT_EQ(read_bytes(dir / name), rewritten_of(drawing)) << name;
            EXPECT_EQ(state_of(dir / name), before) << name;
        }
    }
}

// A user who may not give the new drawing its owner: the drawing is rewritten all the same, and
// standard error and the report say that its owner changed.
TEST(InPlace, AnOwnerThatCannotBeKeptIsReported)
{
    if (!running_as_root()) {
        GTEST_SKIP() << "a drawing of another user is made as root";
    }
    const std::string drawing = drawing_of(4096);
    ScratchDir dir;
    ::chmod(dir.path().c_str(), 0777); // the run as nobody writes its copy here
    write_bytes(dir / "T.TMP", template_bytes);
    write_bytes(dir / "PLAN.DXF", drawing);
    ::chmod((dir / "T.TMP").c_str(), 0644);
    ::chmod((dir / "PLAN.DXF").c_str(), 0666); // root's, which nobody may write
    write_bytes(dir / "R.JSON", "");
    ::chown((dir / "R.JSON").c_str(), nobody, nobody);
    const pid_t pid = spawn_batch(dir.path(), {"apply", "-q", "T.TMP", "PLAN.DXF", "--report", "R.JSON"}, nobody);
    EXPECT_EQ(wait_for(pid), 0) << read_bytes(dir / ".err");
    EXPECT_EQ(read_bytes(dir / "PLAN.DXF"), rewritten_of(drawing));
    EXPECT_EQ(state_of(dir / "PLAN.DXF"), (FileState{nobody, nobody, 0666}));
    const std::string warning = "its owner or group could not be kept: 0:0 (user:group) became 65534:65534";
    EXPECT_NE(read_bytes(dir / ".err").find("stravikon-batch: PLAN.DXF: warning: " + warning), std::string::npos)
        << read_bytes(dir / ".err");
    EXPECT_NE(read_bytes(dir / "R.JSON").find("\"warnings\":[\"" + warning + "\"]"), std::string::npos)
        << read_bytes(dir / "R.JSON");
}

// Copies elsewhere (-o, --output-dir, and over a file already there) are never more readable
// than the drawing, nor set-ID where the file they replace was; a drawing more open than the umask allows gives a copy the umask limits.
TEST(InPlace, CopiesAreNoMoreReadableThanTheDrawing)
{
    const std::string drawing = drawing_of(4096);
    const mode_t mask = ::umask(022);
    ::umask(mask);
    const struct {
        unsigned drawing;
        unsigned existing; // 0: no output file there yet
        unsigned copy;
    } cases[] = {
        {0600, 0, 0600},    {0640, 0, 0640},     {0666, 0, 0666 & ~mask}, {0600, 0644, 0600},
        {0644, 0600, 0600}, {0644, 04755, 0644}, {0644, 02775, 0644}, // an output over a set-ID file is no set-ID file
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::oct << c.drawing << " " << c.existing);
        ScratchDir dir;
        write_bytes(dir / "T.TMP", template_bytes);
        write_bytes(dir / "PLAN.DXF", drawing);
        ::chmod((dir / "PLAN.DXF").c_str(), c.drawing);
        std::filesystem::create_directory(dir / "out");
        if (c.existing != 0) {
            for (const char* name : {"COPY.DXF", "out/PLAN.DXF"}) {
                write_bytes(dir / name, "old copy");
                ::chmod((dir / name).c_str(), c.existing);
            }
        }
        for (const std::vector<std::string>& arguments :
             {std::vector<std::string>{"apply", "-q", "-o", "COPY.DXF", "T.TMP", "PLAN.DXF"},
              std::vector<std::string>{"apply", "-q", "--output-dir", "out", "T.TMP", "PLAN.DXF"}}) {
            EXPECT_EQ(wait_for(spawn_batch(dir.path(), arguments)), 0) << read_bytes(dir / ".err");
        }
        for (const char* name : {"COPY.DXF", "out/PLAN.DXF"}) {
            EXPECT_EQ(read_bytes(dir / name), rewritten_of(drawing)) << name;
            EXPECT_EQ(state_of(dir / name).mode, c.copy) << name;
        }
        EXPECT_EQ(read_bytes(dir / "PLAN.DXF"), drawing);
    }
}

// Ended by a signal in the middle of a run over many drawings (several side by side, copies
// held for their groups' flush): no scratch file is left anywhere, the status is the signal's,
// and every drawing is its old bytes or its new ones.
TEST(InPlace, ASignalLeavesNoScratchFileBehind)
{
    constexpr int drawings = 48;
    const std::string drawing = drawing_of(std::size_t{1} << 20);
    const std::string rewritten = rewritten_of(drawing);
    for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(number);
        ScratchDir dir;
        write_bytes(dir / "T.TMP", template_bytes);
        for (const char* sub : {"a", "b"}) {
            std::filesystem::create_directory(dir / sub);
            for (int i = 0; i < drawings / 2; ++i) {
                write_bytes(dir / sub / ("D" + std::to_string(i) + ".DXF"), drawing);
            }
        }
        const pid_t pid = spawn_batch(dir.path(), {"apply", "-q", "-j", "4", "T.TMP", "-r", "a", "b"});
        ASSERT_GT(pid, 0);
        ASSERT_FALSE(first_scratch(dir.path(), pid).empty()) << "the run made no scratch file";
        ::kill(pid, number);
        const int status = wait_for(pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status) << ": " << read_bytes(dir / ".err");
        EXPECT_EQ(WTERMSIG(status), number);
        EXPECT_EQ(scratch_files(dir.path()), std::vector<std::string>{});
        int old_ones = 0;
        int new_ones = 0;
        for (const char* sub : {"a", "b"}) {
            for (int i = 0; i < drawings / 2; ++i) {
                const std::string bytes = read_bytes(dir / sub / ("D" + std::to_string(i) + ".DXF"));
                old_ones += bytes == drawing;
                new_ones += bytes == rewritten;
            }
        }
        EXPECT_EQ(old_ones + new_ones, drawings);
        EXPECT_GT(old_ones, 0); // it was ended in the middle
    }
}

} // namespace
