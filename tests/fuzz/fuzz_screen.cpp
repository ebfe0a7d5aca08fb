// The whole screen program on the headless screen, fed any keys: it must end (the keys run
// out after at most max_keys, and it must not wait for more than it is given) and never
// crash, whatever it is asked to do with the drawing and the template beside it. The input is
// the keys as the keyboard gives their bytes: a character key is its byte (Enter 13, Esc 27,
// Backspace 8, letters and digits as they are), a key without a character is 0 and then its
// scan code (Up 0 72, Down 0 80, PgUp 0 73, PgDn 0 81, Del 0 83, F1 0 59), and a character
// beyond ASCII is 255 and two bytes that pick it.
//
// The program runs in a folder of this process's own, made fresh for every input: a small
// drawing PLAN.DXF and a template PLAN.TMP of its layers. Whatever the keys did, the drawing
// is still a whole drawing at the end and no scratch file is left. Printing goes to a print spooler
// that is not there, so that no job ever leaves the machine.
#include "platform/graphics/backend.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/session.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

namespace {

constexpr std::size_t max_keys = 2000; // bytes, so at most as many keys

const char* const drawing = "  0\r\nSECTION\r\n  2\r\nHEADER\r\n  9\r\n$CLAYER\r\n  8\r\nWALLS\r\n  0\r\nENDSEC\r\n"
                            "  0\r\nSECTION\r\n  2\r\nTABLES\r\n  0\r\nTABLE\r\n  2\r\nLAYER\r\n 70\r\n     2\r\n"
                            "  0\r\nLAYER\r\n  2\r\nWALLS\r\n 70\r\n     0\r\n 62\r\n     1\r\n  6\r\nDASHED\r\n"
                            "  0\r\nLAYER\r\n  2\r\nDOORS\r\n 70\r\n     0\r\n 62\r\n     5\r\n  6\r\nCONTINUOUS\r\n"
                            "  0\r\nENDTAB\r\n  0\r\nENDSEC\r\n  0\r\nSECTION\r\n  2\r\nENTITIES\r\n"
                            "  0\r\nLINE\r\n  8\r\nWALLS\r\n  6\r\nHIDDEN\r\n 62\r\n     3\r\n 10\r\n0.0\r\n"
                            "  0\r\nLINE\r\n  8\r\ndoors\r\n 10\r\n1.0\r\n  0\r\nENDSEC\r\n  0\r\nEOF\r\n";

const char* const template_rows = "WALLS\r\nDASHED\r\n1\r\nW2\r\nHIDDEN\r\n3\r\n"
                                  "DOORS\r\nCONTINUOUS\r\n5\r\nDOORS\r\nCONTINUOUS\r\n5\r\n";

session::Session& the_session()
{
    static session::Session s;
    return s;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    session::Session& s = the_session();
    // No printer of the system's: a spooler socket that does not exist, no user options.
    const std::string none = (s.directory() / "no-spooler.sock").string();
    ::setenv("CUPS_SERVER", none.c_str(), 1);
    ::setenv("HOME", s.directory().c_str(), 1);
    ::unsetenv("LPDEST");
    ::unsetenv("PRINTER");
    s.set_trace(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    size = std::min(size, max_keys);
    session::Session& s = the_session();
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(s.directory(), ignored)) {
        std::filesystem::remove_all(entry.path(), ignored);
    }
    s.write_file("PLAN.DXF", drawing);
    s.write_file("PLAN.TMP", template_rows);

    std::size_t next = 0;
    const session::KeySource keys = [&]() -> std::optional<KeyBytes> {
        if (next == size) {
            return std::nullopt;
        }
        KeyBytes key;
        key.first = data[next++];
        if (key.first == 0 && next < size) {
            key.scan = data[next++];
        }
        if (key.first == key_character && next + 1 < size) {
            // A character beyond ASCII: the next two bytes pick it from U+0080 on.
            key.character = 0x80 + (static_cast<char32_t>(data[next]) << 8 | data[next + 1]);
            next += 2;
        }
        return key;
    };
    const session::Result result = s.run(keys);
    FUZZ_CHECK(result.exit_code == 0 || result.exit_code == 1, "exit code " + std::to_string(result.exit_code));
    FUZZ_CHECK(result.keys_read <= size, "more keys read than given");

    // The drawing is never lost: rewritten or not, it is still a whole drawing. No scratch
    // file of a rewrite or a save stays behind.
    const std::optional<std::string> after = s.read_file("PLAN.DXF");
    FUZZ_CHECK(after.has_value(), "PLAN.DXF is gone");
    FUZZ_CHECK(after->starts_with("  0\r\nSECTION\r\n") && after->ends_with("  0\r\nEOF\r\n"),
               "PLAN.DXF is no longer a whole drawing: '" + shown(*after) + "'");
    for (const auto& entry : std::filesystem::directory_iterator(s.directory(), ignored)) {
        // A rewrite's is TESTER.CT2 and a suffix, a save's the template's name hidden with a
        // suffix (".NAME.TMP" and more); a template saved under an empty name is ".TMP".
        const std::string name = entry.path().filename().string();
        const bool save_scratch =
            name.starts_with(".") && name.find(".TMP") != std::string::npos && !name.ends_with(".TMP");
        FUZZ_CHECK(!name.starts_with("TESTER.CT2") && !save_scratch, "left behind: " + name);
    }
    return 0;
}
