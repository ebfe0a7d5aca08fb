// The stack of pending continuations and the driver that runs it.
//
// Memory: every key press in the grid pushes at most two entries (move right from column 1
// pushes its step 4 and the nested loop), so the entries are one byte each and live in chunks
// of their own: the stack never copies itself as it grows, and an Esc that empties a chunk
// gives it back (one chunk is kept aside so that a key pressed to and fro across a chunk
// boundary does not allocate each time).
#include "app/pending.h"

#include <memory>
#include <vector>

namespace {

// One entry in a byte: the kind in the low 3 bits, above them the repeat count of a run of
// grid loops (1 to 31) or the item number of a dispatch.
constexpr unsigned kind_bits = 3;
constexpr unsigned kind_mask = (1u << kind_bits) - 1;
constexpr unsigned max_payload = (1u << (8 - kind_bits)) - 1;

constexpr std::size_t chunk_size = 4096;
struct Chunk {
    std::uint8_t bytes[chunk_size];
};

struct Stack {
    std::vector<std::unique_ptr<Chunk>> chunks; // the last one is the top
    std::size_t top_used = 0;                   // bytes used in the top chunk
    std::unique_ptr<Chunk> spare;
    std::size_t depth = 0;
    bool ended = false;
    int exit_code = 0;
    PendingObserver observer = nullptr;

    bool empty() const { return chunks.empty(); }
    std::uint8_t& top() { return chunks.back()->bytes[top_used - 1]; }

    void push(std::uint8_t entry)
    {
        if (chunks.empty() || top_used == chunk_size) {
            chunks.push_back(spare ? std::move(spare) : std::make_unique<Chunk>());
            top_used = 0;
        }
        chunks.back()->bytes[top_used++] = entry;
    }

    void pop()
    {
        if (--top_used > 0) {
            return;
        }
        spare = std::move(chunks.back());
        chunks.pop_back();
        top_used = chunks.empty() ? 0 : chunk_size;
        if (chunks.capacity() > 1024 && chunks.size() * 4 < chunks.capacity()) {
            chunks.shrink_to_fit();
        }
    }
};

Stack& stack()
{
    static Stack s;
    return s;
}

Pending kind_of(std::uint8_t entry)
{
    return static_cast<Pending>(entry & kind_mask);
}

unsigned payload_of(std::uint8_t entry)
{
    return static_cast<unsigned>(entry) >> kind_bits;
}

std::uint8_t make_entry(Pending kind, unsigned payload)
{
    return static_cast<std::uint8_t>((payload << kind_bits) | static_cast<unsigned>(kind));
}

} // namespace

void push_pending(Pending kind, std::uint8_t arg)
{
    auto& s = stack();
    ++s.depth;
    if (kind == Pending::GridKeyLoop) {
        if (!s.empty() && kind_of(s.top()) == Pending::GridKeyLoop && payload_of(s.top()) < max_payload) {
            s.top() = make_entry(kind, payload_of(s.top()) + 1);
        } else {
            s.push(make_entry(kind, 1));
        }
    } else {
        s.push(make_entry(kind, arg & max_payload));
    }
    if (s.observer != nullptr) {
        s.observer(PendingChange::Pushed, kind, s.depth);
    }
}

void pop_pending()
{
    auto& s = stack();
    if (s.empty()) {
        return;
    }
    std::uint8_t top = s.top();
    if (s.observer != nullptr) {
        s.observer(PendingChange::Popped, kind_of(top), s.depth);
    }
    --s.depth;
    if (kind_of(top) == Pending::GridKeyLoop && payload_of(top) > 1) {
        s.top() = make_entry(Pending::GridKeyLoop, payload_of(top) - 1);
        return;
    }
    s.pop();
}

std::size_t pending_depth()
{
    return stack().depth;
}

std::size_t pending_bytes()
{
    const auto& s = stack();
    std::size_t chunks = s.chunks.size() + (s.spare ? 1 : 0);
    return chunks * sizeof(Chunk) + s.chunks.capacity() * sizeof(s.chunks[0]);
}

void clear_pending()
{
    auto& s = stack();
    s.chunks.clear();
    s.chunks.shrink_to_fit();
    s.spare.reset();
    s.top_used = 0;
    s.depth = 0;
    s.ended = false;
    s.exit_code = 0;
}

void end_program(int exit_code)
{
    stack().ended = true;
    stack().exit_code = exit_code;
}

void set_pending_observer(PendingObserver observer)
{
    stack().observer = observer;
}

int run_pending(int fallback)
{
    auto& s = stack();
    while (!s.ended && !s.empty()) {
        std::uint8_t top = s.top();
        switch (kind_of(top)) {
        case Pending::GridKeyLoop:
            grid_key_loop_step();
            break;
        case Pending::MoveRightStep4:
            move_right_step4();
            break;
        case Pending::MoveLeftStep4:
            move_left_step4();
            break;
        case Pending::MenuKeyLoop:
            menu_key_loop_step();
            break;
        case Pending::MenuDispatch:
            menu_dispatch_step(static_cast<int>(payload_of(top)));
            break;
        case Pending::StartupEnd:
            startup_end_step();
            break;
        }
    }
    return s.ended ? s.exit_code : fallback;
}
