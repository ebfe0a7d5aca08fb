// A line of n characters and its line end makes n / 24 + 1 pieces (a line of exactly 24 gives
// a full piece and then an empty one with the line end); a last line without a line end makes
// ceil(n / 24). Nearly every line of a drawing is short, so 64 bytes at a time are looked at
// as bit masks: where no line in them reaches 24 characters, the pieces are their line feeds.
#include "dxf/piece_count.h"

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

struct Masks {
    std::uint64_t lf = 0;
    std::uint64_t cr = 0;
    std::uint64_t nul = 0;
};

inline __attribute__((always_inline)) Masks masks64(const char* p)
{
    Masks m;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i zero = _mm_setzero_si128();
    for (int i = 0; i < 4; ++i) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        const int shift = 16 * i;
        m.lf |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)))} << shift;
        m.cr |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr)))} << shift;
        m.nul |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)))} << shift;
    }
#else
    for (int i = 0; i < 64; ++i) {
        const std::uint64_t bit = std::uint64_t{1} << i;
        m.lf |= p[i] == '\n' ? bit : 0;
        m.cr |= p[i] == '\r' ? bit : 0;
        m.nul |= p[i] == '\0' ? bit : 0;
    }
#endif
    return m;
}

inline __attribute__((always_inline)) int popcount(std::uint64_t bits)
{
    return std::popcount(bits);
}

// The bits strictly between positions first and last (first may be -1, last may be 64).
std::uint64_t bits_between(int first, int last)
{
    const std::uint64_t below_last = last >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << last) - 1;
    const std::uint64_t up_to_first = first < 0 ? 0 : (first >= 63 ? ~std::uint64_t{0} : (std::uint64_t{2} << first) - 1);
    return below_last & ~up_to_first;
}

} // namespace

void PieceCounter::step(char c)
{
    if (c == '\n') {
        pieces_ += line_length_ / piece_limit + 1;
        line_length_ = 0;
    } else if (c != '\r') {
        ++line_length_;
    }
}

// Counting bits is most of the work: where the processor has an instruction for it, a copy of
// this function that uses it is chosen when the program starts.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("popcnt", "default")))
#endif
void PieceCounter::feed(std::string_view bytes)
{
    const char* p = bytes.data();
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    // Until the first whole chunk, and wherever a carriage return sits at a chunk's end, the
    // byte after it decides; cr_pending_ carries that across chunks and blocks.
    for (; i + 64 <= n; i += 64) {
        if (cr_pending_ && p[i] != '\r' && p[i] != '\n') {
            lone_cr_ = true;
        }
        const Masks m = masks64(p + i);
        nul_ = nul_ || m.nul != 0;
        if (m.cr != 0) {
            const std::uint64_t followed = (m.cr | m.lf) >> 1; // bit j: byte j + 1 is CR or LF
            if ((m.cr & ~followed & ~(std::uint64_t{1} << 63)) != 0) {
                lone_cr_ = true;
            }
        }
        cr_pending_ = (m.cr >> 63) != 0;
        if (m.lf == 0) {
            line_length_ += static_cast<std::uint64_t>(64 - popcount(m.cr));
            continue;
        }
        // Every line ending here is shorter than 24 characters when no two line feeds (or the
        // line's start and its line feed) lie 24 or more bytes apart; carriage returns only
        // make the bytes more than the characters, so the test errs on the slow side.
        const int first = std::countr_zero(m.lf);
        if (line_length_ + static_cast<std::uint64_t>(first) < piece_limit) {
            std::uint64_t near = m.lf;
            near |= near << 1;
            near |= near << 2;
            near |= near << 4;
            const std::uint64_t eight = near;
            near |= near << 8;
            near |= eight << 16; // every bit set from each line feed up to 23 places above it
            const std::uint64_t later = m.lf & (m.lf - 1);
            if ((later & ~(near << 1)) == 0) {
                pieces_ += static_cast<std::uint64_t>(popcount(m.lf));
                const int last = 63 - std::countl_zero(m.lf);
                const std::uint64_t after = last == 63 ? 0 : ~std::uint64_t{0} << (last + 1);
                line_length_ = static_cast<std::uint64_t>(popcount(after & ~m.cr));
                continue;
            }
        }
        // Some line here is long: each line feed in turn, its line's length from the bits.
        std::uint64_t lfs = m.lf;
        int previous = -1;
        while (lfs != 0) {
            const int at = std::countr_zero(lfs);
            const std::uint64_t between = bits_between(previous, at);
            line_length_ += static_cast<std::uint64_t>(at - previous - 1 - popcount(m.cr & between));
            pieces_ += line_length_ / piece_limit + 1;
            line_length_ = 0;
            previous = at;
            lfs &= lfs - 1;
        }
        line_length_ += static_cast<std::uint64_t>(63 - previous - popcount(m.cr & bits_between(previous, 64)));
    }
    for (; i < n; ++i) {
        const char c = p[i];
        if (cr_pending_ && c != '\r' && c != '\n') {
            lone_cr_ = true;
        }
        nul_ = nul_ || c == '\0';
        cr_pending_ = c == '\r';
        step(c);
    }
}

std::uint64_t PieceCounter::finish()
{
    if (line_length_ > 0) {
        pieces_ += (line_length_ + piece_limit - 1) / piece_limit;
        line_length_ = 0;
    }
    return pieces_;
}

std::uint64_t count_pieces(DosTextReader& text)
{
    // Raw blocks: the counter skips carriage returns itself, faster than dropping them first.
    PieceCounter counter;
    std::string_view block;
    while (text.read_raw_block(block)) {
        counter.feed(block);
    }
    return counter.finish();
}

std::uint32_t progress_step(std::uint32_t line_count)
{
    return (line_count / 100u) * 10u;
}
