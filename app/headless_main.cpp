// stravikon-headless: the real program without a window, its keys taken from a key script
// (platform/headless/key_script.h), its screen written as PNG files at the script's shot:NAME
// marks. It works in the current directory, as the program does.
//
//     stravikon-headless [--shots DIR] [--frames DIR] SCRIPT
//
// Exit code: the program's (0 or 1), 3 when the script ran out before the program ended, 2 when
// the command line or the script is wrong.
#include "app/startup.h"
#include "platform/headless/headless_backend.h"
#include "platform/headless/key_script.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>

#ifndef STRAVIKON_VERSION
#define STRAVIKON_VERSION "unknown"
#endif

namespace {

constexpr const char* usage = "usage: stravikon-headless [--shots DIR] [--frames DIR] SCRIPT\n";

int fail(const std::string& message)
{
    std::fprintf(stderr, "stravikon-headless: %s\n", message.c_str());
    return 2;
}

bool read_whole_file(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    return !in.bad();
}

// An output folder is made when it is not there yet.
bool make_folder(const std::string& dir, std::string& error)
{
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec || !std::filesystem::is_directory(dir)) {
        error = "cannot make the folder " + dir + (ec ? ": " + ec.message() : "");
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    std::string shots;
    std::string frames;
    std::optional<std::string> script_path;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(usage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("stravikon-headless %s\n", STRAVIKON_VERSION);
            return 0;
        }
        if (arg == "--shots" || arg == "--frames") {
            if (i + 1 >= argc) {
                std::fputs(usage, stderr);
                return fail(std::string(arg) + " needs a folder");
            }
            (arg == "--shots" ? shots : frames) = argv[++i];
            continue;
        }
        if (arg.size() > 1 && arg.front() == '-' && arg != "--") {
            std::fputs(usage, stderr);
            return fail("unknown option " + std::string(arg));
        }
        if (arg == "--" && i + 1 < argc) {
            arg = argv[++i];
        }
        if (script_path) {
            std::fputs(usage, stderr);
            return fail("only one key script, please");
        }
        script_path = std::string(arg);
    }
    if (!script_path) {
        std::fputs(usage, stderr);
        return 2;
    }

    std::string text;
    if (!read_whole_file(*script_path, text)) {
        return fail("cannot read the key script " + *script_path);
    }
    std::string error;
    auto steps = parse_key_script(text, error);
    if (!steps) {
        return fail(*script_path + ": " + error);
    }

    HeadlessBackend backend(std::move(*steps));
    if (!shots.empty()) {
        if (!make_folder(shots, error)) {
            return fail(error);
        }
        backend.set_screenshot_dir(shots);
    }
    if (!frames.empty()) {
        if (!make_folder(frames, error)) {
            return fail(error);
        }
        backend.set_frame_dir(frames);
    }

    int code = run_program(backend);

    for (const std::string& shot_error : backend.shot_errors()) {
        std::fprintf(stderr, "stravikon-headless: %s\n", shot_error.c_str());
    }
    if (backend.script_exhausted()) {
        std::fprintf(stderr,
                     "stravikon-headless: the key script ran out after %zu keys, before the "
                     "program ended\n",
                     backend.keys_read());
        return 3;
    }
    return code;
}
