// Large drawings read by group code in parts side by side. Nearly all of a drawing is its
// entity records, and an entity record means the same wherever it stands in ENTITIES: so
// helper threads each take the records that begin in one part of the file (the last one read
// to its end past the part), from a guess of where the part's pairs begin, while this thread
// goes through the drawing in order and, at each part's first record, either takes what the
// helper made (the part is all entity records, and this thread is in ENTITIES there) or reads
// the part itself. A guess that was wrong shows as a first record that is not where this
// thread finds it, and the part is read here: the result is that of one pass, always.
#pragma once

#include "dxf/drawing_way.h"
#include "dxf/group_code/group_code_reader.h"
#include "dxf/held_drawing.h"
#include "dxf/part_size.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

// Whether a record of this type can only be read in its place (sections, tables, blocks).
bool structural_record(std::string_view type);

struct EntityPart {
    std::size_t index = 0;
    bool usable = false;            // the part read as pairs of entity records
    std::uint64_t first_record = 0; // the first group 0 at or after the part's start
    std::uint64_t resume = 0;       // the first group 0 at or after the part's end
    std::uint64_t pieces = 0;       // of the lines from first_record to resume
    std::uint64_t lines = 0;
    bool subclass_marker = false;
    bool group8_unaligned = false;
    bool any_handle = false;
    std::uint64_t max_handle = 0;
    std::string output;                // what the helper's work wrote for [first_record, resume)
    std::string input;                 // the bytes [first_record, resume), where the drawing has a read tap
    std::shared_ptr<void> work_result; // what the helper's work leaves beside `output`
};

struct PartsSetup {
    std::uint64_t part_bytes = std::uint64_t{256} << 10;
    unsigned helpers = 0;
    std::uint64_t from_bytes = std::uint64_t{1} << 20; // smaller drawings go in one pass
    // Helpers for the processors this process may use beyond this one, at most six.
    static PartsSetup for_this_machine();
    // In parts of 128 KiB with helpers for up to eight processors beyond this one, for a
    // translation's pass.
    static PartsSetup for_translations();
    // The same in parts of 1 MiB from 32 MiB, for a survey: its parts hold no output, and
    // larger ones spend less on handing them over.
    static PartsSetup for_surveys();
    bool suits(std::uint64_t size) const { return helpers >= 2 && size >= from_bytes; }
    // Each helper given at least this many parts where the drawing allows (smaller_parts_for).
    static constexpr unsigned parts_per_helper = 4;
};

// A line of data[from, to) without the carriage return before its line feed.
[[gnu::always_inline]] inline std::size_t part_line_length(const char* data, std::size_t from, std::size_t to)
{
    return to > from && data[to - 1] == '\r' ? to - from - 1 : to - from;
}

// The records of a part, read straight from its bytes in memory (data[0, size) at file
// offset `base`, 64 readable bytes past `size`): from the first group 0 at or after `start`
// up to the first at or after `end`. read() hands each pair to `on_pair`, a callable known at
// compile time and called inline: no indirect call per pair. It notes the part's pieces,
// lines, marks and resume offset, and gives false where the part is to be read in its place
// (a fault, a structural record, the bytes end first).
class PartPairs {
public:
    PartPairs(const char* data, std::size_t size, std::uint64_t base, std::size_t at, std::uint64_t start,
              std::uint64_t end, EntityPart& part)
        : data_(data), size_(size), base_(base), at_(at), start_(start), end_(end), part_(part)
    {
    }

    template <typename OnPair>
    bool read(OnPair&& on_pair);

private:
    const char* data_;
    std::size_t size_;
    std::uint64_t base_;
    std::size_t at_;
    std::uint64_t start_;
    std::uint64_t end_;
    EntityPart& part_;
};

// A helper's work on a part: called once a part, it reads the pairs of the part's records
// with pairs.read() and, where that gives true, leaves its output in the part (the part is
// usable when it returns true). Its reader holds
// the part's bytes (for the bytes it copies), read in place and never moved, so the pairs'
// views stay valid through the call.
using PartWork = std::function<bool(EntityPart& part, GroupCodeReader& reader, PartPairs& pairs)>;

class EntityParts {
public:
    // The helpers read `drawing` through its descriptor, which it holds until they are done.
    EntityParts(const HeldDrawing& drawing, std::uint64_t size, const PartsSetup& setup, PartWork work);
    ~EntityParts();
    EntityParts(const EntityParts&) = delete;
    EntityParts& operator=(const EntityParts&) = delete;

    // The size of the parts: the setup's, or less for a small drawing (smaller_parts_for).
    std::uint64_t part_bytes() const { return part_bytes_; }
    // The part holding byte `offset`, once its helper is done; null past the last part. Parts
    // are asked for in increasing order; those before are given up.
    const EntityPart* part_at(std::uint64_t offset);

private:
    struct Shared;
    std::uint64_t part_bytes_;
    std::unique_ptr<Shared> shared_;
};

// The block of this thread's reader where it goes on after the helpers' parts: it reads
// little before the next part, and a smaller buffer keeps the peak of a translation low.
inline constexpr std::size_t resume_block = std::size_t{256} << 10;

// The pieces of a line of `n` characters that a line feed ends, as the DOS text reader cuts it.
[[gnu::always_inline]] inline std::uint64_t part_line_pieces(std::size_t n)
{
    return n / 24 + 1;
}

template <typename OnPair>
bool PartPairs::read(OnPair&& on_pair)
{
    // The loop's state in locals, so that it stays in registers around the stores of `pair`.
    const char* const data = data_;
    const std::size_t size = size_;
    const std::uint64_t base = base_;
    std::size_t at = at_;
    LineFeeds feeds;
    bool started = false;
    std::uint64_t pieces = 0;
    std::uint64_t lines = 0;
    bool subclass = false;
    bool unaligned = false;
    bool any_handle = false;
    std::uint64_t max_handle = 0;
    GroupPair pair;
    for (;;) {
        const std::size_t nl1 = feeds.next(data, size, at);
        const std::size_t nl2 = nl1 == LineFeeds::none ? LineFeeds::none : feeds.next(data, size, nl1 + 1);
        if (nl2 == LineFeeds::none) {
            return false; // a record longer than the bytes read
        }
        const char* code_line = data + at;
        const std::size_t code_length = part_line_length(data, at, nl1);
        const char* value = data + nl1 + 1;
        const std::size_t value_length = part_line_length(data, nl1 + 1, nl2);
        int code = 0;
        if (!group_code_of(code_line, code_length, code)) {
            return false; // a fault: read in its place, where it is found
        }
        const std::uint64_t begin = base + at;
        if (code == 0) {
            if (!started && begin >= start_) {
                started = true;
                part_.first_record = begin;
                pieces = lines = 0;
            }
            if (started && begin >= end_) {
                part_.resume = begin;
                break;
            }
            if (started && structural_record(std::string_view(value, value_length))) {
                return false;
            }
        }
        pieces += part_line_pieces(code_length) + part_line_pieces(value_length);
        lines += 2;
        at = nl2 + 1;
        if (!started) {
            continue;
        }
        if (code == 100) {
            subclass = true;
        } else if (code == 8) {
            unaligned = unaligned || std::string_view(code_line, code_length) != "  8";
        } else if (code == 5 || code == 105) {
            std::uint64_t h = 0;
            if (parse_handle(std::string_view(value, value_length), h)) { // as the one pass reads them, blanks and all
                any_handle = true;
                max_handle = std::max(max_handle, h);
            }
        }
        pair.code = code;
        pair.code_line = std::string_view(code_line, code_length);
        pair.value = std::string_view(value, value_length);
        pair.begin = begin;
        pair.value_begin = base + nl1 + 1;
        pair.end = base + nl2 + 1;
        on_pair(pair);
    }
    part_.pieces = pieces;
    part_.lines = lines;
    part_.subclass_marker = subclass;
    part_.group8_unaligned = unaligned;
    part_.any_handle = any_handle;
    part_.max_handle = max_handle;
    return true;
}
