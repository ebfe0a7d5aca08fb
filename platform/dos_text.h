// DOS text files, the way every file of the program is read and written.
//
// Reading drops every carriage return and ends at the first Ctrl-Z byte (26). Text is read
// in pieces: one read gives at most 24 characters and stops after a line end, so a line of up
// to 23 characters arrives whole with its newline and a longer one arrives in pieces, each of
// which the callers treat as a line of its own. NUL bytes are text like any other byte.
// Writing turns every newline into CR LF.
//
// Both directions are buffered in large blocks: a read of one piece never costs a system call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <vector>

// One read of at most 24 characters. `text` is the read less the newline that ends it, where
// one does; it stays valid until the next read from the same reader.
struct TextPiece {
    std::string_view text;
    bool newline = false;
};

inline constexpr std::size_t piece_limit = 24; // characters per read, newline included
inline constexpr char ctrl_z = 26;

class ByteObserver;

class DosTextReader {
public:
    DosTextReader();
    ~DosTextReader();
    DosTextReader(const DosTextReader&) = delete;
    DosTextReader& operator=(const DosTextReader&) = delete;
    DosTextReader(DosTextReader&& other) noexcept;
    DosTextReader& operator=(DosTextReader&& other) noexcept;

    // Opens a file for reading. On failure returns false, sets `error` and stays closed.
    // A directory is refused with std::errc::is_a_directory.
    // Only a regular file is read: a device, FIFO or socket is refused without waiting for
    // it (see open_input_file).
    bool open(const std::filesystem::path& path, std::error_code& error);
    // Reads, from its first byte, the file open on `fd`, through a descriptor of its own
    // (the caller keeps `fd`, and a lock it holds on it).
    bool open_descriptor(int fd, std::error_code& error);
    // Reads from bytes held in memory instead of a file (tests, and small inputs).
    static DosTextReader from_bytes(std::string bytes);

    bool is_open() const;
    void close();

    // The next piece; false once the text has ended (end of file, Ctrl-Z or a read error).
    bool read_piece(TextPiece& piece);

    // The next block of text bytes, carriage returns already dropped and cut at Ctrl-Z; false
    // at the end of the text. For engines that apply the piece rules inside large blocks. A
    // reader is used either by pieces or by blocks, never both.
    bool read_block(std::string_view& block);

    // The next block of raw bytes, cut at Ctrl-Z but with every carriage return still in it;
    // false at the end of the text. For engines that skip most of a file and would waste
    // their time dropping carriage returns they never look at. Not to be mixed with the
    // other two ways of reading.
    bool read_raw_block(std::string_view& block);
    // From here on read_raw_block's next block is read by a helper thread while the caller
    // works on the current one. Call right after open, before any read; for a reader used by
    // raw blocks only. What is read after the text's end (past a Ctrl-Z) is not lost: the file
    // goes on from where the caller's last block ended.
    void read_ahead();

    // The next block of the file's bytes exactly as they are, Ctrl-Z and carriage returns
    // included; false at the end of the file. For an engine that looks for the Ctrl-Z itself
    // in a pass it makes anyway. ended_at_ctrl_z() knows nothing of what such a reader finds.
    bool read_file_block(std::string_view& block);

    // Reads the rest of the file to its end without looking at it, for an engine that has
    // taken all it wants but reads every file whole. A read that fails is reported as usual.
    void skip_rest();

    // Why the text ended. Meaningful once read_piece or read_block has returned false.
    bool read_failed() const { return read_error_.value() != 0; }
    std::error_code read_error() const { return read_error_; }
    bool ended_at_ctrl_z() const { return ctrl_z_seen_; }
    // After a Ctrl-Z: whether any byte other than blanks, newlines and further Ctrl-Z bytes
    // follows it in the file. Reads the rest of the file to find out.
    bool data_after_ctrl_z();

    std::uint64_t raw_bytes_read() const { return raw_bytes_; }
    // Every byte read from the file from here on is told to `observer` (null: none) as it
    // arrives, in the file's order, carriage returns, Ctrl-Z and what follows it included:
    // a pass that reads the file whole can digest or check it on the way.
    void observe_reads(ByteObserver* observer) { read_observer_ = observer; }

private:
    struct Ahead;
    bool adopt(int fd, std::error_code& error);
    bool fill();
    bool fill_raw();
    void stop_ahead();
    void tell_read(const char* bytes, std::size_t size);

    int fd_ = -1;
    bool from_memory_ = false;
    bool at_end_ = false;
    bool ctrl_z_seen_ = false;
    std::error_code read_error_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0;   // first unconsumed text byte in buffer_
    std::size_t end_ = 0;     // one past the last text byte in buffer_
    std::size_t raw_end_ = 0; // bytes after a Ctrl-Z kept for data_after_ctrl_z
    std::size_t tail_begin_ = 0;
    std::uint64_t raw_bytes_ = 0;
    std::unique_ptr<Ahead> ahead_;
    ByteObserver* read_observer_ = nullptr;
};

// Told every byte a writer hands to the system, in order (a digest of the file written).
class ByteObserver {
public:
    virtual ~ByteObserver() = default;
    virtual void bytes(std::string_view data) = 0;
    // The file is written anew from its start (DosTextWriter::restart).
    virtual void reset() = 0;
};

// A DOS text file being written: every '\n' goes out as CR LF. Writes are buffered in large
// blocks; the first failing system call is remembered and every later write is dropped, so
// the caller checks once, at close.
class DosTextWriter {
public:
    // The bytes written to the file at a time (and handed to the helper of write_behind).
    static constexpr std::size_t block_size = std::size_t{128} << 10;

    DosTextWriter();
    ~DosTextWriter(); // closes without checking; call close() to know the outcome
    DosTextWriter(const DosTextWriter&) = delete;
    DosTextWriter& operator=(const DosTextWriter&) = delete;

    // Creates or empties the file, with permissions 0666 less the umask (or `mode`).
    bool open(const std::filesystem::path& path, std::error_code& error, unsigned mode = 0666);
    // Creates a file that does not exist yet: never one opened through a name already there,
    // nor through a symbolic link (std::errc::file_exists where the name is taken).
    bool create_new(const std::filesystem::path& path, std::error_code& error, unsigned mode = 0600);
    // Writes into `into` (emptied first) instead of a file, until close: a list that is read
    // back at once has no need of a file. Nothing written there can fail.
    void open_memory(std::string& into);
    bool is_open() const { return fd_ >= 0 || memory_ != nullptr; }

    void write(std::string_view text);      // newlines become CR LF
    void write_raw(std::string_view bytes); // written as they are

    // For a caller that builds bytes (line ends already CR LF) in place instead of copying
    // them in: the free part of the buffer, at least `at_least` bytes of it where the buffer
    // is that large (it is written out first when less is free); empty when the file is not
    // open. The bytes count once wrote(n) is called, before any other call on the writer.
    // After a failure they are dropped like any other write.
    std::span<char> space(std::size_t at_least);
    void wrote(std::size_t n);

    // Bytes written as they are, straight from the caller's memory where they are a quarter
    // of the buffer or more (after what it holds), for a caller that has built large blocks
    // of its own: one checked write, in this thread; the helper of write_behind, if any, is
    // waited for first. Fewer are copied into the buffer like any other.
    void write_through(std::string_view bytes);

    // From here on a full buffer is written by a helper thread while the caller fills a
    // second one, so that making the bytes and copying them into the system overlap. Errors
    // of the helper's writes count as any other, from the next call on. Call after open.
    void write_behind();

    // Every byte written to the file from here on is told to `observer` (null: none) just
    // before it goes to the system, on the helper thread of write_behind where there is one.
    // Set it before write_behind.
    void observe(ByteObserver* observer) { observer_ = observer; }
    // From here on, each time another `bytes` have gone to the system, the system is asked to
    // start writing them to disk (sync_file_range, without waiting), so that a flush at the
    // end (sync(), or a flush of the whole file system) finds little left to write. Nothing
    // is put on disk sooner for it: only sync() says the file is there. Call after open;
    // 0 stops it.
    void write_back_every(std::uint64_t bytes);

    bool failed() const;
    std::error_code error() const;

    // Flushes the buffer and asks the system to put the file on disk (fsync).
    bool sync();
    // Drops what is buffered and empties the file, to write it anew from its start (a list
    // written while it was not yet known which way it would be made). False where the file
    // cannot be emptied; the error stays for close() too.
    bool restart(std::error_code& error);
    // Flushes, closes and reports the first error of the whole life of the file.
    bool close(std::error_code& error);

private:
    struct Behind;
    // Bytes handed to the system so far, and from where the next write-back starts; written
    // by one thread at a time (the helper of write_behind while there is one).
    struct WriteBack {
        std::uint64_t every = 0;
        std::uint64_t written = 0;
        std::uint64_t started = 0;
        void wrote(int fd, std::size_t n);
    };
    bool open_file(const std::filesystem::path& path, std::error_code& error, unsigned mode, bool exclusive);
    void flush_buffer();
    void stop_behind();

    int fd_ = -1;
    std::error_code error_;
    std::vector<char> buffer_;
    std::size_t used_ = 0;
    WriteBack write_back_;
    std::string* memory_ = nullptr; // open_memory's string
    std::unique_ptr<Behind> behind_;
    ByteObserver* observer_ = nullptr;
};

// Why a file was refused before anything was read from it or written beside it; the texts
// say it to a user (std::error_code::message()).
enum class FileRefusal {
    NotRegular = 1, // a device, FIFO or socket
    HardLinked,     // a drawing with other names, which a replacement would leave behind
    InUse,          // another run holds the drawing's lock
    ScratchName,    // named like one of the program's scratch files
    NotDrawing,     // no DXF structure where a drawing was expected
    NotTemplate,    // a drawing where a template was expected
    SameFile,       // one file given for two roles
    NotOverwritten, // neither empty nor whole rows of a template: not written over unasked
    Changed,        // the name no longer leads to the file read: another file or none is there
};
const std::error_category& file_refusal_category();
std::error_code make_error_code(FileRefusal refusal);
template <>
struct std::is_error_code_enum<FileRefusal> : std::true_type {
};

// Opens an input (a drawing, a template, a layer list) for reading without ever waiting: a
// FIFO with no writer or a device is opened without blocking, found by its type and refused
// (std::errc::is_a_directory for a directory, FileRefusal::NotRegular for the rest), so
// that only a regular file is read. The descriptor returned (-1 on failure, with `error`) reads
// as usual (blocking), and closes on exec.
int open_input_file(const std::filesystem::path& path, std::error_code& error);
// The same, with what fstat found for the file opened.
int open_input_file(const std::filesystem::path& path, std::error_code& error, struct stat& info);
// Fills [into, into + size) from file offset `offset` with pread (the descriptor's own offset is
// left alone, so that threads may share it); `got` fewer bytes only at the end of the file. An
// error where a read fails (`got` then says how far it came).
std::error_code read_at(int fd, char* into, std::size_t size, std::uint64_t offset, std::size_t& got);

// What an input's name finds. A name may hold folders ("sub/plan.dxf"): they are taken as
// given, below `directory` unless the name is absolute, and only its last part is looked up
// ignoring the case of ASCII letters. Several files that differ only in case are never chosen
// between silently: the caller refuses and names them.
enum class NameMatch { None, One, Several };
enum class ExactName { Wins, CountsAsOne }; // a file of exactly the name given: taken, or one candidate among the rest
struct NameLookup {
    NameMatch match = NameMatch::None;
    std::filesystem::path path;                    // the file found; where none is, the name as given
    std::vector<std::filesystem::path> candidates; // for Several: every file that matches, in name order
    std::filesystem::path folder;                  // the folder that was searched
};
NameLookup look_up_name(std::string_view given, const std::filesystem::path& directory = ".",
                        ExactName exact = ExactName::Wins);

// Letters a to z and A to Z count as equal; nothing else is folded.
bool equal_ignoring_case(std::string_view a, std::string_view b);
char to_upper_ascii(char c);
