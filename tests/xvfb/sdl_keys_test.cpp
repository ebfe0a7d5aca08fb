// SDL's keyboard events as the keyboard's bytes, without a window.
#include "platform/sdl/sdl_backend.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

namespace {

// Builds a key press by hand, so no window or real keyboard is needed. Nothing is remembered
// between calls: a Shift press earlier in a sequence does not mark the next key as shifted, so a
// case that needs a modifier has to pass it in mod, as "shifted letter" does.
SDL_Event keydown(SDL_Keycode sym, Uint16 mod = KMOD_NONE)
{
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = sym;
    // The scancode is looked up from the keycode through SDL's current key map, which keeps the
    // two fields consistent; a keycode that the map lacks gives SDL_SCANCODE_UNKNOWN.
    e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
    e.key.keysym.mod = mod;
    return e;
}

// Builds the text event that SDL sends beside a key press when the key types something. The string
// is UTF-8 and may hold several characters, as "ab1" does.
SDL_Event text(const char* utf8)
{
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // At most one byte less than the buffer's size is copied, which keeps the last byte out of the
    // text; strncpy pads a shorter string with zeros and cuts a longer one off, even inside a
    // multi-byte character.
    std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
    return e;
}

// Starts from keydown() so that a release carries the same keycode and scancode as its press, then
// changes both fields that tell the two apart. The modifiers are always KMOD_NONE.
SDL_Event keyup(SDL_Keycode sym)
{
    SDL_Event e = keydown(sym);
    e.type = SDL_KEYUP;
    e.key.state = SDL_RELEASED;
    return e;
}

// Flattens keys into plain integers that a case can list and gtest can print. An ordinary key
// gives one number, a key whose first is 0 adds its scan, and key_character adds the character:
// Up, then x, then é becomes 0, 72, 'x', key_character, 0xE9. The scan of a key whose first is not
// 0 is left out, so these tests do not check it.
std::vector<int> bytes(const std::vector<KeyBytes>& keys)
{
    std::vector<int> out;
    for (KeyBytes k : keys) {
        out.push_back(k.first);
        if (k.first == 0) {
            out.push_back(k.scan);
        }
        if (k.first == key_character) {
            out.push_back(static_cast<int>(k.character));
        }
    }
    return out;
}

// What a sequence of queued events gives, each event seeing the one queued after it.
std::vector<int> translate(const std::vector<SDL_Event>& events)
{
    std::vector<KeyBytes> keys;
    for (std::size_t i = 0; i < events.size(); ++i) {
        // The last event has no successor and gets a null pointer, which the case "keypad 8 off,
        // last event" exercises. For keypad 7 the next event decides: followed by the text "7" the
        // press adds nothing and the result is just '7', while followed by its release it gives 0,
        // 71.
        const SDL_Event* following = i + 1 < events.size() ? &events[i + 1] : nullptr;
        // One event may yield no key, one or several, so the results are appended in order, not
        // matched one to one with the events.
        for (KeyBytes k : keys_for_event(events[i], following)) {
            keys.push_back(k);
        }
    }
    return bytes(keys);
}

// One row of the table: a whole event sequence and the flattened form, as bytes() writes it, of
// all the keys it must give. An empty expected list means that the sequence must produce no key at
// all.
struct Case {
    const char* what;
    std::vector<SDL_Event> events;
    std::vector<int> expected;
};

TEST(SdlKeys, EventsGiveTheKeyboardsBytes)
{
    const Case cases[] = {
        // A printable key comes as a key-down and its text: the text alone is the character,
        // so Shift and Caps Lock are whatever the text says.
        {"letter", {keydown(SDLK_a), text("a"), keyup(SDLK_a)}, {'a'}},
        {"shifted letter", {keydown(SDLK_LSHIFT), keydown(SDLK_b, KMOD_LSHIFT), text("B")}, {'B'}},
        {"caps lock letter", {keydown(SDLK_c, KMOD_CAPS), text("C")}, {'C'}},
        {"shifted digit", {keydown(SDLK_1, KMOD_LSHIFT), text("!")}, {'!'}},
        {"space", {keydown(SDLK_SPACE), text(" ")}, {' '}},
        {"tilde", {text("~")}, {'~'}},
        {"several characters in one text", {text("ab1")}, {'a', 'b', '1'}},
        {"ctrl letter types nothing", {keydown(SDLK_a, KMOD_LCTRL)}, {}},
        {"characters beyond ASCII are keys of their own",
         {text("\xC3\xA9x\xE2\x82\xAC")},
         {key_character, 0xE9, 'x', key_character, 0x20AC}},
        {"bytes that are not UTF-8 mean nothing", {text("\xC3(x")}, {'(', 'x'}},
        {"Shift+Tab", {keydown(SDLK_TAB, KMOD_LSHIFT)}, {0, 15}},
        {"enter", {keydown(SDLK_RETURN)}, {13}},
        {"keypad enter", {keydown(SDLK_KP_ENTER)}, {13}},
        {"backspace", {keydown(SDLK_BACKSPACE)}, {8}},
        {"escape", {keydown(SDLK_ESCAPE)}, {27}},
        {"tab", {keydown(SDLK_TAB)}, {9}},
        {"F1", {keydown(SDLK_F1)}, {0, 59}},
        {"F10", {keydown(SDLK_F10)}, {0, 68}},
        // F11 and Alt+Enter switch the window to fullscreen and back: no key for the program.
        {"F11 is the window's", {keydown(SDLK_F11)}, {}},
        {"shift F11 too", {keydown(SDLK_F11, KMOD_LSHIFT)}, {}},
        {"alt enter is the window's", {keydown(SDLK_RETURN, KMOD_LALT)}, {}},
        {"right alt keypad enter too", {keydown(SDLK_KP_ENTER, KMOD_RALT)}, {}},
        {"ctrl enter is still Enter", {keydown(SDLK_RETURN, KMOD_LCTRL)}, {13}},
        {"F11 between two keys", {keydown(SDLK_UP), keydown(SDLK_F11), keydown(SDLK_DOWN)}, {0, 72, 0, 80}},
        {"F12", {keydown(SDLK_F12)}, {0, 134}},
        {"home", {keydown(SDLK_HOME)}, {0, 71}},
        {"up", {keydown(SDLK_UP)}, {0, 72}},
        {"page up", {keydown(SDLK_PAGEUP)}, {0, 73}},
        {"left", {keydown(SDLK_LEFT)}, {0, 75}},
        {"right", {keydown(SDLK_RIGHT)}, {0, 77}},
        {"end", {keydown(SDLK_END)}, {0, 79}},
        {"down", {keydown(SDLK_DOWN)}, {0, 80}},
        {"page down", {keydown(SDLK_PAGEDOWN)}, {0, 81}},
        {"insert", {keydown(SDLK_INSERT)}, {0, 82}},
        {"delete", {keydown(SDLK_DELETE)}, {0, 83}},
        {"a held arrow repeats", {keydown(SDLK_DOWN), keydown(SDLK_DOWN)}, {0, 80, 0, 80}},
        {"modifier alone", {keydown(SDLK_LSHIFT), keydown(SDLK_NUMLOCKCLEAR)}, {}},
        {"key release", {keyup(SDLK_F1)}, {}},
        // The keypad: with NumLock on its digit follows as text, with NumLock off no text
        // comes and the key moves the cursor.
        {"keypad 7, NumLock on", {keydown(SDLK_KP_7), text("7"), keyup(SDLK_KP_7)}, {'7'}},
        {"keypad 7, NumLock off", {keydown(SDLK_KP_7), keyup(SDLK_KP_7)}, {0, 71}},
        {"keypad 8 off, last event", {keydown(SDLK_KP_8)}, {0, 72}},
        {"keypad 9 off", {keydown(SDLK_KP_9), keyup(SDLK_KP_9)}, {0, 73}},
        {"keypad 4 off", {keydown(SDLK_KP_4), keyup(SDLK_KP_4)}, {0, 75}},
        {"keypad 5 off means nothing", {keydown(SDLK_KP_5), keyup(SDLK_KP_5)}, {}},
        {"keypad 6 off", {keydown(SDLK_KP_6), keyup(SDLK_KP_6)}, {0, 77}},
        {"keypad 1 off", {keydown(SDLK_KP_1), keyup(SDLK_KP_1)}, {0, 79}},
        {"keypad 2 off", {keydown(SDLK_KP_2), keyup(SDLK_KP_2)}, {0, 80}},
        {"keypad 3 off", {keydown(SDLK_KP_3), keyup(SDLK_KP_3)}, {0, 81}},
        {"keypad 0 off", {keydown(SDLK_KP_0), keyup(SDLK_KP_0)}, {0, 82}},
        {"keypad point off", {keydown(SDLK_KP_PERIOD), keyup(SDLK_KP_PERIOD)}, {0, 83}},
        {"keypad point on", {keydown(SDLK_KP_PERIOD), text(".")}, {'.'}},
        {"keypad 0 on", {keydown(SDLK_KP_0), text("0")}, {'0'}},
        {"keypad plus", {keydown(SDLK_KP_PLUS), text("+")}, {'+'}},
        {"keypad moves, then a letter",
         {keydown(SDLK_KP_2), keyup(SDLK_KP_2), keydown(SDLK_x), text("x")},
         {0, 80, 'x'}},
    };
    for (const Case& c : cases) {
        // EXPECT_EQ lets the loop go on after a mismatch, so one run reports every failing row,
        // each labelled by its what text.
        EXPECT_EQ(translate(c.events), c.expected) << c.what;
    }
}

} // namespace
