// Key scripts: keys for the headless screen, named readably, and the one table from key names
// to the keyboard's bytes (the SDL window maps its keys through the same names).
//
// Format: tokens separated by white space (blanks, tabs, line ends).
//   "text"       types the characters of text one by one; \" stands for a double quote and
//                \\ for a backslash. Printable ASCII characters (32 to 126) and, in UTF-8,
//                any character beyond ASCII ("Tür"), which is typed as the system's keyboard
//                gives it (platform/graphics/backend.h, key_character).
//   U+XXXX       types the character with that code (hex, 4 to 6 digits, above 127).
//   Enter Esc Backspace Tab ShiftTab Space F1 .. F12 Up Down Left Right PgUp PgDn Home End Ins Del
//                the named key; names are matched ignoring case.
//   a            a single printable character other than '#' and '"' stands for itself.
//   24xDown      N times the key (or the quoted text) after the x, N from 1 to 100000.
//   shot:NAME    writes the screen as it is then to NAME.png in the screenshot folder; NAME is
//                made of letters, digits, '_', '-' and '.', and does not start with '.'.
//   # ...        a comment to the end of the line (outside quotes).
// Example:  Enter "DRAWING" Enter shot:loaded 3xDown Del "NEW" Enter Esc
#pragma once

#include "platform/graphics/backend.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The key named `name` ("F1", "PgDn", "Enter", "a"). An unknown name gives {0, 0}, which no
// key gives.
KeyBytes key_for_name(std::string_view name);
// The name of a key as a script writes it: "F1", "Enter", "a", "U+00FC"; a space is "Space". A key the
// table does not know comes out as "<0,NN>" (or "<NN>" for a character byte).
std::string name_for_key(KeyBytes key);

struct KeyStep {
    enum class Kind { Key, Shot };
    Kind kind = Kind::Key;
    KeyBytes key;     // for Kind::Key
    std::string shot; // for Kind::Shot: the name without ".png"

    friend bool operator==(const KeyStep& a, const KeyStep& b)
    {
        return a.kind == b.kind && a.key.first == b.key.first && a.key.scan == b.key.scan &&
               a.key.character == b.key.character && a.shot == b.shot;
    }
};

// Parses a whole script. On an error gives nullopt and a one-line reason that names the line
// and the token ("line 3: unknown key name 'Ent'").
std::optional<std::vector<KeyStep>> parse_key_script(std::string_view text, std::string& error);
