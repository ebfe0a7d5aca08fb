// The size of the parts a drawing is cut into where it is worked on side by side, both ways.
#pragma once

#include <algorithm>
#include <cstdint>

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
