// The stack of pending continuations: long runs of key presses through the real grid, and
// the stack's own bookkeeping.
#include "app/pending.h"
#include "tests/grid/grid_fixture.h"

#include <gtest/gtest.h>

#include <vector>

using namespace grid_fixture;
using session::Result;
using session::Session;

namespace {

// `presses` keys of `pattern`, then Esc until the program has ended (at most `escapes`).
session::KeySource presses_then_escapes(std::vector<KeyBytes> pattern, std::size_t presses, std::size_t escapes)
{
    std::size_t n = 0;
    return [pattern = std::move(pattern), presses, escapes, n]() mutable -> std::optional<KeyBytes> {
        if (n < presses) {
            return pattern[n++ % pattern.size()];
        }
        if (n < presses + escapes) {
            ++n;
            return KeyBytes{27, 0};
        }
        return std::nullopt;
    };
}

} // namespace

TEST(PendingStack, MillionKeyPressesKeepMemoryAndStackDepthBounded)
{
    struct Case {
        const char* name;
        std::vector<KeyBytes> pattern;
        std::size_t bytes_per_key; // the most the stack may hold per press
    };
    // Right and Left between columns 1 and 2 push two entries a press (the move's remainder
    // and its loop); Down and Up push one loop each, kept together as runs.
    const Case cases[] = {
        {"Right Left", {session::key("Right"), session::key("Left")}, 2},
        {"Down Up", {session::key("Down"), session::key("Up")}, 1},
    };
    constexpr std::size_t presses = 1'000'000;
    for (const Case& c : cases) {
        Session s;
        s.set_trace(false);
        Result r = s.run_grid(presses_then_escapes(c.pattern, presses, 3 * presses), template_of(3));
        EXPECT_FALSE(r.script_ran_out) << c.name << ": Esc presses end every loop";
        EXPECT_EQ(r.exit_code, 1) << c.name;
        EXPECT_GE(r.max_pending_depth, presses) << c.name;
        EXPECT_LE(r.max_pending_bytes, c.bytes_per_key * presses + 64 * 1024) << c.name;
        EXPECT_EQ(r.first_key_frame, r.last_key_frame) << c.name << ": the C++ stack grew";
        EXPECT_EQ(pending_depth(), 0u) << c.name;
        EXPECT_LE(pending_bytes(), 8 * 1024u) << c.name << ": the Esc presses give the memory back";
    }
}

namespace {

std::vector<Pending> popped;

// Pops everything, noting the kinds in the order they come off.
void pop_all()
{
    popped.clear();
    set_pending_observer([](PendingChange change, Pending kind, std::size_t) {
        if (change == PendingChange::Popped) {
            popped.push_back(kind);
        }
    });
    // As many pops as entries were counted in, and no more: a stack that lost entries must
    // fail here, not loop.
    for (std::size_t n = pending_depth(); n > 0; --n) {
        pop_pending();
    }
    set_pending_observer(nullptr);
}

} // namespace

TEST(PendingStack, RunsOfGridLoopsCostOneEscEach)
{
    clear_pending();
    push_pending(Pending::StartupEnd);
    for (int i = 0; i < 100; ++i) {
        push_pending(Pending::GridKeyLoop);
    }
    push_pending(Pending::MoveRightStep4);
    push_pending(Pending::GridKeyLoop);
    push_pending(Pending::MenuDispatch, 5);
    EXPECT_EQ(pending_depth(), 104u);
    EXPECT_LE(pending_bytes(), 4096u + 64u) << "a run of 100 loops takes a few bytes";

    pop_all();
    ASSERT_EQ(popped.size(), 104u);
    EXPECT_EQ(popped[0], Pending::MenuDispatch);
    EXPECT_EQ(popped[1], Pending::GridKeyLoop);
    EXPECT_EQ(popped[2], Pending::MoveRightStep4);
    for (std::size_t i = 3; i < 103; ++i) {
        EXPECT_EQ(popped[i], Pending::GridKeyLoop) << i;
    }
    EXPECT_EQ(popped[103], Pending::StartupEnd);
    EXPECT_EQ(pending_depth(), 0u);
    pop_pending(); // on an empty stack: nothing
    EXPECT_EQ(pending_depth(), 0u);
}

TEST(PendingStack, EntriesComeBackInOrderAcrossManyChunks)
{
    clear_pending();
    constexpr std::size_t pairs = 20'000;
    for (std::size_t i = 0; i < pairs; ++i) {
        push_pending(i % 2 == 0 ? Pending::MoveLeftStep4 : Pending::MoveRightStep4);
        push_pending(Pending::GridKeyLoop);
    }
    EXPECT_EQ(pending_depth(), 2 * pairs);
    const std::size_t full = pending_bytes();
    EXPECT_GE(full, 2 * pairs);
    EXPECT_LE(full, 2 * pairs + 16 * 1024);

    pop_all();
    ASSERT_EQ(popped.size(), 2 * pairs);
    for (std::size_t i = 0; i < pairs; ++i) {
        const std::size_t pushed = pairs - 1 - i;
        ASSERT_EQ(popped[2 * i], Pending::GridKeyLoop) << i;
        ASSERT_EQ(popped[2 * i + 1], pushed % 2 == 0 ? Pending::MoveLeftStep4 : Pending::MoveRightStep4) << i;
    }
    EXPECT_LE(pending_bytes(), 2 * 4096u) << "the chunks go back as the stack empties";
}
