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

enum class IoStep { None, Create, Write, Sync, Close, Rename };

class SafeReplace {
public:
    // `target` is the file to replace (it need not exist yet); the scratch file's name
    // begins with `scratch_stem`, in the directory of the file that is replaced.
    SafeReplace(std::filesystem::path target, std::string scratch_stem);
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

    IoStep failed_step() const { return failed_step_; }
    const std::filesystem::path& scratch_path() const { return scratch_; }
    // The file that is replaced: the target, or where its symbolic links lead.
    const std::filesystem::path& replaced_path() const { return target_; }

private:
    std::filesystem::path target_;
    std::filesystem::path scratch_;
    std::string stem_;
    DosTextWriter writer_;
    bool begun_ = false;
    bool committed_ = false;
    IoStep failed_step_ = IoStep::None;
};

// Tests make one step of the next replacement fail, to see that nothing is lost. `nth` counts
// occurrences of the step from 1 (the nth block written, say). Cleared after it fires.
void inject_io_fault(IoStep step, int nth = 1, int error_number = 5 /* EIO */);
void clear_io_fault();
// Used by the writer and SafeReplace: true when the fault armed for this step fires now.
bool io_fault_fires(IoStep step, int& error_number);
