#include "platform/safe_file.h"

#include <algorithm>
#include <functional>
#include <thread>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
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
    if (--f.remaining > 0) {
        return false;
    }
    error_number = f.error_number;
    clear_io_fault();
    return true;
}

namespace {

// Where a symbolic link (or a chain of them) leads; the path itself otherwise, and where the
// link leads nowhere yet (the rename then puts the file in the link's place).
std::filesystem::path replaced_file(const std::filesystem::path& target)
{
    std::error_code error;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(target, error))) {
        return target;
    }
    const std::filesystem::path resolved = std::filesystem::canonical(target, error);
    return error ? target : resolved;
}

// Six characters no earlier call in this process gave, and no other process is likely to.
// One generator a thread: the batch tool replaces files from several threads at once.
std::string random_suffix()
{
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 engine{[] {
        std::random_device device;
        return (std::uint64_t{device()} << 32) ^ device() ^ static_cast<std::uint64_t>(::getpid()) ^
               static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
               std::hash<std::thread::id>{}(std::this_thread::get_id());
    }()};
    std::string suffix(6, 'x');
    for (char& c : suffix) {
        c = letters[engine() % (sizeof letters - 1)];
    }
    return suffix;
}

} // namespace

SafeReplace::SafeReplace(std::filesystem::path target, std::string scratch_stem, LinkAtTarget link)
    : target_(link == LinkAtTarget::Followed ? replaced_file(target) : target), stem_(std::move(scratch_stem)),
      link_(link)
{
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
    failed_step_ = IoStep::Create;
    struct stat info {};
    const bool link_replaced = link_ == LinkAtTarget::Replaced && ::lstat(target_.c_str(), &info) == 0 &&
                               S_ISLNK(info.st_mode);
    if (!link_replaced && ::stat(target_.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            error = std::make_error_code(std::errc::is_a_directory);
            return false;
        }
        if (!S_ISREG(info.st_mode)) {
            error = make_error_code(FileRefusal::NotRegular); // the rename would put a file in its place
            return false;
        }
        if (info.st_nlink > 1) {
            error = make_error_code(FileRefusal::HardLinked);
            return false;
        }
    }
    const std::filesystem::path directory = target_.parent_path();
    // The scratch file starts private; it gets the target's permission bits before the rename.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = stem_ + "." + random_suffix();
        scratch_ = directory.empty() ? std::filesystem::path(name) : directory / name;
        if (writer_.create_new(scratch_, error, 0600)) {
            begun_ = true;
            failed_step_ = IoStep::None;
            return true;
        }
        if (error != std::errc::file_exists) {
            return false;
        }
    }
    return false;
}

bool SafeReplace::fail(IoStep step, std::error_code& error, std::error_code reason)
{
    error = reason;
    failed_step_ = step;
    abandon();
    return false;
}

// Begun, and every write so far went well.
bool SafeReplace::written(std::error_code& error)
{
    if (!begun_) {
        error = std::make_error_code(std::errc::bad_file_descriptor);
        return false;
    }
    if (writer_.failed()) {
        return fail(IoStep::Write, error, writer_.error());
    }
    return true;
}

bool SafeReplace::commit(std::error_code& error)
{
    if (!written(error)) {
        return false;
    }
    int fault_errno = 0;
    if (io_fault_fires(IoStep::Sync, fault_errno)) {
        return fail(IoStep::Sync, error, {fault_errno, std::generic_category()});
    }
    if (!writer_.sync()) {
        return fail(IoStep::Sync, error, writer_.error()); // the last blocks written, or the flush
    }
    if (!finish_copy(error) || !rename_over(error)) {
        return false;
    }
    // Make the rename itself durable.
    std::filesystem::path directory = target_.parent_path().empty() ? "." : target_.parent_path();
    int dir_fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd >= 0) {
        ::fsync(dir_fd);
        ::close(dir_fd);
    }
    return true;
}

bool SafeReplace::finish_copy(std::error_code& error)
{
    if (!written(error)) {
        return false;
    }
    int fault_errno = 0;
    const bool close_fault = io_fault_fires(IoStep::Close, fault_errno);
    std::error_code close_error;
    if (!writer_.close(close_error) || close_fault) {
        return fail(IoStep::Close, error,
                    close_fault ? std::error_code{fault_errno, std::generic_category()} : close_error);
    }
    return true;
}

bool SafeReplace::put_in_place(std::error_code& error)
{
    if (!begun_) {
        error = std::make_error_code(std::errc::bad_file_descriptor);
        return false;
    }
    return rename_over(error);
}

bool SafeReplace::rename_over(std::error_code& error)
{
    // Keep the permission bits of the file being replaced; a new file gets 0666 less umask.
    struct stat info {};
    mode_t mode = 0;
    // A link replaced lends nothing of the file it leads to.
    const bool linked = link_ == LinkAtTarget::Replaced && ::lstat(target_.c_str(), &info) == 0 &&
                        S_ISLNK(info.st_mode);
    if (!linked && ::stat(target_.c_str(), &info) == 0) {
        mode = info.st_mode & 07777;
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = static_cast<mode_t>(0666 & ~mask);
    }
    ::chmod(scratch_.c_str(), mode);
    int fault_errno = 0;
    if (io_fault_fires(IoStep::Rename, fault_errno)) {
        return fail(IoStep::Rename, error, {fault_errno, std::generic_category()});
    }
    if (std::rename(scratch_.c_str(), target_.c_str()) != 0) {
        return fail(IoStep::Rename, error, {errno, std::generic_category()});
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

ReplaceGroup::~ReplaceGroup()
{
    close_all();
}

void ReplaceGroup::close_all()
{
    for (int fd : filesystems_) {
        ::close(fd);
    }
    filesystems_.clear();
    devices_.clear();
}

void ReplaceGroup::begin(const std::filesystem::path& directory)
{
    const std::filesystem::path where = directory.empty() ? "." : directory;
    struct stat info {};
    if (::stat(where.c_str(), &info) != 0) {
        return;
    }
    for (unsigned long device : devices_) {
        if (device == info.st_dev) {
            return;
        }
    }
    const int fd = ::open(where.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        filesystems_.push_back(fd);
        devices_.push_back(info.st_dev);
    }
}

void ReplaceGroup::add(const std::filesystem::path& directory, const std::filesystem::path& scratch)
{
    const std::filesystem::path where = directory.empty() ? "." : directory;
    if (std::find(directories_.begin(), directories_.end(), where) == directories_.end()) {
        directories_.push_back(where);
    }
    scratches_.push_back(scratch);
}

std::vector<std::error_code> ReplaceGroup::flush()
{
    std::vector<std::error_code> outcome(scratches_.size());
    int fault_errno = 0;
    if (io_fault_fires(IoStep::Sync, fault_errno)) {
        outcome.assign(scratches_.size(), std::error_code{fault_errno, std::generic_category()});
        return outcome;
    }
    // Every directory's file system must have been taken by begin before its copies were
    // written, or syncfs could not speak for them.
    bool covered = !scratches_.empty();
    for (const std::filesystem::path& directory : directories_) {
        struct stat info {};
        if (::stat(directory.c_str(), &info) != 0 ||
            std::find(devices_.begin(), devices_.end(), info.st_dev) == devices_.end()) {
            covered = false;
        }
    }
    // A few large copies are flushed each by itself: a syncfs would wait for what every other
    // writer on the file system has in hand as well.
    bool synced = covered && scratches_.size() > few_copies;
    for (int fd : filesystems_) {
        if (synced && ::syncfs(fd) != 0) {
            synced = false;
        }
    }
    if (synced) {
        return outcome;
    }
    // Each file by itself, so that a failure is seen where it lies and touches no other copy.
    for (std::size_t i = 0; i < scratches_.size(); ++i) {
        const int fd = ::open(scratches_[i].c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::fsync(fd) != 0) {
            outcome[i] = {errno, std::generic_category()};
        }
        if (fd >= 0) {
            ::close(fd);
        }
    }
    return outcome;
}

void ReplaceGroup::flush_directories()
{
    for (const std::filesystem::path& directory : directories_) {
        const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }
    directories_.clear();
    scratches_.clear();
    close_all();
}
