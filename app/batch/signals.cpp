#include "app/batch/signals.h"

#include "platform/safe_file.h"

#include <atomic>
#include <cerrno>
#include <csignal>

namespace {

constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<bool> ending{false};

// Async-signal-safe only: the removal, signal(2) and raise(3). It may run on any thread; a
// second signal meanwhile, on another thread, leaves the ending to the first.
extern "C" void end_on_signal(int number)
{
    if (ending.exchange(true)) {
        return;
    }
    const int saved = errno;
    remove_scratch_files_now();
    std::signal(number, SIG_DFL);
    // Blocked while this handler runs, the signal ends the process as it returns.
    std::raise(number);
    errno = saved;
}

} // namespace

void remove_scratch_files_on_signals()
{
    struct sigaction action {};
    action.sa_handler = end_on_signal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int number : ending_signals) {
        sigaddset(&action.sa_mask, number);
    }
    for (const int number : ending_signals) {
        struct sigaction before {};
        if (::sigaction(number, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) {
            continue;
        }
        ::sigaction(number, &action, nullptr);
    }
}
