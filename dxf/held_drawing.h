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

class DrawingReads;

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

    // The bytes a pass reads are told to `tap` (null: none), each with its file offset, by
    // whichever reader of the pass reads them: a reader from the first byte, or the thread
    // that takes a pass's parts in order. The tap keeps only the bytes that follow on from
    // those it has (DrawingReads::bytes_at), so a reader that goes elsewhere or reads a byte
    // again changes nothing. Told from the pass's own thread only.
    void tap_reads(DrawingReads* tap) { tap_ = tap; }
    DrawingReads* read_tap() const { return tap_; }

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
    bool sized_ = false;
    struct stat opened_ {};
    std::filesystem::path name_;
    DrawingReads* tap_ = nullptr;
};

// What a pass reads of a drawing, told on to an observer of the input (a digest) and, where
// asked, to the content checks of the counting pass, so that the drawing is read once for
// all three: the bytes from the first byte on, in order, as the pass's readers tell them.
// finish() reads what the pass left untold (past the Ctrl-Z, or from where a reader went
// elsewhere), so that both see the whole file. `threaded`: the observer and the checks take
// the bytes on a helper thread of their own, in blocks copied as they come, and the pass pays
// only the copy.
class DrawingReads : public ByteObserver {
public:
    DrawingReads(ByteObserver* observer, bool check, bool threaded);
    DrawingReads(const DrawingReads&) = delete;
    DrawingReads& operator=(const DrawingReads&) = delete;

    // Bytes that follow on from those told (a sequential reader from the first byte).
    void bytes(std::string_view data) override;
    void reset() override {}
    // Bytes read at file offset `offset`: those past the ones told already are taken where
    // they follow on from them; bytes further on, past a gap, are not (finish reads them).
    void bytes_at(std::uint64_t offset, std::string_view data);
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
