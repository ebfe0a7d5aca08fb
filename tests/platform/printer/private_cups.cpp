/*
 * Runs a cupsd for one test and works it through the command-line tools. start makes the temporary
 * folder, spawns the serving script and polls until the scheduler answers; after that queues can
 * be added and jobs looked up, in the capture folders or in lpstat's output. The tools and libcups
 * find the scheduler through CUPS_SERVER, which start sets and stop leaves set, so clearing it is
 * up to the caller. pid_ and dir_ record what is left to clean up, and stop resets both, so it may
 * be called again.
 */
#include "tests/platform/printer/private_cups.h"

#include <cups/cups.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <signal.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX leaves this declaration to the program; it hands the current environment to the spawned
// shell.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// Returns only what the command printed. The exit status is dropped and a failed popen gives an
// empty string, so callers must judge by the text.
std::string output_of(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return out;
    std::array<char, 512> buffer{};
    std::size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        out.append(buffer.data(), n);
    pclose(pipe);
    return out;
}

// A file that cannot be opened reads as empty, so start can join both logs even if cupsd never
// wrote one.
std::string read_all(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

bool PrivateCups::start(std::string& why)
{
    // The second lookup runs only if the first succeeds, so finding lpadmin in the output proves
    // that both are installed.
    if (output_of("command -v cupsd && command -v lpadmin").find("lpadmin") == std::string::npos) {
        why = "cupsd or lpadmin is not installed";
        return false;
    }
    // mkdtemp writes the real name over the X's, so this must be a writable array.
    char pattern[] = "/tmp/stravikon-cups-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        why = "no temporary folder";
        return false;
    }
    dir_ = pattern;
    std::string script = std::string(STRAVIKON_TEST_SCRIPTS) + "/cupsd_serve.sh";
    std::string dir = dir_.string();
    std::string log = (dir_ / "cupsd.out").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Comes after the open, so that errors follow descriptor 1 into the same log.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    char* argv[] = {const_cast<char*>("sh"), script.data(), dir.data(), nullptr};
    int rc = posix_spawn(&pid_, "/bin/sh", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        // A failed spawn leaves the value unspecified, and stop would signal any number above 0.
        pid_ = -1;
        why = "cannot start cupsd";
        return false;
    }
    setenv("CUPS_SERVER", socket().c_str(), 1);
    cupsSetServer(nullptr); // forget the server and connection libcups has cached
    for (int i = 0; i < 1000; ++i) {
        int status = 0;
        // A match means the child has ended and been reaped, so pid_ is cleared: the system may
        // give that number to another process.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            why = "cupsd stopped at once: " + read_all(dir_ / "cupsd.out") + read_all(dir_ / "log" / "error_log");
            return false;
        }
        // lpstat -r exits 0 either way; what it says tells.
        if (fs::exists(socket()) && output_of("lpstat -r 2>/dev/null").starts_with("scheduler is running"))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    why = "cupsd did not answer";
    stop();
    return false;
}

void PrivateCups::stop()
{
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        // Waiting keeps the scheduler from writing into the folder while it is being removed, and
        // leaves no zombie.
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    if (!dir_.empty()) {
        std::error_code ignored;
        // The error_code form reports a failure without throwing, which matters because the
        // destructor calls stop.
        fs::remove_all(dir_, ignored);
        dir_.clear();
    }
}

void PrivateCups::add_queue(const std::string& name)
{
    fs::path capture = dir_ / "capture" / name;
    fs::create_directories(capture);
    // Lets a capture backend that runs as another user create its files here.
    fs::permissions(capture, fs::perms::all | fs::perms::sticky_bit);
    // -E has to follow -p to mean enable and accept; ahead of it, lpadmin would take it as a
    // request for encryption.
    admin("lpadmin -p " + name + " -E -v capture:" + capture.string());
}

void PrivateCups::admin(const std::string& command)
{
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0)
        throw std::runtime_error("failed: " + command);
}

std::string PrivateCups::captured(const std::string& queue, bool& found)
{
    fs::path folder = dir_ / "capture" / queue;
    // Up to 500 tries 10 ms apart, about five seconds. A missing folder only sets ec and counts as
    // empty, and files without the .bin ending are passed over.
    for (int i = 0; i < 500; ++i) {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(folder, ec)) {
            if (entry.path().extension() == ".bin") {
                found = true;
                return read_all(entry.path());
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    found = false;
    return {};
}

int PrivateCups::job_count(const std::string& queue)
{
    // "-W all" includes completed jobs. lpstat prints one line per job, so newlines are counted;
    // an empty listing gives 0.
    std::string listing = output_of("lpstat -W all -o " + queue + " 2>/dev/null");
    int count = 0;
    for (char c : listing)
        count += c == '\n';
    return count;
}
