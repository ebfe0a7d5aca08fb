/*
 * Keeps one descriptor on a drawing and passes the bytes read from it to an observer and to
 * optional content checks. Bytes enter through bytes or bytes_at, go through feed_ and come out in
 * take. told_ counts what has entered and so is also the file offset due next, where finish takes
 * up reading. The findings are complete only after finish has waited for feed_.
 */
#include "dxf/held_drawing.h"

#include <cerrno>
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
    // A failed fstat does not fail the opening: the size of -1 makes adopt mark the drawing as
    // unsized, with size 0.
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
constexpr std::size_t reads_waiting = 2;
} // namespace

DrawingReads::DrawingReads(ByteObserver* observer, bool check, bool threaded)
    : observer_(observer), threaded_(threaded && (observer != nullptr || check)),
      feed_([this](std::string_view block) { take(block); }, threaded_, reads_block, reads_waiting)
{
    if (check) {
        check_.emplace();
    }
}

void DrawingReads::take(std::string_view data)
{
    if (observer_ != nullptr) {
        observer_->bytes(data);
    }
    // When threaded, take runs on the helper while finish reads this flag on the pass's thread,
    // hence the atomic.
    if (check_ && checking_.load(std::memory_order_relaxed)) {
        checking_.store(check_->take(data), std::memory_order_relaxed);
    }
}

void DrawingReads::bytes(std::string_view data)
{
    told_ += data.size();
    feed_.bytes(data);
}

void DrawingReads::bytes_at(std::uint64_t offset, std::string_view data)
{
    // With told_ at 100, 50 bytes at offset 80 lose their first 20 and move told_ to 130; a block
    // at 120 leaves a gap and is dropped.
    if (offset > told_ || offset + data.size() <= told_) {
        return;
    }
    bytes(data.substr(static_cast<std::size_t>(told_ - offset)));
}

bool DrawingReads::finish(int fd, std::error_code& error)
{
    std::vector<char> block;
    bool read = true;
    // Threaded, the checks' progress is not waited for: the rest is read whole.
    while (observer_ != nullptr || (check_ && (threaded_ || checking_.load(std::memory_order_relaxed)))) {
        block.resize(reads_block);
        // bytes moves told_ on by what was read, so the next pread starts just after it.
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
    feed_.wait();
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
