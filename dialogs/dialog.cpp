/*
 * Draws the message strip, note line and name field of the pop-up window, and reads a file name
 * into InputBuffer one key at a time. Positions are offsets from the screen centre. Messages are
 * painted over the window and vanish when the pixels saved in SaveUnderBuffer are put back, so the
 * save has to come before them. Name entry fills InputBuffer and input_pos, with Tab taking its
 * candidates from the folder on disk; the lookup and the not-present notice then work from that
 * same buffer. When these two report a problem, they wait for a key and run grid_key_loop before
 * returning.
 */
#include "dialogs/dialog.h"

#include "app/pending.h"
#include "app/program_state.h"
#include "grid/grid_page.h"
#include "platform/display_text.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/keyboard.h"

#include <algorithm>
#include <string>
#include <system_error>

namespace {

int centre_x()
{
    return maxx / 2;
}

int centre_y()
{
    return maxy / 2;
}

// The strip is 17 rows high, so a line of text drawn at offset 43 sits inside its outline.
void draw_strip(int half_width)
{
    setcolor(DARKGRAY);
    setfillstyle(SOLID_FILL, BLACK);
    bar3d(centre_x() - half_width, centre_y() + 37, centre_x() + half_width, centre_y() + 53, 0, 1);
}

} // namespace

void put_centred_text(const char* text, int dy)
{
    moveto(centre_x() - textwidth(text) / 2, centre_y() + dy);
    outtext(text);
}

void clear_message_strip()
{
    draw_strip(120);
}

void clear_message_strip_narrow()
{
    draw_strip(60);
}

void show_status_line(const char* text)
{
    clear_message_strip();
    setcolor(WHITE);
    put_centred_text(text, 43);
    // The work a status line announces may take a while before the next key is read.
    present_if_changed();
}

void press_any_key_to_clear()
{
    // Offset 75 lies inside the saved area, which reaches down to 100, so the restore below wipes
    // this prompt together with the message.
    setcolor(LIGHTRED);
    put_centred_text(press_any_key_text, 75);
    // Only one byte: the scan code of an extended key is left for whoever reads next.
    static_cast<void>(read_key());
    restore_popup_window();
}

// Takes 398 by 198 pixels, both corners included. Only a bare pointer is passed on, so
// SaveUnderBuffer must already be large enough; while it is empty, saving and restoring do
// nothing.
void save_popup_window()
{
    if (SaveUnderBuffer.empty()) {
        return;
    }
    getimage(centre_x() - 197, centre_y() - 97, centre_x() + 200, centre_y() + 100, SaveUnderBuffer.data());
}

void restore_popup_window()
{
    if (SaveUnderBuffer.empty()) {
        return;
    }
    // The top left corner must stay the same as in save_popup_window, or the window comes back
    // shifted.
    putimage(centre_x() - 197, centre_y() - 97, SaveUnderBuffer.data(), COPY_PUT);
}

namespace {

// The name's field on the strip: from maxx/2 - 30 as long as it fits before the strip's end;
// a longer name uses the whole strip, its end after a cut mark.
constexpr int field_cells = 18;
// At 8 pixels a cell, 29 cells run from -116 to 115, inside the strip's outline at 120 either
// side. The 18 cells from -30 end at 113; a 19th would cross the outline.
constexpr int strip_cells = 29;

void draw_name_field()
{
    clear_message_strip();
    setcolor(WHITE);
    const std::string glyphs = glyphs_for_display(InputBuffer.text(), TextEncoding::Utf8);
    if (glyphs.size() <= field_cells) {
        draw_fitted_glyphs(glyphs, centre_x() - 30, centre_y() + 43, field_cells, true);
    } else {
        draw_fitted_glyphs(glyphs, centre_x() - 116, centre_y() + 43, strip_cells, true);
    }
}

std::string upper_case(std::string_view text)
{
    std::string upper(text);
    for (char& c : upper) {
        c = to_upper_ascii(c);
    }
    return upper;
}

bool starts_ignoring_case(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && equal_ignoring_case(text.substr(0, prefix.size()), prefix);
}

bool ends_ignoring_case(std::string_view text, std::string_view suffix)
{
    // The size test comes first because the subtraction would wrap round for a text shorter than
    // the suffix.
    return text.size() >= suffix.size() && equal_ignoring_case(text.substr(text.size() - suffix.size()), suffix);
}

// Tab's walk through the names that complete what was typed before the first Tab.
struct Completion {
    std::vector<std::string> names;
    std::size_t index = 0;
    bool active = false;

    // The name Tab (forward) or Shift+Tab gives next; false where no file completes.
    bool step(bool forward, std::string_view typed, std::string_view extension)
    {
        if (!active) {
            // The folder is read once per walk; later steps ignore typed and extension. An empty
            // result leaves active false, so the next Tab searches again.
            names = name_completions(typed, extension);
            if (names.empty()) {
                return false;
            }
            active = true;
            index = forward ? 0 : names.size() - 1;
            return true;
        }
        // Adding the size before subtracting keeps the unsigned index from wrapping: with 3 names,
        // a step back from 0 gives (0 + 2) % 3 = 2.
        index = forward ? (index + 1) % names.size() : (index + names.size() - 1) % names.size();
        return true;
    }
};

std::size_t characters_of(std::string_view utf8)
{
    return decode_text(utf8, TextEncoding::Utf8).size();
}

} // namespace

// Splits at the last slash, so "plans/wa" searches "plans/" for names starting with "wa" and
// returns them with "plans/" in front and the extension removed. An empty leaf matches every
// regular file with the extension; a folder that cannot be opened gives an empty list.
std::vector<std::string> name_completions(std::string_view typed, std::string_view extension)
{
    const std::size_t slash = typed.rfind('/');
    const std::string_view folder_part =
        slash == std::string_view::npos ? std::string_view() : typed.substr(0, slash + 1);
    const std::string_view leaf = typed.substr(folder_part.size());
    const std::filesystem::path folder =
        folder_part.empty() ? std::filesystem::path(".") : std::filesystem::path(std::string(folder_part));
    struct Found {
        std::string key;
        std::string name;
    };
    std::vector<Found> found;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        std::error_code kind_error;
        // The size must be strictly greater, so that a file named with the bare extension does not
        // give an empty stem.
        if (name.size() > extension.size() && ends_ignoring_case(name, extension) && starts_ignoring_case(name, leaf) &&
            it->is_regular_file(kind_error)) {
            const std::string stem = name.substr(0, name.size() - extension.size());
            found.push_back({upper_case(stem), stem});
        }
    }
    // Directory order is unspecified. Names that differ only in case share a key, and the second
    // comparison gives them a fixed order too.
    std::sort(found.begin(), found.end(),
              [](const Found& a, const Found& b) { return a.key != b.key ? a.key < b.key : a.name < b.name; });
    std::vector<std::string> names;
    for (const Found& f : found) {
        names.push_back(std::string(folder_part) + f.name);
    }
    return names;
}

// Returns on Enter. If Enter is the very first key, InputBuffer still holds what it held before
// the call. Otherwise input_pos is one more than the number of characters entered: 3 after "AB".
void read_base_name(std::string_view extension)
{
    input_pos = 1;
    Completion completion;
    std::string typed_before_tab;
    bool scan_next = false;
    for (;;) {
        last_key = read_key();
        const bool is_scan = scan_next;
        // A 0 that itself follows a 0 is a scan code and does not announce another one.
        scan_next = last_key == 0 && !is_scan;
        if (last_key == key_enter) {
            return;
        }
        // The strip and the buffer are cleared lazily by the first key, whatever it is, and
        // Backspace throws the whole name away, not one character.
        if (last_key == key_backspace || input_pos == 1) {
            input_pos = 1;
            InputBuffer.clear();
            clear_message_strip();
            moveto(centre_x() - 30, centre_y() + 43);
            setcolor(WHITE);
        }
        const bool tab = !is_scan && last_key == key_tab;
        const bool back_tab = is_scan && last_key == scan_back_tab;
        if (tab || back_tab) {
            if (!completion.active) {
                typed_before_tab = std::string(InputBuffer.text());
            }
            if (completion.step(tab, typed_before_tab, extension)) {
                const std::string& name = completion.names[completion.index];
                // A name too long for the buffer is passed over, but the index has already moved,
                // so the next Tab goes on to the one after it.
                if (name.size() <= InputText::capacity) {
                    InputBuffer.clear();
                    InputBuffer.append(name);
                    input_pos = static_cast<std::int16_t>(std::min<std::size_t>(characters_of(name) + 1, 32767));
                    draw_name_field();
                }
            }
            continue;
        }
        // The 0 that opens Shift+Tab must not end the walk, or each Shift+Tab would start a new
        // search from the completed name.
        if (last_key != 0) {
            completion.active = false; // a key that types goes on from the name Tab gave
        }
        // The scan code after the 0 of an extended key lands here as a character of its own
        // (Up types H): name entry takes every key as it comes.
        std::string typed;
        if (last_key >= 32 && last_key <= 126) {
            typed.push_back(static_cast<char>(last_key));
        } else if (last_key == key_character && !is_scan && typed_character() >= 0xA0) {
            append_utf8(typed, typed_character());
        }
        // The capacity is checked against encoded bytes while input_pos counts characters: an é
        // adds two bytes but one position. 32767 is the largest std::int16_t.
        if (!typed.empty() && InputBuffer.size() + typed.size() <= InputText::capacity && input_pos < 32767) {
            InputBuffer.append(typed);
            ++input_pos;
            draw_name_field();
        }
    }
}

// Expects one byte per 8-pixel cell and at least one cell. With 20 glyphs in 18 cells, one cell
// goes to the cut mark and 17 glyphs remain: the last 17 after the mark if keep_end is set,
// otherwise the first 17 before it.
void draw_fitted_glyphs(std::string_view glyphs, int x, int y, int cells, bool keep_end)
{
    const auto room = static_cast<std::size_t>(cells);
    if (glyphs.size() <= room) {
        moveto(x, y);
        outtext(std::string(glyphs).c_str());
        return;
    }
    if (keep_end) {
        draw_cut_mark(x, y, true);
        moveto(x + 8, y);
        outtext(std::string(glyphs.substr(glyphs.size() - (room - 1))).c_str());
    } else {
        moveto(x, y);
        outtext(std::string(glyphs.substr(0, room - 1)).c_str());
        draw_cut_mark(x + 8 * (cells - 1), y);
    }
}

void show_box_note(std::string_view glyphs)
{
    // 46 cells between the box's inner frame lines.
    constexpr int note_cells = 46;
    constexpr int note_dy = 22;
    // Outline and fill share one colour, so the bar also erases an earlier note.
    setcolor(BLUE);
    setfillstyle(SOLID_FILL, BLUE);
    bar3d(centre_x() - 188, centre_y() + note_dy - 2, centre_x() + 188, centre_y() + note_dy + 9, 0, 1);
    setcolor(LIGHTGRAY);
    const int shown = std::min(static_cast<int>(glyphs.size()), note_cells);
    draw_fitted_glyphs(glyphs, centre_x() - 4 * shown, centre_y() + note_dy, note_cells, true);
}

// An empty result means the user has been told and the grid loop has already run. Every other
// outcome goes back to the caller, which must check match itself.
std::optional<NameLookup> look_up_typed_name()
{
    NameLookup found = look_up_name(InputBuffer.text(), ".", ExactName::CountsAsOne);
    if (found.match != NameMatch::Several) {
        return found;
    }
    // Never one picked at random: the user renames them or types a folder's path.
    std::string names;
    for (const std::filesystem::path& candidate : found.candidates) {
        if (!names.empty()) {
            names += "  ";
        }
        names += candidate.filename().string();
    }
    show_status_line(several_match_text);
    show_box_note(glyphs_for_display(names, TextEncoding::Utf8));
    press_any_key_to_clear();
    grid_key_loop();
    return std::nullopt;
}

void show_not_present(const std::filesystem::path& folder)
{
    // The notice is built in InputBuffer itself, so the typed name no longer stands there alone
    // afterwards.
    InputBuffer.append(" is not present");
    clear_message_strip();
    setcolor(YELLOW);
    const std::string notice = glyphs_for_display(InputBuffer.text(), TextEncoding::Utf8);
    const int shown = std::min(static_cast<int>(notice.size()), strip_cells);
    // Keeping the end preserves the notice's wording: its 15 characters and the cut mark leave 13
    // cells for the end of a long name.
    draw_fitted_glyphs(notice, centre_x() - 4 * shown, centre_y() + 43, strip_cells, true);
    std::error_code error;
    std::filesystem::path searched = std::filesystem::absolute(folder, error).lexically_normal();
    std::string where = searched.string();
    // Normalising "/home/." leaves "/home/", whose last slash is dropped. The size test keeps the
    // root "/" whole and guards back() against the empty path a failed absolute() gives.
    if (where.size() > 1 && where.back() == '/') {
        where.pop_back();
    }
    show_box_note(glyphs_for_display("in " + where, TextEncoding::Utf8));
    press_any_key_to_clear();
    grid_key_loop();
}
