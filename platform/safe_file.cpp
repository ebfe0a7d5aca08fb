#include "platform/safe_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <random>
#include <sys/stat.h>
#include <thread>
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

namespace {

constexpr std::uint64_t write_back_bytes = std::uint64_t{8} << 20;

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

namespace {

// The scratch files of this process, for remove_scratch_files_now. Slots in chunks that are
// never freed nor moved, each with a name buffer of its own that only its creator writes, and
// only while the slot is Claimed: a signal handler reads the Live ones without a lock.
namespace scratch_files {

enum State : int { Free = 0, Claimed = 1, Live = 2 };

struct Slot {
    std::atomic<int> state{Free};
    char* name = nullptr;
    std::size_t capacity = 0;
};

constexpr std::size_t slots_a_chunk = 256;
constexpr std::size_t most_chunks = 256; // 65536 at once: far more than a run holds

struct Chunk {
    Slot slots[slots_a_chunk];
};

std::atomic<Chunk*> chunks[most_chunks];
std::mutex growing; // creators only, never the handler
std::atomic<bool> stopping{false};
std::atomic<int> creating{0};
// Whether this thread is creating a scratch file now: a handler that interrupted it does not
// wait for itself.
[[gnu::tls_model("initial-exec")]] thread_local int creating_here = 0;

// While a scratch file is being named and created: the handler waits for these to end.
class Creating {
public:
    Creating()
    {
        creating.fetch_add(1);
        creating_here = 1;
    }
    ~Creating()
    {
        creating_here = 0;
        creating.fetch_sub(1);
    }
    Creating(const Creating&) = delete;
    Creating& operator=(const Creating&) = delete;
    static bool allowed() { return !stopping.load(); }
};

Slot* claim_in(Chunk* chunk)
{
    for (Slot& slot : chunk->slots) {
        int expected = Free;
        if (slot.state.compare_exchange_strong(expected, Claimed)) {
            return &slot;
        }
    }
    return nullptr;
}

// A slot holding `name`, Live; null where every slot is taken or the buffer cannot be had.
Slot* enter(const std::string& name)
{
    Slot* slot = nullptr;
    for (std::size_t c = 0; c < most_chunks && slot == nullptr; ++c) {
        Chunk* chunk = chunks[c].load(std::memory_order_acquire);
        if (chunk == nullptr) {
            std::lock_guard lock(growing);
            chunk = chunks[c].load(std::memory_order_acquire);
            if (chunk == nullptr) {
                chunk = new Chunk;
                chunks[c].store(chunk, std::memory_order_release);
            }
        }
        slot = claim_in(chunk);
    }
    if (slot == nullptr) {
        return nullptr;
    }
    if (slot->capacity < name.size() + 1) {
        char* bigger = static_cast<char*>(std::realloc(slot->name, name.size() + 1));
        if (bigger == nullptr) {
            slot->state.store(Free, std::memory_order_release);
            return nullptr;
        }
        slot->name = bigger;
        slot->capacity = name.size() + 1;
    }
    std::memcpy(slot->name, name.c_str(), name.size() + 1);
    slot->state.store(Live, std::memory_order_release);
    return slot;
}

// After the file is renamed or removed.
void leave(void* slot)
{
    if (slot != nullptr) {
        static_cast<Slot*>(slot)->state.store(Free, std::memory_order_release);
    }
}

} // namespace scratch_files

std::function<void(const std::filesystem::path&)>& rename_hook()
{
    static std::function<void(const std::filesystem::path&)> hook;
    return hook;
}

} // namespace

void remove_scratch_files_now()
{
    using namespace scratch_files;
    stopping.store(true);
    // Creations begun before `stopping` was set finish first, so that their names are in
    // the slots when they are read; this thread's own, if it was interrupted in one, is not
    // waited for (its file exists or not, and its slot says so or is still Claimed).
    for (int waited = 0; waited < 2000 && creating.load() - creating_here > 0; ++waited) {
        const timespec millisecond{0, 1000000};
        ::nanosleep(&millisecond, nullptr);
    }
    for (std::atomic<Chunk*>& held : chunks) {
        Chunk* chunk = held.load(std::memory_order_acquire);
        if (chunk == nullptr) {
            break;
        }
        for (Slot& slot : chunk->slots) {
            if (slot.state.load(std::memory_order_acquire) == Live) {
                ::unlink(slot.name);
            }
        }
    }
}

void before_next_rename(std::function<void(const std::filesystem::path&)> hook)
{
    rename_hook() = std::move(hook);
}

SafeReplace::SafeReplace(std::filesystem::path target, std::string scratch_stem, ReplaceMode mode)
    : target_(mode == ReplaceMode::TheName ? std::move(target) : replaced_file(target)), stem_(std::move(scratch_stem)),
      mode_(mode)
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
    const bool the_name = mode_ == ReplaceMode::TheName;
    if ((the_name ? ::lstat(target_.c_str(), &info) : ::stat(target_.c_str(), &info)) == 0) {
        if (S_ISDIR(info.st_mode)) {
            error = std::make_error_code(std::errc::is_a_directory);
            return false;
        }
        if (!S_ISREG(info.st_mode) && !(the_name && S_ISLNK(info.st_mode))) {
            error = make_error_code(FileRefusal::NotRegular); // the rename would put a file in its place
            return false;
        }
        if (info.st_nlink > 1 && !the_name) {
            error = make_error_code(FileRefusal::HardLinked);
            return false;
        }
    }
    const std::filesystem::path directory = target_.parent_path();
    // Each name is among those a signal removes before the file is created, and from then
    // until it is renamed or removed; none is created once a signal is ending the process.
    const scratch_files::Creating creating;
    // The scratch file starts private; it gets the target's owner and permission bits before
    // the rename.
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (!scratch_files::Creating::allowed()) {
            error = std::make_error_code(std::errc::interrupted);
            return false;
        }
        const std::string name = stem_ + "." + random_suffix();
        scratch_ = directory.empty() ? std::filesystem::path(name) : directory / name;
        slot_ = scratch_files::enter(scratch_.string());
        if (slot_ == nullptr) {
            error = std::make_error_code(std::errc::too_many_files_open);
            return false;
        }
        if (writer_.create_new(scratch_, error, 0600)) {
            // The copy goes to disk while it is written; its flush before the rename finds
            // little left to do.
            writer_.write_back_every(write_back_bytes);
            begun_ = true;
            failed_step_ = IoStep::None;
            return true;
        }
        forget_scratch();
        if (error != std::errc::file_exists) {
            return false;
        }
    }
    return false;
}

void SafeReplace::forget_scratch()
{
    scratch_files::leave(slot_);
    slot_ = nullptr;
}

void SafeReplace::replace_only(unsigned long device, unsigned long inode)
{
    tied_ = true;
    tied_device_ = device;
    tied_inode_ = inode;
}

void SafeReplace::replace_only(int fd)
{
    struct stat held {};
    tied_ = ::fstat(fd, &held) == 0;
    tied_device_ = held.st_dev;
    tied_inode_ = held.st_ino;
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

// The owner, group and permission bits of the file replaced (a new file: 0666 less the umask),
// no wider than the limit, on the copy; false where the owner or group could not be given.
bool SafeReplace::keep_owner_and_mode()
{
    const int fd = ::open(scratch_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat copy {};
    if (fd < 0 || ::fstat(fd, &copy) != 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        return true; // the rename says what became of the copy
    }
    struct stat info {};
    mode_t mode = 0;
    bool kept = true;
    // A new file, and one in place of a symbolic link (an output's name), gets 0666 less umask.
    if (::lstat(target_.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        mode = info.st_mode & 07777;
        old_owner_ = info.st_uid;
        old_group_ = info.st_gid;
        new_owner_ = copy.st_uid;
        new_group_ = copy.st_gid;
        if (info.st_uid != copy.st_uid || info.st_gid != copy.st_gid) {
            // Changing the owner takes root; the group, a group the user is in.
            if (::fchown(fd, info.st_uid, info.st_gid) == 0) {
                new_owner_ = info.st_uid;
                new_group_ = info.st_gid;
            } else {
                kept = false;
                if (info.st_gid != copy.st_gid && ::fchown(fd, static_cast<uid_t>(-1), info.st_gid) == 0) {
                    new_group_ = info.st_gid;
                }
            }
        }
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = static_cast<mode_t>(0666 & ~mask);
    }
    mode &= static_cast<mode_t>(mode_limit_);
    // After the owner: a change of owner clears the set-user-ID and set-group-ID bits.
    ::fchmod(fd, mode);
    ::close(fd);
    return kept;
}

bool SafeReplace::rename_over(std::error_code& error)
{
    if (rename_hook()) {
        const auto hook = std::move(rename_hook());
        rename_hook() = nullptr;
        hook(target_);
    }
    owner_kept_ = keep_owner_and_mode();
    if (tied_) {
        // As late as can be: an editor that saved a newer version (a new file renamed over the
        // name), or removed the file, keeps what it left.
        struct stat named {};
        if (::stat(target_.c_str(), &named) != 0 || named.st_dev != tied_device_ || named.st_ino != tied_inode_) {
            return fail(IoStep::Check, error, make_error_code(FileRefusal::Changed));
        }
    }
    int fault_errno = 0;
    if (io_fault_fires(IoStep::Rename, fault_errno)) {
        return fail(IoStep::Rename, error, {fault_errno, std::generic_category()});
    }
    if (std::rename(scratch_.c_str(), target_.c_str()) != 0) {
        return fail(IoStep::Rename, error, {errno, std::generic_category()});
    }
    forget_scratch();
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
    forget_scratch();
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
    begun_.clear();
}

void ReplaceGroup::begin(const std::filesystem::path& directory)
{
    const std::filesystem::path where = directory.empty() ? "." : directory;
    if (!begun_.empty() && where == begun_) {
        return; // the copies of an archive's folder: its file system is taken already
    }
    struct stat info {};
    if (::stat(where.c_str(), &info) != 0) {
        return;
    }
    begun_ = where;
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
