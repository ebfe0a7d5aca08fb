// What the libFuzzer harnesses share: a private folder per fuzzing process, the shaping of an
// input into file bytes that cross the readers' buffer edges, the DOS text rules written the
// plain way, and the check that turns a disagreement into a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// A folder of this process's own under the system's temporary folder (stravikon-fuzz-*), made
// at the first call and removed when the process ends normally or at a finding.
const std::filesystem::path& fuzz_dir();

// A finding: says what disagreed and aborts, which libFuzzer reports with the input.
[[noreturn]] void fuzz_fail(const char* harness, const std::string& what);
#define FUZZ_CHECK(condition, what)                                                                                    \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            fuzz_fail(__FILE__, std::string(#condition) + ": " + (what));                                              \
        }                                                                                                              \
    } while (false)

// The bytes of a file made from an input. Its first byte says how (taken modulo 16): up to 12
// the rest as it is; 13 the rest behind a filler that ends a few bytes before 64 KiB (the next
// two bytes say how many, up to 1023), 14 the same before 256 KiB (the sizes the readers work
// in); 15 the rest repeated until it passes 80 KiB, so that the edges of blocks read ahead (64
// KiB) and of parts fall somewhere new.
// Large files are slow to check, so most inputs stay small. An empty input gives no bytes.
std::string shaped_bytes(const std::uint8_t* data, std::size_t size);

// The DOS text rules, plainly: the text is the bytes up to the first Ctrl-Z with every carriage
// return dropped; a read takes at most 24 characters and stops after a newline.
struct DosModel {
    struct Piece {
        std::string_view text; // in `text` below
        bool newline = false;
    };
    std::string text;               // what read_block gives, joined
    std::string raw_text;           // the bytes up to the first Ctrl-Z, carriage returns kept
    std::vector<Piece> pieces;      // what read_piece gives, in order (the first `most` of them)
    bool ctrl_z = false;            // the text ended at a Ctrl-Z
    bool data_after_ctrl_z = false; // a byte other than padding follows it

    explicit DosModel(std::string_view bytes, std::size_t most = SIZE_MAX);
    DosModel(const DosModel&) = delete; // the pieces point into its text
    DosModel& operator=(const DosModel&) = delete;
};

// An input taken a byte at a time, then the rest as it is.
struct FuzzInput {
    const std::uint8_t* data;
    std::size_t size;
    std::uint8_t next() // 0 once the input is used up
    {
        if (size == 0) {
            return 0;
        }
        --size;
        return *data++;
    }
};

// A finding where the bytes differ from those expected, showing the first place they do.
void check_same_bytes(const std::string& got, const std::string& expected, const std::string& where);

// Writes the bytes to `name` in the fuzz folder and gives its path.
std::filesystem::path fuzz_file(std::string_view name, std::string_view bytes);
// Short text for a finding: the first bytes of `bytes`, escaped.
std::string shown(std::string_view bytes);
