// A drawing held open for the passes over it: one descriptor, its size as the opening found
// it, and the name it goes by in messages. Every pass reads through the descriptor (with
// pread, or a duplicate of its own), never through the name again, so that whatever the name
// leads to meanwhile, each pass reads the file the first one read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <system_error>
#include <sys/stat.h>

class HeldDrawing {
public:
    HeldDrawing() = default;
    ~HeldDrawing() { close(); }
    HeldDrawing(const HeldDrawing&) = delete;
    HeldDrawing& operator=(const HeldDrawing&) = delete;

    // Opens `path` for reading (no lock); false, with `error`, where it cannot be.
    bool open(const std::filesystem::path& path, std::error_code& error);
    // Takes `fd` (open on `path`, as fstat found it in `info`) for its own: closed with it.
    void adopt(int fd, const std::filesystem::path& path, const struct stat& info);
    // Closes the descriptor (and with it any lock on it).
    void close();
    // Gives the descriptor up to the caller, who closes it; the drawing is no longer held.
    int release();

    bool held() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // The size fstat gave at the opening (0 where it gave none).
    std::uint64_t size() const { return size_; }
    bool sized() const { return sized_; }
    const struct stat& opened() const { return opened_; }
    const std::filesystem::path& name() const { return name_; }

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
    bool sized_ = false;
    struct stat opened_ {};
    std::filesystem::path name_;
};
