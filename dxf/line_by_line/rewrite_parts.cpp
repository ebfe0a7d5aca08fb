#include "dxf/line_by_line/rewrite_parts.h"

#include "dxf/held_drawing.h"
#include "dxf/part_size.h"
#include "dxf/rewrite_tally.h"
#include "platform/processors.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Room asked for beyond a part's expected output, and the reads past a part's nominal end to
// its line end (a line is short: a few KiB read past the end, not a part's worth).
constexpr std::size_t step_bytes = std::size_t{16} << 10;
constexpr std::size_t tail_step = std::size_t{4} << 10;

std::error_code last_error()
{
    return {errno, std::generic_category()};
}

// The rewritten bytes of one part, kept until this thread writes them out.
class PartSink : public TextSink {
public:
    void clear() { used_ = 0; }
    // Room for about `bytes` of rewritten text without growing on the way.
    void expect(std::size_t bytes) { room(bytes + bytes / 8 + step_bytes); }
    std::string_view bytes() const { return {buffer_.data(), used_}; }
    std::size_t size() const { return used_; }

    void write(std::string_view text) override
    {
        for (char c : text) {
            room(2);
            if (c == '\n') {
                buffer_[used_++] = '\r';
            }
            buffer_[used_++] = c;
        }
    }
    void write_dos(std::string_view bytes) override
    {
        room(bytes.size());
        std::memcpy(buffer_.data() + used_, bytes.data(), bytes.size());
        used_ += bytes.size();
    }
    std::span<char> space(std::size_t at_least) override
    {
        room(std::max(at_least, step_bytes));
        return {buffer_.data() + used_, buffer_.size() - used_};
    }
    void wrote(std::size_t n) override { used_ += std::min(n, buffer_.size() - used_); }

private:
    void room(std::size_t n)
    {
        if (buffer_.size() - used_ < n) {
            buffer_.resize(std::max(buffer_.size() + buffer_.size() / 2, used_ + n));
        }
    }

    std::vector<char> buffer_;
    std::size_t used_ = 0;
};

// A helper's engine writes into the sink of whichever part it works on.
class PartOfSink : public TextSink {
public:
    TextSink* to = nullptr;
    void write(std::string_view text) override { to->write(text); }
    void write_dos(std::string_view bytes) override { to->write_dos(bytes); }
    std::span<char> space(std::size_t at_least) override { return to->space(at_least); }
    void wrote(std::size_t n) override { to->wrote(n); }
};

// Where the line "  8" first ends in text that begins at a line start (its line end
// included); npos where it has none.
std::size_t after_first_layer_marker(std::string_view text)
{
    const auto marker_at = [&](std::size_t i) -> std::size_t {
        const std::string_view rest = text.substr(i);
        if (rest.starts_with("  8\n")) {
            return i + 4;
        }
        if (rest.starts_with("  8\r\n")) {
            return i + 5;
        }
        return std::string_view::npos;
    };
    if (const std::size_t end = marker_at(0); end != std::string_view::npos) {
        return end;
    }
    for (std::size_t at = text.find("\n  8"); at != std::string_view::npos; at = text.find("\n  8", at + 1)) {
        if (const std::size_t end = marker_at(at + 1); end != std::string_view::npos) {
            return end;
        }
    }
    return std::string_view::npos;
}

// One part of the drawing, from its reading by a helper to its writing by the main thread.
struct Part {
    std::uint64_t number = 0;
    std::uint64_t free_for = 0; // the part that may take this slot next
    bool done = false;
    std::condition_variable freed; // its helper waits here for the slot

    std::vector<char> input;
    std::uint64_t input_at = 0; // the file offset of input[0]
    std::uint64_t begin = 0;    // the part's text: [begin, end) of the file
    std::uint64_t end = 0;
    bool empty = false;    // no line starts in it: the part before takes its bytes
    bool last = false;     // the text ends with it (end of file or Ctrl-Z)
    bool overlong = false; // no line end within twice the part's size
    bool failed = false;   // the helper could not finish it (no memory)
    std::error_code read_error;

    RewriteSnapshot guess;
    std::uint64_t mark_at = 0; // the file offset where its first "  8" line ends
    std::size_t mark_out = 0;  // and the rewritten bytes up to there
    std::optional<RewriteSnapshot> mark_state;
    std::optional<RewriteSnapshot> end_state;
    TableChanges head_changes; // TO entries written before mark_at, and after it
    TableChanges tail_changes;
    RewriteTally head_tally; // what was counted before mark_at, and after it (only
    RewriteTally tail_tally; // where the run counts)
    std::uint64_t pieces = 0;
    PartSink out;

    // The file offset of a byte of `input`.
    std::uint64_t offset_of(const void* byte) const
    {
        return input_at + static_cast<std::uint64_t>(static_cast<const char*>(byte) - input.data());
    }

    std::string_view text(std::uint64_t from, std::uint64_t to) const
    {
        return {input.data() + (from - input_at), static_cast<std::size_t>(to - from)};
    }
};

class PartsRun {
public:
    PartsRun(int fd, std::uint64_t size, DosTextWriter& out, TemplateTable& table, PieceObserver* observer,
             const PartsPlan& plan, RewriteTally* tally, TableChanges* noted, DrawingReads* reads)
        : fd_(fd), size_(size), out_(out), table_(table), observer_(observer), tally_(tally), noted_(noted),
          reads_(reads), part_bytes_(std::max<std::size_t>(plan.part_bytes_for(size), 16)),
          part_count_((size + part_bytes_ - 1) / part_bytes_)
    {
        const unsigned helpers = std::max(1u, plan.helpers);
        // A part in each helper's hands, and two written or waiting to be.
        slots_.resize(static_cast<std::size_t>(helpers) + 2);
        for (std::size_t i = 0; i < slots_.size(); ++i) {
            slots_[i] = std::make_unique<Part>();
            slots_[i]->free_for = i;
        }
        try {
            for (unsigned i = 0; i < helpers; ++i) {
                threads_.emplace_back([this] { help(); });
            }
        } catch (const std::system_error&) {
            // Fewer helpers than asked for; with none at all the main thread goes on alone.
        }
    }

    ~PartsRun() { stop(); }

    PartsOutcome run()
    {
        if (observer_ != nullptr) {
            notify_ = observer_->first_piece();
        }
        BlockRewriter own(own_sink_, table_, nullptr);
        own.note_table_changes(&changes_);
        own.tally_into(tally_); // what is rewritten here is counted straight away
        RewriteSnapshot state;
        std::uint64_t at = 0; // the text before this is written
        bool finished = false;
        bool alone = threads_.empty();
        bool own_as_is = false; // the engine here already stands at `at`, as it is
        for (std::uint64_t k = 0; k < part_count_ && !finished && !alone; ++k) {
            Part& part = wait_for(k);
            if (part.read_error) {
                outcome_.error = part.read_error;
                break;
            }
            if (part.failed || part.overlong || (!part.empty && part.begin != at) ||
                (!part.empty && !part.last && !part.end_state)) {
                alone = true;
                break;
            }
            if (!part.empty) {
                if (reads_ != nullptr) {
                    reads_->bytes_at(part.begin, part.text(part.begin, part.end));
                }
                const bool line_start = take(part, own, state);
                tell(outcome_.pieces += part.pieces);
                at = part.end;
                if (!line_start) {
                    // Not at a line start after all: the engine goes on from where it is, as
                    // it would in one pass.
                    own_as_is = alone = true;
                    break;
                }
            }
            finished = part.last;
            release(k, state);
        }
        stop();
        if (alone && !outcome_.error) {
            outcome_.alone = true;
            if (!own_as_is) {
                own.restore(state);
            }
            go_on_alone(own, at);
        }
        if (noted_ != nullptr) {
            *noted_ |= changes_;
        } else {
            apply_table_changes(table_, changes_);
        }
        outcome_.opened = true;
        return outcome_;
    }

private:
    // Writes the part out, the helper's bytes where its guess of `state` (or, failing that, its
    // state after the head) was right, else rewritten here, and moves `state` to the part's
    // end. False where the engine here was left inside a line (it then holds the rest).
    bool take(const Part& part, BlockRewriter& own, RewriteSnapshot& state)
    {
        if (part.guess == state) {
            out_.write_through(part.out.bytes());
            changes_ |= part.head_changes;
            changes_ |= part.tail_changes;
            if (tally_ != nullptr) {
                tally_->merge(part.head_tally);
                tally_->merge(part.tail_tally);
            }
            state = part.end_state.value_or(state);
            ++outcome_.taken;
            return true;
        }
        own.restore(state);
        std::uint64_t from = part.begin;
        if (part.mark_state) {
            own.feed(part.text(part.begin, part.mark_at));
            from = part.mark_at;
            if (own.snapshot() == part.mark_state) {
                out_.write_through(part.out.bytes().substr(part.mark_out));
                changes_ |= part.tail_changes;
                if (tally_ != nullptr) {
                    tally_->merge(part.tail_tally);
                }
                state = part.end_state.value_or(state);
                ++outcome_.mended;
                return true;
            }
        }
        own.feed(part.text(from, part.end));
        if (part.last) {
            own.finish();
        }
        ++outcome_.redone;
        const std::optional<RewriteSnapshot> left = own.snapshot();
        if (!left && !part.last) {
            return false;
        }
        state = left.value_or(state);
        return true;
    }

    // ---- the helpers' side

    void help()
    {
        PartOfSink sink;
        std::optional<BlockRewriter> engine;
        while (true) {
            std::unique_lock lock(mutex_);
            if (stopping_ || next_part_ >= part_count_) {
                return;
            }
            const std::uint64_t k = next_part_++;
            Part& part = slot(k);
            part.freed.wait(lock, [&] { return stopping_ || part.free_for == k; });
            if (stopping_) {
                return;
            }
            part.number = k;
            part.guess = latest_;
            lock.unlock();
            try {
                if (!engine) {
                    engine.emplace(sink, table_, nullptr);
                }
                prepare(part);
                read(part);
                if (!part.read_error && !part.empty && !part.overlong) {
                    rewrite(part, *engine, sink);
                }
            } catch (const std::exception&) {
                part.failed = true; // no memory: the main thread does this part itself
            }
            lock.lock();
            part.done = true;
            part_done_.notify_one(); // only the main thread waits for parts
        }
    }

    static void prepare(Part& part)
    {
        part.empty = part.last = part.overlong = part.failed = false;
        part.read_error.clear();
        part.mark_state.reset();
        part.end_state.reset();
        part.head_changes.reset();
        part.tail_changes.reset();
        part.pieces = 0;
        part.out.clear();
    }

    // Reads part k from one byte before its nominal start, to find where its first line
    // starts, to the line end at or after its nominal end, where the next part's first line
    // starts. Both ends are found the same way by the two parts that share them.
    void read(Part& part)
    {
        const std::uint64_t k = part.number;
        const std::uint64_t nominal = k * part_bytes_;
        const std::uint64_t nominal_end = std::min<std::uint64_t>(nominal + part_bytes_, size_);
        part.input_at = k == 0 ? 0 : nominal - 1;
        const auto length = static_cast<std::size_t>(nominal_end - part.input_at);
        // Room for the usual run over the nominal end too, so that it does not move the bytes.
        part.input.reserve(length + std::min(tail_step, part_bytes_));
        part.input.resize(length);
        if (!fill(part, 0, length)) {
            return;
        }
        const bool to_the_end = nominal_end == size_;
        if (k == 0) {
            part.begin = 0;
        } else {
            const void* nl = std::memchr(part.input.data(), '\n', length);
            const std::uint64_t line_end = nl != nullptr ? part.offset_of(nl) : size_;
            if (!to_the_end && line_end >= nominal_end - 1) {
                part.empty = true; // its bytes all belong to a line that began before it
                return;
            }
            part.begin = std::min(line_end + 1, size_);
        }
        if (to_the_end) {
            part.end = size_;
            part.last = true;
        } else if (part.input.back() == '\n') {
            part.end = nominal_end;
        } else {
            // The line that runs over the nominal end, to its line end.
            while (true) {
                const std::uint64_t more_at = part.input_at + part.input.size();
                if (more_at >= size_) {
                    part.end = size_;
                    part.last = true;
                    break;
                }
                if (more_at - nominal_end >= part_bytes_) {
                    part.overlong = true;
                    return;
                }
                const std::size_t more = static_cast<std::size_t>(
                    std::min<std::uint64_t>(std::min(tail_step, part_bytes_), size_ - more_at));
                const std::size_t old = part.input.size();
                part.input.resize(old + more);
                if (!fill(part, old, more)) {
                    return;
                }
                const void* nl = std::memchr(part.input.data() + old, '\n', more);
                if (nl != nullptr) {
                    part.end = part.offset_of(nl) + 1;
                    break;
                }
            }
        }
        // A Ctrl-Z ends the text.
        const std::string_view text = part.text(part.begin, part.end);
        const std::size_t z = text.find(ctrl_z);
        if (z != std::string_view::npos) {
            part.end = part.begin + z;
            part.last = true;
        }
    }

    bool fill(Part& part, std::size_t at, std::size_t n)
    {
        std::size_t got = 0;
        part.read_error = read_at(fd_, part.input.data() + at, n, part.input_at + at, got);
        if (!part.read_error && got < n) {
            part.read_error = std::make_error_code(std::errc::io_error); // the file shrank
        }
        return !part.read_error;
    }

    void rewrite(Part& part, BlockRewriter& engine, PartOfSink& sink)
    {
        sink.to = &part.out;
        part.out.expect(static_cast<std::size_t>(part.end - part.begin));
        engine.restore(part.guess);
        const std::uint64_t start = engine.pieces();
        const std::string_view text = part.text(part.begin, part.end);
        const std::size_t mark = after_first_layer_marker(text);
        engine.note_table_changes(&part.head_changes);
        if (tally_ != nullptr) {
            part.head_tally.clear();
            part.tail_tally.clear();
            engine.tally_into(&part.head_tally);
        }
        std::string_view rest = text;
        if (mark != std::string_view::npos) {
            engine.feed(text.substr(0, mark));
            part.mark_state = engine.snapshot();
            part.mark_at = part.begin + mark;
            part.mark_out = part.out.size();
            engine.note_table_changes(&part.tail_changes);
            if (tally_ != nullptr) {
                engine.tally_into(&part.tail_tally);
            }
            rest = text.substr(mark);
        }
        engine.feed(rest);
        if (part.last) {
            engine.finish();
        } else {
            part.end_state = engine.snapshot();
        }
        part.pieces = engine.pieces() - start;
        engine.note_table_changes(nullptr);
        engine.tally_into(nullptr);
        sink.to = nullptr;
    }

    // ---- the main thread's side

    Part& slot(std::uint64_t k) { return *slots_[static_cast<std::size_t>(k % slots_.size())]; }

    Part& wait_for(std::uint64_t k)
    {
        Part& part = slot(k);
        std::unique_lock lock(mutex_);
        part_done_.wait(lock, [&] { return part.done && part.number == k; });
        return part;
    }

    void release(std::uint64_t k, const RewriteSnapshot& state)
    {
        Part& part = slot(k);
        std::lock_guard lock(mutex_);
        part.done = false;
        part.free_for = k + slots_.size();
        latest_ = state;
        part.freed.notify_all();
    }

    void stop()
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            for (const auto& part : slots_) {
                part->freed.notify_all();
            }
        }
        for (std::thread& thread : threads_) {
            thread.join();
        }
        threads_.clear();
    }

    // The observer hears of every piece it asked for up to `pieces`, in order.
    void tell(std::uint64_t pieces)
    {
        while (notify_ != 0 && notify_ <= pieces) {
            const std::uint64_t next = observer_->before_piece(notify_);
            notify_ = next > notify_ ? next : 0;
        }
    }

    // The rest of the text from `at`, read and rewritten here, in blocks.
    void go_on_alone(BlockRewriter& own, std::uint64_t at)
    {
        const std::uint64_t start = own.pieces();
        std::vector<char> block(std::size_t{256} << 10);
        while (at < size_) {
            std::size_t got = 0;
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), size_ - at));
            outcome_.error = read_at(fd_, block.data(), want, at, got);
            if (!outcome_.error && got < want) {
                outcome_.error = std::make_error_code(std::errc::io_error);
            }
            if (outcome_.error) {
                return;
            }
            std::string_view text(block.data(), got);
            if (reads_ != nullptr) {
                reads_->bytes_at(at, text);
            }
            const std::size_t z = text.find(ctrl_z);
            own.feed(text.substr(0, z));
            tell(outcome_.pieces + (own.pieces() - start));
            if (z != std::string_view::npos) {
                break;
            }
            at += got;
        }
        own.finish();
        outcome_.pieces += own.pieces() - start;
        tell(outcome_.pieces);
    }

    int fd_;
    std::uint64_t size_;
    DosTextWriter& out_;
    TemplateTable& table_;
    PieceObserver* observer_;
    RewriteTally* tally_;
    TableChanges* noted_; // where the TO entries written go instead of the table
    DrawingReads* reads_; // told the bytes in order
    std::size_t part_bytes_;
    std::uint64_t part_count_;
    WriterSink own_sink_{out_};

    std::mutex mutex_;
    std::condition_variable part_done_;
    std::vector<std::unique_ptr<Part>> slots_;
    std::uint64_t next_part_ = 0;
    bool stopping_ = false;
    RewriteSnapshot latest_; // where the last part taken left the engine: the helpers' guess
    std::vector<std::thread> threads_;

    TableChanges changes_;
    std::uint64_t notify_ = 0;
    PartsOutcome outcome_;
};

} // namespace

PartsPlan PartsPlan::for_this_machine()
{
    PartsPlan plan;
    const unsigned processors = usable_processors();
    plan.helpers = processors > 1 ? std::min(processors - 1, 4u) : 0;
    return plan;
}

std::size_t PartsPlan::part_bytes_for(std::uint64_t drawing_bytes) const
{
    return static_cast<std::size_t>(smaller_parts_for(drawing_bytes, part_bytes, helpers, parts_per_helper));
}

PartsOutcome rewrite_in_parts(const std::filesystem::path& drawing, DosTextWriter& out, TemplateTable& table,
                              PieceObserver* observer, const PartsPlan& plan, RewriteTally* tally)
{
    PartsOutcome outcome;
    const int fd = open_input_file(drawing, outcome.error);
    if (fd < 0) {
        return outcome;
    }
    outcome = rewrite_in_parts(fd, out, table, observer, plan, tally);
    ::close(fd);
    return outcome;
}

PartsOutcome rewrite_in_parts(int fd, DosTextWriter& out, TemplateTable& table, PieceObserver* observer,
                              const PartsPlan& plan, RewriteTally* tally, TableChanges* noted, DrawingReads* reads)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        PartsOutcome outcome;
        outcome.error = last_error();
        return outcome;
    }
    PartsRun parts(fd, static_cast<std::uint64_t>(info.st_size), out, table, observer, plan, tally, noted, reads);
    return parts.run();
}
