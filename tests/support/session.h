// Scripted sessions of the real program for tests: run_program (or the grid alone) on the
// headless screen, keys from a key script (platform/headless/key_script.h) or from a
// generator, in a fresh temporary directory that is the current directory while the program
// runs. Gives back the exit code, whether the keys ran out while the program still waited for
// one, the screen at the end, and a short trace of the keys read and of the pending stack's
// entries as they are pushed and popped.
//
//     Session s;
//     s.write_file("PLAN.DXF", "...");
//     Result r = s.run("Esc Down Down shot:grid Esc");
//     EXPECT_TRUE(r.script_ran_out);
//     EXPECT_EQ(r.pixel(15, 107), WHITE);
//
// The trace holds, in order: "key NAME" for every key read (NAME as in a key script: Right,
// Esc, Enter, a, ...; an extended key is one event even though it arrives as two reads),
// "+KIND@DEPTH" after every push and "-KIND@DEPTH" before every pop, DEPTH being the entry's
// place on the stack counted from 1 at the bottom. KIND is GridKeyLoop, MoveRightStep4,
// MoveLeftStep4, MenuKeyLoop, MenuDispatch or StartupEnd.
#pragma once

#include "platform/graphics/backend.h"
#include "platform/graphics/framebuffer.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace session {

struct Result {
    int exit_code = 0;
    // The program was still waiting for a key when the keys ran out (it did not end itself).
    bool script_ran_out = false;
    // The screen as the user saw it at the end: at the key read the keys ran out on, or when
    // graphics mode closed.
    Framebuffer screen;
    std::vector<std::string> trace;
    std::size_t keys_read = 0;
    // The C++ frame address of the key read at the first and at the last key: equal when the
    // program's own stack depth did not grow.
    std::uintptr_t first_key_frame = 0;
    std::uintptr_t last_key_frame = 0;
    std::size_t max_pending_depth = 0;
    std::size_t max_pending_bytes = 0;
    // pending_depth() when the last key was read.
    std::size_t last_key_depth = 0;

    std::uint8_t pixel(int x, int y) const { return screen.at(x, y); }
    // The trace as one line, events separated by blanks.
    std::string trace_text() const;
    // Only the events that match: "key" gives the keys, "+" the pushes, "-" the pops.
    std::vector<std::string> trace_of(std::string_view prefix) const;
};

// Keys one at a time; nullopt when there are no more.
using KeySource = std::function<std::optional<KeyBytes>()>;

class Session {
public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const std::filesystem::path& directory() const { return directory_; }
    void write_file(const std::string& name, std::string_view bytes) const;
    // The bytes of a file in the directory, or nullopt when it is not there.
    std::optional<std::string> read_file(const std::string& name) const;
    bool exists(const std::string& name) const;

    // Where shot:NAME markers write NAME.png; the session's directory unless set.
    void set_shots_dir(std::filesystem::path dir) { shots_dir_ = std::move(dir); }
    // The trace costs a string per event; turn it off for long runs.
    void set_trace(bool on) { trace_ = on; }

    // The whole program from start-up: main screen, root menu, ... Fails the test (throws
    // std::invalid_argument) on a key script that does not parse.
    Result run(std::string_view script);
    Result run(const KeySource& keys);

    // Starts in the grid instead, as a loaded template does: graphics, the main screen and the
    // save-under buffer as at start-up, then `setup` (fill the template table here), then
    // show_first_page. The run ends when the outermost grid key loop reads Esc (exit code 1
    // then), or when the program ends itself.
    Result run_grid(std::string_view script, const std::function<void()>& setup = {});
    Result run_grid(const KeySource& keys, const std::function<void()>& setup = {});

private:
    Result execute(Backend* inner, const KeySource& keys, bool grid, const std::function<void()>& setup);

    std::filesystem::path directory_;
    std::filesystem::path shots_dir_;
    bool trace_ = true;
};

// A key by its key-script name ("Right", "Esc", "a"); throws std::invalid_argument if unknown.
KeyBytes key(std::string_view name);
// A generator over a fixed list of keys repeated `times` times.
KeySource repeat_keys(std::vector<KeyBytes> pattern, std::size_t times);

} // namespace session
