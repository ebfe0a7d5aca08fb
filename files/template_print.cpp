#include "files/template_print.h"

#include "platform/display_text.h"

#include <algorithm>
#include <string_view>

namespace {

constexpr int filled_width = 17; // names and line types are filled with dots to this width

// The listing as the program writes it, newlines bare; the printer stream is a text stream,
// so each of them goes out as CR LF.
std::string listing_text(const TemplateTable& table)
{
    std::string text;
    // "Bata" is how the title line has always read; printed listings are compared with it.
    text += "  Ver.2(Bata)";
    text += "        S T R A V I K O N          ";
    text += listing_maker_notice;
    text += "\n\n\n\n\n";
    text += "       *** LAYER INFO FROM ***                 *** LAYER INFO TO ***";
    text += "\n\n\n";
    text += "Layer Name       Line Type       Clr    Layer Name       Line Type       Clr";
    text += "\n\n";

    const int count = std::clamp<int>(table.entry_count, 0, table_slots);
    int column = 1; // 1 to 3 the FROM side, 4 to 6 the TO side
    int group = 1;  // every 18th entry, every third whole row, ends a group
    for (int k = 0; k < count; ++k) {
        const std::string_view entry = table.text(k);
        text += entry;
        if (column != 3 && column != 6) {
            // Filled by the characters the name shows, not its bytes: a UTF-8 name lines up.
            const auto shown = static_cast<int>(glyphs_for_display(entry, table_text_encoding()).size());
            for (int n = shown; n < filled_width; ++n) {
                text += '.';
            }
            // A name or line type is printed whole, the line running on. One of 17 to 23
            // characters is followed directly by the next piece, as listings have always
            // been; a longer one (slots hold up to 255 bytes) gets one blank after it, so that
            // it stays apart from what follows.
            if (shown > short_entry) {
                text += ' ';
            }
        }
        if (column == 3) {
            text += "     ";
        }
        if (column == 6) {
            text += "\n\n";
            column = 0;
        }
        if (group == 18) {
            text += "\n\n";
            group = 0;
        }
        ++column;
        ++group;
    }
    return text;
}

} // namespace

std::string format_listing(const TemplateTable& table)
{
    const std::string text = listing_text(table);
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        if (c == '\n') {
            out += '\r';
        }
        out += c;
    }
    return out;
}

void write_listing(std::ostream& out, const TemplateTable& table)
{
    const std::string text = format_listing(table);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}
