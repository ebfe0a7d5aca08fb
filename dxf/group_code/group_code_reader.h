// Reading a DXF drawing as what it is: a sequence of pairs, a group-code line (an integer with
// blanks around it, however the writer padded it) and a value line. Line ends are LF or CR LF;
// a Ctrl-Z ends the text. A UTF-8 byte order mark at the very start of the file is read past:
// the first pair begins after it (its bytes are counted in the first line's pieces). Nothing
// is taken apart or put together: every pair is handed over as the bytes it occupies in the
// file, so that a rewriter can copy whatever it does not change byte for byte, line ends
// included.
//
// The file is read in large blocks into one buffer; memory stays that of the buffer however
// large the drawing is, unless a caller asks to keep bytes (a record it has not decided on yet).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

class DrawingReads;
class HeldDrawing;

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Bit i set where byte i of the 64 at `p` is a line feed (all 64 must be readable).
[[gnu::always_inline]] inline std::uint64_t line_feed_mask(const char* p)
{
#if defined(__SSE2__)
    const __m128i nl = _mm_set1_epi8('\n');
    std::uint64_t mask = 0;
    for (int k = 0; k < 4; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        mask |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, nl))))
                << (16 * k);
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

// The line feeds of bytes in memory, found 64 bytes at a time: short lines make a call per
// line too dear for memchr. It keeps the last 64 bytes' mask; reset() where the bytes move.
class LineFeeds {
public:
    static constexpr std::size_t none = ~std::size_t{0};

    // The first line feed at or after `from` in data[0, size), or none. The 64 bytes from any
    // multiple of 64 below `size` must be readable.
    [[gnu::always_inline]] std::size_t next(const char* data, std::size_t size, std::size_t from)
    {
        std::size_t base = from & ~std::size_t{63};
        if (base != base_) {
            if (base >= size) {
                return none;
            }
            base_ = base;
            mask_ = line_feed_mask(data + base);
        }
        std::uint64_t m = mask_ & (~std::uint64_t{0} << (from - base));
        while (m == 0) {
            base += 64;
            if (base >= size) {
                return none;
            }
            base_ = base;
            mask_ = line_feed_mask(data + base);
            m = mask_;
        }
        const std::size_t at = base + static_cast<std::size_t>(std::countr_zero(m));
        return at < size ? at : none;
    }
    void reset() { base_ = none; }

private:
    std::size_t base_ = none;
    std::uint64_t mask_ = 0;
};

// The UTF-8 byte order mark some writers put before a drawing's first line.
inline constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

struct GroupPair {
    int code = 0;
    std::string_view code_line; // the group-code line as written, without its line end
    std::string_view value;     // the value line, without its line end
    std::uint64_t begin = 0;    // file offset of the code line's first byte
    std::uint64_t value_begin = 0;
    std::uint64_t end = 0; // file offset just past the value line's line end
};

enum class PairStatus {
    Pairs,    // so far (and, once next() has returned false, to the end) the text reads as pairs
    OddLines, // the text ends with a group-code line that has no value line
    NotACode, // a line where a group code is due is no integer
    ReadFailed,
    NotPresent,
};

class GroupCodeReader {
public:
    GroupCodeReader() = default;
    ~GroupCodeReader();
    GroupCodeReader(const GroupCodeReader&) = delete;
    GroupCodeReader& operator=(const GroupCodeReader&) = delete;

    bool open(const std::filesystem::path& path, std::error_code& error);
    // The same from byte `offset` of the file on, read in blocks of `block` bytes: offsets stay
    // those of the file, lines and pieces are counted from there.
    bool open_at(const std::filesystem::path& path, std::uint64_t offset, std::error_code& error,
                 std::size_t block = std::size_t{256} << 10);
    // The same over a drawing held open: read with pread through its descriptor, which stays
    // the holder's (its offset is never moved, so several readers may share it).
    bool open(const HeldDrawing& drawing, std::error_code& error);
    bool open_at(const HeldDrawing& drawing, std::uint64_t offset, std::error_code& error,
                 std::size_t block = std::size_t{256} << 10);
    // Tells the bytes it reads to the held drawing's read tap (a translation's readers; a
    // survey beside the pass must not: the tap is told from the pass's thread only).
    void tell_reads(const HeldDrawing& drawing);
    // Reads from bytes held in memory (tests, small drawings).
    void open_bytes(std::string bytes);
    // Reads the first `size` bytes of `bytes`, bytes of a file that begin at file offset
    // `base`: offsets stay those of the file, and the text ends where the bytes do (or at a
    // Ctrl-Z in them). The reader takes the vector's memory in exchange for its own buffer
    // (`bytes` must hold 64 readable bytes past `size`); swap_buffer gives it back. The bytes
    // never move, so the views of every pair read stay valid until then.
    void open_buffer_at(std::vector<char>& bytes, std::size_t size, std::uint64_t base);
    void swap_buffer(std::vector<char>& bytes) { buffer_.swap(bytes); }

    // The next pair; false at the end of the text or at the first fault (status() says which).
    // The views stay valid until the next call.
    bool next(GroupPair& pair);
    PairStatus status() const { return status_; }
    std::error_code error() const { return error_; }
    // The number of the line (from 1) where the text stopped reading as pairs.
    std::uint64_t fault_line() const { return fault_line_; }
    // After a code line that is no integer (NotACode, with the line whole in the buffer): that
    // line is passed over and next() reads pairs from the line after it, status Pairs again,
    // so that what stands past a stray line can still be looked at. False where the fault is
    // of another kind, or the text ended with it.
    bool read_on_past_fault();
    std::uint64_t lines() const { return lines_; }
    // Pieces as the DOS text reader would cut them (reads of at most 24 characters).
    std::uint64_t pieces() const { return pieces_; }

    // Bytes at or after `offset` stay in memory (and may be looked at with bytes()) until a
    // later call moves the mark on. By default everything before the current pair may go.
    void keep_from(std::uint64_t offset) { keep_ = offset; }
    // Bytes [from, to) of the file; they must be at or after the kept mark and read already.
    std::string_view bytes(std::uint64_t from, std::uint64_t to) const;

    // Once next() has returned false with Pairs: where the text ends (the Ctrl-Z or the end of
    // the file), whether a Ctrl-Z ended it, and the bytes from there to the end of the file,
    // block by block (the Ctrl-Z and what follows it).
    std::uint64_t text_end() const { return base_ + text_limit_; }
    bool ended_at_ctrl_z() const { return ctrl_z_found_; }
    bool read_rest(std::string_view& block);

private:
    static constexpr std::size_t window_padding = 64; // bytes past the text a 64-byte load may touch
    static constexpr std::size_t min_block = std::size_t{64} << 10;
    static constexpr std::size_t no_newline = LineFeeds::none;
    bool fill();
    std::size_t find_newline(std::size_t from) { return feeds_.next(buffer_.data(), text_limit_, from); }
    bool fail(PairStatus status);
    // The length of a byte order mark at the file's start (0 where there is none).
    std::size_t byte_order_mark_at_start() const;
    void count_line(std::size_t length, bool newline);
    void tell_read(const char* bytes, std::size_t size);

    // The block for a file of `size` bytes, and the buffer for it.
    void size_block(std::uint64_t size);

    int fd_ = -1;
    bool owns_fd_ = false;
    std::uint64_t file_pos_ = 0; // the file offset of the next read
    std::size_t block_ = std::size_t{256} << 10;
    bool eof_ = false;
    bool from_memory_ = false;
    std::vector<char> buffer_;
    std::uint64_t base_ = 0;     // file offset of buffer_[0]
    std::size_t size_ = 0;       // bytes of buffer_ in use
    std::size_t pos_ = 0;        // where the next pair starts
    std::size_t text_limit_ = 0; // end of the text within the buffer (a Ctrl-Z or size_)
    bool ctrl_z_found_ = false;
    std::uint64_t keep_ = std::numeric_limits<std::uint64_t>::max(); // no mark
    std::size_t rest_given_ = 0; // of the buffer's bytes after the text, how many read_rest gave
    PairStatus status_ = PairStatus::Pairs;
    std::error_code error_;
    std::uint64_t lines_ = 0;
    std::uint64_t pieces_ = 0;
    std::uint64_t fault_line_ = 0;
    std::size_t skip_to_ = 0; // NotACode: where the line after the faulty one begins
    LineFeeds feeds_;
    DrawingReads* read_tap_ = nullptr; // a held drawing's read tap (HeldDrawing::tap_reads)
};

// The integer of a group-code line: blanks or tabs around an optional sign and at least one
// digit (a carriage return may end it); false when the line is anything else.
bool parse_group_code(std::string_view line, int& code);

// The same for a code line without its line end, the usual right-aligned columns inline.
[[gnu::always_inline]] inline bool group_code_of(const char* p, std::size_t n, int& code)
{
    if (n == 3) {
        // "  0", " 10", "100": without branches, since codes of all widths come by turns.
        const unsigned d0 = static_cast<unsigned char>(p[0]) - '0';
        const unsigned d1 = static_cast<unsigned char>(p[1]) - '0';
        const unsigned d2 = static_cast<unsigned char>(p[2]) - '0';
        const bool digit0 = d0 < 10;
        const bool digit1 = d1 < 10;
        const bool blank0 = p[0] == ' ';
        const bool blank1 = p[1] == ' ';
        if ((d2 < 10) & ((digit0 & digit1) | (blank0 & (digit1 | blank1)))) {
            code = static_cast<int>(digit0 * d0 * 100 + digit1 * d1 * 10 + d2);
            return true;
        }
    }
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
    return parse_group_code(std::string_view(p, n), code);
}
