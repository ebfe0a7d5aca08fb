// A line of n characters and its line end makes n / 24 + 1 pieces (a line of exactly 24 gives
// a full piece and then an empty one with the line end); a last line without a line end makes
// ceil(n / 24). Nearly every line of a drawing is short, so 64 bytes at a time are looked at
// as bit masks: where no line in them reaches 24 characters, the pieces are their line feeds,
// and only a window with a long line or an unusual byte in it is taken apart line by line.
#include "dxf/piece_count.h"

#include "platform/dos_text.h"
#include "platform/processors.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#define STRAVIKON_X86_KERNELS 1
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace {

using State = PieceCounter::State;
constexpr std::uint64_t all_bits = ~std::uint64_t{0};

struct Masks {
    std::uint64_t lf = 0;
    std::uint64_t cr = 0;
    std::uint64_t odd = 0; // NUL or Ctrl-Z: rare, so one mask for both
};

struct ByteMasks {
    static Masks masks(const char* p)
    {
        Masks m;
        for (int i = 0; i < 64; ++i) {
            const std::uint64_t bit = std::uint64_t{1} << i;
            m.lf |= p[i] == '\n' ? bit : 0;
            m.cr |= p[i] == '\r' ? bit : 0;
            m.odd |= p[i] == '\0' || p[i] == ctrl_z ? bit : 0;
        }
        return m;
    }
};

#if defined(STRAVIKON_X86_KERNELS)
struct Sse2Masks {
    static Masks masks(const char* p)
    {
        const __m128i lf = _mm_set1_epi8('\n');
        const __m128i cr = _mm_set1_epi8('\r');
        const __m128i zero = _mm_setzero_si128();
        const __m128i z = _mm_set1_epi8(ctrl_z);
        Masks m;
        for (int i = 0; i < 4; ++i) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
            const int shift = 16 * i;
            const auto bits = [](__m128i eq) {
                return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(eq))};
            };
            m.lf |= bits(_mm_cmpeq_epi8(v, lf)) << shift;
            m.cr |= bits(_mm_cmpeq_epi8(v, cr)) << shift;
            m.odd |= bits(_mm_or_si128(_mm_cmpeq_epi8(v, zero), _mm_cmpeq_epi8(v, z))) << shift;
        }
        return m;
    }
};

struct Avx2Masks {
    __attribute__((target("avx2"))) static Masks masks(const char* p)
    {
        const __m256i lf = _mm256_set1_epi8('\n');
        const __m256i cr = _mm256_set1_epi8('\r');
        const __m256i zero = _mm256_setzero_si256();
        const __m256i z = _mm256_set1_epi8(ctrl_z);
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        const auto bits = [](__m256i a, __m256i b) __attribute__((target("avx2")))
        {
            return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(a))} |
                   std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(b))} << 32;
        };
        Masks m;
        m.lf = bits(_mm256_cmpeq_epi8(low, lf), _mm256_cmpeq_epi8(high, lf));
        m.cr = bits(_mm256_cmpeq_epi8(low, cr), _mm256_cmpeq_epi8(high, cr));
        m.odd = bits(_mm256_or_si256(_mm256_cmpeq_epi8(low, zero), _mm256_cmpeq_epi8(low, z)),
                     _mm256_or_si256(_mm256_cmpeq_epi8(high, zero), _mm256_cmpeq_epi8(high, z)));
        return m;
    }
};
#endif

inline std::uint64_t ones(std::uint64_t bits)
{
    return static_cast<std::uint64_t>(std::popcount(bits));
}

// One window of `size` bytes (1 to 64) taken apart line by line: long lines, NULs, a Ctrl-Z,
// carriage returns that end no line. With file bytes a Ctrl-Z ends the text; the return value
// is then its place in the window, else -1.
template <bool FileBytes>
int exact_window(State& s, const char* p, int size, std::uint64_t lf, std::uint64_t cr, std::uint64_t odd)
{
    std::uint64_t text = size >= 64 ? all_bits : (std::uint64_t{1} << size) - 1;
    int stop = -1;
    if ((odd & text) != 0) {
        std::uint64_t nul = 0;
        std::uint64_t z = 0;
        for (int i = 0; i < size; ++i) {
            nul |= p[i] == '\0' ? std::uint64_t{1} << i : 0;
            z |= p[i] == ctrl_z ? std::uint64_t{1} << i : 0;
        }
        if (FileBytes && z != 0) {
            stop = std::countr_zero(z);
            text &= (std::uint64_t{1} << stop) - 1;
            s.ctrl_z = true;
        }
        s.nul = s.nul || (nul & text) != 0;
    }
    lf &= text;
    cr &= text;
    if (text == 0) {
        s.cr_pending = false; // a carriage return just before the Ctrl-Z is at the very end
        return stop;
    }
    const std::uint64_t top = std::uint64_t{1} << (63 - std::countl_zero(text));
    if (s.cr_pending && ((lf | cr) & 1) == 0) {
        s.lone_cr = true;
    }
    // The byte after the last one decides about a carriage return there: the next window, or
    // the end of the text.
    if ((cr & ~((cr | lf) >> 1) & ~top) != 0) {
        s.lone_cr = true;
    }
    std::uint64_t chars = text & ~(lf | cr);
    while (lf != 0) {
        const std::uint64_t below = (lf & -lf) - 1;
        s.line_length += ones(chars & below);
        s.pieces += s.line_length / piece_limit + 1;
        s.line_length = 0;
        chars &= ~below;
        lf &= lf - 1;
    }
    s.line_length += ones(chars);
    s.cr_pending = stop < 0 && (cr & top) != 0;
    return stop;
}

// The bytes of the text so far scanned; with file bytes, up to the Ctrl-Z.
template <class Kind, bool FileBytes>
std::size_t scan_into(State& s, const char* p, std::size_t n)
{
    std::size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        const Masks m = Kind::masks(p + i);
        // A carriage return not followed by CR or LF splits a line's bytes in two; the window
        // is then taken apart line by line (and the file refused by the rewrite).
        const std::uint64_t lone = m.cr & ~((m.cr | m.lf) >> 1) & (all_bits >> 1);
        if ((m.odd | lone) == 0) {
            s.lone_cr |= s.cr_pending && ((m.lf | m.cr) & 1) == 0;
            s.cr_pending = (m.cr >> 63) != 0;
            const std::uint64_t chars = ~(m.lf | m.cr);
            if (m.lf == 0) {
                s.line_length += ones(chars);
                continue;
            }
            // The first line began before this window: its length is the carried one and the
            // characters up to the first line feed.
            const std::uint64_t first_line = s.line_length + ones(chars & (m.lf ^ (m.lf - 1)));
            // Every other line that ends here has all its characters in the window; a bit of
            // `run` marks the start of 24 characters in a row, so a line that begins at one
            // is long, and one that begins where 48 do gives two pieces more.
            std::uint64_t run = chars;
            run &= run >> 1;
            run &= run >> 2;
            run &= run >> 4;
            run &= run >> 8;
            run &= run >> 8;
            const int last = 63 - std::countl_zero(m.lf);
            const std::uint64_t starts = run & (m.lf << 1) & ((std::uint64_t{1} << last) - 1);
            s.pieces += ones(m.lf) + first_line / piece_limit + ones(starts) + ones(starts & (run >> 24));
            s.line_length = ones(chars & (all_bits << last << 1));
            continue;
        }
        const int stop = exact_window<FileBytes>(s, p + i, 64, m.lf, m.cr, m.odd);
        if (stop >= 0) {
            return i + static_cast<std::size_t>(stop);
        }
    }
    if (i < n) {
        alignas(64) char last[64] = {};
        const int size = static_cast<int>(n - i);
        std::memcpy(last, p + i, n - i);
        const Masks m = Kind::masks(last);
        const int stop = exact_window<FileBytes>(s, last, size, m.lf, m.cr, m.odd);
        if (stop >= 0) {
            return i + static_cast<std::size_t>(stop);
        }
    }
    return n;
}

// The state is worked on as a local copy: the bytes are chars, which may alias anything, so
// a state reached through a reference would go to memory at every window.
template <class Kind, bool FileBytes>
std::size_t scan(State& shared, const char* p, std::size_t n)
{
    State s = shared;
    const std::size_t done = scan_into<Kind, FileBytes>(s, p, n);
    shared = s;
    return done;
}

using ScanFunction = std::size_t (*)(State&, const char*, std::size_t);

// flatten puts the masks, the loop and the window work into one function compiled for its
// instruction set; popcount in particular is a call on plain x86-64.
#if defined(STRAVIKON_X86_KERNELS)
#define STRAVIKON_KERNEL(name, kind, file, target_list)                                                                \
    __attribute__((target(target_list), flatten)) std::size_t name(State& s, const char* p, std::size_t n)             \
    {                                                                                                                  \
        return scan<kind, file>(s, p, n);                                                                              \
    }
STRAVIKON_KERNEL(scan_text_avx2, Avx2Masks, false, "avx2,popcnt,bmi,bmi2,lzcnt")
STRAVIKON_KERNEL(scan_file_avx2, Avx2Masks, true, "avx2,popcnt,bmi,bmi2,lzcnt")
STRAVIKON_KERNEL(scan_text_sse2_popcnt, Sse2Masks, false, "popcnt")
STRAVIKON_KERNEL(scan_file_sse2_popcnt, Sse2Masks, true, "popcnt")
#undef STRAVIKON_KERNEL
__attribute__((flatten)) std::size_t scan_text_plain(State& s, const char* p, std::size_t n)
{
    return scan<Sse2Masks, false>(s, p, n);
}
__attribute__((flatten)) std::size_t scan_file_plain(State& s, const char* p, std::size_t n)
{
    return scan<Sse2Masks, true>(s, p, n);
}
#else
std::size_t scan_text_plain(State& s, const char* p, std::size_t n)
{
    return scan<ByteMasks, false>(s, p, n);
}
std::size_t scan_file_plain(State& s, const char* p, std::size_t n)
{
    return scan<ByteMasks, true>(s, p, n);
}
#endif

#if defined(STRAVIKON_X86_KERNELS)
// LZCNT is asked of the processor itself: not every compiler's __builtin_cpu_supports knows
// it. Leaf 0x80000001 gives it in bit 5 of ECX (ABM on AMD processors, the same bit on Intel's).
bool has_lzcnt()
{
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    return __get_cpuid(0x80000001, &eax, &ebx, &ecx, &edx) != 0 && (ecx & bit_LZCNT) != 0;
}
#endif

bool has_avx2()
{
#if defined(STRAVIKON_X86_KERNELS)
    static const bool yes = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") &&
                            __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") && has_lzcnt();
    return yes;
#else
    return false;
#endif
}

ScanFunction scanner(PieceKernel kernel, bool file_bytes)
{
#if defined(STRAVIKON_X86_KERNELS)
    if (kernel != PieceKernel::Plain && has_avx2()) {
        return file_bytes ? scan_file_avx2 : scan_text_avx2;
    }
    static const bool popcnt = __builtin_cpu_supports("popcnt");
    if (popcnt) {
        return file_bytes ? scan_file_sse2_popcnt : scan_text_sse2_popcnt;
    }
#else
    (void)kernel;
#endif
    return file_bytes ? scan_file_plain : scan_text_plain;
}

} // namespace

bool piece_kernel_supported(PieceKernel kernel)
{
    return kernel != PieceKernel::Avx2 || has_avx2();
}

PieceCounter::PieceCounter(PieceKernel kernel) : kernel_(piece_kernel_supported(kernel) ? kernel : PieceKernel::Plain)
{
}

void PieceCounter::feed(std::string_view bytes)
{
    scanner(kernel_, false)(state_, bytes.data(), bytes.size());
}

std::size_t PieceCounter::feed_file(std::string_view bytes)
{
    if (state_.ctrl_z) {
        return 0;
    }
    return scanner(kernel_, true)(state_, bytes.data(), bytes.size());
}

std::uint64_t PieceCounter::finish()
{
    if (state_.line_length > 0) {
        state_.pieces += (state_.line_length + piece_limit - 1) / piece_limit;
        state_.line_length = 0;
    }
    return state_.pieces;
}

std::uint64_t count_pieces(DosTextReader& text)
{
    // The file's bytes as they lie: the counter finds the Ctrl-Z in the masks it builds anyway
    // and skips carriage returns itself, faster than the reader looking for them first.
    PieceCounter counter;
    std::string_view block;
    while (!counter.ended_at_ctrl_z() && text.read_file_block(block)) {
        counter.feed_file(block);
    }
    return counter.finish();
}

std::uint32_t progress_step(std::uint32_t line_count)
{
    return (line_count / 100u) * 10u;
}

// ---------------------------------------------------------------------------------------------
// The counting pass over a file. The drawing is mapped a stretch at a time rather than read:
// copying it out of the page cache costs more than all the counting (a bare read() of a large
// drawing takes longer than mapping and counting it). Mapping stretches keeps the memory the
// pass holds small. A mapped file that shrinks under us, or a disk that fails, raises SIGBUS
// on the byte that is gone; that is caught and reported as a failed read.

namespace {

// The same bytes DosTextReader::data_after_ctrl_z takes for padding.
bool is_padding(char c)
{
    return c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == ctrl_z || c == '\0';
}

constexpr std::size_t map_stretch = 2u << 20;
constexpr std::uint64_t map_from = std::uint64_t{1} << 20; // smaller drawings are read, not mapped
constexpr std::size_t read_block = 256u << 10;

thread_local sigjmp_buf* bus_landing = nullptr;
std::mutex bus_guard_mutex;
int bus_guard_users = 0;
struct sigaction bus_previous {};

void on_bus(int signal, siginfo_t*, void*)
{
    if (bus_landing != nullptr) {
        siglongjmp(*bus_landing, 1);
    }
    // Not a byte of ours: put the previous handling back; the fault happens again under it.
    ::sigaction(signal, &bus_previous, nullptr);
}

class BusGuard {
public:
    BusGuard()
    {
        std::lock_guard lock(bus_guard_mutex);
        if (bus_guard_users++ == 0) {
            struct sigaction action {};
            action.sa_sigaction = on_bus;
            action.sa_flags = SA_SIGINFO | SA_NODEFER;
            sigemptyset(&action.sa_mask);
            ::sigaction(SIGBUS, &action, &bus_previous);
        }
    }
    ~BusGuard()
    {
        std::lock_guard lock(bus_guard_mutex);
        if (--bus_guard_users == 0) {
            ::sigaction(SIGBUS, &bus_previous, nullptr);
        }
    }
    BusGuard(const BusGuard&) = delete;
    BusGuard& operator=(const BusGuard&) = delete;
};

} // namespace

DrawingCheck::DrawingCheck(PieceKernel kernel) : counter_(kernel) {}

bool DrawingCheck::take(std::string_view bytes)
{
    if (!counter_.ended_at_ctrl_z()) {
        const std::size_t text = counter_.feed_file(bytes);
        if (!counter_.text_ok()) {
            return false;
        }
        if (!counter_.ended_at_ctrl_z()) {
            return true;
        }
        bytes.remove_prefix(text + 1);
    }
    for (char c : bytes) {
        if (!is_padding(c)) {
            data_after_ctrl_z_ = true;
            return false;
        }
    }
    return true;
}

void DrawingCheck::finish(DrawingCount& result)
{
    result.nul = counter_.saw_nul();
    result.lone_cr = counter_.saw_lone_cr();
    result.ended_at_ctrl_z = counter_.ended_at_ctrl_z();
    result.data_after_ctrl_z = data_after_ctrl_z_;
    result.pieces = counter_.finish();
}

namespace {

// False when touching the bytes faulted. Nothing local to this function changes after
// sigsetjmp, so nothing is lost by the jump.
bool take_guarded(DrawingCheck& count, std::string_view bytes, bool& go_on)
{
    sigjmp_buf landing;
    if (sigsetjmp(landing, 1) != 0) {
        bus_landing = nullptr;
        return false;
    }
    bus_landing = &landing;
    go_on = count.take(bytes);
    bus_landing = nullptr;
    return true;
}
constexpr std::uint64_t no_end = ~std::uint64_t{0};

struct RangePass {
    bool go_on = true; // false: the count needs no more bytes, or reading failed
    bool failed = false;
    std::error_code error;
};

// Counts the file's bytes from `offset` up to `end`, or to its end however far it has grown
// where `end` is no_end: mapped up to `mapped_end` (the size fstat gave), read past it or
// where mapping fails. pread, not read: two of these may work on one descriptor at once.
// Stops between stretches once `stop` is set.
RangePass count_range(int fd, DrawingCheck& count, std::uint64_t offset, std::uint64_t end, std::uint64_t mapped_end,
                      const std::atomic<bool>* stop)
{
    RangePass pass;
    const auto stopped = [&] { return stop != nullptr && stop->load(std::memory_order_relaxed); };
    const std::uint64_t map_end = std::min(end, mapped_end);
    const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    if (offset < map_end) {
        BusGuard guard;
        while (pass.go_on && offset < map_end && !stopped()) {
            const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(map_stretch, map_end - offset));
            const std::uint64_t lead = offset % page; // a map begins on a page
            const auto mapped = static_cast<std::size_t>(lead) + length;
            void* map = ::mmap(nullptr, mapped, PROT_READ, MAP_PRIVATE, fd, static_cast<off_t>(offset - lead));
            if (map == MAP_FAILED) {
                break; // read the rest instead
            }
            const bool faulted =
                !take_guarded(count, std::string_view(static_cast<const char*>(map) + lead, length), pass.go_on);
            ::munmap(map, mapped);
            if (faulted) {
                pass.go_on = false;
                pass.failed = true;
                pass.error = std::make_error_code(std::errc::io_error);
                return pass;
            }
            offset += length;
        }
    }
    std::vector<char> buffer;
    while (pass.go_on && offset < end && !stopped()) {
        if (buffer.empty()) {
            buffer.resize(read_block);
        }
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), end - offset));
        const ssize_t got = ::pread(fd, buffer.data(), want, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            pass.go_on = false;
            pass.failed = true;
            pass.error = std::error_code(errno, std::generic_category());
            break;
        }
        if (got == 0) {
            break;
        }
        offset += static_cast<std::uint64_t>(got);
        pass.go_on = count.take(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    }
    return pass;
}

// Where a line begins at or after `from`: just past the first line feed there, within a
// short look; 0 where there is none (or reading fails), and the file is not split.
std::uint64_t line_start_after(int fd, std::uint64_t from, std::uint64_t size)
{
    std::array<char, 64 * 1024> look{};
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(look.size(), size - from));
    const ssize_t got = ::pread(fd, look.data(), want, static_cast<off_t>(from));
    if (got <= 0) {
        return 0;
    }
    const void* nl = std::memchr(look.data(), '\n', static_cast<std::size_t>(got));
    if (nl == nullptr) {
        return 0;
    }
    const auto at = from + static_cast<std::uint64_t>(static_cast<const char*>(nl) - look.data()) + 1;
    return at < size ? at : 0;
}

void note_failure(DrawingCount& result, const RangePass& pass)
{
    if (pass.failed) {
        result.read_failed = true;
        result.error = pass.error;
    }
}

} // namespace

DrawingCount count_drawing(const std::filesystem::path& drawing, PieceKernel kernel, std::uint64_t split_from)
{
    DrawingCount result;
    const int fd = open_input_file(drawing, result.error);
    if (fd < 0) {
        return result;
    }
    result = count_drawing(fd, kernel, split_from);
    ::close(fd);
    return result;
}

DrawingCount count_drawing(int fd, PieceKernel kernel, std::uint64_t split_from)
{
    DrawingCount result;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        result.error = std::error_code(errno, std::generic_category());
        return result;
    }
    result.opened = true;
    const std::uint64_t size = S_ISREG(info.st_mode) ? static_cast<std::uint64_t>(info.st_size) : 0;
    // A small drawing is read in one block: mapping it (and guarding the mapping) would take
    // more system calls than the read, and the system's read-ahead gains it nothing.
    const std::uint64_t mapped = size >= map_from ? size : 0;
    if (mapped > 0) {
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    DrawingCheck count(kernel);
    // A large drawing is counted in two halves side by side, split where a line begins, so
    // that the second half starts from a fresh line: its count is exact as it stands. It is
    // used only where the first half runs to its end with no Ctrl-Z and nothing amiss;
    // otherwise the first half's count goes on alone, as if there had been no split.
    std::uint64_t split = size >= split_from && usable_processors() > 1 ? line_start_after(fd, size / 2, size) : 0;
    DrawingCount later;
    DrawingCheck later_count(kernel);
    RangePass later_pass;
    std::atomic<bool> stop{false};
    std::thread helper;
    if (split > 0) {
        try {
            helper = std::thread([&] { later_pass = count_range(fd, later_count, split, no_end, mapped, &stop); });
        } catch (const std::system_error&) {
            split = 0;
        }
    }
    RangePass pass = count_range(fd, count, 0, split > 0 ? split : no_end, mapped, nullptr);
    if (split > 0) {
        const bool whole_half = pass.go_on && !count.ended();
        if (!whole_half) {
            stop.store(true, std::memory_order_relaxed);
        }
        helper.join();
        if (whole_half) {
            count.finish(result); // the half ends with a line feed: no line is left open
            later_count.finish(later);
            result.pieces += later.pieces;
            result.nul = later.nul;
            result.lone_cr = later.lone_cr;
            result.ended_at_ctrl_z = later.ended_at_ctrl_z;
            result.data_after_ctrl_z = later.data_after_ctrl_z;
            note_failure(result, later_pass);
            return result;
        }
        if (pass.go_on) { // a Ctrl-Z in the first half: the rest must be padding
            pass = count_range(fd, count, split, no_end, mapped, nullptr);
        }
    }
    note_failure(result, pass);
    count.finish(result);
    return result;
}
