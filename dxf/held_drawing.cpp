#include "dxf/held_drawing.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

bool HeldDrawing::open(const std::filesystem::path& path, std::error_code& error)
{
    close();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::error_code(errno, std::generic_category());
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        info = {};
        info.st_size = -1;
    }
    adopt(fd, path, info);
    return true;
}

void HeldDrawing::adopt(int fd, const std::filesystem::path& path, const struct stat& info)
{
    close();
    fd_ = fd;
    name_ = path;
    opened_ = info;
    sized_ = info.st_size >= 0;
    size_ = sized_ ? static_cast<std::uint64_t>(info.st_size) : 0;
}

void HeldDrawing::close()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

int HeldDrawing::release()
{
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

namespace {
constexpr std::size_t reads_block = std::size_t{256} << 10;
constexpr std::size_t reads_waiting = 8;
} // namespace

struct DrawingReads::Helper {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::string> waiting;
    std::vector<std::string> spare; // blocks taken, kept for the next copies
    bool busy = false;
    bool stop = false;
    std::thread thread;
};

DrawingReads::DrawingReads(ByteObserver* observer, bool check, bool threaded) : observer_(observer)
{
    if (check) {
        check_.emplace();
    }
    if (!threaded || (observer == nullptr && !check)) {
        return;
    }
    helper_ = std::make_unique<Helper>();
    Helper* helper = helper_.get();
    try {
        helper->thread = std::thread([this, helper] {
            std::unique_lock lock(helper->mutex);
            while (true) {
                helper->changed.wait(lock, [&] { return helper->stop || !helper->waiting.empty(); });
                if (helper->waiting.empty()) {
                    return;
                }
                std::string block = std::move(helper->waiting.front());
                helper->waiting.pop_front();
                helper->busy = true;
                lock.unlock();
                take(block);
                lock.lock();
                helper->busy = false;
                block.clear();
                helper->spare.push_back(std::move(block));
                helper->changed.notify_all();
            }
        });
    } catch (const std::system_error&) {
        helper_.reset(); // no thread to be had: the bytes are taken as they come
    }
}

DrawingReads::~DrawingReads()
{
    if (helper_ != nullptr) {
        {
            std::lock_guard lock(helper_->mutex);
            helper_->stop = true;
        }
        helper_->changed.notify_all();
        helper_->thread.join();
    }
}

void DrawingReads::take(std::string_view data)
{
    if (observer_ != nullptr) {
        observer_->bytes(data);
    }
    if (check_ && checking_.load(std::memory_order_relaxed)) {
        checking_.store(check_->take(data), std::memory_order_relaxed);
    }
}

void DrawingReads::bytes(std::string_view data)
{
    told_ += data.size();
    if (helper_ == nullptr) {
        take(data);
        return;
    }
    while (!data.empty()) {
        if (block_.capacity() < reads_block) {
            block_.reserve(reads_block);
        }
        const std::size_t n = std::min(data.size(), reads_block - block_.size());
        block_.append(data.data(), n);
        data.remove_prefix(n);
        if (block_.size() == reads_block) {
            hand_over();
        }
    }
}

// The block so far to the helper, waiting while too many are waiting; a spare block, if there
// is one, takes its place.
void DrawingReads::hand_over()
{
    if (block_.empty()) {
        return;
    }
    std::unique_lock lock(helper_->mutex);
    helper_->changed.wait(lock, [&] { return helper_->waiting.size() < reads_waiting; });
    helper_->waiting.push_back(std::move(block_));
    block_.clear();
    if (!helper_->spare.empty()) {
        block_ = std::move(helper_->spare.back());
        helper_->spare.pop_back();
    }
    lock.unlock();
    helper_->changed.notify_all();
}

bool DrawingReads::finish(int fd, std::error_code& error)
{
    std::vector<char> block;
    bool read = true;
    // Threaded, the checks' progress is not waited for: the rest is read whole.
    while (observer_ != nullptr || (check_ && (helper_ != nullptr || checking_.load(std::memory_order_relaxed)))) {
        block.resize(reads_block);
        const ssize_t got = ::pread(fd, block.data(), block.size(), static_cast<off_t>(told_));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            error = std::error_code(errno, std::generic_category());
            read = false;
            break;
        }
        if (got == 0) {
            break;
        }
        bytes(std::string_view(block.data(), static_cast<std::size_t>(got)));
    }
    if (helper_ != nullptr) {
        hand_over();
        std::unique_lock lock(helper_->mutex);
        helper_->changed.wait(lock, [&] { return helper_->waiting.empty() && !helper_->busy; });
    }
    return read;
}

DrawingCount DrawingReads::found()
{
    DrawingCount result;
    result.opened = true;
    if (check_) {
        check_->finish(result);
    }
    return result;
}
