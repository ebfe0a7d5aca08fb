// Key presses through the whole program, headless and without showing frames: ten million
// presses in the grid (moves, cell edits, menu openings, one page turn in a hundred), then Esc
// until a root menu's key loop reads keys again, then QUIT STRAVIKON with Y. Keys are made up
// as they are asked for, by a backend of the benchmark's own.
//
//     keys_bench [presses]        both runs, each in a child process of its own
//
// Reports the time per key by kind, the peak memory of the process, the stack's own bytes,
// and the C++ frame address of the key read at the first and at the last grid key. The second
// run presses Right and Left by turns from column 1, which pushes two entries per key.
#include "app/pending.h"
#include "app/startup.h"
#include "platform/graphics/backend.h"
#include "platform/graphics/framebuffer.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

enum Kind : std::size_t { Move, PageTurn, EditKey, MenuKey, EscKey, Other, kinds };
constexpr std::array<const char*, kinds> kind_names = {"move",     "page turn", "cell edit key",
                                                       "menu key", "Esc",       "other"};

constexpr KeyBytes down{0, 80}, up{0, 72}, left{0, 75}, right{0, 77}, pgdn{0, 81}, pgup{0, 73}, del{0, 83}, f1{0, 59},
    esc{27, 0}, enter{13, 0};

struct Step {
    KeyBytes key;
    Kind kind;
};

// One hundred presses: 88 moves, a cell edit (Del, two letters, Enter), two menu openings
// (F1, then Esc in the menu back to a grid), and one page turn (down and up by turns).
std::array<Step, 100> mixed_cycle(bool page_down)
{
    std::array<Step, 100> cycle{};
    const KeyBytes moves[12] = {right, down, left, up, right, right, left, left, down, down, up, up};
    std::size_t i = 0;
    for (; i < 88; ++i) {
        cycle[i] = {moves[i % 12], Move};
    }
    cycle[i++] = {del, EditKey};
    cycle[i++] = {{'A', 0}, EditKey};
    cycle[i++] = {{'B', 0}, EditKey};
    cycle[i++] = {enter, EditKey};
    cycle[i++] = {f1, MenuKey};
    cycle[i++] = {esc, MenuKey};
    cycle[i++] = {f1, MenuKey};
    cycle[i++] = {esc, MenuKey};
    cycle[i++] = {page_down ? pgdn : pgup, PageTurn};
    for (; i < 100; ++i) {
        cycle[i] = {moves[i % 12], Move};
    }
    return cycle;
}

class BenchBackend final : public Backend {
public:
    BenchBackend(std::uint64_t presses, bool alternating) : presses_(presses), alternating_(alternating) {}

    bool open(std::string&) override { return true; }
    void close() override {}
    void present(const Framebuffer&) override {}

    KeyBytes wait_key() override
    {
        const auto now = Clock::now();
        if (timing_) {
            time_[last_kind_] += now - last_;
            ++count_[last_kind_];
        }
        Step step = next(reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)));
        last_kind_ = step.kind;
        timing_ = phase_ == Phase::Grid || phase_ == Phase::Escape;
        const std::size_t bytes = pending_bytes();
        max_bytes_ = bytes > max_bytes_ ? bytes : max_bytes_;
        last_ = Clock::now();
        return step.key;
    }

    void report() const
    {
        for (std::size_t k = 0; k < kinds; ++k) {
            if (count_[k] > 0) {
                const double ns = std::chrono::duration<double, std::nano>(time_[k]).count();
                std::printf("  %-14s %10llu keys  %9.1f ns per key\n", kind_names[k],
                            static_cast<unsigned long long>(count_[k]), ns / static_cast<double>(count_[k]));
            }
        }
        std::printf("  pending stack: at most %zu bytes, depth %zu after the presses\n", max_bytes_,
                    depth_after_presses_);
        std::printf("  frame of the key read: first grid key %#llx, last grid key %#llx (%s)\n",
                    static_cast<unsigned long long>(first_frame_), static_cast<unsigned long long>(last_frame_),
                    first_frame_ == last_frame_ ? "same depth" : "DIFFERENT");
        std::printf("  Esc presses to reach a menu's key loop: %llu\n", static_cast<unsigned long long>(escapes_));
    }

    bool finished() const { return phase_ == Phase::Done; }

private:
    enum class Phase { Load, Grid, Escape, Quit, Done };

    Step next(std::uintptr_t frame)
    {
        switch (phase_) {
        case Phase::Load: {
            // LOAD AN EXISTING TEMPLATE "BENCH", then the grid. Then F1 and Esc: the loaded
            // template's grid has no menu below it (the load's menu is dispatching), and the
            // run must end in a menu's key loop.
            static const Step load[] = {{{0, 80}, Other},  {enter, Other},    {{'B', 0}, Other}, {{'E', 0}, Other},
                                        {{'N', 0}, Other}, {{'C', 0}, Other}, {{'H', 0}, Other}, {enter, Other},
                                        {f1, Other},       {esc, Other}};
            Step s = load[loaded_++];
            if (loaded_ == std::size(load)) {
                phase_ = Phase::Grid;
            }
            return s;
        }
        case Phase::Grid: {
            if (pressed_ == 0) {
                first_frame_ = frame;
            }
            last_frame_ = frame;
            Step s;
            if (alternating_) {
                s = {pressed_ % 2 == 0 ? right : left, Move};
            } else {
                if (pressed_ % 100 == 0) {
                    cycle_ = mixed_cycle((pressed_ / 100) % 2 == 0);
                }
                s = cycle_[pressed_ % 100];
            }
            if (++pressed_ == presses_) {
                phase_ = Phase::Escape;
            }
            return s;
        }
        case Phase::Escape: {
            // Esc in a grid loop makes the stack one shorter (or two, where a move's
            // remainder had nothing left to do); Esc in a hidden menu makes it longer: that
            // menu is now below a grid loop, and one more Esc gives it its keys back.
            const std::size_t depth = pending_depth();
            if (escapes_ == 0) {
                depth_after_presses_ = depth;
            }
            if (menu_found_) {
                phase_ = Phase::Quit;
                return next(frame);
            }
            if (escapes_ > 0 && depth > depth_before_esc_) {
                menu_found_ = true;
            }
            depth_before_esc_ = depth;
            ++escapes_;
            return {esc, EscKey};
        }
        case Phase::Quit: {
            static const Step quit[] = {{down, Other}, {down, Other},  {down, Other},     {down, Other},
                                        {down, Other}, {enter, Other}, {{'Y', 0}, Other}, {enter, Other}};
            Step s = quit[quitted_++];
            if (quitted_ == std::size(quit)) {
                phase_ = Phase::Done;
            }
            return s;
        }
        case Phase::Done:
            break;
        }
        throw InputClosed("the benchmark's keys ran out");
    }

    std::uint64_t presses_;
    bool alternating_;
    Phase phase_ = Phase::Load;
    std::size_t loaded_ = 0, quitted_ = 0;
    std::uint64_t pressed_ = 0, escapes_ = 0;
    std::array<Step, 100> cycle_{};
    bool menu_found_ = false;
    std::size_t depth_before_esc_ = 0, depth_after_presses_ = 0;
    std::uintptr_t first_frame_ = 0, last_frame_ = 0;
    bool timing_ = false;
    Kind last_kind_ = Other;
    Clock::time_point last_{};
    std::array<Clock::duration, kinds> time_{};
    std::array<std::uint64_t, kinds> count_{};
    std::size_t max_bytes_ = 0;
};

// A whole template of 400 rows, so that edits land and pages turn.
void write_template(const std::filesystem::path& file)
{
    std::ofstream out(file, std::ios::binary);
    for (int row = 0; row < 400; ++row) {
        out << "LAYER" << row << "\r\nCONTINUOUS\r\n" << row % 16 << "\r\n";
        out << "NEW" << row << "\r\nDASHED\r\n" << (row + 1) % 16 << "\r\n";
    }
}

int run_once(std::uint64_t presses, bool alternating)
{
    BenchBackend backend(presses, alternating);
    const auto start = Clock::now();
    const int exit_code = run_program(backend);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    backend.report();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("  whole run %.2f s, exit code %d%s, peak memory %.1f MB\n", seconds, exit_code,
                backend.finished() ? "" : " (NOT ended by the quit)", static_cast<double>(usage.ru_maxrss) / 1024.0);
    std::fflush(stdout);
    return backend.finished() && exit_code == 1 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    const std::uint64_t presses = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10'000'000;
    char pattern[] = "/tmp/keys-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        return 2;
    }
    const std::filesystem::path dir = pattern;
    write_template(dir / "BENCH.TMP");
    std::filesystem::current_path(dir);

    int failures = 0;
    for (bool alternating : {false, true}) {
        std::printf("%s, %llu presses:\n", alternating ? "Right and Left by turns" : "mixed keys",
                    static_cast<unsigned long long>(presses));
        std::fflush(stdout);
        const pid_t child = fork();
        if (child == 0) {
            std::_Exit(run_once(presses, alternating));
        }
        int status = 0;
        waitpid(child, &status, 0);
        failures += WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
    }
    std::filesystem::current_path("/");
    std::filesystem::remove_all(dir);
    return failures == 0 ? 0 : 1;
}
