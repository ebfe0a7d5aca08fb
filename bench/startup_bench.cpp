// Start to first frame of the real program in a real window, and its CPU use while it waits for
// a key. Run by hand: build-x/startup_bench [RUNS]. It starts a private Xvfb (Xvfb must be
// installed), then RUNS times (10 unless told), in turn: starts stravikon in a temporary
// directory with the event log on, takes the time from the start of the process to its
// "frame 1" line, lets it wait for a key for 2 seconds, reads the CPU time the process used
// meanwhile from /proc, ends it with SIGTERM; then the same for the bare window (the window
// test's probe), so that the two are measured side by side under the same load.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

bool has_line(const fs::path& log, const std::string& line)
{
    std::string text = "\n" + read_file(log);
    return text.find("\n" + line + "\n") != std::string::npos;
}

// utime + stime of a process, in clock ticks.
long cpu_ticks(pid_t pid)
{
    std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    std::size_t close = stat.rfind(')');
    if (close == std::string::npos) {
        return -1;
    }
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    long utime = 0;
    long stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) {
            utime = std::atol(field.c_str());
        } else if (i == 15) {
            stime = std::atol(field.c_str());
        }
    }
    return utime + stime;
}

pid_t start_xvfb(const fs::path& dir, std::string& display)
{
    fs::path number = dir / "display";
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open(number.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 3);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
        std::string text = read_file(number);
        if (!text.empty() && text.back() == '\n') {
            display = ":" + text.substr(0, text.size() - 1);
            return pid;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    kill(pid, SIGTERM);
    return -1;
}

struct Run {
    bool ok = false;
    double first_frame_ms = 0;
    double idle_cpu_percent = 0;
};

// One start of `program` in `dir`, timed to its first frame; then 2 idle seconds; then SIGTERM.
Run measure(const char* program, const fs::path& dir, const fs::path& log)
{
    Run result;
    fs::remove(log);
    auto start = Clock::now();
    pid_t app = fork();
    if (app == 0) {
        if (chdir(dir.c_str()) != 0) {
            _exit(127);
        }
        execl(program, program, static_cast<char*>(nullptr));
        _exit(127);
    }
    bool framed = false;
    auto deadline = start + std::chrono::seconds(10);
    while (!framed && Clock::now() < deadline) {
        framed = has_line(log, "frame 1");
        if (!framed) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    auto framed_at = Clock::now();
    if (framed) {
        result.first_frame_ms = std::chrono::duration<double, std::milli>(framed_at - start).count();
        while (!has_line(log, "wait") && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200)); // let start-up settle
        long before = cpu_ticks(app);
        auto idle_start = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        long after = cpu_ticks(app);
        double idle_s = std::chrono::duration<double>(Clock::now() - idle_start).count();
        result.idle_cpu_percent =
            100.0 * static_cast<double>(after - before) / static_cast<double>(sysconf(_SC_CLK_TCK)) / idle_s;
        result.ok = true;
    } else {
        std::fprintf(stderr, "startup_bench: %s showed no first frame within 10 s\n", program);
    }
    kill(app, framed ? SIGTERM : SIGKILL);
    waitpid(app, nullptr, 0);
    return result;
}

void report(const char* what, std::vector<double> values, const char* unit)
{
    std::sort(values.begin(), values.end());
    std::printf("%-44s runs %zu  min %.1f  median %.1f  max %.1f %s\n", what, values.size(), values.front(),
                values[values.size() / 2], values.back(), unit);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    fs::path dir = fs::temp_directory_path() / ("stravikon-startup-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::string display;
    pid_t xvfb = start_xvfb(dir, display);
    if (xvfb < 0) {
        std::fprintf(stderr, "startup_bench: cannot start Xvfb\n");
        return 1;
    }
    setenv("DISPLAY", display.c_str(), 1);
    fs::path log = dir / "events.log";
    setenv("STRAVIKON_EVENT_LOG", log.c_str(), 1);

    // The program, and side by side with it the bare window (the same window code showing a
    // plain picture): the difference is what the program itself adds before its first frame.
    std::vector<double> program_ms, program_cpu, window_ms;
    for (int run = 0; run < runs; ++run) {
        Run program = measure(STRAVIKON_PROGRAM, dir, log);
        Run window = measure(STRAVIKON_WINDOW_PROBE, dir, log);
        if (!program.ok || !window.ok) {
            break;
        }
        program_ms.push_back(program.first_frame_ms);
        program_cpu.push_back(program.idle_cpu_percent);
        window_ms.push_back(window.first_frame_ms);
    }
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
    fs::remove_all(dir);

    if (program_ms.empty()) {
        return 1;
    }
    report("stravikon: start to first frame", program_ms, "ms");
    report("bare window: start to first frame", window_ms, "ms");
    std::printf("ratio of the medians, stravikon / bare window: %.2f\n", median(program_ms) / median(window_ms));
    report("stravikon: CPU while waiting for a key (2 s)", program_cpu, "%");
    return 0;
}
