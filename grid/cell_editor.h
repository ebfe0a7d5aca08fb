// Retyping the TO cell under the grid cursor. Started by Del in the grid key loop; the text is
// typed into the cell itself and stored when Enter is pressed. There is no cancel.
#pragma once

#include <cstdint>

// The entry edited: the TO entry of the cursor's row and column.
inline std::int16_t edit_index = 0;

// At most this many characters are taken; the rest are ignored.
inline constexpr int cell_text_limit = 16;

// Edits the cell, stores it, then enters a nested grid key loop.
void edit_cell();
