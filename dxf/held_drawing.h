// A drawing held open for the passes over it: one descriptor, its size as the opening found
// it, and the name it goes by in messages. Every pass reads through the descriptor (with
// pread, or a duplicate of its own), never through the name again, so that whatever the name
// leads to meanwhile, each pass reads the file the first one read.
#pragma once

#include "dxf/piece_count.h"
#include "platform/digest.h"
#include "platform/dos_text.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <system_error>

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

    // Where a pass reads the drawing whole, in order, the bytes it reads are told to `tap`
    // (null: none): the first reader opened on the drawing from its first byte takes it
    // (take_read_tap) and tells it every byte it reads for as long as its reads follow on from
    // each other. A reader that opens elsewhere gives it back untold.
    void tap_reads(ByteObserver* tap) { tap_.store(tap); }
    ByteObserver* take_read_tap() const { return tap_.exchange(nullptr); }
    void give_back_read_tap(ByteObserver* tap) const { tap_.store(tap); }

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
    bool sized_ = false;
    struct stat opened_ {};
    std::filesystem::path name_;
    mutable std::atomic<ByteObserver*> tap_{nullptr};
};

// What a pass reads of a drawing, told on to an observer of the input (a digest) and, where
// asked, to the content checks of the counting pass, so that the drawing is read once for
// all three. finish() reads what the pass left unread (past the Ctrl-Z, or all of it where
// the pass read it in parts), so that both see the whole file. `threaded`: the observer and
// the checks take the bytes on a helper thread of their own, in blocks copied as they come,
// and the pass pays only the copy.
class DrawingReads : public ByteObserver {
public:
    DrawingReads(ByteObserver* observer, bool check, bool threaded);
    DrawingReads(const DrawingReads&) = delete;
    DrawingReads& operator=(const DrawingReads&) = delete;

    void bytes(std::string_view data) override;
    void reset() override {}
    // Reads the file from the first byte not yet told to its end and waits until the observer
    // and the checks have had every byte; false, with `error`, where a read fails.
    bool finish(int fd, std::error_code& error);
    // After finish: the checks' findings, as count_drawing gives them (nothing checked: all clear).
    DrawingCount found();
    std::uint64_t told() const { return told_; }

private:
    void take(std::string_view data);
    ByteObserver* observer_;
    std::optional<DrawingCheck> check_;
    std::atomic<bool> checking_{true}; // false once the checks need no more bytes
    std::uint64_t told_ = 0;
    bool threaded_;
    BackgroundBytes feed_; // last: its helper is joined before the rest goes
};
