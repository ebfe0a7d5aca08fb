// The plain kernel of the rewrite engine's masks (see rewrite_marks.h) and the choice of
// kernel. Every test is made on whole vectors of bytes, each against the bytes a few places
// further on (unaligned loads), so that a window needs no bits of the one before it except
// for the long lines.
#include "dxf/line_by_line/rewrite_marks.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace rewrite_marks {

namespace {

#if defined(__SSE2__)
struct Chunk {
    std::uint64_t nl = 0;
    std::uint64_t eol = 0;
    std::uint64_t candidates = 0;
};

inline __m128i load(const char* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline __m128i is(__m128i v, char c)
{
    return _mm_cmpeq_epi8(v, _mm_set1_epi8(c));
}

inline std::uint64_t bits(__m128i v, int at)
{
    return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(v))} << at;
}

// Sixteen bytes at q (bytes q[-1] to q[22] are read).
inline void sixteen(const char* q, int at, Chunk& c, __m128i& mismatch, __m128i& any_cr)
{
    const __m128i before = load(q - 1);
    const __m128i v = load(q);
    const __m128i next = load(q + 1);
    const __m128i third = load(q + 2);
    const __m128i after3 = load(q + 3);
    const __m128i after5 = load(q + 5);
    const __m128i after7 = load(q + 7);
    const __m128i nl = is(v, '\n');
    const __m128i cr = is(v, '\r');
    mismatch = _mm_or_si128(mismatch, _mm_xor_si128(nl, is(before, '\r')));
    any_cr = _mm_or_si128(any_cr, cr);
    const auto eol = [](__m128i x) { return _mm_or_si128(is(x, '\n'), is(x, '\r')); };
    const __m128i code = _mm_or_si128(_mm_and_si128(is(next, ' '), _mm_or_si128(is(third, '8'), is(third, '6'))),
                                      _mm_and_si128(is(next, '6'), is(third, '2')));
    const __m128i three = _mm_and_si128(_mm_and_si128(is(v, ' '), code), eol(after3));
    const __m128i layer = _mm_and_si128(is(_mm_or_si128(v, _mm_set1_epi8(0x20)), 'l'), eol(after5));
    const __m128i clayer = _mm_and_si128(is(v, '$'), eol(after7));
    const __m128i candidates = _mm_and_si128(is(before, '\n'), _mm_or_si128(three, _mm_or_si128(layer, clayer)));
    c.nl |= bits(nl, at);
    c.eol |= bits(_mm_or_si128(nl, cr), at);
    c.candidates |= bits(candidates, at);
}
#endif

inline void window(const char* q, std::uint64_t& nl, std::uint64_t& eol, std::uint64_t& candidates,
                   LineEndFinding& found, [[maybe_unused]] void* vector_state)
{
#if defined(__SSE2__)
    auto* state = static_cast<__m128i*>(vector_state);
    Chunk c;
    sixteen(q, 0, c, state[0], state[1]);
    sixteen(q + 16, 16, c, state[0], state[1]);
    sixteen(q + 32, 32, c, state[0], state[1]);
    sixteen(q + 48, 48, c, state[0], state[1]);
    nl = c.nl;
    eol = c.eol;
    candidates = c.candidates;
    (void)found;
#else
    nl = 0;
    eol = 0;
    candidates = 0;
    const auto is_eol = [](char x) { return x == '\n' || x == '\r'; };
    for (int i = 0; i < 64; ++i) {
        const std::uint64_t bit = std::uint64_t{1} << i;
        const char* b = q + i;
        nl |= b[0] == '\n' ? bit : 0;
        eol |= is_eol(b[0]) ? bit : 0;
        found.mismatch |= (b[0] == '\n') != (b[-1] == '\r');
        found.any_cr |= b[0] == '\r';
        const bool code = (b[1] == ' ' && (b[2] == '8' || b[2] == '6')) || (b[1] == '6' && b[2] == '2');
        const bool three = b[0] == ' ' && code && is_eol(b[3]);
        const bool layer = (b[0] | 0x20) == 'l' && is_eol(b[5]);
        const bool clayer = b[0] == '$' && is_eol(b[7]);
        candidates |= b[-1] == '\n' && (three || layer || clayer) ? bit : 0;
    }
#endif
}

} // namespace

LineEndFinding mark_plain(const char* data, std::size_t size, std::uint64_t* nl, std::uint64_t* stop)
{
    LineEndFinding found;
    const std::size_t words = window_count(size);
#if defined(__SSE2__)
    __m128i state[2] = {_mm_setzero_si128(), _mm_setzero_si128()};
#else
    int state[2] = {};
#endif
    std::uint64_t nl_before = std::uint64_t{1} << 63; // the block begins a line
    std::uint64_t reach = 0;                          // of a line start before the block: none
    for (std::size_t k = 0; k < words; ++k) {
        std::uint64_t eol = 0;
        std::uint64_t candidates = 0;
        if (k == 0) {
            // The first window looks one byte back: at a line feed standing in for the line
            // the block is taken to begin.
            char first[1 + 71]; // a window reads up to 7 bytes past its 64

            first[0] = '\n';
            std::memcpy(first + 1, data, sizeof first - 1);
            window(first + 1, nl[k], eol, candidates, found, state);
        } else {
            window(data + (k << 6), nl[k], eol, candidates, found, state);
        }
        stop[k] = candidates | long_line_stops(nl[k], nl_before, eol, reach);
        nl_before = nl[k];
    }
#if defined(__SSE2__)
    found.mismatch = _mm_movemask_epi8(state[0]) != 0;
    found.any_cr = _mm_movemask_epi8(state[1]) != 0;
#endif
    find_line_ends(data, words << 6, size, found);
    return found;
}

Kernel best_kernel()
{
    static const Kernel chosen = wide_kernel() != nullptr ? wide_kernel() : &mark_plain;
    return chosen;
}

} // namespace rewrite_marks
