#include "dxf/group_code/group_code_parts.h"

#include "dxf/drawing_way.h"
#include "platform/dos_text.h"
#include "platform/processors.h"

#include <algorithm>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <vector>

bool structural_record(std::string_view type)
{
    if (type.size() < 3 || type.size() > 7) {
        return false; // most entities' names are longer or shorter than any of these
    }
    static constexpr std::string_view words[] = {"SECTION", "ENDSEC", "TABLE", "ENDTAB", "BLOCK", "ENDBLK", "EOF"};
    for (const std::string_view word : words) {
        if (type.size() == word.size() && equal_ignoring_case(type, word)) {
            return true;
        }
    }
    return false;
}

namespace {

// Helpers for the processors this process may use beyond this one, at most `most`; none
// with two processors or fewer.
PartsSetup helpers_for(std::uint64_t part_bytes, unsigned most)
{
    const unsigned processors = usable_processors();
    PartsSetup setup;
    setup.part_bytes = part_bytes;
    setup.helpers = processors > 2 ? std::min(processors - 1, most) : 0;
    return setup;
}

} // namespace

PartsSetup PartsSetup::for_this_machine()
{
    return helpers_for(std::uint64_t{256} << 10, 6);
}

// In parts of 128 KiB with eight helpers: with each slot's memory kept from part to part, a 300
// MB apply in place by group code peaked at 11.6 MiB with six, 13.6 with eight and 15.1 with ten
// (each part's memory freed by another thread than the one that took it, ten had taken 23.6),
// and took 0.326 s, 0.312 s and 0.305 s, side by side, where the safe copy took 0.227 s.
PartsSetup PartsSetup::for_translations()
{
    return helpers_for(std::uint64_t{128} << 10, 8);
}

// Nothing is written in a survey, so no one thread sets the pace: helpers for up to twelve
// processors beyond this one (on a 15-processor machine, twelve took 0.12 s for a 1 GiB
// drawing where six took 0.21 s). Its helpers are not shared with other jobs' (a survey on its
// own, as the scan makes it, takes them all), so it goes in parts only from 32 MiB: below that
// the parts gained little (8 ms where one pass took 10 ms at 8 MiB).
PartsSetup PartsSetup::for_surveys()
{
    PartsSetup setup = helpers_for(std::uint64_t{1} << 20, 12);
    setup.from_bytes = std::uint64_t{32} << 20;
    return setup;
}

namespace {

constexpr int guess_pairs = 64;
// Bytes read past a part's end for its last record; a record longer than that (a rare long
// text) leaves the part to be read in its place.
constexpr std::size_t part_tail = std::size_t{32} << 10;
constexpr std::size_t padding = 64; // past the bytes, for the 64-byte loads of the line scan
constexpr char end_of_text = 26;    // Ctrl-Z

// A part's bytes in memory, from the byte before its start up to just past the last line feed
// read (a Ctrl-Z ends them): only whole lines, so that no value is ever seen cut short.
struct PartBytes {
    std::vector<char> data;
    std::uint64_t base = 0; // file offset of data[0]
    std::size_t size = 0;
};

bool load_part(int fd, std::uint64_t start, std::uint64_t end, PartBytes& bytes)
{
    const std::uint64_t from = start == 0 ? 0 : start - 1;
    const std::size_t want = static_cast<std::size_t>(end - from) + part_tail;
    if (bytes.data.size() < want + padding) {
        bytes.data.resize(want + padding);
    }
    std::size_t got = 0;
    (void)read_at(fd, bytes.data.data(), want, from, got); // a failed read leaves the part to be read in its place
    const void* z = got > 0 ? std::memchr(bytes.data.data(), end_of_text, got) : nullptr;
    if (z != nullptr) {
        got = static_cast<std::size_t>(static_cast<const char*>(z) - bytes.data.data());
    }
    while (got > 0 && bytes.data[got - 1] != '\n') {
        --got;
    }
    std::memset(bytes.data.data() + got, 0, padding);
    bytes.base = from;
    bytes.size = got;
    return got > 0;
}

// Whether the pairs from `at` read without fault for a while (a line start within the bytes).
bool reads_as_pairs(const PartBytes& bytes, std::size_t at, std::uint64_t until)
{
    LineFeeds feeds;
    for (int i = 0; i < guess_pairs; ++i) {
        if (bytes.base + at >= until) {
            break;
        }
        const std::size_t nl1 = feeds.next(bytes.data.data(), bytes.size, at);
        const std::size_t nl2 =
            nl1 == LineFeeds::none ? LineFeeds::none : feeds.next(bytes.data.data(), bytes.size, nl1 + 1);
        if (nl2 == LineFeeds::none) {
            return false; // the bytes end: either way not for a helper
        }
        int code = 0;
        if (!group_code_of(bytes.data.data() + at, part_line_length(bytes.data.data(), at, nl1), code)) {
            return false;
        }
        at = nl2 + 1;
    }
    return true;
}

// Where the part's pairs begin: the first line start at or after its start or the one after
// it, whichever alone reads as pairs; false where neither or both do.
bool first_pair(const PartBytes& bytes, std::uint64_t start, std::uint64_t end, std::size_t& at)
{
    std::size_t a = 0;
    if (start != 0) {
        const void* nl = std::memchr(bytes.data.data(), '\n', bytes.size);
        if (nl == nullptr) {
            return false;
        }
        a = static_cast<std::size_t>(static_cast<const char*>(nl) - bytes.data.data()) + 1;
    }
    const void* nl = a < bytes.size ? std::memchr(bytes.data.data() + a, '\n', bytes.size - a) : nullptr;
    if (nl == nullptr) {
        return false;
    }
    const std::size_t b = static_cast<std::size_t>(static_cast<const char*>(nl) - bytes.data.data()) + 1;
    const bool from_a = reads_as_pairs(bytes, a, end);
    const bool from_b = reads_as_pairs(bytes, b, end);
    if (from_a == from_b) {
        return false; // unsure: this part is read in its place
    }
    at = from_a ? a : b;
    return true;
}

// What the survey needs of a part: no more than PartPairs notes.
void survey_part(const PartBytes& bytes, std::size_t at, std::uint64_t start, std::uint64_t end, EntityPart& part)
{
    PartPairs pairs(bytes.data.data(), bytes.size, bytes.base, at, start, end, part);
    part.usable = pairs.read([](const GroupPair&) {});
}

// The same with the caller's work, called once for the part; its reader holds the part's
// bytes, read in place and never moved, so the pairs' views stay valid.
void work_part(PartBytes& bytes, std::size_t at, std::uint64_t start, std::uint64_t end, EntityPart& part,
               const PartWork& work, GroupCodeReader& reader)
{
    // The reader takes the vector's memory: the pairs read it where it stands.
    PartPairs pairs(bytes.data.data(), bytes.size, bytes.base, at, start, end, part);
    reader.open_buffer_at(bytes.data, bytes.size, bytes.base);
    struct GiveBack {
        GroupCodeReader& reader;
        PartBytes& bytes;
        ~GiveBack() { reader.swap_buffer(bytes.data); }
    } give_back{reader, bytes};
    part.usable = work(part, reader, pairs);
}

// A helper's own bytes and reader, kept from part to part.
struct HelperMemory {
    PartBytes bytes;
    GroupCodeReader reader;
};

void read_part(int fd, std::uint64_t part_bytes, EntityPart& part, const PartWork& work, bool keep_input,
               HelperMemory& memory)
{
    const std::uint64_t start = part.index * part_bytes;
    const std::uint64_t end = start + part_bytes;
    std::size_t at = 0;
    if (!load_part(fd, start, end, memory.bytes) || !first_pair(memory.bytes, start, end, at)) {
        return;
    }
    if (work) {
        work_part(memory.bytes, at, start, end, part, work, memory.reader);
        if (part.usable && keep_input) {
            const PartBytes& bytes = memory.bytes;
            part.input.assign(bytes.data.data() + (part.first_record - bytes.base),
                              static_cast<std::size_t>(part.resume - part.first_record));
        }
    } else {
        survey_part(memory.bytes, at, start, end, part);
    }
}

} // namespace

struct EntityParts::Shared {
    int fd = -1;
    std::uint64_t part_bytes = 0;
    std::size_t parts = 0;
    std::size_t ring = 0;
    PartWork work;
    bool keep_input = false; // the parts' bytes are told to the drawing's read tap as they are taken
    std::mutex mutex;
    std::condition_variable room;  // for the helpers: a slot is free, or the end
    std::condition_variable ready; // for this thread: a part is done
    std::vector<EntityPart> slots;
    std::vector<int> state; // per slot: 0 free, 1 being made, 2 ready
    std::vector<std::size_t> slot_part;
    std::size_t next_part = 0; // the next part a helper takes
    std::size_t given_up = 0;  // parts before this one are done with
    bool stopping = false;
    std::vector<std::thread> helpers;

    void helper()
    {
        HelperMemory memory;
        for (;;) {
            std::size_t k;
            std::size_t slot;
            {
                std::unique_lock lock(mutex);
                room.wait(lock, [&] { return stopping || next_part >= parts || next_part < given_up + ring; });
                if (stopping || next_part >= parts) {
                    return;
                }
                k = next_part++;
                slot = k % ring;
                state[slot] = 1;
                slot_part[slot] = k;
            }
            // The slot's last part is given up: its output and bytes lend the new one their
            // memory, so that each slot allocates once, not once a part (freed by another
            // thread, the memory of every part stayed with the helpers' heaps).
            EntityPart part;
            part.index = k;
            part.output = std::move(slots[slot].output);
            part.input = std::move(slots[slot].input);
            part.input.clear();
            read_part(fd, part_bytes, part, work, keep_input, memory);
            {
                std::lock_guard lock(mutex);
                slots[slot] = std::move(part);
                state[slot] = 2;
            }
            ready.notify_all();
        }
    }
};

EntityParts::EntityParts(const HeldDrawing& drawing, std::uint64_t size, const PartsSetup& setup, PartWork work)
    : part_bytes_(smaller_parts_for(size, setup.part_bytes, setup.helpers, PartsSetup::parts_per_helper)),
      shared_(std::make_unique<Shared>())
{
    Shared& s = *shared_;
    s.fd = drawing.fd(); // not held: every part is read in its place
    s.part_bytes = part_bytes_;
    s.parts = static_cast<std::size_t>((size + part_bytes_ - 1) / part_bytes_);
    // A part waiting to be taken holds the work's bytes: with work, one part more than
    // helpers keeps memory small; without, the parts hold no bytes and helpers may run ahead.
    s.ring = work ? setup.helpers + 1 : 4 * setup.helpers + 1;
    s.work = std::move(work);
    s.keep_input = static_cast<bool>(s.work) && drawing.read_tap() != nullptr; // a survey beside a pass reads no tap
    s.slots.resize(s.ring);
    s.state.assign(s.ring, 0);
    s.slot_part.assign(s.ring, 0);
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
    shared_->room.notify_all();
    for (std::thread& t : shared_->helpers) {
        t.join();
    }
}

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
            s.ready.wait(lock, [&] { return s.state[slot] == 2 && s.slot_part[slot] == j; });
            s.state[slot] = 0;
            s.given_up = j + 1;
            s.room.notify_one();
        }
    }
    const std::size_t slot = k % s.ring;
    s.ready.wait(lock, [&] { return s.state[slot] == 2 && s.slot_part[slot] == k; });
    return &s.slots[slot];
}
