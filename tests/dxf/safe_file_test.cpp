#include "dxf/drawing_job.h"
#include "platform/safe_file.h"
#include "tests/support/rewrite_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/mount.h>

namespace {

const Row walls{"WALLS", "DASHED", "1", "W2", "H2", "3"};

// Big enough that the scratch file is written in several blocks.
std::string big_drawing()
{
    std::string bytes;
    while (bytes.size() < 900 * 1024) {
        bytes += "  0\r\nLINE\r\n  8\r\nwalls\r\n  6\r\nDASHED\r\n 10\r\n1.0\r\n";
    }
    return bytes;
}

RewriteResult rewrite(const std::filesystem::path& path)
{
    TemplateTable table = make_table({walls});
    DrawingRewrite job(path);
    job.open();
    job.count();
    return job.run(table, nullptr);
}

class FaultAtEveryStep : public testing::Test {
protected:
    void TearDown() override { clear_io_fault(); }
};

TEST_F(FaultAtEveryStep, DrawingStaysAndNoScratchFileIsLeft)
{
    const std::string bytes = big_drawing();
    const struct {
        IoStep step;
        int nth;
        int error_number;
        RewriteStatus status;
    } cases[] = {
        {IoStep::Create, 1, EACCES, RewriteStatus::CreateFailed},
        {IoStep::Write, 1, EIO, RewriteStatus::WriteFailed},
        {IoStep::Write, 3, ENOSPC, RewriteStatus::DiskFull},
        {IoStep::Sync, 1, EIO, RewriteStatus::WriteFailed},
        {IoStep::Close, 1, EDQUOT, RewriteStatus::DiskFull},
        {IoStep::Rename, 1, EXDEV, RewriteStatus::RenameFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.step) * 10 + c.nth);
        ScratchDir dir;
        write_bytes(dir / "PLAN.DXF", bytes);
        inject_io_fault(c.step, c.nth, c.error_number);
        const RewriteResult result = rewrite(dir / "PLAN.DXF");
        clear_io_fault();
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.error.value(), c.error_number);
        EXPECT_TRUE(read_bytes(dir / "PLAN.DXF") == bytes);
        EXPECT_EQ(dir.names(), std::vector<std::string>{"PLAN.DXF"});
    }
}

// Drawings put on disk as one group: nothing is renamed before the flush, a failed flush
// leaves every drawing as it was, and any failure of one copy leaves the others to go on.
TEST_F(FaultAtEveryStep, AGroupIsRenamedOnlyOnceAllOfItIsOnDisk)
{
    const std::string bytes = big_drawing();
    TemplateTable reference_table = make_table({walls});
    const std::string rewritten = engine_rewrite(as_text(bytes), reference_table);
    for (const bool flush_fails : {false, true}) {
        SCOPED_TRACE(flush_fails);
        ScratchDir dir;
        std::filesystem::create_directory(dir / "sub");
        const std::vector<std::filesystem::path> drawings = {dir / "A.DXF", dir / "B.DXF", dir / "sub" / "C.DXF"};
        for (const auto& drawing : drawings) {
            write_bytes(drawing, bytes);
        }
        write_bytes(dir / "BIN.DXF", std::string("AutoCAD Binary DXF\r\n\x1a\0", 22));
        TemplateTable table = make_table({walls});
        ReplaceGroup group;
        std::vector<std::unique_ptr<DrawingRewrite>> jobs;
        for (const auto& drawing : {drawings[0], dir / "BIN.DXF", drawings[1], drawings[2]}) {
            auto job = std::make_unique<DrawingRewrite>(drawing);
            job->write_copy(table, nullptr, group);
            jobs.push_back(std::move(job));
        }
        EXPECT_EQ(jobs[1]->status(), RewriteStatus::BinaryDxf); // refused alone
        EXPECT_EQ(group.size(), 3u);
        for (const auto& drawing : drawings) {
            EXPECT_EQ(read_bytes(drawing), bytes); // nothing in place yet
        }
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "sub"), {}), 2); // its copy beside it
        if (flush_fails) {
            inject_io_fault(IoStep::Sync, 1, EIO);
        }
        const std::vector<std::error_code> flushed = group.flush();
        ASSERT_EQ(flushed.size(), 3u);
        std::size_t copy = 0;
        for (const auto& job : jobs) {
            if (job->status() != RewriteStatus::Ok) {
                continue;
            }
            const std::error_code error = flushed[copy++];
            EXPECT_EQ(static_cast<bool>(error), flush_fails);
            if (!error) {
                job->put_in_place();
            } else {
                job->give_up(error);
                EXPECT_EQ(job->status(), RewriteStatus::WriteFailed);
            }
        }
        group.flush_directories();
        for (const auto& drawing : drawings) {
            EXPECT_EQ(read_bytes(drawing), flush_fails ? bytes : rewritten) << drawing;
        }
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"A.DXF", "B.DXF", "BIN.DXF", "sub"}));
        EXPECT_EQ(std::filesystem::directory_iterator(dir / "sub")->path().filename(), "C.DXF");
    }
}

TEST(SafeReplace, CommitReplacesAndAbandonLeavesTheTarget)
{
    ScratchDir dir;
    write_bytes(dir / "T.TMP", "old\r\n");
    {
        SafeReplace replace(dir / "T.TMP", "SCRATCH");
        std::error_code error;
        ASSERT_TRUE(replace.begin(error));
        replace.out().write("new\n");
        // The run's own name: the stem and six characters of its own.
        const std::string scratch = replace.scratch_path().filename().string();
        EXPECT_EQ(scratch.size(), std::string("SCRATCH.123456").size());
        EXPECT_EQ(scratch.rfind("SCRATCH.", 0), 0u);
        EXPECT_EQ(dir.names(), (std::vector<std::string>{scratch, "T.TMP"}));
        // Destroyed without commit: as if the program had failed half way.
    }
    EXPECT_EQ(read_bytes(dir / "T.TMP"), "old\r\n");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"T.TMP"});

    SafeReplace replace(dir / "T.TMP", "SCRATCH");
    std::error_code error;
    ASSERT_TRUE(replace.begin(error));
    replace.out().write("new\n");
    ASSERT_TRUE(replace.commit(error)) << error.message();
    EXPECT_EQ(read_bytes(dir / "T.TMP"), "new\r\n");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"T.TMP"});
}

TEST(SafeReplace, NamesAlreadyThereAndLinkedTargets)
{
    ScratchDir dir;
    write_bytes(dir / "OTHER.TXT", "keep me\r\n");
    // Whatever holds the bare stem is neither written through nor in the way.
    std::filesystem::create_symlink("OTHER.TXT", dir / "SCRATCH");
    std::filesystem::create_hard_link(dir / "OTHER.TXT", dir / "SCRATCH.hard");
    std::filesystem::create_directory(dir / "real");
    write_bytes(dir / "real" / "T.TMP", "old\r\n");
    std::filesystem::create_symlink("real/T.TMP", dir / "LINK.TMP");
    {
        // Through a symbolic link: the target is replaced, beside itself; the link stays.
        SafeReplace replace(dir / "LINK.TMP", "SCRATCH");
        std::error_code error;
        ASSERT_TRUE(replace.begin(error)) << error.message();
        EXPECT_EQ(replace.scratch_path().parent_path(), std::filesystem::canonical(dir / "real"));
        replace.out().write("new\n");
        ASSERT_TRUE(replace.commit(error)) << error.message();
    }
    EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status(dir / "LINK.TMP")));
    EXPECT_EQ(read_bytes(dir / "real" / "T.TMP"), "new\r\n");
    EXPECT_EQ(read_bytes(dir / "OTHER.TXT"), "keep me\r\n");
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"LINK.TMP", "OTHER.TXT", "SCRATCH", "SCRATCH.hard", "real"}));

    // A target with a second hard link is refused before anything is created.
    SafeReplace linked(dir / "OTHER.TXT", "SCRATCH");
    std::error_code error;
    EXPECT_FALSE(linked.begin(error));
    EXPECT_EQ(error, FileRefusal::HardLinked);
    EXPECT_EQ(read_bytes(dir / "OTHER.TXT"), "keep me\r\n");
    EXPECT_EQ(dir.names().size(), 5u);
}

TEST(SafeReplace, DirectoryThatCannotTakeTheScratchFile)
{
    ScratchDir dir;
    SafeReplace replace(dir / "missing" / "T.TMP", "SCRATCH");
    std::error_code error;
    EXPECT_FALSE(replace.begin(error));
    EXPECT_EQ(replace.failed_step(), IoStep::Create);
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
    EXPECT_FALSE(replace.commit(error));
}

// A real full disk: a small tmpfs holds the drawing but not its rewritten copy as well.
class FullDisk : public testing::Test {
protected:
    void SetUp() override
    {
        if (::mount("stravikon-test", dir_.path().c_str(), "tmpfs", 0, size_) != 0) {
            GTEST_SKIP() << "cannot mount a tmpfs here";
        }
        mounted_ = true;
    }
    void TearDown() override
    {
        if (mounted_) {
            ::umount2(dir_.path().c_str(), MNT_DETACH);
        }
    }
    ScratchDir dir_;
    bool mounted_ = false;
    const char* size_ = "size=256k";
};

// Room for the drawing and a few of the writer's blocks: the disk fills while the copy is
// written behind the rewrite, in the middle of the file.
class FullDiskLater : public FullDisk {
protected:
    FullDiskLater() { size_ = "size=1m"; }
};

// A drawing of `size` bytes rewritten where the disk fills: it stays as it was, alone.
void expect_full_disk_keeps_drawing(const ScratchDir& dir, std::size_t size)
{
    std::string bytes;
    while (bytes.size() < size) {
        bytes += "  0\r\nLINE\r\n  8\r\nwalls\r\n 10\r\n1.0\r\n";
    }
    write_bytes(dir / "PLAN.DXF", bytes);
    const RewriteResult result = rewrite(dir / "PLAN.DXF");
    EXPECT_EQ(result.status, RewriteStatus::DiskFull);
    EXPECT_EQ(rewrite_status_line(result.status), "!!!  DISK FULL  !!!");
    EXPECT_TRUE(read_bytes(dir / "PLAN.DXF") == bytes);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"PLAN.DXF"});
}

TEST_F(FullDisk, DrawingStaysAndTheReasonIsGiven)
{
    expect_full_disk_keeps_drawing(dir_, 160 * 1024);
}

TEST_F(FullDiskLater, DrawingStaysAndTheReasonIsGiven)
{
    expect_full_disk_keeps_drawing(dir_, 600 * 1024);
}

} // namespace
