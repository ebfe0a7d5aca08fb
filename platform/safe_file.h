// Replacing a file without ever damaging it: the new content goes to a scratch file in the
// same directory, every write and the close are checked, the file is put on disk, given the
// owner, group and permission bits of the file it replaces, and renamed over it in one step.
// On any failure the old file is left as it was and the scratch file is removed.
//
// The owner and group are kept where the system permits it (root, or a group of the user's
// own); where it does not, the file is still replaced and owner_kept() says so. A replacement
// tied to the file it was made from (replace_only) renames nothing over a file put at the name
// meanwhile, nor where the name was removed: the name is checked just before the rename, and
// only the short time between that check and the rename stays open.
//
// The scratch file is this run's own: its name is the stem given and six random characters
// ("TESTER.CT2.k3Xq9Z"), and it is created exclusively, never opened through a name already
// there nor through a symbolic link, so that a file or link of that name left by a killed run
// or planted by someone else is neither written through nor in the way, and two runs in one
// directory never share one. A target reached through a symbolic link is replaced where the
// link leads (the scratch file beside it), and the link stays. A target with other hard links
// is refused: renaming over one name would leave the others holding the old content.
//
// ReplaceMode::TheName is for a name the user gave as an output: the name itself is replaced
// (the scratch file beside it). A symbolic link there is replaced by the file and what it led
// to is untouched; a name with other hard links is replaced and the other names keep the old
// file. Only a device, FIFO, socket or directory at the name is refused.
#pragma once

#include "platform/dos_text.h"

#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

// Check: the target was found to be another file than the one the copy was made from.
enum class IoStep { None, Create, Write, Sync, Close, Check, Rename };

enum class ReplaceMode { TheFile, TheName };

class SafeReplace {
public:
    // `target` is the file to replace (it need not exist yet); the scratch file's name
    // begins with `scratch_stem`, in the directory of the file that is replaced.
    SafeReplace(std::filesystem::path target, std::string scratch_stem, ReplaceMode mode = ReplaceMode::TheFile);
    ~SafeReplace(); // removes the scratch file unless commit succeeded
    SafeReplace(const SafeReplace&) = delete;
    SafeReplace& operator=(const SafeReplace&) = delete;

    // Creates the scratch file. Refuses (FileRefusal::HardLinked, NotRegular, or
    // std::errc::is_a_directory) a target that could not be replaced whole (TheName: only
    // NotRegular and is_a_directory).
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

    // Before the rename: the target is replaced only while its name leads to the file open as
    // `fd` (the same device and inode); otherwise the rename fails with FileRefusal::Changed
    // (failed_step() Check), the file at the name, or its absence, left as it is.
    void replace_only(int fd);
    // The same for the file of that device and inode (as fstat gave them).
    void replace_only(unsigned long device, unsigned long inode);
    // Before the rename: the new file's permission bits are never wider than those of `mode`
    // (a copy of a drawing is no more readable than the drawing).
    void no_wider_than(unsigned mode) { mode_limit_ = mode & 0777; }
    // After the rename: false where the file replaced had an owner or group the new file could
    // not be given (the user is neither root nor in the group); the two pairs say which.
    bool owner_kept() const { return owner_kept_; }
    unsigned old_owner() const { return old_owner_; }
    unsigned old_group() const { return old_group_; }
    unsigned new_owner() const { return new_owner_; }
    unsigned new_group() const { return new_group_; }

    IoStep failed_step() const { return failed_step_; }
    const std::filesystem::path& scratch_path() const { return scratch_; }
    // The file that is replaced: the target, or where its symbolic links lead.
    const std::filesystem::path& replaced_path() const { return target_; }

private:
    bool fail(IoStep step, std::error_code& error, std::error_code reason);
    bool written(std::error_code& error);
    bool rename_over(std::error_code& error);
    bool keep_owner_and_mode();
    void forget_scratch();

    std::filesystem::path target_;
    std::filesystem::path scratch_;
    std::string stem_;
    ReplaceMode mode_;
    DosTextWriter writer_;
    bool begun_ = false;
    bool committed_ = false;
    IoStep failed_step_ = IoStep::None;
    bool tied_ = false; // replace_only: the file the copy was made from
    unsigned long tied_device_ = 0;
    unsigned long tied_inode_ = 0;
    unsigned mode_limit_ = 07777; // a copy elsewhere: the drawing's permission bits, and none of the special ones
    bool owner_kept_ = true;
    unsigned old_owner_ = 0, old_group_ = 0, new_owner_ = 0, new_group_ = 0;
    void* slot_ = nullptr; // the scratch file's place among those a signal removes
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
    std::filesystem::path begun_; // the directory begin took last, while the group lasts
    void close_all();
};

// On a signal that ends the process: every scratch file of this process that may exist now is
// removed. Async-signal-safe (atomics and unlink(2) only), from any thread, so a handler may
// call it: the names are kept where it can read them without a lock, and from the first call on
// no new scratch file is created (begin fails with EINTR). Creations under way on other threads
// are waited for (at most two seconds) so that none is left behind.
void remove_scratch_files_now();

// Tests: `hook` is called with the target just before the next replacement checks and renames
// (an editor saving the drawing then, say). Cleared after it runs.
void before_next_rename(std::function<void(const std::filesystem::path&)> hook);

// Tests make one step of the next replacement fail, to see that nothing is lost. `nth` counts
// occurrences of the step from 1 (the nth block written, say). Cleared after it fires.
void inject_io_fault(IoStep step, int nth = 1, int error_number = 5 /* EIO */);
void clear_io_fault();
// Used by the writer and SafeReplace: true when the fault armed for this step fires now.
bool io_fault_fires(IoStep step, int& error_number);
