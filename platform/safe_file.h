// Replacing a file without ever damaging it: the new content goes to a scratch file in the
// same directory, every write and the close are checked, the file is put on disk, given the
// permission bits of the file it replaces, and renamed over it in one step. On any failure
// the old file is left as it was and the scratch file is removed.
//
// The scratch file is this run's own: its name is the stem given and six random characters
// ("TESTER.CT2.k3Xq9Z"), and it is created exclusively, never opened through a name already
// there nor through a symbolic link, so that a file or link of that name left by a killed run
// or planted by someone else is neither written through nor in the way, and two runs in one
// directory never share one. A target reached through a symbolic link is replaced where the
// link leads (the scratch file beside it), and the link stays. A target with other hard links
// is refused: renaming over one name would leave the others holding the old content.
#pragma once

#include "platform/dos_text.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

enum class IoStep { None, Create, Write, Sync, Close, Rename };

// What becomes of a symbolic link at the target's name: the file it leads to is replaced (the
// link stays), or the link itself is (the new file takes the exact name given, and nothing is
// written where a link planted there leads).
enum class LinkAtTarget { Followed, Replaced };

class SafeReplace {
public:
    // `target` is the file to replace (it need not exist yet); the scratch file's name
    // begins with `scratch_stem`, in the directory of the file that is replaced.
    SafeReplace(std::filesystem::path target, std::string scratch_stem,
                LinkAtTarget link = LinkAtTarget::Followed);
    ~SafeReplace(); // removes the scratch file unless commit succeeded
    SafeReplace(const SafeReplace&) = delete;
    SafeReplace& operator=(const SafeReplace&) = delete;

    // Creates the scratch file. Refuses (FileRefusal::HardLinked, NotRegular, or
    // std::errc::is_a_directory) a target that could not be replaced whole.
    bool begin(std::error_code& error);
    DosTextWriter& out() { return writer_; }
    // Puts the scratch file on disk, closes it and renames it over the target.
    bool commit(std::error_code& error);
    // Removes the scratch file; the target is untouched.
    void abandon();

    // commit in two halves, for replacements put on disk together (ReplaceGroup): the copy
    // checked, handed to the system and closed, not yet on disk ...
    bool finish_copy(std::error_code& error);
    // ... and, once it is on disk, renamed over the target; the directory is not flushed.
    bool put_in_place(std::error_code& error);

    IoStep failed_step() const { return failed_step_; }
    const std::filesystem::path& scratch_path() const { return scratch_; }
    // The file that is replaced: the target, or where its symbolic links lead.
    const std::filesystem::path& replaced_path() const { return target_; }

private:
    bool fail(IoStep step, std::error_code& error, std::error_code reason);
    bool written(std::error_code& error);
    bool rename_over(std::error_code& error);

    std::filesystem::path target_;
    std::filesystem::path scratch_;
    std::string stem_;
    LinkAtTarget link_;
    DosTextWriter writer_;
    bool begun_ = false;
    bool committed_ = false;
    IoStep failed_step_ = IoStep::None;
};

// Many replacements put on disk with one flush of the file system in place of one flush per
// file, for a batch of small files where the flushes are nearly all the time. Used as:
//   group.begin(dir); for each: r.begin, write, r.finish_copy; group.flush(); each r.put_in_place;
//   group.flush_directories()
// No target is renamed before every copy of the group is on disk, so each target is its old or
// its new content whatever moment the machine stops; a group is bounded by its caller so that it
// never needs much more room on the disk than one copy.
class ReplaceGroup {
public:
    ReplaceGroup() = default;
    ~ReplaceGroup();
    ReplaceGroup(const ReplaceGroup&) = delete;
    ReplaceGroup& operator=(const ReplaceGroup&) = delete;

    // Before the first copy of a group is written: a handle on the file system of `directory`,
    // through which the flush reports any write of the group that failed to reach the disk.
    void begin(const std::filesystem::path& directory);
    // A copy finished in `directory` (its scratch file at `scratch`).
    void add(const std::filesystem::path& directory, const std::filesystem::path& scratch);
    // Every copy added on disk: one syncfs for each file system, or, where that fails or is not
    // to be had, each scratch file flushed by itself. The outcome for each copy, in the order
    // added: a copy whose flush failed (error set) must not take its target's place; the others
    // may, whatever became of it.
    std::vector<std::error_code> flush();
    // After the renames: each directory of the group flushed once, the group emptied.
    void flush_directories();
    std::size_t size() const { return scratches_.size(); }
    // Groups of up to this many copies (large ones, as the callers bound groups in bytes) are
    // flushed file by file.
    static constexpr std::size_t few_copies = 4;

private:
    std::vector<int> filesystems_; // descriptors opened by begin, one a device
    std::vector<unsigned long> devices_;
    std::vector<std::filesystem::path> directories_;
    std::vector<std::filesystem::path> scratches_;
    void close_all();
};

// Tests make one step of the next replacement fail, to see that nothing is lost. `nth` counts
// occurrences of the step from 1 (the nth block written, say). Cleared after it fires.
void inject_io_fault(IoStep step, int nth = 1, int error_number = 5 /* EIO */);
void clear_io_fault();
// Used by the writer and SafeReplace: true when the fault armed for this step fires now.
bool io_fault_fires(IoStep step, int& error_number);
