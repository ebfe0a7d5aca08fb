// The rewrite engine works on the large blocks the reader hands out and cuts them into the
// same pieces a read of at most 24 characters would give. Runs of pieces that are only copied
// (nearly all of a drawing) go out in one pass that turns letters into capitals and newlines
// into CR LF; only marker lines, armed value lines and replacements are looked at one by one.
#include "dxf/line_by_line/layer_rewrite.h"

#include "dxf/line_by_line/rewrite_marks.h"
#include "dxf/rewrite_tally.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// lines_since_marker stops growing here: past the last value of it on which any action can
// fire (B on 2), so a drawing of any length never brings an old marker back to life.
constexpr std::uint32_t settled = 3;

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
// the first row with that name, as the scan in table order does. Names of one piece (at most
// 24 bytes, nearly all of them) are compared as a few words; longer ones, which only a line
// longer than one piece can equal, byte by byte against the table.
class NameIndex {
public:
    explicit NameIndex(const TemplateTable& table)
        : table_(table), size_(size_for(table.rows())), mask_(size_ - 1), slots_(size_, -1),
          keys_(static_cast<std::size_t>(table.rows()))
    {
        const int rows = table.rows();
        for (int k = 0; k < rows; ++k) {
            const int from = entry_index(k, LayerRow::FromName);
            if (from >= table.entry_count) {
                break;
            }
            std::string_view name = table.text(from);
            std::size_t slot = hash(name) & mask_;
            bool known = false;
            while (slots_[slot] >= 0) {
                if (equal_ignoring_case(table.text(entry_index(slots_[slot], LayerRow::FromName)), name)) {
                    known = true; // a later row with the same FROM name is never used
                    break;
                }
                slot = (slot + 1) & mask_;
            }
            if (!known) {
                slots_[slot] = k;
                std::string folded;
                for (char c : name) {
                    folded.push_back(upper(c));
                }
                keys_[static_cast<std::size_t>(k)] = key_of(folded);
                has_long_ = has_long_ || name.size() > piece_limit;
            }
        }
    }

    int find(std::string_view text) const
    {
        std::size_t slot = hash(text) & mask_;
        if (slots_[slot] < 0) {
            return -1;
        }
        if (text.size() > piece_limit) {
            return find_long(text, slot);
        }
        // Against the name in capitals, kept here as a few words: a handful of loads and
        // compares whatever its length.
        const Key wanted = key_of(text, true);
        while (slots_[slot] >= 0) {
            if (keys_[static_cast<std::size_t>(slots_[slot])] == wanted) {
                return slots_[slot];
            }
            slot = (slot + 1) & mask_;
        }
        return -1;
    }

    // Whether any FROM name is longer than one piece.
    bool has_long() const { return has_long_; }

private:
    int find_long(std::string_view text, std::size_t slot) const
    {
        while (slots_[slot] >= 0) {
            const int k = slots_[slot];
            if (keys_[static_cast<std::size_t>(k)].size == text.size() &&
                equal_ignoring_case(table_.text(entry_index(k, LayerRow::FromName)), text)) {
                return k;
            }
            slot = (slot + 1) & mask_;
        }
        return -1;
    }

    // A name of at most 24 bytes as three words that between them hold every byte: the
    // first eight, the eight that end the name and (over 16) the eight from the ninth on;
    // shorter names in smaller overlapping pieces. With the length, equal keys are equal names.
    // A longer name keeps only its length here: its key equals no key of a shorter text.
    struct Key {
        std::uint64_t head = 0;
        std::uint64_t middle = 0;
        std::uint64_t tail = 0;
        std::size_t size = 0;
        bool operator==(const Key&) const = default;
    };

    // Letters a to z to capitals, eight bytes at once; no other byte changes (bytes over 127
    // included: their low seven bits may look like a letter).
    static std::uint64_t upper_word(std::uint64_t w)
    {
        constexpr std::uint64_t high = 0x8080808080808080u;
        const std::uint64_t low = w & ~high;
        const std::uint64_t from_a = low + 0x1F1F1F1F1F1F1F1Fu; // bit 7 set from 'a' (0x61) on
        const std::uint64_t past_z = low + 0x0505050505050505u; // and from past 'z' (0x7B) on
        const std::uint64_t letters = from_a & ~past_z & ~w & high;
        return w ^ (letters >> 2);
    }

    static std::uint64_t load(const char* p, std::size_t n)
    {
        std::uint64_t w = 0;
        std::memcpy(&w, p, n);
        return w;
    }

    static Key key_of(std::string_view text, bool fold = false)
    {
        const std::size_t n = text.size();
        const char* p = text.data();
        Key key;
        key.size = n;
        if (n > piece_limit) {
            return key;
        }
        if (n >= 8) {
            key.head = load(p, 8);
            key.tail = load(p + n - 8, 8);
            key.middle = n > 16 ? load(p + 8, 8) : 0;
        } else if (n >= 4) {
            key.head = load(p, 4);
            key.tail = load(p + n - 4, 4);
        } else {
            key.head = n > 0 ? load(p, n) : 0;
        }
        if (fold) {
            key.head = upper_word(key.head);
            key.middle = upper_word(key.middle);
            key.tail = upper_word(key.tail);
        }
        return key;
    }

    // A power of two at least twice the rows, and 1024 at the least: the probes stay short.
    static std::size_t size_for(int rows)
    {
        return std::max<std::size_t>(1024, std::bit_ceil(2 * static_cast<std::size_t>(std::max(rows, 1))));
    }

    // From the length and the first and last eight bytes, bit 5 of each cleared so that both
    // cases of a letter hash alike (other bytes may collide; the compare sorts them out).
    // Made for every entity: no loop over the characters.
    static std::size_t hash(std::string_view text)
    {
        constexpr std::uint64_t fold = ~std::uint64_t{0x2020202020202020};
        std::uint64_t head = 0;
        std::uint64_t tail = 0;
        const std::size_t n = text.size();
        if (n >= 8) {
            std::memcpy(&head, text.data(), 8);
            std::memcpy(&tail, text.data() + n - 8, 8);
        } else if (n > 0) {
            std::memcpy(&head, text.data(), n);
        }
        // A product's high bits depend on all of its factor's bits: the slot is taken from them.
        std::uint64_t h = (head & fold) * 0x9E3779B97F4A7C15u;
        h = (h ^ (h >> 32) ^ std::rotl((tail & fold) * 0xC2B2AE3D27D4EB4Fu, 31) ^ n) * 0xD6E8FEB86659FD93u;
        return static_cast<std::size_t>(h >> 40);
    }

    const TemplateTable& table_;
    bool has_long_ = false;
    std::size_t size_;
    std::size_t mask_;
    std::vector<int> slots_;
    std::vector<Key> keys_;
};

enum class Fate { Copy, Drop, Replace };

} // namespace

// The bytes of one block are looked at 64 at a time as bit masks (the line feeds, carriage
// returns and the few characters a marker begins with). Where only a marker line can change
// anything, every line that cannot be one is passed by these masks alone; the pieces are cut
// one by one only around markers, armed value lines and lines of 24 characters or more.
// Blocks whose every line ends in CR LF are worked on as they are, their line ends copied
// with them; blocks without carriage returns are worked on with a CR put in front of each
// line feed on the way out; any other block has its carriage returns dropped first, as the
// reader would.
namespace {

enum class LineEnds { NoCr, CrLf, Mixed };

} // namespace

class BlockRewriter::Engine {
public:
    Engine(TextSink& sink, TemplateTable& table, PieceObserver* observer)
        : sink_(sink), table_(table), names_(table), observer_(observer),
          replacements_(static_cast<std::size_t>(table.slots()))
    {
        long_line_types_ = any_from_entry(LayerRow::FromLineType, piece_limit + 1);
        long_colours_ = any_from_entry(LayerRow::FromColour, long_colour);
        if (observer_ != nullptr) {
            notify_ = notice(observer_->first_piece());
        }
    }

    void feed(std::string_view block)
    {
        acquire();
        // What is left of the last block is finished with the head of this one, up to its
        // first line feed: after that the block is worked on where it lies.
        while (!pending_.empty() && !block.empty()) {
            const std::size_t limit = std::min(block.size(), join_limit);
            const void* nl = std::memchr(block.data(), '\n', limit);
            const std::size_t take =
                nl != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nl) - block.data()) + 1 : limit;
            pending_.append(block.data(), take);
            block.remove_prefix(take);
            work(pending_, true, false);
        }
        if (!block.empty()) {
            work(block, false, false);
        }
        release();
    }

    std::uint64_t finish()
    {
        acquire();
        if (!pending_.empty()) {
            work(pending_, true, true);
            pending_.clear();
        }
        release();
        return pieces_;
    }

    std::optional<RewriteSnapshot> snapshot() const
    {
        if (!pending_.empty() || !line_start_) {
            return std::nullopt;
        }
        RewriteSnapshot s;
        s.state = state_;
        s.clayer_seen = clayer_seen_;
        const bool armed = armed_ != ArmedAction::NoAction && lines_since_marker_ < settled;
        if (armed) {
            s.armed = armed_;
            s.lines_since_marker = lines_since_marker_;
            s.entry_code_two = armed_ == ArmedAction::LayerEntryName && lines_since_marker_ == 2 && entry_code_two_;
        } else if (state_ == RewriteState::EntityLayer || state_ == RewriteState::LayerEntry) {
            // Without its action these states listen to nothing the idle state does not.
            s.state = RewriteState::Idle;
        }
        if (state_ == RewriteState::LayerColour) {
            s.to_colour_index = to_colour_index_;
        }
        if (state_ == RewriteState::LayerColour || state_ == RewriteState::LayerLineType) {
            s.to_linetype_index = to_linetype_index_;
        }
        return s;
    }

    void restore(const RewriteSnapshot& s)
    {
        state_ = s.state;
        armed_ = s.armed;
        lines_since_marker_ = s.lines_since_marker;
        clayer_seen_ = s.clayer_seen;
        to_linetype_index_ = s.to_linetype_index;
        to_colour_index_ = s.to_colour_index;
        entry_code_two_ = s.entry_code_two;
        line_start_ = true;
        gone_ = false;
        pending_.clear();
    }

    std::uint64_t pieces() const { return pieces_; }

    void note_table_changes(TableChanges* changes) { changes_ = changes; }
    void tally_into(RewriteTally* tally) { tally_ = tally; }

private:
    void tally_layer_name(int row, std::string_view name)
    {
        if (row >= 0) {
            tally_->layer_named(row, clayer_seen_);
        } else {
            tally_->missed(name);
        }
    }

    static constexpr std::size_t own_capacity = 1 << 17;
    // The least room asked of a sink's own buffer; stores may run 64 bytes past the capacity.
    static constexpr std::size_t least_room = 4096;
    static constexpr std::size_t join_limit = 64;
    static constexpr std::uint64_t never = std::numeric_limits<std::uint64_t>::max();

    static std::uint64_t notice(std::uint64_t wanted) { return wanted == 0 ? never : wanted; }

    // Works on the bytes as far as they decide; what is left waits in pending_ for more.
    // Counting bits is much of the work: where the processor has instructions for it (and
    // 256-bit vectors), a copy of this function with the whole engine loop in it uses them,
    // chosen when the program starts (not under ThreadSanitizer, which crashes running the
    // chooser before it has started itself).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
    __attribute__((target_clones("arch=x86-64-v3", "popcnt", "default")))
#endif
    void
    work(std::string_view bytes, bool from_pending, bool final)
    {
        LineEnds ends = mark(bytes);
        std::string_view text = bytes;
        if (ends == LineEnds::Mixed || (final && ends == LineEnds::CrLf)) {
            drop_carriage_returns(bytes);
            text = scratch_;
            ends = mark(text) == LineEnds::NoCr ? LineEnds::NoCr : LineEnds::Mixed;
            from_pending = false;
        }
        const std::size_t used = ends == LineEnds::CrLf ? process<true>(text.data(), text.size(), final)
                                                        : process<false>(text.data(), text.size(), final);
        if (from_pending) {
            pending_.erase(0, used);
        } else {
            pending_.assign(text.substr(used));
        }
    }

    // The masks of the block, and whether every line end of it is CR LF (a carriage return at
    // the very end may have its line feed in the next block), none has a carriage return, or
    // neither.
    LineEnds mark(std::string_view bytes)
    {
        const std::size_t words = rewrite_marks::window_count(bytes.size());
        if (nl_bits_.size() < words) {
            nl_bits_.resize(words);
            stop_bits_.resize(words);
        }
        marked_words_ = words;
        const rewrite_marks::LineEndFinding found =
            kernel_(bytes.data(), bytes.size(), nl_bits_.data(), stop_bits_.data());
        if (!found.any_cr) {
            return LineEnds::NoCr;
        }
        return found.mismatch ? LineEnds::Mixed : LineEnds::CrLf;
    }

    void drop_carriage_returns(std::string_view bytes)
    {
        scratch_.clear();
        while (!bytes.empty()) {
            const std::size_t cr = bytes.find('\r');
            scratch_.append(bytes.substr(0, cr));
            if (cr == std::string_view::npos) {
                break;
            }
            bytes.remove_prefix(cr + 1);
        }
    }

    // Cuts [data, data + size) into pieces and handles each one it can decide; a piece that
    // may go on in the next block (or whose line end may) is left for it. Returns the bytes
    // used. With CR LF line ends a line's text ends before its carriage return.
    template <bool CrLf>
    __attribute__((always_inline)) std::size_t process(const char* data, std::size_t size, bool final)
    {
        const char* p = data;
        const char* end = data + size;
        input_end_ = end;
        if (CrLf && end > p && end[-1] == '\r') {
            --end; // its line feed is still to come
        }
        constexpr std::size_t eol_extra = CrLf ? 1 : 0;
        constexpr char line_end = CrLf ? '\r' : '\n';
        const char* run = p; // the start of the copied run not yet written
        while (p < end) {
            if (quiet()) {
                p = skip_plain_lines<CrLf>(data, p, run);
                if (p >= end) {
                    break;
                }
            }
            const std::size_t avail = static_cast<std::size_t>(end - p);
            const std::size_t look = std::min(avail, piece_limit + eol_extra);
            const char* nl = static_cast<const char*>(std::memchr(p, '\n', look));
            std::size_t length = 0;
            const char* next = nullptr;
            bool whole = false;
            std::string_view line; // a long line whole, where an action may compare it
            if (nl != nullptr) {
                length = static_cast<std::size_t>(nl - p) - eol_extra;
                next = nl + 1;
                whole = line_start_;
            } else if (avail > piece_limit) {
                length = piece_limit;
                next = p + piece_limit;
                whole = line_start_ && *next == line_end; // a line of exactly 24 characters
                if (!whole && line_start_ && wants_long_line()) {
                    // The first piece of a longer line, which a long template entry may
                    // equal: the line up to its end, if that comes within 255 bytes. A longer
                    // line equals no entry and is left as it is.
                    const std::size_t reach = std::min(avail, entry_limit + 1 + eol_extra);
                    const char* lf = static_cast<const char*>(std::memchr(p, '\n', reach));
                    if (lf != nullptr) {
                        line = std::string_view(p, static_cast<std::size_t>(lf - p) - eol_extra);
                    } else if (avail <= entry_limit + eol_extra) {
                        if (!final) {
                            break; // its end is in the text still to come
                        }
                        line = std::string_view(p, avail); // the last line, without a line end
                    }
                }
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
            const Fate fate = decide(std::string_view(p, length), whole, line);
            if (fate != Fate::Copy) {
                copy<CrLf>(run, p);
                if (fate == Fate::Replace) {
                    put(replacement_);
                }
                run = next;
            }
            gone_ = fate != Fate::Copy;
            line_start_ = nl != nullptr;
            p = next;
        }
        copy<CrLf>(run, p);
        return static_cast<std::size_t>(p - data);
    }

    // Nothing armed can fire any more: only a marker line can change anything. Each action
    // fires on one line after its marker (two for the layer entry's name, both lines of a
    // dropped pair), so lines_since_marker may stop where it is once past that line.
    bool quiet() const
    {
        if (!line_start_) {
            return false;
        }
        switch (armed_) {
        case ArmedAction::NoAction:
            return true;
        case ArmedAction::LayerEntryName:
            return lines_since_marker_ >= 3;
        default:
            return lines_since_marker_ >= 2;
        }
    }

    // While quiet, whole lines that cannot be markers are only copied and counted, by the
    // masks of the block (rewrite_marks.h): the first possible marker line at or after p is
    // found by its stop bit, the line feeds before it are counted as pieces, and the copied run
    // simply goes on. A "  6" or " 62" line is passed here too where the state does not listen
    // to it. Stops at the first line that needs a closer look, at the end of the marked part
    // of the block, or before a piece the observer asked for.
    template <bool CrLf>
    __attribute__((always_inline)) const char* skip_plain_lines(const char* data, const char* p, const char*& run)
    {
        std::size_t start = static_cast<std::size_t>(p - data); // a line start: all before it counted
        std::size_t w = start >> 6;
        std::uint64_t from = ~std::uint64_t{0} << (start & 63);
        while (w < marked_words_) {
            std::uint64_t stop = stop_bits_[w] & from;
            const std::uint64_t nl = nl_bits_[w] & from;
            std::uint64_t lines = stop != 0 ? nl & ((stop & (0 - stop)) - 1) : nl;
            if (lines != 0) {
                const auto count = static_cast<std::uint64_t>(std::popcount(lines));
                const std::uint64_t allowed = notify_ - pieces_ - 1;
                if (count > allowed) {
                    for (std::uint64_t k = 1; k < allowed; ++k) {
                        lines &= lines - 1;
                    }
                    if (allowed != 0) {
                        pieces_ += allowed;
                        gone_ = false;
                        start = (w << 6) + static_cast<std::size_t>(std::countr_zero(lines)) + 1;
                    }
                    return data + start;
                }
                pieces_ += count;
                gone_ = false;
                start = (w << 6) + 64 - static_cast<std::size_t>(std::countl_zero(lines));
            }
            if (stop == 0) {
                ++w;
                from = ~std::uint64_t{0};
                continue;
            }
            const std::size_t at = (w << 6) + static_cast<std::size_t>(std::countr_zero(stop));
            if (at != start || data[at] != ' ') {
                return data + start; // a long line, or one that begins with L or $
            }
            // A three-character group code: "  8", "  6" or " 62".
            if (data[at + 2] == '8') {
                if (!entity_layer<CrLf>(data, start, run)) {
                    return data + start;
                }
            } else if (data[at + 1] == ' ' ? listens_to_six() : listens_to_sixty_two()) {
                return data + start;
            } else {
                // One the state does not listen to: a plain line.
                if (notify_ - pieces_ == 1) {
                    return data + start;
                }
                ++pieces_;
                gone_ = false;
                start = at + (CrLf ? 5 : 4);
            }
            w = start >> 6;
            from = ~std::uint64_t{0} << (start & 63);
        }
        return data + start;
    }

    bool listens_to_six() const
    {
        return state_ == RewriteState::LayerLineType || state_ == RewriteState::EntityOverrides;
    }

    bool listens_to_sixty_two() const
    {
        return state_ == RewriteState::LayerColour || state_ == RewriteState::EntityOverrides;
    }

    // An entity's "  8" at `start` and the layer name after it, handled here as decide()
    // would handle the two pieces, where the name is a whole piece (under 24 characters, its
    // line end in the marked part of the block), no marker itself, and the observer wants
    // neither piece. Moves `start` past both lines; false (nothing done) otherwise.
    template <bool CrLf>
    __attribute__((always_inline)) bool entity_layer(const char* data, std::size_t& start, const char*& run)
    {
        const std::size_t name = start + (CrLf ? 5 : 4);
        if (notify_ - pieces_ <= 2 || (name >> 6) >= marked_words_) {
            return false;
        }
        // The name's line feed within 24 bytes (the line end included), and no stop before it.
        std::size_t w = name >> 6;
        const unsigned shift = name & 63;
        std::uint64_t nl = nl_bits_[w] >> shift;
        std::uint64_t stop = stop_bits_[w] >> shift;
        if (shift > 40 && w + 1 < marked_words_) {
            nl |= nl_bits_[w + 1] << (64 - shift);
            stop |= stop_bits_[w + 1] << (64 - shift);
        }
        nl &= (std::uint64_t{1} << (piece_limit + (CrLf ? 1 : 0))) - 1;
        if (nl == 0) {
            return false;
        }
        const auto line_feed = static_cast<std::size_t>(std::countr_zero(nl));
        if ((stop & ((std::uint64_t{2} << line_feed) - 1)) != 0) {
            return false;
        }
        const std::size_t length = line_feed - (CrLf ? 1 : 0);
        pieces_ += 2;
        const int k = names_.find(std::string_view(data + name, length));
        if (tally_ != nullptr) {
            tally_layer_name(k, std::string_view(data + name, length));
        }
        if (k >= 0) {
            copy<CrLf>(run, data + name);
            put(entry_replacement(entry_index(k, LayerRow::ToName)));
            run = data + name + line_feed + 1;
            state_ = clayer_seen_ ? RewriteState::Idle : RewriteState::EntityOverrides;
            armed_ = ArmedAction::NoAction;
            lines_since_marker_ = 1;
            gone_ = true;
        } else {
            state_ = RewriteState::EntityLayer;
            armed_ = ArmedAction::EntityLayerName;
            lines_since_marker_ = 2;
            gone_ = false;
        }
        start = name + line_feed + 1;
        return true;
    }

    // Whether the action armed for this line may compare a line longer than one piece:
    // only where the template has an entry of its kind that long (for colours, one of 24
    // bytes or more, since the field holds at least one blank before it).
    bool wants_long_line() const
    {
        if (lines_since_marker_ >= settled) {
            return false;
        }
        switch (armed_) {
        case ArmedAction::EntityLayerName:
            return names_.has_long() && state_ == RewriteState::EntityLayer && lines_since_marker_ == 1;
        case ArmedAction::LayerEntryName:
            return names_.has_long() && state_ == RewriteState::LayerEntry && lines_since_marker_ == 2;
        case ArmedAction::LayerEntryColour:
            return long_colours_ && state_ == RewriteState::LayerColour && lines_since_marker_ == 1;
        case ArmedAction::LayerEntryLineType:
            return long_line_types_ && state_ == RewriteState::LayerLineType && lines_since_marker_ == 1;
        default:
            return false;
        }
    }

    bool any_from_entry(LayerRow position, std::size_t at_least) const
    {
        for (int k = 0, rows = table_.rows(); k < rows; ++k) {
            const int from = entry_index(k, position);
            if (from >= table_.entry_count) {
                break;
            }
            if (table_.text(from).size() >= at_least) {
                return true;
            }
        }
        return false;
    }

    // `line` is the whole line where the piece is the first of a longer one and the action
    // armed may compare it (wants_long_line); empty (no data) otherwise.
    Fate decide(std::string_view text, bool whole, std::string_view line)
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
            fate = whole || line.data() == nullptr ? act(text, whole, false) : act(line, true, true);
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
            } else if (state_ == RewriteState::EntityOverrides && (is_marker(text, "  6") || is_marker(text, " 62"))) {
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

    // `text` is the piece, or (`long_line`) the whole of a line longer than one piece, which
    // is then replaced whole and the rest of its pieces dropped.
    Fate act(std::string_view text, bool whole, bool long_line)
    {
        switch (armed_) {
        case ArmedAction::EntityLayerName:
            if (whole && state_ == RewriteState::EntityLayer && lines_since_marker_ == 1) {
                const int k = names_.find(text);
                if (tally_ != nullptr) {
                    tally_layer_name(k, text);
                }
                if (k >= 0) {
                    replace_with_entry(entry_index(k, LayerRow::ToName));
                    state_ = clayer_seen_ ? RewriteState::Idle : RewriteState::EntityOverrides;
                    return succeed();
                }
            }
            break;
        case ArmedAction::LayerEntryName:
            if (tally_ != nullptr && lines_since_marker_ == 1) {
                // A layer table entry gives its name after group code 2; the table's own
                // "LAYER" is followed by group code 70 and a count, which is no layer.
                entry_code_two_ = whole && is_marker(text, "  2");
            }
            if (whole && state_ == RewriteState::LayerEntry && lines_since_marker_ == 2) {
                const int k = names_.find(text);
                if (tally_ != nullptr) {
                    if (k >= 0) {
                        tally_->table_entry(k);
                    } else if (entry_code_two_) {
                        tally_->missed(text);
                    }
                }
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
                colour_matches(text, long_line ? long_colour : 0)) {
                if (tally_ != nullptr) {
                    tally_->table_colour(to_colour_index_ / row_entries);
                }
                replace_with_colour(text.size());
                state_ = RewriteState::LayerLineType;
                return succeed();
            }
            break;
        case ArmedAction::LayerEntryLineType:
            if (whole && state_ == RewriteState::LayerLineType && lines_since_marker_ == 1 && line_type_matches(text)) {
                if (tally_ != nullptr) {
                    tally_->table_line_type(to_linetype_index_ / row_entries);
                }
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
        for (int k = 0, rows = table_.rows(); k < rows; ++k) {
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
    // in front: max(1, length - n) blanks, then the entry. A line longer than one piece is
    // compared with the colours of 24 bytes or more only (`at_least`), as a template of
    // shorter entries never replaced such a line.
    bool colour_matches(std::string_view text, std::size_t at_least) const
    {
        for (int k = 0, rows = table_.rows(); k < rows; ++k) {
            const int from = entry_index(k, LayerRow::FromColour);
            if (from >= table_.entry_count) {
                break;
            }
            const std::string_view colour = table_.text(from);
            if (text.size() <= colour.size() || colour.size() < at_least) {
                continue;
            }
            const std::size_t blanks = text.size() - colour.size();
            if (text.find_first_not_of(' ') >= blanks && equal_ignoring_case(text.substr(blanks), colour)) {
                return true;
            }
        }
        return false;
    }

    void replace_with_entry(int index)
    {
        replacement_.assign(entry_replacement(index));
    }

    // A TO entry in capitals, with its line end, upper-cased in the table (or noted for the
    // caller to do so): made once per entry, since the table changes only here and
    // upper-casing twice changes nothing more.
    std::string_view entry_replacement(int index)
    {
        std::string& made = replacements_[static_cast<std::size_t>(index)];
        if (changes_ != nullptr) {
            changes_->set(static_cast<std::size_t>(index));
        }
        if (made.empty()) {
            if (changes_ == nullptr) {
                table_.upper_case(index);
            }
            for (char c : table_.text(index)) {
                made.push_back(upper(c));
            }
            made.append("\r\n");
        }
        return made;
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

    // Copied text: letters a to z in capitals. With CR LF line ends the line ends go as they
    // are; without carriage returns each newline goes out as CR LF.
    template <bool CrLf>
    __attribute__((always_inline)) void copy(const char* first, const char* last)
    {
        while (first < last) {
            const std::size_t room = (out_capacity_ - used_) / (CrLf ? 1 : 2);
            if (room < 64) {
                flush();
                continue;
            }
            const std::size_t n = std::min(room, static_cast<std::size_t>(last - first));
            char* o = out_base_ + used_;
            char* const start = o;
            std::size_t i = 0;
#if defined(__SSE2__)
            const __m128i before_a = _mm_set1_epi8('a' - 1);
            const __m128i after_z = _mm_set1_epi8('z' + 1);
            const __m128i case_bit = _mm_set1_epi8(0x20);
            if constexpr (CrLf) {
                // Thirty-two bytes a step: one 256-bit step in the copy of the engine built for
                // processors that have them, two of 128 bits in the others.
                using Bytes32 = char __attribute__((vector_size(32)));
                for (; i + 32 <= n; i += 32) {
                    Bytes32 v;
                    std::memcpy(&v, first + i, 32);
                    const Bytes32 lower = (v >= 'a') & (v <= 'z');
                    v ^= lower & 0x20;
                    std::memcpy(o + i, &v, 32);
                }
                for (; i + 16 <= n; i += 16) {
                    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + i));
                    const __m128i lower = _mm_and_si128(_mm_cmpgt_epi8(v, before_a), _mm_cmplt_epi8(v, after_z));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i),
                                     _mm_xor_si128(v, _mm_and_si128(lower, case_bit)));
                }
                // The last few bytes of the run by one more step of 16, where that many can be
                // read: the bytes stored past the run fall in the room kept beyond the capacity
                // and are written over by whatever comes next.
                if (i < n && first + i + 16 <= input_end_) {
                    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + i));
                    const __m128i lower = _mm_and_si128(_mm_cmpgt_epi8(v, before_a), _mm_cmplt_epi8(v, after_z));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i),
                                     _mm_xor_si128(v, _mm_and_si128(lower, case_bit)));
                    i = n;
                }
                o += i;
            } else {
                // Sixteen bytes at a time: capitals by comparison, then the text between line
                // feeds stored in runs, a CR put in front of each line feed. Stores may run up
                // to 16 bytes past the end; out_ has room for that.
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
            }
#endif
            for (; i < n; ++i) {
                const char c = first[i];
                if constexpr (!CrLf) {
                    *o = '\r';
                    o += c == '\n';
                }
                *o++ = upper(c);
            }
            used_ += static_cast<std::size_t>(o - start);
            first += n;
        }
    }

    void put(std::string_view bytes)
    {
        if (out_capacity_ - used_ < bytes.size()) {
            flush();
        }
        std::memcpy(out_base_ + used_, bytes.data(), bytes.size());
        used_ += bytes.size();
    }

    // The output is built in the sink's own buffer where it has one (the file writer's), else
    // in out_; from the start of each block to its end, so that the sink never holds bytes
    // not yet counted while others may write to it.
    void acquire()
    {
        const std::span<char> room = sink_.space(least_room);
        if (room.size() >= least_room) {
            direct_ = true;
            out_base_ = room.data();
            out_capacity_ = room.size() - 64;
        } else {
            direct_ = false;
            out_.resize(own_capacity + 64); // made the first time a sink has no buffer to lend
            out_base_ = out_.data();
            out_capacity_ = own_capacity;
        }
    }

    void release()
    {
        if (used_ > 0) {
            if (direct_) {
                sink_.wrote(used_);
            } else {
                sink_.write_dos(std::string_view(out_base_, used_));
            }
            used_ = 0;
        }
    }

    void flush()
    {
        release();
        acquire();
    }

    // The longest line an entry can equal, and the shortest colour entry a longer line than
    // one piece is compared with.
    static constexpr std::size_t entry_limit = entry_capacity;
    static constexpr std::size_t long_colour = piece_limit;

    TextSink& sink_;
    TemplateTable& table_;
    NameIndex names_;
    PieceObserver* observer_;
    bool long_line_types_ = false; // a FROM line type longer than one piece
    bool long_colours_ = false;    // a FROM colour of 24 bytes or more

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
    TableChanges* changes_ = nullptr; // where TO entries written are noted instead
    RewriteTally* tally_ = nullptr;   // what the rewrite did, for a report
    bool entry_code_two_ = false;     // the line after "LAYER" was group code 2

    rewrite_marks::Kernel kernel_ = rewrite_marks::best_kernel();
    std::vector<std::uint64_t> nl_bits_;
    std::vector<std::uint64_t> stop_bits_;
    std::size_t marked_words_ = 0;

    std::string pending_;
    std::string scratch_;
    std::string replacement_;
    std::vector<std::string> replacements_;
    std::vector<char> out_;
    const char* input_end_ = nullptr; // the end of the bytes process() works on: copy may read up to it
    char* out_base_ = nullptr;
    std::size_t out_capacity_ = 0;
    std::size_t used_ = 0;
    bool direct_ = false;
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

std::optional<RewriteSnapshot> BlockRewriter::snapshot() const
{
    return engine_->snapshot();
}

void BlockRewriter::restore(const RewriteSnapshot& state)
{
    engine_->restore(state);
}

std::uint64_t BlockRewriter::pieces() const
{
    return engine_->pieces();
}

void BlockRewriter::note_table_changes(TableChanges* changes)
{
    engine_->note_table_changes(changes);
}

void BlockRewriter::tally_into(RewriteTally* tally)
{
    engine_->tally_into(tally);
}

void apply_table_changes(TemplateTable& table, const TableChanges& changes)
{
    const int end = static_cast<int>(std::min<std::size_t>(changes.span(), static_cast<std::size_t>(table.slots())));
    for (int i = 0; i < end; ++i) {
        if (changes.test(static_cast<std::size_t>(i))) {
            table.upper_case(i);
        }
    }
}

std::uint64_t rewrite_pass(DosTextReader& drawing, TextSink& out, TemplateTable& table, PieceObserver* observer,
                           RewriteTally* tally, TableChanges* noted)
{
    // Raw blocks: CR LF text is worked on and copied as it lies, not first taken apart.
    BlockRewriter engine(out, table, observer);
    engine.note_table_changes(noted);
    engine.tally_into(tally);
    std::string_view block;
    while (drawing.read_raw_block(block)) {
        engine.feed(block);
    }
    return engine.finish();
}

void rewrite_layers(DosTextReader& drawing, TextSink& out, TemplateTable& table, PieceObserver* observer)
{
    rewrite_pass(drawing, out, table, observer, nullptr, nullptr);
}
