// The stack of pending continuations and the driver that runs it.
#include "app/pending.h"

#include <vector>

namespace {

// One entry in 32 bits: the kind in the low 3 bits, above them the repeat count of a run of
// grid loops or the item number of a dispatch.
constexpr std::uint32_t kind_bits = 3;
constexpr std::uint32_t kind_mask = (1u << kind_bits) - 1;
constexpr std::uint32_t max_payload = (1u << (32 - kind_bits)) - 1;

struct Stack {
    std::vector<std::uint32_t> entries;
    std::size_t depth = 0;
    bool ended = false;
    int exit_code = 0;
};

Stack& stack()
{
    static Stack s;
    return s;
}

Pending kind_of(std::uint32_t entry)
{
    return static_cast<Pending>(entry & kind_mask);
}

std::uint32_t payload_of(std::uint32_t entry)
{
    return entry >> kind_bits;
}

std::uint32_t make_entry(Pending kind, std::uint32_t payload)
{
    return (payload << kind_bits) | static_cast<std::uint32_t>(kind);
}

} // namespace

void push_pending(Pending kind, std::uint8_t arg)
{
    auto& s = stack();
    ++s.depth;
    if (kind == Pending::GridKeyLoop) {
        if (!s.entries.empty() && kind_of(s.entries.back()) == Pending::GridKeyLoop &&
            payload_of(s.entries.back()) < max_payload) {
            s.entries.back() = make_entry(kind, payload_of(s.entries.back()) + 1);
            return;
        }
        s.entries.push_back(make_entry(kind, 1));
        return;
    }
    s.entries.push_back(make_entry(kind, arg));
}

void pop_pending()
{
    auto& s = stack();
    if (s.entries.empty()) {
        return;
    }
    --s.depth;
    std::uint32_t top = s.entries.back();
    if (kind_of(top) == Pending::GridKeyLoop && payload_of(top) > 1) {
        s.entries.back() = make_entry(Pending::GridKeyLoop, payload_of(top) - 1);
        return;
    }
    s.entries.pop_back();
    // Give memory back once a long run of nested loops has been left.
    if (s.entries.capacity() > 4096 && s.entries.size() * 4 < s.entries.capacity()) {
        s.entries.shrink_to_fit();
    }
}

std::size_t pending_depth()
{
    return stack().depth;
}

std::size_t pending_bytes()
{
    return stack().entries.capacity() * sizeof(std::uint32_t);
}

void clear_pending()
{
    auto& s = stack();
    s.entries.clear();
    s.entries.shrink_to_fit();
    s.depth = 0;
    s.ended = false;
    s.exit_code = 0;
}

void end_program(int exit_code)
{
    stack().ended = true;
    stack().exit_code = exit_code;
}

int run_pending(int fallback)
{
    auto& s = stack();
    while (!s.ended && !s.entries.empty()) {
        std::uint32_t top = s.entries.back();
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
