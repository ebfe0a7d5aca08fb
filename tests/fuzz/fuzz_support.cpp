/*
 * Turns fuzz input into file bytes, works out what DOS text reading should give for them, and
 * reports a disagreement by aborting. A harness shapes its input first, then writes it into the
 * process's folder or builds the model from it, and compares. The folder's one shared state is a
 * pointer set once it exists, which lets the failure path delete it before the abort.
 */
#include "tests/fuzz/fuzz_support.h"

#include "tests/support/scratch_dir.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace {

// The folder of fuzz_dir, removed at exit and before a finding aborts the process.
class FuzzDir {
public:
    FuzzDir()
    {
        // mkdtemp writes the chosen name over the X's in place, so the pattern has to be a
        // writable string and is copied to path_ only afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "stravikon-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        path_ = pattern;
    }
    ~FuzzDir() { remove(); }
    FuzzDir(const FuzzDir&) = delete;
    FuzzDir& operator=(const FuzzDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Called by hand before an abort, which runs no destructors. The error code keeps a failed
    // removal from throwing, also out of the destructor.
    void remove() const
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

private:
    std::filesystem::path path_;
};

// Null until fuzz_dir is first called, so a finding before that has no folder to remove.
const FuzzDir* made = nullptr;

} // namespace

const std::filesystem::path& fuzz_dir()
{
    static const FuzzDir dir;
    made = &dir;
    return dir.path();
}

void fuzz_fail(const char* harness, const std::string& what)
{
    std::fprintf(stderr, "FINDING (%s): %s\n", harness, what.c_str());
    if (made != nullptr) {
        made->remove(); // libFuzzer keeps the input; the files made from it can go
    }
    std::abort();
}

namespace {

constexpr std::size_t kib = 1024;

// Drawing-like lines, CR LF and LF, that hold no marker of the scan or the rewrite; long
// values, so that the readers' edges come fast.
std::string filler(std::size_t length)
{
    static const std::string line_pattern = " 10\r\n1.000000000000000000000\r\n 20\n-3.00000000000000000000\n";
    std::string out;
    out.reserve(length + line_pattern.size());
    while (out.size() < length) {
        out += line_pattern;
    }
    out.resize(length);
    return out;
}

} // namespace

std::string shaped_bytes(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return {};
    }
    const unsigned how = data[0] % 16u;
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (how < 13) {
        return std::string(rest);
    }
    // The offset is low byte first and below 1024, so edge - before cannot wrap. Bytes 0d 05 00
    // give 65536 - 5 = 65531 bytes of filler, and the rest then crosses 64 KiB after its fifth
    // byte.
    if (how < 15) {
        std::size_t before = 0;
        if (rest.size() >= 2) {
            before = (static_cast<std::size_t>(static_cast<unsigned char>(rest[0])) |
                      static_cast<std::size_t>(static_cast<unsigned char>(rest[1])) << 8) %
                     kib;
            rest.remove_prefix(2);
        }
        const std::size_t edge = how == 13 ? 64 * kib : 256 * kib;
        return filler(edge - before) + std::string(rest);
    }
    // Repeating nothing would never pass 80 KiB, and the loop below would not end.
    if (rest.empty()) {
        return {};
    }
    std::string out;
    while (out.size() <= 80 * kib) {
        out += rest;
    }
    return out;
}

DosModel::DosModel(std::string_view bytes, std::size_t most)
{
    const std::size_t z = bytes.find('\x1a');
    ctrl_z = z != std::string_view::npos;
    raw_text = std::string(bytes.substr(0, z));
    text = raw_text;
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    if (ctrl_z) {
        // The explicit length 6 keeps the NUL in the set; without it the view would stop before
        // it.
        static constexpr std::string_view padding(" \r\n\t\x1a\0", 6);
        data_after_ctrl_z = bytes.substr(z + 1).find_first_not_of(padding) != std::string_view::npos;
    }
    const std::string_view all = text;
    std::size_t at = 0;
    // The newline counts towards the 24: 23 characters and a newline make one piece, while 24 and
    // a newline make a full piece without one, then an empty piece with it. With `most` 0 only the
    // text is filled.
    while (at < all.size() && pieces.size() < most) {
        const std::size_t length = std::min<std::size_t>(24, all.size() - at);
        const std::size_t nl = all.substr(at, length).find('\n');
        if (nl != std::string_view::npos) {
            pieces.push_back({all.substr(at, nl), true});
            at += nl + 1;
        } else {
            pieces.push_back({all.substr(at, length), false});
            at += length;
        }
    }
}

std::filesystem::path fuzz_file(std::string_view name, std::string_view bytes)
{
    std::filesystem::path path = fuzz_dir() / std::string(name);
    write_bytes(path, bytes);
    return path;
}

void check_same_bytes(const std::string& got, const std::string& expected, const std::string& where)
{
    if (got == expected) {
        return;
    }
    // With both ends given, a string that is a prefix of the other differs at its own length, so
    // `from` stays within both and substr cannot throw.
    const std::size_t at = static_cast<std::size_t>(
        std::mismatch(got.begin(), got.end(), expected.begin(), expected.end()).first - got.begin());
    const std::size_t from = at < 32 ? 0 : at - 32;
    fuzz_fail(__FILE__, where + ": differs from the bytes expected at byte " + std::to_string(at) + ": '" +
                            shown(got.substr(from, 64)) + "', not '" + shown(expected.substr(from, 64)) + "'");
}

std::string shown(std::string_view bytes)
{
    std::string out;
    for (std::size_t i = 0; i < bytes.size() && i < 64; ++i) {
        // Unsigned, so that a byte from 0x80 up prints as two hex digits and not as a
        // sign-extended int. The backslash is escaped too, to tell it from an escape.
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c >= 32 && c < 127 && c != '\\') {
            out.push_back(static_cast<char>(c));
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
        }
    }
    if (bytes.size() > 64) {
        out += "... (" + std::to_string(bytes.size()) + " bytes)";
    }
    return out;
}
