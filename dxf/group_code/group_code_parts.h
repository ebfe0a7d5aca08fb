// Large drawings read by group code in parts side by side. Nearly all of a drawing is its
// entity records, and an entity record means the same wherever it stands in ENTITIES: so
// helper threads each take the records that begin in one part of the file (the last one read
// to its end past the part), from a guess of where the part's pairs begin, while this thread
// goes through the drawing in order and, at each part's first record, either takes what the
// helper made (the part is all entity records, and this thread is in ENTITIES there) or reads
// the part itself. A guess that was wrong shows as a first record that is not where this
// thread finds it, and the part is read here: the result is that of one pass, always.
#pragma once

#include "dxf/group_code/group_code_reader.h"
#include "dxf/held_drawing.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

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
    std::string output;             // what the helper's work wrote for [first_record, resume)
    std::shared_ptr<void> work_state; // the helper's work keeps its state here
    std::shared_ptr<void> work_result; // and what it leaves beside `output`
};

// The part size for a drawing of `size` bytes worked on by `helpers`: `most`, or less where
// that leaves a helper fewer than `per_helper` parts (with one part each, all wait on the
// slowest, and the last part's writing is not hidden behind the others), never below 64 KiB
// (below that, handing a part over costs more than the part itself). Both ways cut their
// parts with it.
inline std::uint64_t smaller_parts_for(std::uint64_t size, std::uint64_t most, unsigned helpers, unsigned per_helper)
{
    constexpr std::uint64_t least = std::uint64_t{64} << 10;
    const std::uint64_t wanted = std::uint64_t{std::max(helpers, 1u)} * per_helper;
    const std::uint64_t even = size / wanted;
    return std::min(most, std::max(least, even));
}

struct PartsSetup {
    std::uint64_t part_bytes = std::uint64_t{256} << 10;
    unsigned helpers = 0;
    std::uint64_t from_bytes = std::uint64_t{1} << 20; // smaller drawings go in one pass
    // Helpers for the processors this process may use beyond this one, at most six.
    static PartsSetup for_this_machine();
    // In parts of 128 KiB with helpers for up to ten processors beyond this one, for a
    // translation's pass.
    static PartsSetup for_translations();
    // The same in parts of 1 MiB, for a survey: its parts hold no output, and larger ones
    // spend less on handing them over.
    static PartsSetup for_surveys();
    bool suits(std::uint64_t size) const { return helpers >= 2 && size >= from_bytes; }
    // Each helper given at least this many parts where the drawing allows (smaller_parts_for).
    static constexpr unsigned parts_per_helper = 4;
};

// A helper's work on the pairs of its records: called with each pair from first_record up to
// (not including) resume, and once more at the end with `pair` null and the resume offset.
using PartWork = std::function<void(EntityPart& part, GroupCodeReader& reader, const GroupPair* pair, std::uint64_t at)>;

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

// Whether a record of this type can only be read in its place (sections, tables, blocks).
bool structural_record(std::string_view type);
