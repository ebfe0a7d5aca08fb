// A private print spooler for one test: cupsd in the foreground with its configuration, spool
// and Unix socket in a temporary folder, and raw queues whose jobs a capture backend of our own
// writes to files. CUPS_SERVER points at it while it runs; the system's CUPS is never touched.
#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>

class PrivateCups {
public:
    PrivateCups() = default;
    PrivateCups(const PrivateCups&) = delete;
    PrivateCups& operator=(const PrivateCups&) = delete;
    ~PrivateCups() { stop(); }

    // Starts the scheduler and waits until it answers. False, with the reason, where it cannot
    // run here (no cupsd installed, or it would not start): the caller skips.
    bool start(std::string& why);
    void stop();

    // A raw queue, enabled and accepting jobs.
    void add_queue(const std::string& name);
    // Runs an administration command (lpadmin, cupsreject, ...) against this scheduler.
    void admin(const std::string& command);
    // The bytes of the first job the queue's device received, waiting up to a few seconds for
    // it; empty with found = false if none came.
    std::string captured(const std::string& queue, bool& found);
    // How many jobs the scheduler holds for the queue, in any state.
    int job_count(const std::string& queue);

    const std::filesystem::path& dir() const { return dir_; }
    std::string socket() const { return (dir_ / "run" / "cups.sock").string(); }

private:
    std::filesystem::path dir_;
    pid_t pid_ = -1;
};
