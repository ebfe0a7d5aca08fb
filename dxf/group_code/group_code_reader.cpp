#include "dxf/group_code/group_code_reader.h"

#include "dxf/held_drawing.h"
#include "platform/dos_text.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char end_of_text = 26; // Ctrl-Z
constexpr std::size_t max_buffer = std::size_t{64} << 20;

// A descriptor of the reader's own is read on from where it stands; one it shares is read at
// `offset`, leaving the shared offset alone.
ssize_t read_some(int fd, char* into, std::size_t size, bool shared, std::uint64_t offset)
{
    ssize_t got;
    do {
        got = shared ? ::pread(fd, into, size, static_cast<off_t>(offset)) : ::read(fd, into, size);
    } while (got < 0 && errno == EINTR);
    return got;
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
    if (owns_fd_ && fd_ >= 0) {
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
    owns_fd_ = true;
    struct stat info {};
    if (::fstat(fd_, &info) == 0 && info.st_size >= 0) {
        size_block(static_cast<std::uint64_t>(info.st_size));
    }
    buffer_.resize(block_ + window_padding);
    return true;
}

bool GroupCodeReader::open(const HeldDrawing& drawing, std::error_code& error)
{
    if (!drawing.held()) {
        error = std::make_error_code(std::errc::bad_file_descriptor);
        status_ = PairStatus::NotPresent;
        error_ = error;
        return false;
    }
    fd_ = drawing.fd();
    owns_fd_ = false;
    if (drawing.sized()) {
        size_block(drawing.size());
    }
    buffer_.resize(block_ + window_padding);
    return true;
}

// A small drawing is read in one block of its size, not a megabyte's: a batch reads thousands
// of them, and a fresh megabyte for each cost more than reading it.
void GroupCodeReader::size_block(std::uint64_t size)
{
    // Room for the whole file and the quarter of a block fill() wants free for its last read,
    // which finds the end.
    const auto bytes = static_cast<std::size_t>(size);
    block_ = std::min(block_, std::max(bytes + bytes / 3 + 8192, min_block));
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
    file_pos_ = offset;
    return true;
}

bool GroupCodeReader::open_at(const HeldDrawing& drawing, std::uint64_t offset, std::error_code& error,
                              std::size_t block)
{
    block_ = block;
    if (!open(drawing, error)) {
        return false;
    }
    base_ = offset;
    file_pos_ = offset;
    return true;
}

void GroupCodeReader::tell_reads(const HeldDrawing& drawing)
{
    read_tap_ = drawing.read_tap();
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

void GroupCodeReader::open_buffer_at(std::vector<char>& bytes, std::size_t size, std::uint64_t base)
{
    // Everything as from a fresh reader, but the buffer's memory, which the next bytes reuse.
    from_memory_ = true;
    eof_ = true;
    base_ = base;
    pos_ = 0;
    keep_ = std::numeric_limits<std::uint64_t>::max();
    rest_given_ = 0;
    status_ = PairStatus::Pairs;
    error_ = {};
    lines_ = pieces_ = fault_line_ = 0;
    skip_to_ = 0;
    feeds_.reset();
    buffer_.swap(bytes);
    size_ = size;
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
    feeds_.reset();
    if (size_ + block_ / 4 + window_padding > buffer_.size()) {
        // A record held whole, or a line longer than a block; a line of 64 MiB is no DXF
        // value (their texts are a few kilobytes at most), and memory stays bounded.
        if (buffer_.size() >= max_buffer) {
            return fail(PairStatus::NotACode);
        }
        buffer_.resize(buffer_.size() * 2);
    }
    const ssize_t got =
        read_some(fd_, buffer_.data() + size_, buffer_.size() - window_padding - size_, !owns_fd_, file_pos_);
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
    tell_read(buffer_.data() + size_, n);
    file_pos_ += n;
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

// The tap keeps what follows on from the bytes it has: a reader opened further on (after parts
// taken from helpers) tells it as the parts before it were told.
void GroupCodeReader::tell_read(const char* bytes, std::size_t size)
{
    if (read_tap_ != nullptr) {
        read_tap_->bytes_at(file_pos_, std::string_view(bytes, size));
    }
}

void GroupCodeReader::count_line(std::size_t length, bool newline)
{
    ++lines_;
    pieces_ += newline ? length / 24 + 1 : (length + 23) / 24;
}

bool GroupCodeReader::next(GroupPair& pair)
{
    if (status_ != PairStatus::Pairs) {
        return false;
    }
    for (;;) {
        const char* const data = buffer_.data();
        const char* const limit = data + text_limit_;
        // A UTF-8 byte order mark before the drawing's first line is no part of its first
        // code line. It stays in the buffer (the pair begins after it), so that whoever copies
        // the bytes from the file's start copies it too.
        const std::size_t mark = base_ + pos_ == 0 ? byte_order_mark_at_start() : 0;
        const char* const first = data + pos_ + mark;
        const std::size_t i1 = find_newline(pos_ + mark);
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
            return fail(parse_group_code(without_cr(first, limit), code) ? PairStatus::OddLines : PairStatus::NotACode);
        }
        pair.code_line = without_cr(first, nl1);
        if (!group_code_of(pair.code_line.data(), pair.code_line.size(), pair.code)) {
            skip_to_ = i1 + 1;
            return fail(PairStatus::NotACode);
        }
        if (nl2 == nullptr && nl1 + 1 == limit) {
            return fail(PairStatus::OddLines);
        }
        count_line(mark + pair.code_line.size(), true); // the mark's bytes are in the line's pieces
        const char* value_end = nl2 != nullptr ? nl2 : limit;
        pair.value = without_cr(nl1 + 1, value_end);
        count_line(pair.value.size(), nl2 != nullptr);
        pair.begin = base_ + pos_ + mark;
        pair.value_begin = base_ + static_cast<std::uint64_t>(nl1 + 1 - data);
        const std::size_t next_pos = static_cast<std::size_t>((nl2 != nullptr ? nl2 + 1 : limit) - data);
        pair.end = base_ + next_pos;
        pos_ = next_pos;
        return true;
    }
}

bool GroupCodeReader::read_on_past_fault()
{
    if (status_ != PairStatus::NotACode || skip_to_ == 0) {
        return false;
    }
    count_line(skip_to_ - pos_ - 1, true);
    pos_ = skip_to_;
    skip_to_ = 0;
    status_ = PairStatus::Pairs;
    return true;
}

std::size_t GroupCodeReader::byte_order_mark_at_start() const
{
    const std::size_t have = std::min<std::size_t>(text_limit_, byte_order_mark.size());
    return std::string_view(buffer_.data(), have) == byte_order_mark ? have : 0;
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
    const ssize_t got = read_some(fd_, buffer_.data(), buffer_.size() - window_padding, !owns_fd_, file_pos_);
    if (got < 0) {
        error_ = std::error_code(errno, std::generic_category());
        status_ = PairStatus::ReadFailed;
        return false;
    }
    if (got == 0) {
        return false;
    }
    // Nothing of the text is held any more: the buffer now holds only the rest.
    feeds_.reset();
    base_ += size_;
    size_ = text_limit_ = pos_ = 0;
    tell_read(buffer_.data(), static_cast<std::size_t>(got));
    file_pos_ += static_cast<std::uint64_t>(got);
    block = std::string_view(buffer_.data(), static_cast<std::size_t>(got));
    return true;
}
