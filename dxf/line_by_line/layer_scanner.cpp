// The scan of a drawing's first LAYER table. It does not parse group codes: it finds the table
// by the texts "TABLE" and "LAYER" and takes each entry's values at fixed line distances from
// its "LAYER" line, which is what every layer list made so far was made by.
//
// The drawing is read the DOS way, in reads of at most 24 characters (see dos_text.h), and
// each read counts as a line. For speed the file's bytes come in large blocks as they are and
// the reads are cut out of them here; wherever a read cannot change anything, the bytes are
// skipped unseen.
#include "dxf/line_by_line/layer_scanner.h"

#include "files/input_kind.h"
#include "files/template_file.h"
#include "platform/dos_text.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The values of scan_state. There is no state 1.
enum ScanStateValue : std::int16_t {
    BeforeTables = 0,     // looking for a read that begins with "TABLE"
    InTables = 2,         // looking for a read that is "LAYER": the LAYER table's name
    LayerTableHeader = 3, // counting to the table's entry count
    LayerEntries = 4,     // taking the entries while layers_left is 0 or more
};

bool begins_with_ignoring_case(std::string_view text, std::string_view word)
{
    return text.size() >= word.size() && equal_ignoring_case(text.substr(0, word.size()), word);
}

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The decimal value of a read: leading white space, an optional sign, then digits up to the
// first other character; 0 when there are none. A value beyond the 16-bit range is held at
// its nearest end rather than wrapped, so that a corrupt count or colour cannot turn into a
// plausible small number of the other sign.
std::int16_t integer_value(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && is_space(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = std::min<long>(value * 10 + (text[i] - '0'), 100000);
    }
    if (negative) {
        value = -value;
    }
    return static_cast<std::int16_t>(std::clamp<long>(value, INT16_MIN, INT16_MAX));
}

// What a read has to be, at the least, to change anything in the scan's present state.
enum class Wanted {
    AnyRead,     // every read counts
    TablePrefix, // only a read that begins with "TABLE"
    LayerRead,   // only a read that is "LAYER"
    Nothing,     // the scan is over; the rest of the file is only read
};

// The four tests of the scan, applied to one read at a time.
class LayerTableScan {
public:
    explicit LayerTableScan(DosTextWriter& list) : list_(list) {}

    void take(std::string_view text)
    {
        if (scan_state == BeforeTables && begins_with_ignoring_case(text, "TABLE")) {
            scan_state = InTables;
        }
        if (scan_state == InTables && equal_ignoring_case(text, "LAYER")) {
            scan_state = LayerTableHeader;
            record_line = 0;
        }
        if (scan_state == LayerTableHeader) {
            if (record_line == 2) {
                layers_left = integer_value(text);
                scan_state = LayerEntries;
                // Clear of 2, 6 and 8 until the first entry's "LAYER" sets it to 0.
                record_line = 15;
            }
            count_line();
        }
        if (scan_state == LayerEntries && layers_left >= 0) {
            if (equal_ignoring_case(text, "LAYER")) {
                record_line = 0;
            }
            if (record_line == 2) {
                keep(name_, name_size_, text);
                --layers_left;
            }
            if (record_line == 6) {
                colour_ = integer_value(text);
            }
            if (record_line == 8) {
                keep(line_type_, line_type_size_, text);
                write_layer();
            }
            count_line();
        }
    }

    Wanted wanted() const
    {
        switch (scan_state) {
        case BeforeTables:
            return Wanted::TablePrefix;
        case InTables:
            return Wanted::LayerRead;
        case LayerEntries:
            // With no layer left to take, only an entry past its name (reads 3 to 8) can
            // still be written; any other entry's name would take layers_left below 0.
            if (layers_left < 0 || (layers_left == 0 && (record_line < 3 || record_line > 8))) {
                return Wanted::Nothing;
            }
            // Past 8, record_line only grows until a "LAYER" read sets it back to 0.
            return record_line > 8 ? Wanted::LayerRead : Wanted::AnyRead;
        default:
            return Wanted::AnyRead;
        }
    }

    int layers() const { return layers_; }

private:
    // record_line stops at the top of its range instead of wrapping round: wrapped, it would
    // come back to 2, 6 and 8 every 65536 reads after the last "LAYER" and take random lines
    // of the drawing for a layer while the count is not used up.
    void count_line()
    {
        if (record_line < INT16_MAX) {
            ++record_line;
        }
    }

    // A name or line type is kept as read. A read without a newline of its own (a piece of a
    // line of 24 characters or more, or a last line without newline) is kept to its first 23
    // characters and written with a newline: the list then still reads back six entries per
    // layer, where a 24-character line would read back as two.
    static void keep(char* to, std::size_t& size, std::string_view text)
    {
        size = std::min(text.size(), piece_limit - 1);
        std::memcpy(to, text.data(), size);
    }

    void write_layer()
    {
        char colour[16];
        const int n = std::snprintf(colour, sizeof colour, "%d\n", colour_);
        const std::string_view colour_line(colour, static_cast<std::size_t>(n));
        const std::string_view name(name_, name_size_);
        const std::string_view line_type(line_type_, line_type_size_);
        for (int side = 0; side < 2; ++side) {
            list_.write(name);
            list_.write("\n");
            list_.write(line_type);
            list_.write("\n");
            list_.write(colour_line);
        }
        ++layers_;
    }

    DosTextWriter& list_;
    std::int16_t scan_state = BeforeTables;
    std::int16_t record_line = 0;
    std::int16_t layers_left = 0;
    std::int16_t colour_ = 0;
    char name_[piece_limit] = {};
    std::size_t name_size_ = 0;
    char line_type_[piece_limit] = {};
    std::size_t line_type_size_ = 0;
    int layers_ = 0;
};

// The first byte in [first, last) that is the letter `upper` in either case or a Ctrl-Z, or
// last. One pass for all three: with bit 5 set, only the two cases of the letter give its
// small form.
const char* find_letter_or_end(const char* first, const char* last, char upper)
{
    const char lower = static_cast<char>(upper | 0x20);
#if defined(__SSE2__)
    const __m128i fold = _mm_set1_epi8(0x20);
    const __m128i want = _mm_set1_epi8(lower);
    const __m128i end_of_text = _mm_set1_epi8(ctrl_z);
    auto hits = [&](const __m128i* v) {
        const __m128i bytes = _mm_loadu_si128(v);
        return _mm_or_si128(_mm_cmpeq_epi8(_mm_or_si128(bytes, fold), want), _mm_cmpeq_epi8(bytes, end_of_text));
    };
    while (last - first >= 64) {
        const __m128i* v = reinterpret_cast<const __m128i*>(first);
        const __m128i any = _mm_or_si128(_mm_or_si128(hits(v), hits(v + 1)), _mm_or_si128(hits(v + 2), hits(v + 3)));
        if (_mm_movemask_epi8(any) != 0) {
            break; // the byte is among these 64: found below
        }
        first += 64;
    }
#endif
    for (; first < last; ++first) {
        if ((*first | 0x20) == lower || *first == ctrl_z) {
            return first;
        }
    }
    return last;
}

// Cuts the reads out of the file's bytes, carriage returns dropped and the text ended at the
// first Ctrl-Z, byte for byte as a reader of pieces would give them, and skips what cannot
// matter to the scan.
//
// Skipping rests on two facts. A newline always ends a read, so the byte after it starts one.
// And a read that can still matter contains a letter of its word: "TABLE" a B, "LAYER" a Y
// (upper or lower case), the rarest letters of the two in a drawing. So from the start of a
// read the scan may jump to the byte after the last newline before the next such letter (or
// Ctrl-Z, found in the same pass). Once no read can change anything, the cutting stops.
class ReadCutter {
public:
    explicit ReadCutter(LayerTableScan& scan) : scan_(scan) {}

    enum class Fed { More, ScanOver, TextEnded };

    // Takes a block of the file's bytes as they are. The text ends at a Ctrl-Z.
    Fed feed(std::string_view block)
    {
        const char* const data = block.data();
        const std::size_t end = block.size();
        reset_block_caches();
        std::size_t p = 0;
        while (p < end) {
            if (size_ == 0) {
                const Wanted wanted = scan_.wanted();
                if (wanted == Wanted::Nothing) {
                    return Fed::ScanOver;
                }
                if (wanted != Wanted::AnyRead) {
                    const bool layer = wanted == Wanted::LayerRead;
                    const std::size_t j = next_letter(data, end, p, layer ? 'Y' : 'B', layer ? 1 : 0);
                    if (j > clean_until_) {
                        const void* nl = j > p ? ::memrchr(data + p, '\n', j - p) : nullptr;
                        if (nl != nullptr) {
                            p = static_cast<std::size_t>(static_cast<const char*>(nl) - data) + 1;
                        }
                        clean_until_ = j; // no newline from p up to j
                    }
                    if (p >= end) {
                        break;
                    }
                }
            }
            if (data[p] == ctrl_z) {
                finish();
                return Fed::TextEnded;
            }
            take_byte(data[p]);
            ++p;
        }
        return scan_.wanted() == Wanted::Nothing ? Fed::ScanOver : Fed::More;
    }

    // The end of the text: a last line without newline is a read of its own.
    void finish()
    {
        if (size_ > 0) {
            emit();
        }
    }

private:
    void take_byte(char c)
    {
        if (c == '\r') {
            return;
        }
        if (c == '\n') {
            emit();
            return;
        }
        read_[size_++] = c;
        if (size_ == piece_limit) {
            emit();
        }
    }

    void emit()
    {
        scan_.take(std::string_view(read_, size_));
        size_ = 0;
    }

    void reset_block_caches()
    {
        clean_until_ = 0;
        next_[0] = next_[1] = 0;
        searched_[0] = searched_[1] = false;
    }

    // The next position at or after p of the letter in either case or a Ctrl-Z, or the
    // block's end.
    std::size_t next_letter(const char* data, std::size_t end, std::size_t p, char upper, int slot)
    {
        std::size_t& next = next_[slot];
        if (!searched_[slot] || (next < p && next != end)) {
            next = static_cast<std::size_t>(find_letter_or_end(data + p, data + end, upper) - data);
            searched_[slot] = true;
        }
        return next;
    }

    LayerTableScan& scan_;
    char read_[piece_limit] = {};
    std::size_t size_ = 0;
    std::size_t clean_until_ = 0;
    std::size_t next_[2] = {}; // B and Y
    bool searched_[2] = {};
};

} // namespace

struct LineByLineLayerScan::Parts {
    explicit Parts(DosTextWriter& list) : scan(list), cutter(scan) {}
    LayerTableScan scan;
    ReadCutter cutter;
};

LineByLineLayerScan::LineByLineLayerScan(DosTextWriter& list) : parts_(std::make_unique<Parts>(list)) {}

LineByLineLayerScan::~LineByLineLayerScan() = default;

LineByLineLayerScan::Fed LineByLineLayerScan::feed(std::string_view block)
{
    switch (parts_->cutter.feed(block)) {
    case ReadCutter::Fed::ScanOver:
        return Fed::ScanOver;
    case ReadCutter::Fed::TextEnded:
        return Fed::TextEnded;
    case ReadCutter::Fed::More:
        break;
    }
    return Fed::More;
}

void LineByLineLayerScan::finish()
{
    parts_->cutter.finish();
}

int LineByLineLayerScan::layers() const
{
    return parts_->scan.layers();
}
