/*
 * Reads a drawing ahead in parts of equal byte length on helper threads, while one reader takes
 * the parts in file order. Helpers draw part numbers in turn, find where pairs and records begin,
 * run the caller's work over whole records and leave the result in a ring of slots. part_at()
 * waits for the slot of an offset and frees those before it, which lets the helpers go on. A part
 * whose start is unsure, or that holds a structural record, is not marked usable. The ring's state
 * changes under one mutex, with one condition variable for both sides.
 */
#include "dxf/group_code_parts.h"

#include "dxf/drawing_way.h"
#include "platform/dos_text.h"

#include <algorithm>
#include <condition_variable>
#include <fcntl.h>
#include <unistd.h>
#include <mutex>
#include <sched.h>
#include <thread>
#include <vector>

// Whole words are compared, in any case: "endsec" matches and "LINE" does not. read_part gives up
// a part that holds such a record, so a usable part never spans a section, table or block
// boundary.
bool structural_record(std::string_view type)
{
    for (const char* word : {"SECTION", "ENDSEC", "TABLE", "ENDTAB", "BLOCK", "ENDBLK", "EOF"}) {
        if (equal_ignoring_case(type, word)) {
            return true;
        }
    }
    return false;
}

PartsSetup PartsSetup::for_this_machine()
{
    PartsSetup setup;
    cpu_set_t set;
    CPU_ZERO(&set);
    unsigned processors = std::thread::hardware_concurrency();
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        processors = static_cast<unsigned>(CPU_COUNT(&set));
    }
    // One processor is left for the reading thread: 4 processors give 3 helpers, 16 give 6, and 2
    // or fewer give none.
    setup.helpers = processors > 2 ? std::min(processors - 1, 6u) : 0;
    return setup;
}

namespace {

constexpr std::size_t helper_block = std::size_t{64} << 10;
constexpr int guess_pairs = 64;

// Whether the pairs from `at` read without fault for a while.
bool reads_as_pairs(const std::filesystem::path& drawing, std::uint64_t at, std::uint64_t until)
{
    GroupCodeReader reader;
    std::error_code error;
    if (!reader.open_at(drawing, at, error, 16 << 10)) {
        return false;
    }
    GroupPair pair;
    for (int i = 0; i < guess_pairs; ++i) {
        if (!reader.next(pair)) {
            return false; // a fault, or the text ends: either way not for a helper
        }
        if (pair.begin >= until) {
            break;
        }
    }
    return true;
}

// The first line start at or after `offset`, and the one after it; false where none is near.
bool line_starts(const std::filesystem::path& drawing, std::uint64_t offset, std::uint64_t& first, std::uint64_t& second)
{
    if (offset == 0) {
        first = 0;
    }
    const int fd = ::open(drawing.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    std::vector<char> block(64 << 10);
    // Starting one byte early lets a line that begins exactly at the offset count: with offset 100
    // and a line feed at 99, first is 100.
    const std::uint64_t from = offset == 0 ? 0 : offset - 1;
    const ssize_t got = ::pread(fd, block.data(), block.size(), static_cast<off_t>(from));
    ::close(fd);
    if (got <= 0) {
        return false;
    }
    const std::string_view bytes(block.data(), static_cast<std::size_t>(got));
    std::size_t p = 0;
    if (offset != 0) {
        const std::size_t nl = bytes.find('\n');
        if (nl == std::string_view::npos) {
            return false;
        }
        first = from + nl + 1;
        p = nl + 1;
    }
    const std::size_t nl = bytes.find('\n', p);
    if (nl == std::string_view::npos) {
        return false;
    }
    second = from + nl + 1;
    return true;
}

void read_part(const std::filesystem::path& drawing, std::uint64_t part_bytes, EntityPart& part, const PartWork& work)
{
    const std::uint64_t start = part.index * part_bytes;
    const std::uint64_t end = start + part_bytes;
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    if (!line_starts(drawing, start, a, b)) {
        return;
    }
    // Of two neighbouring lines one is a code and the other a value, and only the right start
    // should keep parsing. With the lines "0", "LINE", "8", "WALL", reading from the second fails
    // at once because LINE is no code. Where both starts read, or neither does, nothing is
    // decided.
    const bool from_a = reads_as_pairs(drawing, a, end);
    const bool from_b = reads_as_pairs(drawing, b, end);
    if (from_a == from_b) {
        return; // unsure: this part is read in its place
    }
    GroupCodeReader reader;
    std::error_code error;
    if (!reader.open_at(drawing, from_a ? a : b, error, helper_block)) {
        return;
    }
    GroupPair pair;
    bool started = false;
    std::uint64_t pieces_before = 0;
    std::uint64_t lines_before = 0;
    for (;;) {
        const std::uint64_t before = reader.pieces();
        const std::uint64_t lines = reader.lines();
        if (!reader.next(pair)) {
            return; // a fault or the end of the text: the drawing's end is read in its place
        }
        if (pair.code == 0) {
            if (!started && pair.begin >= start) {
                started = true;
                part.first_record = pair.begin;
                pieces_before = before;
                lines_before = lines;
            }
            // A part runs from its first record to the first record at or past its end, so
            // neighbours meet without gap or overlap. With parts of 1000 bytes, part 2 may cover
            // 2040 to 3010 and part 3 then starts at 3010. If one record fills all of part 3, its
            // first_record and resume are equal and its counts are 0. This test precedes the
            // structural one, since the record at resume belongs to the next part.
            if (started && pair.begin >= end) {
                part.resume = pair.begin;
                part.pieces = before - pieces_before;
                part.lines = lines - lines_before;
                break;
            }
            if (started && structural_record(pair.value)) {
                return;
            }
        }
        if (!started) {
            continue;
        }
        if (pair.code == 100) {
            part.subclass_marker = true;
        } else if (pair.code == 8 && pair.code_line != "  8") {
            part.group8_unaligned = true;
        } else if (pair.code == 5 || pair.code == 105) {
            std::uint64_t h = 0;
            if (parse_handle(pair.value, h)) { // read as the one pass reads them, blanks and all
                part.any_handle = true;
                part.max_handle = std::max(part.max_handle, h);
            }
        }
        // The pair's views point into the reader's buffer and hold only until the next call of
        // next(), so work must copy what it keeps. A last call with a null pair marks the end of
        // the part.
        if (work) {
            work(part, reader, &pair, pair.begin);
        }
    }
    if (work) {
        work(part, reader, nullptr, part.resume);
    }
    part.usable = true;
}

} // namespace

struct EntityParts::Shared {
    std::filesystem::path drawing;
    std::uint64_t part_bytes = 0;
    std::size_t parts = 0;
    std::size_t ring = 0;
    // Helpers call this at the same time without holding the mutex, so state shared between parts
    // needs its own guard.
    PartWork work;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<EntityPart> slots;
    std::vector<int> state; // per slot: 0 free, 1 being made, 2 ready
    std::vector<std::size_t> slot_part;
    std::size_t next_part = 0; // the next part a helper takes
    std::size_t given_up = 0;  // parts before this one are done with
    bool stopping = false;
    std::vector<std::thread> helpers;

    void helper()
    {
        for (;;) {
            std::size_t k;
            std::size_t slot;
            {
                std::unique_lock lock(mutex);
                // Part k uses slot k % ring, so it may start only once part k - ring is given up.
                // With a ring of 4 and given_up at 2, part 5 may start, but part 6 waits for slot
                // 2.
                changed.wait(lock, [&] { return stopping || next_part >= parts || next_part < given_up + ring; });
                if (stopping || next_part >= parts) {
                    return;
                }
                k = next_part++;
                slot = k % ring;
                state[slot] = 1;
                slot_part[slot] = k;
            }
            EntityPart part;
            part.index = k;
            read_part(drawing, part_bytes, part, work);
            {
                std::lock_guard lock(mutex);
                slots[slot] = std::move(part);
                state[slot] = 2;
            }
            changed.notify_all();
        }
    }
};

EntityParts::EntityParts(std::filesystem::path drawing, std::uint64_t size, const PartsSetup& setup, PartWork work)
    : part_bytes_(setup.part_bytes), shared_(std::make_unique<Shared>())
{
    Shared& s = *shared_;
    s.drawing = std::move(drawing);
    s.part_bytes = part_bytes_;
    s.parts = static_cast<std::size_t>((size + part_bytes_ - 1) / part_bytes_);
    // One slot more than there are helpers: the reader can hold a part while every helper makes
    // another.
    s.ring = setup.helpers + 1;
    s.work = std::move(work);
    s.slots.resize(s.ring);
    s.state.assign(s.ring, 0);
    s.slot_part.assign(s.ring, 0);
    // Helpers start last because they use the slots at once; the vectors are not resized
    // afterwards, so pointers into them stay good.
    for (unsigned i = 0; i < setup.helpers; ++i) {
        s.helpers.emplace_back([&s] { s.helper(); });
    }
}

EntityParts::~EntityParts()
{
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stopping = true;
    }
    shared_->changed.notify_all();
    // A helper in the middle of a part finishes it before it sees stopping, so this can wait for
    // that long.
    for (std::thread& t : shared_->helpers) {
        t.join();
    }
}

// Offsets must not return to an earlier part, and at least one helper must run, or the wait would
// not end. The result is null past the last part; otherwise it stays valid until a call for a
// later part frees its slot.
const EntityPart* EntityParts::part_at(std::uint64_t offset)
{
    Shared& s = *shared_;
    const std::size_t k = static_cast<std::size_t>(offset / part_bytes_);
    if (k >= s.parts) {
        return nullptr;
    }
    std::unique_lock lock(s.mutex);
    if (k > s.given_up) {
        // Parts skipped over (a record longer than a part) are given up with the rest.
        // One at a time: a part further on than the ring reaches is only started once the
        // ones before it are given up.
        for (std::size_t j = s.given_up; j < k; ++j) {
            const std::size_t slot = j % s.ring;
            s.changed.wait(lock, [&] { return s.state[slot] == 2 && s.slot_part[slot] == j; });
            s.state[slot] = 0;
            s.given_up = j + 1;
            s.changed.notify_all();
        }
    }
    const std::size_t slot = k % s.ring;
    s.changed.wait(lock, [&] { return s.state[slot] == 2 && s.slot_part[slot] == k; });
    return &s.slots[slot];
}
