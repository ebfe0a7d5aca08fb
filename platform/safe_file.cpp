/*
 * Carries one replacement from begin, through writes made by way of the writer, to commit, which
 * looks for an earlier write failure, then syncs, closes, sets the permission bits and renames.
 * Once begun, a failure in commit records its step and goes through abandon, which closes the
 * writer and unlinks the scratch file; the destructor does the same for a replacement never
 * committed. Before create, sync, close and rename, one shared fault record is asked whether that
 * step should fail instead.
 */
#include "platform/safe_file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Fault {
    IoStep step = IoStep::None;
    int remaining = 0;
    int error_number = 0;
};

Fault& fault()
{
    static Fault f;
    return f;
}

} // namespace

void inject_io_fault(IoStep step, int nth, int error_number)
{
    fault() = Fault{step, nth, error_number};
}

void clear_io_fault()
{
    fault() = Fault{};
}

bool io_fault_fires(IoStep step, int& error_number)
{
    Fault& f = fault();
    if (f.step != step || f.step == IoStep::None) {
        return false;
    }
    // Armed with 3, the count lets two matching calls pass (3 to 2, 2 to 1) and fires on the
    // third; calls for other steps leave it alone.
    if (--f.remaining > 0) {
        return false;
    }
    error_number = f.error_number;
    clear_io_fault();
    return true;
}

SafeReplace::SafeReplace(std::filesystem::path target, std::string scratch_name)
    : target_(std::move(target))
{
    std::filesystem::path directory = target_.parent_path();
    scratch_ = directory.empty() ? std::filesystem::path(scratch_name) : directory / scratch_name;
}

SafeReplace::~SafeReplace()
{
    if (!committed_) {
        abandon();
    }
}

bool SafeReplace::begin(std::error_code& error)
{
    int fault_errno = 0;
    if (io_fault_fires(IoStep::Create, fault_errno)) {
        error = {fault_errno, std::generic_category()};
        failed_step_ = IoStep::Create;
        return false;
    }
    // The scratch file starts private; it gets the target's permission bits before the rename.
    if (!writer_.open(scratch_, error, 0600)) {
        failed_step_ = IoStep::Create;
        return false;
    }
    // From here on abandon has a file to close and unlink; after a failed begin it does nothing.
    begun_ = true;
    return true;
}

bool SafeReplace::commit(std::error_code& error)
{
    if (!begun_) {
        error = std::make_error_code(std::errc::bad_file_descriptor);
        return false;
    }
    if (writer_.failed()) {
        error = writer_.error();
        failed_step_ = IoStep::Write;
        abandon();
        return false;
    }
    int fault_errno = 0;
    if (io_fault_fires(IoStep::Sync, fault_errno)) {
        error = {fault_errno, std::generic_category()};
        failed_step_ = IoStep::Sync;
        abandon();
        return false;
    }
    if (!writer_.sync()) {
        error = writer_.error(); // the last blocks written, or the flush to disk
        failed_step_ = IoStep::Sync;
        abandon();
        return false;
    }
    // Asked before the real close, which still runs when the fault fires, so the writer is closed
    // on that path too.
    bool close_fault = io_fault_fires(IoStep::Close, fault_errno);
    std::error_code close_error;
    if (!writer_.close(close_error) || close_fault) {
        error = close_fault ? std::error_code{fault_errno, std::generic_category()} : close_error;
        failed_step_ = IoStep::Close;
        abandon();
        return false;
    }
    // Keep the permission bits of the file being replaced; a new file gets 0666 less umask.
    struct stat info {};
    mode_t mode = 0;
    if (::stat(target_.c_str(), &info) == 0) {
        // Drops the file type bits: 0100644 becomes 0644.
        mode = info.st_mode & 07777;
    } else {
        // The mask can only be read by setting it, so it is put back at once; a mask of 022 gives
        // 0644.
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = static_cast<mode_t>(0666 & ~mask);
    }
    ::chmod(scratch_.c_str(), mode);
    if (io_fault_fires(IoStep::Rename, fault_errno)) {
        error = {fault_errno, std::generic_category()};
        failed_step_ = IoStep::Rename;
        abandon();
        return false;
    }
    if (std::rename(scratch_.c_str(), target_.c_str()) != 0) {
        // errno is read before abandon, whose close and unlink could overwrite it.
        error = {errno, std::generic_category()};
        failed_step_ = IoStep::Rename;
        abandon();
        return false;
    }
    // Make the rename itself durable.
    std::filesystem::path directory = target_.parent_path().empty() ? "." : target_.parent_path();
    int dir_fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd >= 0) {
        ::fsync(dir_fd);
        ::close(dir_fd);
    }
    committed_ = true;
    error.clear();
    return true;
}

void SafeReplace::abandon()
{
    if (!begun_) {
        return;
    }
    std::error_code ignored;
    writer_.close(ignored);
    ::unlink(scratch_.c_str());
    begun_ = false;
}
