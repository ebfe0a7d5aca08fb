/*
 * Runs the program, or the grid alone, inside the test process and gathers what happened into a
 * Result. Session::execute enters the session's directory, hooks the observer of the pending stack
 * and hands the program a SessionBackend, which takes keys from the headless backend or from a
 * generator. The backend records at key reads and the observer at pushes and pops, both into the
 * same Result. The observer finds it through a file-level pointer, so only one session can run at
 * a time. When the keys run out, InputClosed unwinds the program.
 */
#include "tests/support/session.h"

#include "app/main_screen.h"
#include "app/pending.h"
#include "app/program_state.h"
#include "app/startup.h"
#include "grid/grid_page.h"
#include "platform/graphics/graphics.h"
#include "platform/headless/headless_backend.h"
#include "platform/headless/key_script.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace session {
namespace {

const char* kind_name(Pending kind)
{
    switch (kind) {
    case Pending::GridKeyLoop:
        return "GridKeyLoop";
    case Pending::MoveRightStep4:
        return "MoveRightStep4";
    case Pending::MoveLeftStep4:
        return "MoveLeftStep4";
    case Pending::MenuKeyLoop:
        return "MenuKeyLoop";
    case Pending::MenuDispatch:
        return "MenuDispatch";
    case Pending::StartupEnd:
        return "StartupEnd";
    }
    // Reached only by a value outside the cases above. The names are part of the trace text that
    // tests compare, so renaming one changes their expected events.
    return "?";
}

// The session that runs now, for the observer (a plain function).
Result* active = nullptr;
bool active_trace = false;

void observe(PendingChange change, Pending kind, std::size_t depth)
{
    if (active == nullptr) {
        return;
    }
    // The peak is kept even with the trace off, so long runs can still check it.
    if (depth > active->max_pending_depth) {
        active->max_pending_depth = depth;
    }
    if (active_trace) {
        std::string event = change == PendingChange::Pushed ? "+" : "-";
        event += kind_name(kind);
        event += '@';
        event += std::to_string(depth);
        active->trace.push_back(std::move(event));
    }
}

// Records what the tests look at and passes the rest to the headless backend (when there is
// one: a generator of keys needs no screen to be shown).
class SessionBackend final : public Backend {
public:
    // Keys and result are held by reference and must outlive the backend; in execute both do.
    SessionBackend(Backend* inner, const KeySource& keys, Result& result, bool trace)
        : inner_(inner), keys_(keys), result_(result), trace_(trace)
    {
    }

    bool open(std::string& error) override { return inner_ == nullptr || inner_->open(error); }

    void close() override
    {
        // Takes the screen before the inner backend closes. If the keys ran out earlier, the
        // picture from that moment stays.
        capture();
        if (inner_ != nullptr) {
            inner_->close();
        }
    }

    void present(const Framebuffer& screen) override
    {
        if (inner_ != nullptr) {
            inner_->present(screen);
        }
    }

    KeyBytes wait_key() override
    {
        // The frame address, depth and bytes are taken before a key is asked for. A read that
        // finds no key still updates them, though keys_read doesn't count it.
        auto frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
        if (result_.keys_read == 0) {
            result_.first_key_frame = frame;
        }
        result_.last_key_frame = frame;
        result_.last_key_depth = pending_depth();
        std::size_t bytes = pending_bytes();
        if (bytes > result_.max_pending_bytes) {
            result_.max_pending_bytes = bytes;
        }

        KeyBytes k;
        try {
            if (inner_ != nullptr) {
                k = inner_->wait_key();
            } else {
                // An empty source counts as one with no keys, since calling an empty std::function
                // would throw bad_function_call instead.
                std::optional<KeyBytes> next = keys_ ? keys_() : std::nullopt;
                if (!next) {
                    // The same exception as a closed input, so the handler below serves the
                    // generator as well as the headless backend.
                    throw InputClosed("keys ran out");
                }
                k = *next;
            }
        } catch (const InputClosed&) {
            result_.script_ran_out = true;
            // The picture is taken here, before unwinding gives the program a chance to draw or
            // close anything.
            capture();
            throw;
        }
        ++result_.keys_read;
        if (trace_) {
            result_.trace.push_back("key " + name_for_key(k));
        }
        return k;
    }

private:
    void capture()
    {
        if (!captured_) {
            result_.screen = screen_pixels();
            captured_ = true;
        }
    }

    Backend* inner_;
    const KeySource& keys_;
    Result& result_;
    bool trace_;
    bool captured_ = false;
};

// Makes `dir` the current directory for as long as it lives.
class InDirectory {
public:
    // The old directory is saved before the change, and the destructor returns to it even when the
    // run throws.
    explicit InDirectory(const std::filesystem::path& dir) : previous_(std::filesystem::current_path())
    {
        std::filesystem::current_path(dir);
    }
    ~InDirectory()
    {
        std::error_code ignored;
        std::filesystem::current_path(previous_, ignored);
    }
    InDirectory(const InDirectory&) = delete;
    InDirectory& operator=(const InDirectory&) = delete;

private:
    std::filesystem::path previous_;
};

// The grid alone, as start-up would reach it through a loaded template.
int run_grid_program(Backend& backend, const std::function<void()>& setup)
{
    reset_program_state();
    if (registerbgidriver(&backend) < 0) {
        return 0;
    }
    int driver = DETECT;
    int mode = 0;
    initgraph(&driver, &mode, nullptr);
    if (graphresult() != grOk) {
        return 1;
    }
    draw_main_screen();
    // Both corners belong to the image, so it is 398 by 198 pixels (197 + 200 + 1 and 97 + 100 +
    // 1) whatever the screen size.
    popup_image_size =
        static_cast<std::uint16_t>(imagesize(maxx / 2 - 197, maxy / 2 - 97, maxx / 2 + 200, maxy / 2 + 100));
    SaveUnderBuffer.assign(popup_image_size, 0);
    // Runs with graphics on and the buffer ready, but before the first page is shown, so that page
    // already has what setup stored.
    if (setup) {
        setup();
    }
    int exit_code = 1;
    try {
        show_first_page();
        exit_code = run_pending(1);
    } catch (const InputClosed&) {
        // Exit code 1 alone doesn't tell that the keys ran out; script_ran_out does.
        exit_code = 1;
    }
    closegraph();
    return exit_code;
}

std::vector<KeyStep> parse_or_throw(std::string_view script)
{
    std::string error;
    auto steps = parse_key_script(script, error);
    if (!steps) {
        // The scripted runs parse before they call execute, so a bad script throws with no
        // observer hooked and the directory unchanged.
        throw std::invalid_argument("key script: " + error);
    }
    return std::move(*steps);
}

} // namespace

std::string Result::trace_text() const
{
    std::string text;
    for (const auto& event : trace) {
        if (!text.empty()) {
            text += ' ';
        }
        text += event;
    }
    return text;
}

std::vector<std::string> Result::trace_of(std::string_view prefix) const
{
    std::vector<std::string> events;
    for (const auto& event : trace) {
        // Matches the start of an event: "+Menu" gives the pushes of both MenuKeyLoop and
        // MenuDispatch, and an empty prefix gives the whole trace.
        if (std::string_view(event).starts_with(prefix)) {
            events.push_back(event);
        }
    }
    return events;
}

Session::Session()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "stravikon-session-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary directory");
    }
    directory_ = pattern;
    // Screenshots written here are deleted with the session; set_shots_dir sends them to a place
    // where they stay.
    shots_dir_ = directory_;
}

Session::~Session()
{
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
}

void Session::write_file(const std::string& name, std::string_view bytes) const
{
    std::ofstream out(directory_ / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + name);
    }
}

std::optional<std::string> Session::read_file(const std::string& name) const
{
    std::ifstream in(directory_ / name, std::ios::binary);
    // A file that can't be opened gives nullopt, while an empty one gives an empty string.
    if (!in) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Session::exists(const std::string& name) const
{
    return std::filesystem::exists(directory_ / name);
}

Result Session::execute(Backend* inner, const KeySource& keys, bool grid, const std::function<void()>& setup)
{
    Result result;
    SessionBackend backend(inner, keys, result, trace_);
    InDirectory here(directory_);
    // Points at a local, so both ways out of this method must set it back to null.
    active = &result;
    active_trace = trace_;
    set_pending_observer(observe);
    try {
        result.exit_code = grid ? run_grid_program(backend, setup) : run_program(backend);
    } catch (...) {
        set_pending_observer(nullptr);
        active = nullptr;
        // Graphics are closed while the backend, a local of this method, still exists; after the
        // rethrow it is gone.
        closegraph();
        throw;
    }
    set_pending_observer(nullptr);
    active = nullptr;
    return result;
}

Result Session::run(std::string_view script)
{
    HeadlessBackend headless(parse_or_throw(script));
    headless.set_screenshot_dir(shots_dir_);
    return execute(&headless, {}, false, {});
}

Result Session::run(const KeySource& keys)
{
    // Without an inner backend nothing is shown and no screenshots are written, but the screen is
    // still captured into the result.
    return execute(nullptr, keys, false, {});
}

Result Session::run_grid(std::string_view script, const std::function<void()>& setup)
{
    HeadlessBackend headless(parse_or_throw(script));
    headless.set_screenshot_dir(shots_dir_);
    return execute(&headless, {}, true, setup);
}

Result Session::run_grid(const KeySource& keys, const std::function<void()>& setup)
{
    return execute(nullptr, keys, true, setup);
}

KeyBytes key(std::string_view name)
{
    KeyBytes k = key_for_name(name);
    // A pair of zeros stands for a name that isn't known, so no real key can have that value.
    if (k.first == 0 && k.scan == 0) {
        throw std::invalid_argument("unknown key name: " + std::string(name));
    }
    return k;
}

KeySource repeat_keys(std::vector<KeyBytes> pattern, std::size_t times)
{
    std::size_t next = 0;
    // Counted before the pattern is moved into the lambda, which leaves nothing here to count.
    std::size_t total = pattern.size() * times;
    return [pattern = std::move(pattern), next, total]() mutable -> std::optional<KeyBytes> {
        // Two keys repeated three times give a total of 6: the calls return keys 0, 1, 0, 1, 0, 1
        // and then nullopt from the seventh on. An empty pattern has a total of 0 and ends here,
        // before the remainder below would divide by zero.
        if (next == total) {
            return std::nullopt;
        }
        return pattern[next++ % pattern.size()];
    };
}

} // namespace session
