// Reading a DXF drawing as what it is: a sequence of pairs, a group-code line (an integer with
// blanks around it, however the writer padded it) and a value line. Line ends are LF or CR LF;
// a Ctrl-Z ends the text. Nothing is taken apart or put together: every pair is handed over as
// the bytes it occupies in the file, so that a rewriter can copy whatever it does not change
// byte for byte, line ends included.
//
// The file is read in large blocks into one buffer; memory stays that of the buffer however
// large the drawing is, unless a caller asks to keep bytes (a record it has not decided on yet).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

struct GroupPair {
    int code = 0;
    std::string_view code_line; // the group-code line as written, without its line end
    std::string_view value;     // the value line, without its line end
    std::uint64_t begin = 0;    // file offset of the code line's first byte
    std::uint64_t value_begin = 0;
    std::uint64_t end = 0;      // file offset just past the value line's line end
};

enum class PairStatus {
    Pairs,      // so far (and, once next() has returned false, to the end) the text reads as pairs
    OddLines,   // the text ends with a group-code line that has no value line
    NotACode,   // a line where a group code is due is no integer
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
                 std::size_t block = std::size_t{1} << 20);
    // Reads from bytes held in memory (tests, small drawings).
    void open_bytes(std::string bytes);

    // The next pair; false at the end of the text or at the first fault (status() says which).
    // The views stay valid until the next call.
    bool next(GroupPair& pair);
    PairStatus status() const { return status_; }
    std::error_code error() const { return error_; }
    // The number of the line (from 1) where the text stopped reading as pairs.
    std::uint64_t fault_line() const { return fault_line_; }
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
    static constexpr std::size_t no_newline = ~std::size_t{0};
    bool fill();
    std::size_t find_newline(std::size_t from);
    bool fail(PairStatus status);
    void count_line(std::size_t length, bool newline);

    int fd_ = -1;
    std::size_t block_ = std::size_t{1} << 20;
    bool eof_ = false;
    bool from_memory_ = false;
    std::vector<char> buffer_;
    std::uint64_t base_ = 0;       // file offset of buffer_[0]
    std::size_t size_ = 0;         // bytes of buffer_ in use
    std::size_t pos_ = 0;          // where the next pair starts
    std::size_t text_limit_ = 0;   // end of the text within the buffer (a Ctrl-Z or size_)
    bool ctrl_z_found_ = false;
    std::uint64_t keep_ = std::numeric_limits<std::uint64_t>::max(); // no mark
    std::size_t rest_given_ = 0;   // of the buffer's bytes after the text, how many read_rest gave
    PairStatus status_ = PairStatus::Pairs;
    std::error_code error_;
    std::uint64_t lines_ = 0;
    std::uint64_t pieces_ = 0;
    std::uint64_t fault_line_ = 0;
    bool window_valid_ = false;
    std::size_t window_base_ = 0;
    std::uint64_t window_ = 0; // line feeds of the 64 bytes from window_base_
};

// The integer of a group-code line: blanks or tabs around an optional sign and at least one
// digit (a carriage return may end it); false when the line is anything else.
bool parse_group_code(std::string_view line, int& code);
