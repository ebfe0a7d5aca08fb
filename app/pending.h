// The pending continuations of the program. The screens hand control to each other as nested
// calls that may go on without bound (every cursor move enters a further grid key loop). Each
// such call is kept here as an entry instead of a C++ stack frame: a step that enters the next
// screen pushes what it still has to do, then the screen; when the innermost key loop reads Esc
// its entry is popped and the one below runs on. So the order of events on Esc is that of the
// nested calls, and no number of key presses can exhaust the C++ stack.
//
// Contract for every handler: pushing an entry is a call that happens later. Whatever the
// screen does after a nested call is its own entry, pushed before the call; nothing may
// follow a push in the same handler.
#pragma once

#include <cstddef>
#include <cstdint>

enum class Pending : std::uint8_t {
    GridKeyLoop,    // a grid_key_loop reads its next key (an outer loop, once Esc ends the inner)
    MoveRightStep4, // move right, step 4: look at cursor_column again
    MoveLeftStep4,  // move left, step 4: likewise
    MenuKeyLoop,    // root_menu reads its next key (shown, or hidden after Esc)
    MenuDispatch,   // root_menu's dispatch compares menu_selection with `arg` .. menu_item_count again
    StartupEnd,     // start-up: one key, closegraph, exit code 1
};

// Pushes an entry. `arg` is the item number for MenuDispatch (0 to 31), else 0. Consecutive
// GridKeyLoop entries are kept together with a count; every one of them still costs its own
// Esc. An entry takes one byte, a run of up to 31 grid loops included.
void push_pending(Pending kind, std::uint8_t arg = 0);
// Removes the top entry (the innermost loop that has just ended).
void pop_pending();
// Number of entries, a run of grid loops counted as many entries as it holds.
std::size_t pending_depth();
// Memory held by the stack itself, in bytes (for tests and benchmarks).
std::size_t pending_bytes();
void clear_pending();

// Ends the program with this exit code once the running handler returns (confirmed quit).
void end_program(int exit_code);

// Runs the top entry until the stack is empty or end_program is called. Returns the exit
// code given to end_program, or `fallback` when the stack ran empty.
int run_pending(int fallback);

// Convenience: "call grid_key_loop", as the last step of a handler.
inline void grid_key_loop()
{
    push_pending(Pending::GridKeyLoop);
}

// For tests and tools that watch the control flow: called after every push and before every
// pop with the entry's kind and the depth it has (or had) on the stack. One observer at a
// time; nullptr removes it. clear_pending keeps it.
enum class PendingChange : std::uint8_t { Pushed, Popped };
using PendingObserver = void (*)(PendingChange change, Pending kind, std::size_t depth);
void set_pending_observer(PendingObserver observer);

// Each handler runs one step of its entry with the entry on top of the stack. Defined by the
// screens that own them: grid/ (grid loop, move steps), dialogs/ (menu), app/ (start-up end).
void grid_key_loop_step(); // reads one key; Esc pops the entry
void move_right_step4();   // pops its entry, then runs step 4
void move_left_step4();
void menu_key_loop_step();              // reads one key
void menu_dispatch_step(int next_item); // pops its entry, compares from next_item on
void startup_end_step();                // pops its entry, one key, closegraph, end_program(1)
