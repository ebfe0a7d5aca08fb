// Descriptors closed on a helper thread, off the path of the work that follows. Closing the
// last descriptor of a file whose last name is gone (a drawing just replaced) frees all of its
// blocks and cached pages then and there: a tenth of a second for a few hundred MiB.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>

class LateClose {
public:
    // At most `most_waiting` descriptors wait at once (8 by default); one more is closed by
    // its caller.
    LateClose() = default;
    explicit LateClose(std::size_t most_waiting);
    ~LateClose(); // every descriptor handed over is closed first
    LateClose(const LateClose&) = delete;
    LateClose& operator=(const LateClose&) = delete;

    // `fd` is closed on the helper thread (started with the first one), or here where the
    // queue is full or no thread is to be had. The caller never uses `fd` again.
    void close(int fd);
    // Returns once every descriptor handed over so far is closed.
    void wait();

private:
    void run();

    std::size_t most_ = 8;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<int> waiting_;
    bool closing_ = false; // the helper holds one it has taken from the queue
    bool stop_ = false;
    std::thread thread_;
};
