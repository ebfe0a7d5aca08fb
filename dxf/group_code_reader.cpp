#include "dxf/group_code_reader.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr char end_of_text = 26; // Ctrl-Z
constexpr std::size_t max_buffer = std::size_t{64} << 20;

ssize_t read_some(int fd, char* into, std::size_t size)
{
    ssize_t got;
    do {
        got = ::read(fd, into, size);
    } while (got < 0 && errno == EINTR);
    return got;
}

// Bit i set where byte i of the 64 at `p` is a line feed.
std::uint64_t newline_mask(const char* p)
{
#if defined(__SSE2__)
    const __m128i nl = _mm_set1_epi8('\n');
    std::uint64_t mask = 0;
    for (int k = 0; k < 4; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        mask |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, nl)))) << (16 * k);
    }
    return mask;
#else
    std::uint64_t mask = 0;
    for (int k = 0; k < 64; ++k) {
        mask |= static_cast<std::uint64_t>(p[k] == '\n') << k;
    }
    return mask;
#endif
}

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view without_cr(const char* first, const char* last)
{
    if (last > first && last[-1] == '\r') {
        --last;
    }
    return {first, static_cast<std::size_t>(last - first)};
}

// The group code of a code line without its line end: blanks, an optional sign, digits,
// blanks. The usual right-aligned three columns take the first loop.
[[gnu::always_inline]] inline bool code_of(const char* p, std::size_t n, int& code)
{
    std::size_t i = 0;
    while (i < n && p[i] == ' ') {
        ++i;
    }
    int value = 0;
    std::size_t digits = 0;
    while (i < n && static_cast<unsigned char>(p[i] - '0') < 10 && digits < 9) {
        value = value * 10 + (p[i] - '0');
        ++i;
        ++digits;
    }
    if (i == n && digits > 0) {
        code = value;
        return true;
    }
    int slow = 0;
    if (!parse_group_code(std::string_view(p, n), slow)) {
        return false;
    }
    code = slow;
    return true;
}

} // namespace

bool parse_group_code(std::string_view line, int& code)
{
    std::size_t i = 0;
    const std::size_t n = line.size() > 0 && line.back() == '\r' ? line.size() - 1 : line.size();
    while (i < n && is_blank(line[i])) {
        ++i;
    }
    bool negative = false;
    if (i < n && (line[i] == '-' || line[i] == '+')) {
        negative = line[i] == '-';
        ++i;
    }
    const std::size_t digits_from = i;
    long value = 0;
    for (; i < n && line[i] >= '0' && line[i] <= '9'; ++i) {
        if (i - digits_from >= 9) {
            return false; // no group code has so many digits
        }
        value = value * 10 + (line[i] - '0');
    }
    if (i == digits_from) {
        return false;
    }
    while (i < n && is_blank(line[i])) {
        ++i;
    }
    if (i != n) {
        return false;
    }
    code = static_cast<int>(negative ? -value : value);
    return true;
}

GroupCodeReader::~GroupCodeReader()
{
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool GroupCodeReader::open(const std::filesystem::path& path, std::error_code& error)
{
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        error = std::error_code(errno, std::generic_category());
        status_ = PairStatus::NotPresent;
        error_ = error;
        return false;
    }
    // A small drawing is read in one block of its size, not a megabyte's: a batch reads
    // thousands of them, and a fresh megabyte for each cost more than reading it.
    struct stat info {};
    if (::fstat(fd_, &info) == 0 && info.st_size >= 0) {
        // Room for the whole file and the quarter of a block fill() wants free for its last
        // read, which finds the end.
        const auto size = static_cast<std::size_t>(info.st_size);
        block_ = std::min(block_, std::max(size + size / 3 + 8192, min_block));
    }
    buffer_.resize(block_ + window_padding);
    return true;
}

bool GroupCodeReader::open_at(const std::filesystem::path& path, std::uint64_t offset, std::error_code& error,
                              std::size_t block)
{
    block_ = block;
    if (!open(path, error)) {
        return false;
    }
    if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
        error = std::error_code(errno, std::generic_category());
        return false;
    }
    base_ = offset;
    return true;
}

void GroupCodeReader::open_bytes(std::string bytes)
{
    from_memory_ = true;
    eof_ = true;
    buffer_.assign(bytes.begin(), bytes.end());
    size_ = buffer_.size();
    buffer_.resize(size_ + window_padding);
    const void* z = size_ > 0 ? std::memchr(buffer_.data(), end_of_text, size_) : nullptr;
    ctrl_z_found_ = z != nullptr;
    text_limit_ = z != nullptr ? static_cast<std::size_t>(static_cast<const char*>(z) - buffer_.data()) : size_;
}

bool GroupCodeReader::fail(PairStatus status)
{
    status_ = status;
    fault_line_ = lines_ + 1;
    return false;
}

// More bytes at the end of the buffer, after what may go has gone. False on a read error.
bool GroupCodeReader::fill()
{
    std::size_t discard = pos_;
    if (keep_ < base_ + pos_) {
        discard = keep_ > base_ ? static_cast<std::size_t>(keep_ - base_) : 0;
    }
    if (discard > 0) {
        std::memmove(buffer_.data(), buffer_.data() + discard, size_ - discard);
        size_ -= discard;
        pos_ -= discard;
        text_limit_ -= discard;
        base_ += discard;
    }
    window_valid_ = false;
    if (size_ + block_ / 4 + window_padding > buffer_.size()) {
        // A record held whole, or a line longer than a block; a line of 64 MiB is no DXF
        // value (their texts are a few kilobytes at most), and memory stays bounded.
        if (buffer_.size() >= max_buffer) {
            return fail(PairStatus::NotACode);
        }
        buffer_.resize(buffer_.size() * 2);
    }
    const ssize_t got = read_some(fd_, buffer_.data() + size_, buffer_.size() - window_padding - size_);
    if (got < 0) {
        error_ = std::error_code(errno, std::generic_category());
        status_ = PairStatus::ReadFailed;
        return false;
    }
    if (got == 0) {
        eof_ = true;
        text_limit_ = size_;
        return true;
    }
    const std::size_t n = static_cast<std::size_t>(got);
    const void* z = std::memchr(buffer_.data() + size_, end_of_text, n);
    if (z != nullptr) {
        ctrl_z_found_ = true;
        text_limit_ = static_cast<std::size_t>(static_cast<const char*>(z) - buffer_.data());
    } else {
        text_limit_ = size_ + n;
    }
    size_ += n;
    return true;
}

void GroupCodeReader::count_line(std::size_t length, bool newline)
{
    ++lines_;
    pieces_ += newline ? length / 24 + 1 : (length + 23) / 24;
}

// The first line feed at or after `from` in the text, found 64 bytes at a time: short lines
// make a call per line too dear for memchr.
[[gnu::always_inline]] inline std::size_t GroupCodeReader::find_newline(std::size_t from)
{
    std::size_t base = from & ~std::size_t{63};
    if (!window_valid_ || base != window_base_) {
        if (base >= text_limit_) {
            return no_newline;
        }
        window_base_ = base;
        window_ = newline_mask(buffer_.data() + base);
        window_valid_ = true;
    }
    std::uint64_t m = window_ & (~std::uint64_t{0} << (from - base));
    while (m == 0) {
        base += 64;
        if (base >= text_limit_) {
            return no_newline;
        }
        window_base_ = base;
        window_ = newline_mask(buffer_.data() + base);
        m = window_;
    }
    const std::size_t at = base + static_cast<std::size_t>(std::countr_zero(m));
    return at < text_limit_ ? at : no_newline;
}

bool GroupCodeReader::next(GroupPair& pair)
{
    if (status_ != PairStatus::Pairs) {
        return false;
    }
    for (;;) {
        const char* const data = buffer_.data();
        const char* const limit = data + text_limit_;
        const char* const first = data + pos_;
        const std::size_t i1 = find_newline(pos_);
        const char* nl1 = i1 != no_newline ? data + i1 : nullptr;
        const char* nl2 = nullptr;
        if (nl1 != nullptr) {
            const std::size_t i2 = find_newline(i1 + 1);
            nl2 = i2 != no_newline ? data + i2 : nullptr;
        }
        const bool text_over = eof_ || ctrl_z_found_;
        if (nl2 == nullptr && !text_over) {
            if (!fill()) {
                return false;
            }
            continue;
        }
        if (nl1 == nullptr) {
            if (first == limit) {
                return false; // the end, between two pairs
            }
            int code = 0;
            return fail(parse_group_code(without_cr(first, limit), code) ? PairStatus::OddLines
                                                                          : PairStatus::NotACode);
        }
        pair.code_line = without_cr(first, nl1);
        if (!code_of(pair.code_line.data(), pair.code_line.size(), pair.code)) {
            return fail(PairStatus::NotACode);
        }
        if (nl2 == nullptr && nl1 + 1 == limit) {
            return fail(PairStatus::OddLines);
        }
        count_line(pair.code_line.size(), true);
        const char* value_end = nl2 != nullptr ? nl2 : limit;
        pair.value = without_cr(nl1 + 1, value_end);
        count_line(pair.value.size(), nl2 != nullptr);
        pair.begin = base_ + pos_;
        pair.value_begin = base_ + static_cast<std::uint64_t>(nl1 + 1 - data);
        const std::size_t next_pos = static_cast<std::size_t>((nl2 != nullptr ? nl2 + 1 : limit) - data);
        pair.end = base_ + next_pos;
        pos_ = next_pos;
        return true;
    }
}

std::string_view GroupCodeReader::bytes(std::uint64_t from, std::uint64_t to) const
{
    return {buffer_.data() + (from - base_), static_cast<std::size_t>(to - from)};
}

bool GroupCodeReader::read_rest(std::string_view& block)
{
    if (rest_given_ == 0 && text_limit_ < size_) {
        rest_given_ = 1;
        block = std::string_view(buffer_.data() + text_limit_, size_ - text_limit_);
        return true;
    }
    rest_given_ = 1;
    if (from_memory_ || fd_ < 0) {
        return false;
    }
    const ssize_t got = read_some(fd_, buffer_.data(), buffer_.size() - window_padding);
    if (got < 0) {
        error_ = std::error_code(errno, std::generic_category());
        status_ = PairStatus::ReadFailed;
        return false;
    }
    if (got == 0) {
        return false;
    }
    // Nothing of the text is held any more: the buffer now holds only the rest.
    window_valid_ = false;
    base_ += size_;
    size_ = text_limit_ = pos_ = 0;
    block = std::string_view(buffer_.data(), static_cast<std::size_t>(got));
    return true;
}
