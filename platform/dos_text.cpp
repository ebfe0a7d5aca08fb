// DOS text streams over POSIX descriptors with our own large buffers.
#include "platform/dos_text.h"

#include "platform/safe_file.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

#if defined(__x86_64__)
#include <tmmintrin.h>
#endif

namespace {

constexpr std::size_t read_block_size = 256 * 1024;
constexpr std::size_t write_block_size = DosTextWriter::block_size;
constexpr std::size_t memory_block_size = 16 * 1024; // writes into a string
// Blocks read ahead on a helper thread are smaller, so that the caller finds each one still
// in a cache near it (a 1 GiB rewrite, two runs each: 64 KiB 0.80-0.82 s, 256 KiB 0.90 s,
// 1 MiB 0.92 s).
constexpr std::size_t ahead_block_size = 64 * 1024;

std::error_code last_error()
{
    return {errno, std::generic_category()};
}

// One read, taken again where a signal cut it short: what read gives, errno set where it
// failed.
ssize_t read_some(int fd, char* into, std::size_t size)
{
    ssize_t got = 0;
    do {
        got = ::read(fd, into, size);
    } while (got < 0 && errno == EINTR);
    return got;
}

// All of the bytes, or the error that stopped them (a write of nothing is a full disk).
std::error_code write_all(int fd, const char* bytes, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t put = ::write(fd, bytes + done, size - done);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put < 0) {
            return last_error();
        }
        if (put == 0) {
            return std::make_error_code(std::errc::no_space_on_device);
        }
        done += static_cast<std::size_t>(put);
    }
    return {};
}

// Dropping carriage returns. A CR LF file has one every few bytes, so they are not dropped
// line by line: the work goes 16 bytes at a time, moving the bytes to keep forward with one
// shuffle per 8 bytes where the processor has one (nearly every x86-64 does), else a byte at
// a time without branches. Either way the bytes are moved in place: out never passes in, and
// the 16 bytes of a step are loaded before either of its two stores, which end within them,
// so nothing unread is overwritten.

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define STRAVIKON_SHUFFLE_CR 1

// For each pattern of carriage returns among 8 bytes, the positions of the bytes to keep.
struct KeepTable {
    alignas(16) unsigned char index[256][8];
    unsigned char kept[256];
};

constexpr KeepTable make_keep_table()
{
    KeepTable table{};
    for (unsigned m = 0; m < 256; ++m) {
        unsigned n = 0;
        for (unsigned b = 0; b < 8; ++b) {
            if ((m & (1u << b)) == 0) {
                table.index[m][n++] = static_cast<unsigned char>(b);
            }
        }
        table.kept[m] = static_cast<unsigned char>(n);
        for (unsigned rest = n; rest < 8; ++rest) {
            table.index[m][rest] = 0x80; // a zero byte, overwritten by the next store
        }
    }
    return table;
}

constexpr KeepTable keep_table = make_keep_table();

// Works on copies of the two pointers: the stores are of char, which may alias anything, and
// would otherwise send both pointers through memory on every step.
__attribute__((target("ssse3"))) void drop_in_sixteens(char*& in_ref, char*& out_ref, char* last)
{
    char* in = in_ref;
    char* out = out_ref;
    const __m128i carriage_return = _mm_set1_epi8('\r');
    while (last - in >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, carriage_return)));
        const unsigned low = mask & 0xff;
        const unsigned high = mask >> 8;
        const __m128i keep_low =
            _mm_shuffle_epi8(bytes, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(keep_table.index[low])));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), keep_low);
        out += keep_table.kept[low];
        const __m128i keep_high = _mm_shuffle_epi8(
            _mm_srli_si128(bytes, 8), _mm_loadl_epi64(reinterpret_cast<const __m128i*>(keep_table.index[high])));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), keep_high);
        out += keep_table.kept[high];
        in += 16;
    }
    in_ref = in;
    out_ref = out;
}
#endif

// Drops every carriage return from [first, last) in place; returns the new end.
char* drop_carriage_returns(char* first, char* last)
{
    if (first == last) {
        return last;
    }
    char* cr = static_cast<char*>(std::memchr(first, '\r', static_cast<std::size_t>(last - first)));
    if (cr == nullptr) {
        return last;
    }
    char* out = cr;
    char* in = cr;
#if defined(STRAVIKON_SHUFFLE_CR)
    static const bool has_shuffle = __builtin_cpu_supports("ssse3");
    if (has_shuffle) {
        drop_in_sixteens(in, out, last);
    }
#endif
    for (; in < last; ++in) {
        const char c = *in;
        *out = c;
        out += c != '\r';
    }
    return out;
}

bool is_padding(char c)
{
    return c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == ctrl_z || c == '\0';
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Reader

// Blocks handed between a caller and its helper thread: a ring of buffers, one side filling
// (the reader's helper, the writer's caller) while the other empties (the reader's caller, the
// writer's helper). A side waits only where the ring is full or empty for it, on the other
// side's count, so that a block handed over costs a system call only when someone sleeps.
// Buffers are swapped in and out, never copied: each side gives back the one it is done with.
class BlockRing {
public:
    static constexpr std::uint64_t slots = 4;

    explicit BlockRing(std::size_t block)
    {
        for (std::vector<char>& buffer : buffers_) {
            buffer.resize(block);
        }
    }

    // The filling side: waits for a free slot, then swaps `full` (its first `n` bytes, or the
    // errno value `failure`) in for the slot's spare. False once the ring is closed.
    bool put(std::vector<char>& full, std::size_t n, int failure = 0)
    {
        const std::uint64_t k = filled_.load(std::memory_order_relaxed);
        while (true) {
            const std::uint64_t done = emptied_.load(std::memory_order_acquire);
            if (closed_.load(std::memory_order_acquire)) {
                return false;
            }
            if (k - done < slots) {
                break;
            }
            emptied_.wait(done, std::memory_order_acquire);
        }
        const auto at = static_cast<std::size_t>(k % slots);
        buffers_[at].swap(full);
        sizes_[at] = n;
        failures_[at] = failure;
        filled_.store(k + 1, std::memory_order_release);
        filled_.notify_one();
        return true;
    }

    // The emptying side: waits for the next block and swaps it into `mine`, whose old buffer
    // becomes the slot's spare; its size and its errno value. False once the ring is closed.
    bool take(std::vector<char>& mine, std::size_t& n, int& failure)
    {
        const std::uint64_t k = emptied_.load(std::memory_order_relaxed);
        while (true) {
            const std::uint64_t have = filled_.load(std::memory_order_acquire);
            if (closed_.load(std::memory_order_acquire)) {
                return false;
            }
            if (have != k) {
                break;
            }
            filled_.wait(have, std::memory_order_acquire);
        }
        const auto at = static_cast<std::size_t>(k % slots);
        mine.swap(buffers_[at]);
        n = sizes_[at];
        failure = failures_[at];
        emptied_.store(k + 1, std::memory_order_release);
        emptied_.notify_one();
        return true;
    }

    // For good: both sides get false from here on, and one asleep is woken (a count that
    // moves wakes it; neither side takes the move for a block once it has seen the ring
    // closed).
    void close()
    {
        closed_.store(true, std::memory_order_release);
        filled_.fetch_add(1, std::memory_order_acq_rel);
        emptied_.fetch_add(1, std::memory_order_acq_rel);
        filled_.notify_all();
        emptied_.notify_all();
    }

private:
    std::array<std::vector<char>, slots> buffers_;
    std::array<std::size_t, slots> sizes_{};
    std::array<int, slots> failures_{};
    std::atomic<std::uint64_t> filled_{0};
    std::atomic<std::uint64_t> emptied_{0};
    std::atomic<bool> closed_{false};
};

// The helper thread of read_ahead: it reads block after block with pread from its own
// offset, up to the ring's length ahead of the caller, and stops at the end of the file or at
// an error, which it hands over as a block of its own.
struct DosTextReader::Ahead {
    BlockRing ring{ahead_block_size};
    std::uint64_t start;     // where the caller's first block begins
    std::uint64_t taken = 0; // bytes handed to the caller (the caller's side only)
    std::thread thread;

    Ahead(int fd, std::uint64_t from) : start(from), thread([this, fd, from] { run(fd, from); }) {}

    void run(int fd, std::uint64_t offset)
    {
        std::vector<char> block(ahead_block_size);
        while (true) {
            ssize_t got = 0;
            do {
                got = ::pread(fd, block.data(), block.size(), static_cast<off_t>(offset));
            } while (got < 0 && errno == EINTR);
            const int failure = got < 0 ? errno : 0;
            const std::size_t n = got > 0 ? static_cast<std::size_t>(got) : 0;
            if (!ring.put(block, n, failure) || n == 0) {
                return;
            }
            offset += n;
        }
    }

    // The next block, in `mine`; 0 bytes at the end of the file or on an error.
    std::size_t take(std::vector<char>& mine, std::error_code& failure)
    {
        std::size_t n = 0;
        int error = 0;
        if (!ring.take(mine, n, error)) {
            return 0;
        }
        if (error != 0) {
            failure = {error, std::generic_category()};
        }
        taken += n;
        return n;
    }

    ~Ahead()
    {
        ring.close();
        thread.join();
    }
};

DosTextReader::DosTextReader() = default;

DosTextReader::~DosTextReader()
{
    close();
}

void DosTextReader::read_ahead()
{
    if (fd_ < 0 || ahead_ != nullptr || at_end_ || begin_ != end_) {
        return; // closed, already reading ahead, at the end, or holding text not yet taken
    }
    const off_t here = ::lseek(fd_, 0, SEEK_CUR);
    if (here < 0) {
        return; // not a file one can read at an offset: read as usual
    }
    try {
        ahead_ = std::make_unique<Ahead>(fd_, static_cast<std::uint64_t>(here));
        buffer_.assign(ahead_block_size, '\0');
    } catch (const std::system_error&) {
        // No thread to be had: the reads stay in this one.
    }
}

// Ends the helper; the file goes on where the caller's last block ended, not where the helper
// had read to.
void DosTextReader::stop_ahead()
{
    if (ahead_ == nullptr) {
        return;
    }
    const std::uint64_t next = ahead_->start + ahead_->taken;
    ahead_.reset();
    if (fd_ >= 0 && ::lseek(fd_, static_cast<off_t>(next), SEEK_SET) < 0 && !read_error_) {
        read_error_ = last_error();
    }
}

DosTextReader::DosTextReader(DosTextReader&& other) noexcept
{
    *this = std::move(other);
}

DosTextReader& DosTextReader::operator=(DosTextReader&& other) noexcept
{
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        ahead_ = std::move(other.ahead_);
        from_memory_ = other.from_memory_;
        at_end_ = other.at_end_;
        ctrl_z_seen_ = other.ctrl_z_seen_;
        read_error_ = other.read_error_;
        buffer_ = std::move(other.buffer_);
        begin_ = other.begin_;
        end_ = other.end_;
        raw_end_ = other.raw_end_;
        tail_begin_ = other.tail_begin_;
        raw_bytes_ = other.raw_bytes_;
        read_observer_ = std::exchange(other.read_observer_, nullptr);
        // The moved-from reader is closed and empty, not a view of a buffer it lost.
        other.from_memory_ = false;
        other.at_end_ = true;
        other.begin_ = other.end_ = other.raw_end_ = other.tail_begin_ = 0;
        other.buffer_.clear();
    }
    return *this;
}

bool DosTextReader::open(const std::filesystem::path& path, std::error_code& error)
{
    close();
    const int fd = open_input_file(path, error);
    if (fd < 0) {
        return false;
    }
    return adopt(fd, error);
}

bool DosTextReader::open_descriptor(int fd, std::error_code& error)
{
    close();
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0) {
        error = last_error();
        return false;
    }
    if (::lseek(own, 0, SEEK_SET) < 0) {
        error = last_error();
        ::close(own);
        return false;
    }
    return adopt(own, error);
}

bool DosTextReader::adopt(int fd, std::error_code& error)
{
    fd_ = fd;
    from_memory_ = false;
    at_end_ = false;
    ctrl_z_seen_ = false;
    read_error_.clear();
    buffer_.assign(read_block_size, '\0');
    begin_ = end_ = raw_end_ = tail_begin_ = 0;
    raw_bytes_ = 0;
    error.clear();
    return true;
}

void DosTextReader::tell_read(const char* bytes, std::size_t size)
{
    if (read_observer_ != nullptr) {
        read_observer_->bytes(std::string_view(bytes, size));
    }
}

DosTextReader DosTextReader::from_bytes(std::string bytes)
{
    DosTextReader reader;
    reader.from_memory_ = true;
    reader.raw_bytes_ = bytes.size();
    reader.buffer_.assign(bytes.begin(), bytes.end());
    reader.at_end_ = true;
    if (reader.buffer_.empty()) {
        return reader;
    }
    char* first = reader.buffer_.data();
    char* last = first + reader.buffer_.size();
    char* z = static_cast<char*>(std::memchr(first, ctrl_z, reader.buffer_.size()));
    std::size_t text_end = reader.buffer_.size();
    if (z != nullptr) {
        reader.ctrl_z_seen_ = true;
        text_end = static_cast<std::size_t>(z - first);
        reader.tail_begin_ = text_end + 1;
        reader.raw_end_ = reader.buffer_.size();
        last = z;
    }
    reader.end_ = static_cast<std::size_t>(drop_carriage_returns(first, last) - first);
    // Keep the bytes after the Ctrl-Z behind the text for data_after_ctrl_z.
    if (z != nullptr && reader.end_ < text_end) {
        std::memmove(first + reader.end_ + 1, first + reader.tail_begin_, reader.raw_end_ - reader.tail_begin_);
        reader.raw_end_ = reader.end_ + 1 + (reader.raw_end_ - reader.tail_begin_);
        reader.tail_begin_ = reader.end_ + 1;
    }
    reader.at_end_ = true;
    return reader;
}

bool DosTextReader::is_open() const
{
    return fd_ >= 0 || from_memory_;
}

void DosTextReader::close()
{
    ahead_.reset();
    if (fd_ >= 0) {
        ::close(fd_);
    }
    fd_ = -1;
    from_memory_ = false;
    begin_ = end_ = 0;
}

// Moves the unread text to the front and reads more behind it. False when nothing more can
// come: the file has ended, a Ctrl-Z was met, or the read failed.
bool DosTextReader::fill()
{
    stop_ahead(); // a reader of raw blocks that changes its way of reading
    if (at_end_ || fd_ < 0) {
        at_end_ = true;
        return false;
    }
    if (begin_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    while (true) {
        ssize_t got = read_some(fd_, buffer_.data() + end_, buffer_.size() - end_);
        if (got < 0) {
            read_error_ = last_error();
            at_end_ = true;
            return false;
        }
        if (got == 0) {
            at_end_ = true;
            return false;
        }
        raw_bytes_ += static_cast<std::uint64_t>(got);
        tell_read(buffer_.data() + end_, static_cast<std::size_t>(got));
        char* first = buffer_.data() + end_;
        char* last = first + got;
        char* z = static_cast<char*>(std::memchr(first, ctrl_z, static_cast<std::size_t>(got)));
        if (z != nullptr) {
            ctrl_z_seen_ = true;
            at_end_ = true;
            raw_end_ = static_cast<std::size_t>(last - buffer_.data());
            tail_begin_ = static_cast<std::size_t>(z - buffer_.data()) + 1;
            last = z;
        }
        char* text_end = drop_carriage_returns(first, last);
        std::size_t added = static_cast<std::size_t>(text_end - first);
        end_ += added;
        if (z != nullptr) {
            // The bytes after the Ctrl-Z stay in the buffer behind the text.
            std::size_t tail = raw_end_ - tail_begin_;
            std::memmove(buffer_.data() + end_ + 1, buffer_.data() + tail_begin_, tail);
            tail_begin_ = end_ + 1;
            raw_end_ = tail_begin_ + tail;
            return added > 0;
        }
        if (added > 0) {
            return true;
        }
        // A block of nothing but carriage returns: read on.
    }
}

bool DosTextReader::read_piece(TextPiece& piece)
{
    std::size_t available = end_ - begin_;
    const char* first = buffer_.data() + begin_;
    const void* nl = available > 0 ? std::memchr(first, '\n', std::min(available, piece_limit)) : nullptr;
    while (nl == nullptr && available < piece_limit && !at_end_) {
        // fill() moves the unread text to the front of the buffer even where it then finds
        // nothing more to read: the view is taken again either way.
        const bool more = fill();
        available = end_ - begin_;
        first = buffer_.data() + begin_;
        nl = available > 0 ? std::memchr(first, '\n', std::min(available, piece_limit)) : nullptr;
        if (!more) {
            break;
        }
    }
    if (available == 0) {
        return false;
    }
    if (nl != nullptr) {
        std::size_t n = static_cast<std::size_t>(static_cast<const char*>(nl) - first);
        piece.text = std::string_view(first, n);
        piece.newline = true;
        begin_ += n + 1;
    } else {
        std::size_t n = std::min(available, piece_limit);
        piece.text = std::string_view(first, n);
        piece.newline = false;
        begin_ += n;
    }
    return true;
}

bool DosTextReader::read_block(std::string_view& block)
{
    if (begin_ == end_ && !fill()) {
        return false;
    }
    if (begin_ == end_) {
        return false;
    }
    block = std::string_view(buffer_.data() + begin_, end_ - begin_);
    begin_ = end_;
    return true;
}

// Raw blocks are read straight into the front of the buffer: nothing is kept between them.
bool DosTextReader::fill_raw()
{
    begin_ = end_ = 0;
    if (at_end_ || fd_ < 0) {
        at_end_ = true;
        return false;
    }
    ssize_t got = 0;
    if (ahead_ != nullptr) {
        std::error_code failure;
        got = static_cast<ssize_t>(ahead_->take(buffer_, failure));
        if (failure) {
            read_error_ = failure;
            got = -1;
        }
        if (got <= 0) {
            stop_ahead();
        }
    } else {
        got = read_some(fd_, buffer_.data(), buffer_.size());
        if (got < 0) {
            read_error_ = last_error();
        }
    }
    if (got <= 0) {
        at_end_ = true;
        return false;
    }
    raw_bytes_ += static_cast<std::uint64_t>(got);
    std::size_t n = static_cast<std::size_t>(got);
    tell_read(buffer_.data(), n);
    const void* z = std::memchr(buffer_.data(), ctrl_z, n);
    if (z != nullptr) {
        stop_ahead();
        ctrl_z_seen_ = true;
        at_end_ = true;
        end_ = static_cast<std::size_t>(static_cast<const char*>(z) - buffer_.data());
        tail_begin_ = end_ + 1;
        raw_end_ = n;
        return end_ > 0;
    }
    end_ = n;
    return true;
}

bool DosTextReader::read_raw_block(std::string_view& block)
{
    if (from_memory_) {
        // Bytes held in memory had their carriage returns dropped on arrival; what is left is
        // still the text, which is all a caller of raw blocks relies on.
        return read_block(block);
    }
    if (!fill_raw()) {
        return false;
    }
    block = std::string_view(buffer_.data(), end_);
    begin_ = end_;
    return true;
}

bool DosTextReader::read_file_block(std::string_view& block)
{
    if (from_memory_) {
        return read_block(block); // already cut at the Ctrl-Z, which is all a caller looks for
    }
    stop_ahead();
    begin_ = end_ = 0;
    if (!at_end_ && fd_ >= 0) {
        const ssize_t got = read_some(fd_, buffer_.data(), buffer_.size());
        if (got > 0) {
            raw_bytes_ += static_cast<std::uint64_t>(got);
            tell_read(buffer_.data(), static_cast<std::size_t>(got));
            block = std::string_view(buffer_.data(), static_cast<std::size_t>(got));
            return true;
        }
        if (got < 0) {
            read_error_ = last_error();
        }
    }
    at_end_ = true;
    return false;
}

void DosTextReader::skip_rest()
{
    stop_ahead(); // a reader of raw blocks that changes its way of reading
    begin_ = end_ = 0;
    while (!at_end_ && fd_ >= 0) {
        ssize_t got = read_some(fd_, buffer_.data(), buffer_.size());
        if (got < 0) {
            read_error_ = last_error();
        }
        if (got <= 0) {
            at_end_ = true;
            break;
        }
        raw_bytes_ += static_cast<std::uint64_t>(got);
        tell_read(buffer_.data(), static_cast<std::size_t>(got));
    }
    at_end_ = true;
}

bool DosTextReader::data_after_ctrl_z()
{
    stop_ahead(); // a reader of raw blocks that changes its way of reading
    if (!ctrl_z_seen_) {
        return false;
    }
    for (std::size_t i = tail_begin_; i < raw_end_; ++i) {
        if (!is_padding(buffer_[i])) {
            return true;
        }
    }
    tail_begin_ = raw_end_;
    if (fd_ < 0) {
        return false;
    }
    std::vector<char> chunk(64 * 1024);
    while (true) {
        ssize_t got = read_some(fd_, chunk.data(), chunk.size());
        if (got < 0) {
            read_error_ = last_error();
            return true; // unknown: treat as data, so that nothing is cut short
        }
        if (got == 0) {
            return false;
        }
        raw_bytes_ += static_cast<std::uint64_t>(got);
        tell_read(chunk.data(), static_cast<std::size_t>(got));
        for (ssize_t i = 0; i < got; ++i) {
            if (!is_padding(chunk[static_cast<std::size_t>(i)])) {
                return true;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Writer

// The helper thread of write_behind: it writes the blocks the caller hands over, in order,
// and after its first failed write drops the rest. The caller waits for it only where the
// ring is full, and at the end.
void DosTextWriter::WriteBack::wrote(int fd, std::size_t n)
{
    written += n;
    if (every == 0 || written - started < every) {
        return;
    }
    // Only a hint: where the system cannot, the final flush does all of it, as without.
    ::sync_file_range(fd, static_cast<off_t>(started), static_cast<off_t>(written - started), SYNC_FILE_RANGE_WRITE);
    started = written;
}

struct DosTextWriter::Behind {
    BlockRing ring{write_block_size};
    std::atomic<int> failure{0};           // errno value of the first failed write
    std::atomic<std::uint64_t> written{0}; // blocks the helper is done with
    std::uint64_t handed = 0;              // blocks handed over (the caller's side only)
    WriteBack& write_back;                 // the helper's alone while it runs
    std::thread thread;

    Behind(int fd, ByteObserver* observer, WriteBack& back)
        : write_back(back), thread([this, fd, observer] { run(fd, observer); })
    {
    }

    void run(int fd, ByteObserver* observer)
    {
        std::vector<char> block(write_block_size);
        std::size_t n = 0;
        int unused = 0;
        while (ring.take(block, n, unused)) {
            if (failure.load(std::memory_order_relaxed) == 0) {
                if (observer != nullptr) {
                    observer->bytes({block.data(), n});
                }
                const std::error_code result = write_all(fd, block.data(), n);
                if (result) {
                    failure.store(result.value(), std::memory_order_release);
                } else {
                    write_back.wrote(fd, n);
                }
            }
            written.fetch_add(1, std::memory_order_acq_rel);
            written.notify_one();
        }
    }

    // Hands over `full` (its first `n` bytes) and gives back a spare in its place.
    void hand_over(std::vector<char>& full, std::size_t n)
    {
        if (ring.put(full, n)) {
            ++handed;
        }
    }

    // Waits until every block handed over is written; the first error of those writes.
    std::error_code idle()
    {
        for (std::uint64_t w = written.load(std::memory_order_acquire); w != handed;
             w = written.load(std::memory_order_acquire)) {
            written.wait(w, std::memory_order_acquire);
        }
        return error();
    }

    bool failed() const { return failure.load(std::memory_order_acquire) != 0; }

    std::error_code error() const
    {
        const int e = failure.load(std::memory_order_acquire);
        return e != 0 ? std::error_code(e, std::generic_category()) : std::error_code();
    }

    ~Behind()
    {
        idle();
        ring.close();
        thread.join();
    }
};

DosTextWriter::DosTextWriter() = default;

DosTextWriter::~DosTextWriter()
{
    stop_behind();
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool DosTextWriter::open(const std::filesystem::path& path, std::error_code& error, unsigned mode)
{
    return open_file(path, error, mode, false);
}

bool DosTextWriter::create_new(const std::filesystem::path& path, std::error_code& error, unsigned mode)
{
    return open_file(path, error, mode, true);
}

bool DosTextWriter::open_file(const std::filesystem::path& path, std::error_code& error, unsigned mode, bool exclusive)
{
    stop_behind();
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    memory_ = nullptr;
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (exclusive ? O_EXCL | O_NOFOLLOW : O_TRUNC);
    int fd = ::open(path.c_str(), flags, static_cast<mode_t>(mode));
    if (fd < 0) {
        error = last_error();
        return false;
    }
    fd_ = fd;
    error_.clear();
    buffer_.assign(write_block_size, '\0');
    used_ = 0;
    write_back_ = WriteBack{};
    error.clear();
    return true;
}

void DosTextWriter::write_behind()
{
    if (fd_ < 0 || behind_ != nullptr) {
        return;
    }
    try {
        behind_ = std::make_unique<Behind>(fd_, observer_, write_back_);
    } catch (const std::system_error&) {
        // No thread to be had: the writes stay in this one.
    }
}

void DosTextWriter::open_memory(std::string& into)
{
    stop_behind();
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    into.clear();
    memory_ = &into;
    error_.clear();
    buffer_.assign(memory_block_size, '\0');
    used_ = 0;
}

void DosTextWriter::write_back_every(std::uint64_t bytes)
{
    stop_behind();
    write_back_.every = bytes;
    write_back_.started = write_back_.written;
}

void DosTextWriter::stop_behind()
{
    if (behind_ != nullptr) {
        const std::error_code late = behind_->idle();
        if (late && !error_) {
            error_ = late;
        }
        behind_.reset();
    }
}

bool DosTextWriter::failed() const
{
    return error_.value() != 0 || (behind_ != nullptr && behind_->failed());
}

std::error_code DosTextWriter::error() const
{
    if (!error_ && behind_ != nullptr) {
        return behind_->idle();
    }
    return error_;
}

void DosTextWriter::flush_buffer()
{
    if (memory_ != nullptr) {
        memory_->append(buffer_.data(), used_);
        used_ = 0;
        return;
    }
    int fault_errno = 0;
    if (used_ > 0 && !failed() && io_fault_fires(IoStep::Write, fault_errno)) {
        error_ = {fault_errno, std::generic_category()};
    }
    if (behind_ != nullptr) {
        if (!error_ && behind_->failed()) {
            error_ = behind_->error();
        }
        if (used_ > 0 && !failed()) {
            behind_->hand_over(buffer_, used_);
        }
        used_ = 0;
        return;
    }
    if (used_ > 0 && !failed()) {
        if (observer_ != nullptr) {
            observer_->bytes({buffer_.data(), used_});
        }
        error_ = write_all(fd_, buffer_.data(), used_);
        if (!error_) {
            write_back_.wrote(fd_, used_);
        }
    }
    used_ = 0;
}

bool DosTextWriter::restart(std::error_code& error)
{
    stop_behind();
    used_ = 0;
    if (memory_ != nullptr) {
        memory_->clear();
        return true;
    }
    if (fd_ < 0 || error_) {
        error = fd_ < 0 ? std::make_error_code(std::errc::bad_file_descriptor) : error_;
        return false;
    }
    if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) < 0) {
        error_ = error = last_error();
        return false;
    }
    if (observer_ != nullptr) {
        observer_->reset();
    }
    write_back_.written = write_back_.started = 0;
    return true;
}

void DosTextWriter::write_raw(std::string_view bytes)
{
    if (!is_open() || failed()) {
        return;
    }
    while (!bytes.empty()) {
        if (used_ == buffer_.size()) {
            flush_buffer();
            if (failed()) {
                return;
            }
        }
        std::size_t n = std::min(bytes.size(), buffer_.size() - used_);
        std::memcpy(buffer_.data() + used_, bytes.data(), n);
        used_ += n;
        bytes.remove_prefix(n);
    }
}

void DosTextWriter::write_through(std::string_view bytes)
{
    if (memory_ != nullptr) {
        write_raw(bytes);
        return;
    }
    if (fd_ < 0 || failed()) {
        return;
    }
    if (bytes.size() < buffer_.size() / 4 && bytes.size() <= buffer_.size() - used_) {
        write_raw(bytes);
        return;
    }
    flush_buffer();
    stop_behind();
    int fault_errno = 0;
    if (!failed() && io_fault_fires(IoStep::Write, fault_errno)) {
        error_ = {fault_errno, std::generic_category()};
    }
    if (!failed()) {
        if (observer_ != nullptr) {
            observer_->bytes(bytes);
        }
        error_ = write_all(fd_, bytes.data(), bytes.size());
        if (!error_) {
            write_back_.wrote(fd_, bytes.size());
        }
    }
}

std::span<char> DosTextWriter::space(std::size_t at_least)
{
    if (!is_open()) {
        return {};
    }
    if (buffer_.size() - used_ < std::min(at_least, buffer_.size())) {
        flush_buffer();
    }
    return {buffer_.data() + used_, buffer_.size() - used_};
}

void DosTextWriter::wrote(std::size_t n)
{
    used_ += std::min(n, buffer_.size() - used_);
}

void DosTextWriter::write(std::string_view text)
{
    while (!text.empty()) {
        std::size_t nl = text.find('\n');
        if (nl == std::string_view::npos) {
            write_raw(text);
            return;
        }
        write_raw(text.substr(0, nl));
        write_raw("\r\n");
        text.remove_prefix(nl + 1);
    }
}

bool DosTextWriter::sync()
{
    if (fd_ < 0) {
        return false;
    }
    flush_buffer();
    stop_behind();
    if (!failed() && ::fsync(fd_) != 0) {
        error_ = last_error();
    }
    return !failed();
}

bool DosTextWriter::close(std::error_code& error)
{
    if (memory_ != nullptr) {
        flush_buffer();
        memory_ = nullptr;
        std::vector<char>().swap(buffer_);
        error = error_;
        return !failed();
    }
    if (fd_ < 0) {
        error = failed() ? error_ : std::make_error_code(std::errc::bad_file_descriptor);
        return false;
    }
    flush_buffer();
    stop_behind();
    if (::close(fd_) != 0 && !failed()) {
        error_ = last_error();
    }
    fd_ = -1;
    // A closed writer may wait a while (a copy waiting for its group's flush): its buffer goes.
    std::vector<char>().swap(buffer_);
    error = error_;
    return !failed();
}

// ---------------------------------------------------------------------------------------------
// Inputs

namespace {

class FileRefusalCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "stravikon-file"; }
    std::string message(int value) const override
    {
        switch (static_cast<FileRefusal>(value)) {
        case FileRefusal::NotRegular:
            return "not a regular file (a device, FIFO or socket)";
        case FileRefusal::HardLinked:
            return "the file has other hard links";
        case FileRefusal::InUse:
            return "another run is rewriting it";
        case FileRefusal::ScratchName:
            return "named like a scratch file of the program";
        case FileRefusal::NotDrawing:
            return "not a DXF drawing";
        case FileRefusal::NotTemplate:
            return "not a template";
        case FileRefusal::SameFile:
            return "the same file is given twice";
        case FileRefusal::NotOverwritten:
            return "an existing file that is neither empty nor whole six-line rows of a template";
        case FileRefusal::Changed:
            return "changed during the run; left as it is";
        }
        return "refused";
    }
};

} // namespace

const std::error_category& file_refusal_category()
{
    static const FileRefusalCategory category;
    return category;
}

std::error_code make_error_code(FileRefusal refusal)
{
    return {static_cast<int>(refusal), file_refusal_category()};
}

std::error_code read_at(int fd, char* into, std::size_t size, std::uint64_t offset, std::size_t& got)
{
    got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, into + got, size - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return {errno, std::generic_category()};
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    return {};
}

int open_input_file(const std::filesystem::path& path, std::error_code& error)
{
    struct stat info {};
    return open_input_file(path, error, info);
}

int open_input_file(const std::filesystem::path& path, std::error_code& error, struct stat& info)
{
    // Without O_NONBLOCK, opening a FIFO waits for a writer, for ever if none comes.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = last_error();
        return -1;
    }
    if (::fstat(fd, &info) != 0) {
        error = last_error();
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        error = S_ISDIR(info.st_mode) ? std::make_error_code(std::errc::is_a_directory)
                                      : make_error_code(FileRefusal::NotRegular);
        ::close(fd);
        return -1;
    }
    // Of the flags F_SETFL sets, the open gave only O_NONBLOCK: setting none clears it alone.
    if (::fcntl(fd, F_SETFL, 0) != 0) {
        error = last_error();
        ::close(fd);
        return -1;
    }
    error.clear();
    return fd;
}

// ---------------------------------------------------------------------------------------------
// Names

char to_upper_ascii(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool equal_ignoring_case(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (to_upper_ascii(a[i]) != to_upper_ascii(b[i])) {
            return false;
        }
    }
    return true;
}

NameLookup look_up_name(std::string_view given, const std::filesystem::path& directory, ExactName exact)
{
    NameLookup result;
    const std::size_t slash = given.rfind('/');
    const std::string_view leaf = slash == std::string_view::npos ? given : given.substr(slash + 1);
    const std::filesystem::path folder_part = slash == std::string_view::npos
                                                  ? std::filesystem::path()
                                                  : std::filesystem::path(std::string(given.substr(0, slash + 1)));
    result.folder = folder_part.is_absolute() ? folder_part : directory / folder_part;
    result.path = result.folder / std::filesystem::path(std::string(leaf));
    if (leaf.empty()) {
        return result;
    }
    std::error_code error;
    bool exact_seen = false;
    for (std::filesystem::directory_iterator it(result.folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name == leaf) {
            exact_seen = true;
        }
        if (equal_ignoring_case(name, leaf)) {
            result.candidates.push_back(result.folder / name);
        }
    }
    std::sort(result.candidates.begin(), result.candidates.end());
    if (exact_seen && exact == ExactName::Wins) {
        result.match = NameMatch::One;
        result.candidates.clear();
    } else if (result.candidates.size() == 1) {
        result.match = NameMatch::One;
        result.path = result.candidates.front();
        result.candidates.clear();
    } else if (result.candidates.size() > 1) {
        result.match = NameMatch::Several;
    }
    return result;
}
