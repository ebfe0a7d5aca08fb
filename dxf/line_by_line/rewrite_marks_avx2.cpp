// The 256-bit kernel of the rewrite engine's masks: the plain kernel's tests, 32 bytes at a
// time. Compiled with AVX2 and BMI2 and called only where the processor has them.
#include "dxf/line_by_line/rewrite_marks.h"

#include <cstring>

#if defined(__AVX2__)
#include <immintrin.h>

namespace rewrite_marks {

namespace {

inline __m256i load(const char* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

inline __m256i is(__m256i v, char c)
{
    return _mm256_cmpeq_epi8(v, _mm256_set1_epi8(c));
}

// Bit i stands for byte i. The mask comes back as a signed int, so it passes through 32 unsigned
// bits first: a match in byte 31 would otherwise widen into ones across bits 32 to 63 and spoil
// the upper half of the window.
inline std::uint64_t bits(__m256i v)
{
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(v));
}

struct Masks {
    std::uint64_t nl;
    std::uint64_t eol;
    std::uint64_t candidates;
};

// Thirty-two bytes at q (bytes q[-1] to q[38] are read).
inline Masks thirty_two(const char* q, __m256i& mismatch, __m256i& any_cr)
{
    const __m256i before = load(q - 1);
    const __m256i v = load(q);
    const __m256i next = load(q + 1);
    const __m256i third = load(q + 2);
    const __m256i after3 = load(q + 3);
    const __m256i after5 = load(q + 5);
    const __m256i after7 = load(q + 7);
    const __m256i nl = is(v, '\n');
    const __m256i cr = is(v, '\r');
    // A CR in the last byte here is paired by the next call, or by find_line_ends after the last
    // window.
    mismatch = _mm256_or_si256(mismatch, _mm256_xor_si256(nl, is(before, '\r')));
    any_cr = _mm256_or_si256(any_cr, cr);
    const auto eol = [](__m256i x) { return _mm256_or_si256(is(x, '\n'), is(x, '\r')); };
    const __m256i code =
        _mm256_or_si256(_mm256_and_si256(is(next, ' '), _mm256_or_si256(is(third, '8'), is(third, '6'))),
                        _mm256_and_si256(is(next, '6'), is(third, '2')));
    const __m256i three = _mm256_and_si256(_mm256_and_si256(is(v, ' '), code), eol(after3));
    // Setting bit 0x20 turns 'L' (0x4C) into 'l' (0x6C) and leaves 'l' alone, so one compare
    // covers both.
    const __m256i layer = _mm256_and_si256(is(_mm256_or_si256(v, _mm256_set1_epi8(0x20)), 'l'), eol(after5));
    const __m256i clayer = _mm256_and_si256(is(v, '$'), eol(after7));
    const __m256i candidates =
        _mm256_and_si256(is(before, '\n'), _mm256_or_si256(three, _mm256_or_si256(layer, clayer)));
    return {bits(nl), bits(_mm256_or_si256(nl, cr)), bits(candidates)};
}

LineEndFinding mark_wide(const char* data, std::size_t size, std::uint64_t* nl, std::uint64_t* stop)
{
    LineEndFinding found;
    const std::size_t words = window_count(size);
    __m256i mismatch = _mm256_setzero_si256();
    __m256i any_cr = _mm256_setzero_si256();
    std::uint64_t nl_before = std::uint64_t{1} << 63; // the block begins a line
    std::uint64_t reach = 0;                          // of a line start before the block: none
    char first[1 + 71];                               // a window reads up to 7 bytes past its 64
    for (std::size_t k = 0; k < words; ++k) {
        const char* q = data + (k << 6);
        if (k == 0) {
            first[0] = '\n';
            // Windows exist only from 72 bytes up, so copying 71 stays inside the block; the upper
            // half's furthest read, q[70], is the last byte copied.
            std::memcpy(first + 1, data, sizeof first - 1);
            q = first + 1;
        }
        const Masks low = thirty_two(q, mismatch, any_cr);
        const Masks high = thirty_two(q + 32, mismatch, any_cr);
        nl[k] = low.nl | (high.nl << 32);
        const std::uint64_t eol = low.eol | (high.eol << 32);
        // `reach` and `nl_before` carry over from the window before, so the windows must be taken
        // in order.
        stop[k] = (low.candidates | (high.candidates << 32)) | long_line_stops(nl[k], nl_before, eol, reach);
        nl_before = nl[k];
    }
    // testz gives 1 when no bit is set, hence the negation.
    found.mismatch = !_mm256_testz_si256(mismatch, mismatch);
    found.any_cr = !_mm256_testz_si256(any_cr, any_cr);
    // With 200 bytes, three windows cover 192 and the last 8 are checked here; below 72 bytes, all
    // of them are.
    find_line_ends(data, words << 6, size, found);
    return found;
}

} // namespace

Kernel wide_kernel()
{
    __builtin_cpu_init();
    // BMI2 is asked for too, since the compiler may use it anywhere in this file.
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2") ? &mark_wide : nullptr;
}

} // namespace rewrite_marks

#else

namespace rewrite_marks {

// With null here, best_kernel falls back to mark_plain.
Kernel wide_kernel()
{
    return nullptr;
}

} // namespace rewrite_marks

#endif
