// The rewrite engine works on the large blocks the reader hands out and cuts them into the
// same pieces a read of at most 24 characters would give. Runs of pieces that are only copied
// (nearly all of a drawing) go out in one pass that turns letters into capitals and newlines
// into CR LF; only marker lines, armed value lines and replacements are looked at one by one.
#include "dxf/layer_rewrite.h"

#include "dxf/piece_count.h"
#include "platform/safe_file.h"

#include <algorithm>
#include <bit>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

void TextSink::write_dos(std::string_view bytes)
{
    while (!bytes.empty()) {
        std::size_t crlf = bytes.find("\r\n");
        if (crlf == std::string_view::npos) {
            write(bytes);
            return;
        }
        write(bytes.substr(0, crlf));
        write("\n");
        bytes.remove_prefix(crlf + 2);
    }
}

void StringSink::write(std::string_view text)
{
    for (char c : text) {
        if (c == '\n') {
            bytes_.push_back('\r');
        }
        bytes_.push_back(c);
    }
}

namespace {

// lines_since_marker stops growing here: past the last value of it on which any action can
// fire (B on 2), so a drawing of any length never brings an old marker back to life.
constexpr std::uint32_t settled = 3;
constexpr int table_rows = table_slots / row_entries;

inline char upper(char c)
{
    const bool lower = static_cast<unsigned char>(c - 'a') < 26u;
    return static_cast<char>(c ^ (lower ? 0x20 : 0));
}

bool is_marker(std::string_view text, const char (&marker)[4])
{
    return text.size() == 3 && text[0] == marker[0] && text[1] == marker[1] && text[2] == marker[2];
}

// The FROM names do not change during a rewrite (only TO entries are upper-cased), so the
// name scan, made for every entity, looks them up in a small hash table built once; it gives
// the first row with that name, as the scan in table order does.
class NameIndex {
public:
    explicit NameIndex(const TemplateTable& table) : table_(table)
    {
        slots_.fill(-1);
        const int rows = std::min(table_rows, (std::max<int>(table.entry_count, 0) + row_entries - 1) / row_entries);
        for (int k = 0; k < rows; ++k) {
            const int from = entry_index(k, LayerRow::FromName);
            if (from >= table.entry_count) {
                break;
            }
            std::string_view name = table.text(from);
            std::size_t slot = hash(name) & mask;
            bool known = false;
            while (slots_[slot] >= 0) {
                if (equal_ignoring_case(table.text(entry_index(slots_[slot], LayerRow::FromName)), name)) {
                    known = true; // a later row with the same FROM name is never used
                    break;
                }
                slot = (slot + 1) & mask;
            }
            if (!known) {
                slots_[slot] = k;
            }
        }
    }

    int find(std::string_view text) const
    {
        std::size_t slot = hash(text) & mask;
        while (slots_[slot] >= 0) {
            if (equal_ignoring_case(table_.text(entry_index(slots_[slot], LayerRow::FromName)), text)) {
                return slots_[slot];
            }
            slot = (slot + 1) & mask;
        }
        return -1;
    }

private:
    static constexpr std::size_t size = 1024; // more than twice the 400 rows
    static constexpr std::size_t mask = size - 1;

    static std::size_t hash(std::string_view text)
    {
        std::uint32_t h = 2166136261u;
        for (char c : text) {
            h = (h ^ static_cast<unsigned char>(upper(c))) * 16777619u;
        }
        return h ^ (h >> 15);
    }

    const TemplateTable& table_;
    std::array<int, size> slots_{};
};

enum class Fate { Copy, Drop, Replace };

} // namespace

class BlockRewriter::Engine {
public:
    Engine(TextSink& sink, TemplateTable& table, PieceObserver* observer)
        : sink_(sink), table_(table), names_(table), observer_(observer)
    {
        out_.resize(out_capacity + 64);
        if (observer_ != nullptr) {
            notify_ = notice(observer_->first_piece());
        }
    }

    void feed(std::string_view block)
    {
        if (!pending_.empty()) {
            // A piece cut by the end of the last block: finish it from the head of this one.
            const std::size_t held = pending_.size();
            const std::size_t take = std::min(block.size(), piece_limit + 1);
            pending_.append(block.substr(0, take));
            const std::size_t used = process(pending_.data(), pending_.size(), false);
            if (used < held) {
                // This block was too short to decide it: keep all of it for the next.
                pending_.erase(0, used);
                pending_.append(block.substr(take));
                return;
            }
            block.remove_prefix(used - held);
            pending_.clear();
        }
        const std::size_t used = process(block.data(), block.size(), false);
        pending_.assign(block.substr(used));
    }

    std::uint64_t finish()
    {
        if (!pending_.empty()) {
            process(pending_.data(), pending_.size(), true);
            pending_.clear();
        }
        flush();
        return pieces_;
    }

private:
    static constexpr std::size_t out_capacity = 1 << 20;
    static constexpr std::uint64_t never = std::numeric_limits<std::uint64_t>::max();

    static std::uint64_t notice(std::uint64_t wanted) { return wanted == 0 ? never : wanted; }

    // Cuts [data, data + size) into pieces and handles each one it can decide; a piece that
    // may go on in the next block (or whose line end may) is left for it. Returns the bytes
    // used.
    std::size_t process(const char* data, std::size_t size, bool final)
    {
        const char* p = data;
        const char* const end = data + size;
        const char* run = p; // the start of the copied run not yet written
        while (p < end) {
            if (quiet()) {
                p = skip_plain_lines(p, end);
                if (p >= end) {
                    break;
                }
            }
            const std::size_t avail = static_cast<std::size_t>(end - p);
            const std::size_t look = std::min(avail, piece_limit);
            const char* nl = static_cast<const char*>(std::memchr(p, '\n', look));
            std::size_t length = 0;
            const char* next = nullptr;
            bool whole = false;
            if (nl != nullptr) {
                length = static_cast<std::size_t>(nl - p);
                next = nl + 1;
                whole = line_start_;
            } else if (avail > piece_limit) {
                length = piece_limit;
                next = p + piece_limit;
                whole = line_start_ && *next == '\n'; // a line of exactly 24 characters
            } else if (final) {
                length = look;
                next = p + look;
                whole = line_start_; // the last line, without a line end
            } else {
                break;
            }
            ++pieces_;
            if (pieces_ == notify_) {
                notify_ = notice(observer_->before_piece(pieces_));
            }
            const Fate fate = decide(std::string_view(p, length), whole);
            if (fate != Fate::Copy) {
                copy(run, p);
                if (fate == Fate::Replace) {
                    put(replacement_);
                }
                run = next;
            }
            gone_ = fate != Fate::Copy;
            line_start_ = nl != nullptr;
            p = next;
        }
        copy(run, p);
        return static_cast<std::size_t>(p - data);
    }

    // Nothing is armed that could fire: only a marker line can change anything.
    bool quiet() const
    {
        return line_start_ && (armed_ == ArmedAction::NoAction || lines_since_marker_ >= settled);
    }

    // A line that cannot be a marker: not 3, 5 or 7 characters long, or not beginning as one.
    static bool plain(const char* line, std::size_t length)
    {
        switch (length) {
        case 3:
            return line[0] != ' ' || !((line[1] == ' ' && (line[2] == '8' || line[2] == '6')) ||
                                       (line[1] == '6' && line[2] == '2'));
        case 5:
            return (line[0] | 0x20) != 'l';
        case 7:
            return line[0] != '$';
        default:
            return length < piece_limit;
        }
    }

    // While quiet, whole short lines that cannot be markers are only copied and counted: they
    // are found by the bit masks of their line feeds, 64 bytes at a time, and stay in the
    // copied run. Stops at the first line that needs a closer look, or a piece the observer
    // asked for. Leaves lines_since_marker alone: it has stopped growing.
    const char* skip_plain_lines(const char* p, const char* end)
    {
        while (end - p >= 64) {
            std::uint64_t lfs = newline_mask(p);
            const char* const base = p;
            while (lfs != 0) {
                const char* const nl = base + std::countr_zero(lfs);
                if (!plain(p, static_cast<std::size_t>(nl - p)) || pieces_ + 1 == notify_) {
                    return p;
                }
                ++pieces_;
                gone_ = false;
                p = nl + 1;
                lfs &= lfs - 1;
            }
            if (p == base) {
                return p; // a long line: the pieces are cut one by one
            }
        }
        return p;
    }

    static std::uint64_t newline_mask(const char* p)
    {
        std::uint64_t mask = 0;
#if defined(__SSE2__)
        const __m128i newline = _mm_set1_epi8('\n');
        for (int i = 0; i < 4; ++i) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
            mask |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, newline)))}
                    << (16 * i);
        }
#else
        for (int i = 0; i < 64; ++i) {
            mask |= p[i] == '\n' ? std::uint64_t{1} << i : 0;
        }
#endif
        return mask;
    }

    Fate decide(std::string_view text, bool whole)
    {
        if (!line_start_) {
            // The rest of a long line goes the way of its first piece.
            bump();
            return gone_ ? Fate::Drop : Fate::Copy;
        }
        if (whole) {
            recognise_markers(text);
        }
        Fate fate = Fate::Copy;
        if (armed_ != ArmedAction::NoAction && lines_since_marker_ < settled) {
            fate = act(text, whole);
        }
        bump();
        return fate;
    }

    void bump()
    {
        if (lines_since_marker_ < settled) {
            ++lines_since_marker_;
        }
    }

    void arm(ArmedAction action)
    {
        armed_ = action;
        lines_since_marker_ = 0;
    }

    void recognise_markers(std::string_view text)
    {
        // Each test is made whatever the earlier ones found, in this order.
        switch (text.size()) {
        case 7:
            if (equal_ignoring_case(text, "$CLAYER")) {
                clayer_seen_ = true;
            }
            break;
        case 5:
            if (equal_ignoring_case(text, "LAYER")) {
                arm(ArmedAction::LayerEntryName);
                state_ = RewriteState::LayerEntry;
                clayer_seen_ = false;
            }
            break;
        case 3:
            if (is_marker(text, "  8")) {
                arm(ArmedAction::EntityLayerName);
                state_ = RewriteState::EntityLayer;
            } else if (state_ == RewriteState::LayerColour && is_marker(text, " 62")) {
                arm(ArmedAction::LayerEntryColour);
            } else if (state_ == RewriteState::LayerLineType && is_marker(text, "  6")) {
                arm(ArmedAction::LayerEntryLineType);
            } else if (state_ == RewriteState::EntityOverrides &&
                       (is_marker(text, "  6") || is_marker(text, " 62"))) {
                arm(ArmedAction::DropOverride);
            }
            break;
        default:
            break;
        }
    }

    Fate succeed()
    {
        armed_ = ArmedAction::NoAction;
        lines_since_marker_ = 0;
        return Fate::Replace;
    }

    Fate act(std::string_view text, bool whole)
    {
        switch (armed_) {
        case ArmedAction::EntityLayerName:
            if (whole && state_ == RewriteState::EntityLayer && lines_since_marker_ == 1) {
                const int k = names_.find(text);
                if (k >= 0) {
                    replace_with_entry(entry_index(k, LayerRow::ToName));
                    state_ = clayer_seen_ ? RewriteState::Idle : RewriteState::EntityOverrides;
                    return succeed();
                }
            }
            break;
        case ArmedAction::LayerEntryName:
            if (whole && state_ == RewriteState::LayerEntry && lines_since_marker_ == 2) {
                const int k = names_.find(text);
                if (k >= 0) {
                    replace_with_entry(entry_index(k, LayerRow::ToName));
                    to_linetype_index_ = entry_index(k, LayerRow::ToLineType);
                    to_colour_index_ = entry_index(k, LayerRow::ToColour);
                    state_ = RewriteState::LayerColour;
                    return succeed();
                }
            }
            break;
        case ArmedAction::LayerEntryColour:
            if (whole && state_ == RewriteState::LayerColour && lines_since_marker_ == 1 &&
                colour_matches(text)) {
                replace_with_colour(text.size());
                state_ = RewriteState::LayerLineType;
                return succeed();
            }
            break;
        case ArmedAction::LayerEntryLineType:
            if (whole && state_ == RewriteState::LayerLineType && lines_since_marker_ == 1 &&
                line_type_matches(text)) {
                replace_with_entry(to_linetype_index_);
                state_ = RewriteState::Idle;
                return succeed();
            }
            break;
        case ArmedAction::DropOverride:
            if (lines_since_marker_ < 2) {
                return Fate::Drop; // the group code line and the value after it
            }
            break;
        case ArmedAction::NoAction:
            break;
        }
        return Fate::Copy;
    }

    bool line_type_matches(std::string_view text) const
    {
        for (int k = 0; k < table_rows; ++k) {
            const int from = entry_index(k, LayerRow::FromLineType);
            if (from >= table_.entry_count) {
                break;
            }
            if (equal_ignoring_case(text, table_.text(from))) {
                return true;
            }
        }
        return false;
    }

    // The FROM colour right-aligned in a field as wide as the line, with at least one blank
    // in front: max(1, length - n) blanks, then the entry.
    bool colour_matches(std::string_view text) const
    {
        for (int k = 0; k < table_rows; ++k) {
            const int from = entry_index(k, LayerRow::FromColour);
            if (from >= table_.entry_count) {
                break;
            }
            const std::string_view colour = table_.text(from);
            if (text.size() <= colour.size()) {
                continue;
            }
            const std::size_t blanks = text.size() - colour.size();
            if (text.find_first_not_of(' ') >= blanks &&
                equal_ignoring_case(text.substr(blanks), colour)) {
                return true;
            }
        }
        return false;
    }

    void replace_with_entry(int index)
    {
        table_.upper_case(index);
        replacement_.assign(table_.text(index));
        replacement_.append("\r\n");
    }

    // The TO colour of the row B found, right-aligned the same way; the table keeps its case.
    void replace_with_colour(std::size_t line_length)
    {
        const std::string_view colour = table_.text(to_colour_index_);
        const std::size_t blanks = line_length > colour.size() ? line_length - colour.size() : 1;
        replacement_.assign(blanks, ' ');
        for (char c : colour) {
            replacement_.push_back(upper(c));
        }
        replacement_.append("\r\n");
    }

    // Copied text: letters a to z in capitals, every newline as CR LF.
    void copy(const char* first, const char* last)
    {
        while (first < last) {
            const std::size_t room = (out_capacity - used_) / 2;
            if (room < 64) {
                flush();
                continue;
            }
            const std::size_t n = std::min(room, static_cast<std::size_t>(last - first));
            char* o = out_.data() + used_;
            char* const start = o;
            std::size_t i = 0;
#if defined(__SSE2__)
            // Sixteen bytes at a time: capitals by comparison, then the text between line
            // feeds stored in runs, a CR put in front of each line feed. Stores may run up to
            // 16 bytes past the end; out_ has room for that.
            const __m128i before_a = _mm_set1_epi8('a' - 1);
            const __m128i after_z = _mm_set1_epi8('z' + 1);
            const __m128i case_bit = _mm_set1_epi8(0x20);
            const __m128i newline = _mm_set1_epi8('\n');
            alignas(16) char chunk[32] = {};
            for (; i + 16 <= n; i += 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + i));
                const __m128i lower = _mm_and_si128(_mm_cmpgt_epi8(v, before_a), _mm_cmplt_epi8(v, after_z));
                const __m128i u = _mm_xor_si128(v, _mm_and_si128(lower, case_bit));
                auto lfs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, newline)));
                if (lfs == 0) {
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), u);
                    o += 16;
                    continue;
                }
                _mm_store_si128(reinterpret_cast<__m128i*>(chunk), u);
                unsigned from = 0;
                while (lfs != 0) {
                    const auto at = static_cast<unsigned>(std::countr_zero(lfs));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(o),
                                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(chunk + from)));
                    o += at - from;
                    *o++ = '\r';
                    from = at;
                    lfs &= lfs - 1;
                }
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(chunk + from)));
                o += 16 - from;
            }
#endif
            for (; i < n; ++i) {
                const char c = first[i];
                *o = '\r';
                o += c == '\n';
                *o++ = upper(c);
            }
            used_ += static_cast<std::size_t>(o - start);
            first += n;
        }
    }

    void put(std::string_view bytes)
    {
        if (out_capacity - used_ < bytes.size()) {
            flush();
        }
        std::memcpy(out_.data() + used_, bytes.data(), bytes.size());
        used_ += bytes.size();
    }

    void flush()
    {
        if (used_ > 0) {
            sink_.write_dos(std::string_view(out_.data(), used_));
            used_ = 0;
        }
    }

    TextSink& sink_;
    TemplateTable& table_;
    NameIndex names_;
    PieceObserver* observer_;

    RewriteState state_ = RewriteState::Idle;
    ArmedAction armed_ = ArmedAction::NoAction;
    std::uint32_t lines_since_marker_ = settled;
    bool clayer_seen_ = false;
    int to_linetype_index_ = 0;
    int to_colour_index_ = 0;

    bool line_start_ = true; // the next piece begins a line
    bool gone_ = false;      // the last piece was replaced or dropped
    std::uint64_t pieces_ = 0;
    std::uint64_t notify_ = never;

    std::string pending_;
    std::string replacement_;
    std::vector<char> out_;
    std::size_t used_ = 0;
};

BlockRewriter::BlockRewriter(TextSink& out, TemplateTable& table, PieceObserver* observer)
    : engine_(std::make_unique<Engine>(out, table, observer))
{
}

BlockRewriter::~BlockRewriter() = default;

void BlockRewriter::feed(std::string_view text)
{
    engine_->feed(text);
}

std::uint64_t BlockRewriter::finish()
{
    return engine_->finish();
}

namespace {

std::uint64_t rewrite_pass(DosTextReader& drawing, TextSink& out, TemplateTable& table,
                           PieceObserver* observer)
{
    BlockRewriter engine(out, table, observer);
    std::string_view block;
    while (drawing.read_block(block)) {
        engine.feed(block);
    }
    return engine.finish();
}

bool disk_full(std::error_code error)
{
    return error == std::errc::no_space_on_device || error.value() == EDQUOT ||
           error == std::errc::file_too_large;
}

} // namespace

void rewrite_layers(DosTextReader& drawing, TextSink& out, TemplateTable& table,
                    PieceObserver* observer)
{
    rewrite_pass(drawing, out, table, observer);
}

std::string_view rewrite_status_line(RewriteStatus status)
{
    switch (status) {
    case RewriteStatus::Ok:
        return "!!!  DONE  !!!";
    case RewriteStatus::NotPresent:
        return "!!!  NOT PRESENT  !!!";
    case RewriteStatus::BinaryDxf:
        return "!!!  BINARY DXF  !!!";
    case RewriteStatus::DataAfterCtrlZ:
        return "!!!  DATA AFTER CTRL-Z  !!!";
    case RewriteStatus::NotText:
        return "!!!  NOT A DXF TEXT FILE  !!!";
    case RewriteStatus::ReadFailed:
        return "!!!  READ ERROR  !!!";
    case RewriteStatus::CreateFailed:
        return "!!!  CANNOT CREATE FILE  !!!";
    case RewriteStatus::WriteFailed:
        return "!!!  WRITE ERROR  !!!";
    case RewriteStatus::DiskFull:
        return "!!!  DISK FULL  !!!";
    case RewriteStatus::RenameFailed:
        return "!!!  CANNOT REPLACE FILE  !!!";
    }
    return "!!!  ERROR  !!!";
}

std::string rewrite_status_message(const RewriteResult& result)
{
    std::string text;
    switch (result.status) {
    case RewriteStatus::Ok:
        return "done";
    case RewriteStatus::NotPresent:
        text = "cannot open the drawing";
        break;
    case RewriteStatus::BinaryDxf:
        text = "a binary DXF file cannot be rewritten";
        break;
    case RewriteStatus::DataAfterCtrlZ:
        text = "drawing data follows a Ctrl-Z end-of-file mark";
        break;
    case RewriteStatus::NotText:
        text = "not a DXF text file (NUL bytes, or carriage returns without line feeds)";
        break;
    case RewriteStatus::ReadFailed:
        text = "reading the drawing failed";
        break;
    case RewriteStatus::CreateFailed:
        text = std::string("cannot create the scratch file ") + scratch_file_name;
        break;
    case RewriteStatus::WriteFailed:
        text = std::string("writing the scratch file ") + scratch_file_name + " failed";
        break;
    case RewriteStatus::DiskFull:
        text = "the disk is full";
        break;
    case RewriteStatus::RenameFailed:
        text = std::string("cannot rename ") + scratch_file_name + " over the drawing";
        break;
    }
    if (result.error) {
        text += " (" + result.error.message() + ")";
    }
    text += "; the drawing is unchanged";
    return text;
}

namespace {

constexpr std::string_view binary_dxf_sentinel = "AutoCAD Binary DXF";

} // namespace

DrawingRewrite::DrawingRewrite(std::filesystem::path drawing) : drawing_(std::move(drawing)) {}

bool DrawingRewrite::refuse(RewriteStatus status, std::error_code error)
{
    result_.status = status;
    result_.error = error;
    return false;
}

bool DrawingRewrite::open()
{
    result_ = RewriteResult{};
    counted_ = false;
    DosTextReader reader;
    std::error_code error;
    if (!reader.open(drawing_, error)) {
        return refuse(RewriteStatus::NotPresent, error);
    }
    std::string_view head;
    if (!reader.read_raw_block(head) && reader.read_failed()) {
        return refuse(RewriteStatus::NotPresent, reader.read_error());
    }
    if (head.substr(0, binary_dxf_sentinel.size()) == binary_dxf_sentinel) {
        return refuse(RewriteStatus::BinaryDxf, {});
    }
    opened_ = true;
    return true;
}

// The one extra pass over the drawing: the piece count for the progress display, and the
// checks that need the whole content. It reads raw blocks, carriage returns and all, since
// the checks are about them; the pieces are counted as if they had been dropped.
std::uint64_t DrawingRewrite::count()
{
    counted_ = true;
    line_count_ = 0;
    if (!opened_ && !open()) {
        return 0;
    }
    if (result_.status != RewriteStatus::Ok) {
        return 0;
    }
    DosTextReader reader;
    std::error_code error;
    if (!reader.open(drawing_, error)) {
        refuse(RewriteStatus::NotPresent, error);
        return 0;
    }
    PieceCounter counter;
    std::string_view block;
    while (reader.read_raw_block(block)) {
        counter.feed(block);
        if (!counter.text_ok()) {
            refuse(RewriteStatus::NotText, {});
            return 0;
        }
    }
    if (reader.read_failed()) {
        refuse(RewriteStatus::ReadFailed, reader.read_error());
        return 0;
    }
    // A Ctrl-Z ends the text as it always has; padding after it (blanks, newlines, NULs,
    // more Ctrl-Z bytes) is normal in old drawings, anything else would be cut away.
    if (reader.ended_at_ctrl_z() && reader.data_after_ctrl_z()) {
        refuse(RewriteStatus::DataAfterCtrlZ, reader.read_error());
        return 0;
    }
    line_count_ = counter.finish();
    return line_count_;
}

RewriteResult DrawingRewrite::run(TemplateTable& table, PieceObserver* observer)
{
    if (!counted_) {
        count();
    }
    if (result_.status != RewriteStatus::Ok) {
        return result_;
    }
    SafeReplace replace(drawing_, scratch_file_name);
    std::error_code error;
    if (!replace.begin(error)) {
        refuse(RewriteStatus::CreateFailed, error);
        return result_;
    }
    DosTextReader reader;
    if (!reader.open(drawing_, error)) {
        replace.abandon();
        refuse(RewriteStatus::NotPresent, error);
        return result_;
    }
    WriterSink sink(replace.out());
    result_.pieces = rewrite_pass(reader, sink, table, observer);
    if (reader.read_failed()) {
        replace.abandon();
        refuse(RewriteStatus::ReadFailed, reader.read_error());
        return result_;
    }
    if (!replace.commit(error)) {
        if (replace.failed_step() == IoStep::Rename) {
            refuse(RewriteStatus::RenameFailed, error);
        } else {
            refuse(disk_full(error) ? RewriteStatus::DiskFull : RewriteStatus::WriteFailed, error);
        }
        return result_;
    }
    return result_;
}
