/*
 * Computes SHA-256 digests through libgcrypt, of bytes in memory, of an open descriptor or of a
 * file by path, and can move the hashing to a helper thread. Callers' bytes are copied into a
 * block; a full block goes into a short queue, from which the helper takes it, feeds the digest
 * and returns the emptied string for reuse. One mutex guards the queue, the spare blocks and the
 * two flags, and one condition variable signals in both directions. A digest may be read only
 * after waiting for the helper, which also passes on the last part-filled block.
 */
#include "platform/digest.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <fcntl.h>
#include <gcrypt.h>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// libgcrypt is set up once, before the first digest on any thread (a static's initialiser runs
// once, the other threads waiting): no secure memory, which digests do not need.
void set_up_libgcrypt()
{
    static const bool ready = [] {
        // The version check must come first, because it also initialises the library. If it
        // throws, the static stays unset and the next digest tries again.
        if (gcry_check_version(GCRYPT_VERSION) == nullptr) {
            throw std::runtime_error("libgcrypt is older than the one this program was built with");
        }
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        return true;
    }();
    (void)ready;
}

} // namespace

// The handle stays null if opening fails; gcry_md_close accepts that, so the destructor needs no
// test.
struct Sha256::Context {
    gcry_md_hd_t handle = nullptr;
    ~Context() { gcry_md_close(handle); }
};

Sha256::Sha256() : context_(std::make_unique<Context>())
{
    set_up_libgcrypt();
    if (gcry_md_open(&context_->handle, GCRY_MD_SHA256, 0) != 0) {
        throw std::runtime_error("a SHA-256 digest cannot be started");
    }
}

Sha256::~Sha256() = default;

void Sha256::reset()
{
    gcry_md_reset(context_->handle);
}

void Sha256::update(std::string_view data)
{
    if (!data.empty()) {
        gcry_md_write(context_->handle, data.data(), data.size());
    }
}

std::string Sha256::hex()
{
    // The pointer leads into the handle's own memory, so the hex text has to be made before the
    // reset.
    const unsigned char* digest = gcry_md_read(context_->handle, GCRY_MD_SHA256);
    std::string text = hex_text(digest, gcry_md_get_algo_dlen(GCRY_MD_SHA256));
    reset();
    return text;
}

std::string hex_text(const unsigned char* bytes, std::size_t size)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        // High half first: byte 0x3F gives "3f".
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 15]);
    }
    return text;
}

std::string sha256_of_descriptor(int fd, std::error_code& error)
{
    Sha256 digest;
    std::vector<char> buffer(1 << 17);
    off_t at = 0;
    for (;;) {
        const ssize_t got = ::pread(fd, buffer.data(), buffer.size(), at);
        // A signal interrupted the read before any byte came; the same offset is read again.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            error = {errno, std::generic_category()};
            return {};
        }
        if (got == 0) {
            break;
        }
        // A short read is no end of file: only what came is hashed, and the offset moves by that
        // much.
        digest.update({buffer.data(), static_cast<std::size_t>(got)});
        at += got;
    }
    error.clear();
    return digest.hex();
}

std::string sha256_of_file(const std::filesystem::path& path, std::error_code& error)
{
    // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = {errno, std::generic_category()};
        return {};
    }
    std::string digest = sha256_of_descriptor(fd, error);
    ::close(fd);
    return digest;
}

struct BackgroundBytes::Helper {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::string> waiting;
    std::vector<std::string> spare; // blocks taken, kept for the next copies
    bool busy = false;
    bool stop = false;
    std::thread thread;
};

BackgroundBytes::BackgroundBytes(std::function<void(std::string_view)> take, bool threaded, std::size_t block_size,
                                 std::size_t waiting)
    : take_(std::move(take)), block_size_(block_size), most_waiting_(waiting)
{
    if (!threaded) {
        return;
    }
    helper_ = std::make_unique<Helper>();
    Helper* helper = helper_.get();
    try {
        helper->thread = std::thread([this, helper] {
            std::unique_lock lock(helper->mutex);
            for (;;) {
                // The stop flag only wakes the thread; it returns once the queue is empty, so
                // blocks already queued are still taken.
                helper->changed.wait(lock, [&] { return helper->stop || !helper->waiting.empty(); });
                if (helper->waiting.empty()) {
                    return;
                }
                std::string block = std::move(helper->waiting.front());
                helper->waiting.pop_front();
                // Set before the lock is released, so that wait() does not mistake an empty queue
                // for finished work.
                helper->busy = true;
                lock.unlock();
                take_(block);
                lock.lock();
                helper->busy = false;
                // Clearing keeps the string's memory, which hand_over() gives to the next block.
                block.clear();
                helper->spare.push_back(std::move(block));
                helper->changed.notify_all();
            }
        });
    } catch (const std::system_error&) {
        helper_.reset(); // no thread to be had: the bytes are taken in the caller's thread
    }
}

BackgroundBytes::~BackgroundBytes()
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

void BackgroundBytes::hand_over()
{
    std::unique_lock lock(helper_->mutex);
    // A full queue holds the caller here, which bounds the memory when hashing is slower than
    // writing.
    helper_->changed.wait(lock, [&] { return helper_->waiting.size() < most_waiting_; });
    helper_->waiting.push_back(std::move(block_));
    block_ = std::string();
    if (!helper_->spare.empty()) {
        block_ = std::move(helper_->spare.back());
        helper_->spare.pop_back();
    }
    lock.unlock();
    helper_->changed.notify_all();
}

void BackgroundBytes::bytes(std::string_view data)
{
    if (helper_ == nullptr) {
        take_(data);
        return;
    }
    while (!data.empty()) {
        if (block_.capacity() < block_size_) {
            block_.reserve(block_size_);
        }
        // With 256 KiB blocks, 300 KiB given to an empty block fills and hands over one, and
        // leaves 44 KiB in the next.
        const std::size_t n = std::min(data.size(), block_size_ - block_.size());
        block_.append(data.data(), n);
        data.remove_prefix(n);
        if (block_.size() == block_size_) {
            hand_over();
        }
    }
}

void BackgroundBytes::wait()
{
    if (helper_ == nullptr) {
        return;
    }
    if (!block_.empty()) {
        hand_over();
    }
    std::unique_lock lock(helper_->mutex);
    helper_->changed.wait(lock, [&] { return helper_->waiting.empty() && !helper_->busy; });
}

namespace {
constexpr std::size_t background_block = std::size_t{256} << 10;
constexpr std::size_t background_waiting = 2;
} // namespace

BackgroundSha256::BackgroundSha256(bool threaded)
    : feed_([this](std::string_view block) { digest_.update(block); }, threaded, background_block, background_waiting)
{
}

void BackgroundSha256::bytes(std::string_view data)
{
    feed_.bytes(data);
}

void BackgroundSha256::reset()
{
    // Reading the digest waits for the helper and restarts the hash; the text is dropped.
    hex();
}

std::string BackgroundSha256::hex()
{
    // After the wait the helper is idle, so this thread can use the digest without a lock.
    feed_.wait();
    return digest_.hex();
}
