/*
 * Callers queue descriptors under mutex_ and one helper thread closes them in order. A single
 * condition variable serves both the helper and wait(), hence notify_all throughout.
 */
#include "platform/late_close.h"

#include <system_error>
#include <unistd.h>

// A limit of 0 is raised to 1.
LateClose::LateClose(std::size_t most_waiting) : most_(most_waiting > 0 ? most_waiting : 1) {}

LateClose::~LateClose()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    // The helper leaves only once the queue is empty, so the join waits for the remaining closes.
    changed_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
    for (int fd : waiting_) {
        ::close(fd);
    }
}

void LateClose::close(int fd)
{
    if (fd < 0) {
        return;
    }
    std::unique_lock lock(mutex_);
    if (!thread_.joinable() && !stop_) {
        try {
            thread_ = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            // No thread to be had: every descriptor is closed by its caller.
        }
    }
    if (!thread_.joinable() || waiting_.size() >= most_) {
        // Unlocked first, so a slow close holds up no other caller.
        lock.unlock();
        ::close(fd);
        return;
    }
    waiting_.push_back(fd);
    lock.unlock();
    changed_.notify_all();
}

void LateClose::wait()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return waiting_.empty() && !closing_; });
}

void LateClose::run()
{
    std::unique_lock lock(mutex_);
    while (true) {
        changed_.wait(lock, [this] { return stop_ || !waiting_.empty(); });
        if (waiting_.empty()) {
            return; // stopping, and nothing left
        }
        const int fd = waiting_.front();
        waiting_.pop_front();
        // Set under the same lock as the pop; otherwise wait() could see an empty queue while fd
        // is still open.
        closing_ = true;
        lock.unlock();
        ::close(fd);
        lock.lock();
        closing_ = false;
        changed_.notify_all();
    }
}
