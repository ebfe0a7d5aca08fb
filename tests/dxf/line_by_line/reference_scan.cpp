/*
 * Takes the pieces through states 0, 2, 3 and 4: waiting for a TABLE line, for a LAYER line, for
 * the layer count, then reading entries. Within a table, record counts the pieces since the last
 * LAYER line, and that position alone tells name, colour and line type apart.
 */
#include "tests/dxf/line_by_line/reference_scan.h"

#include "platform/dos_text.h"

#include <algorithm>
#include <cstdint>

namespace {

std::int16_t reference_value(std::string_view text)
{
    std::size_t i = text.find_first_not_of(" \t\n\v\f\r");
    if (i == std::string_view::npos) {
        return 0;
    }
    long sign = 1, value = 0;
    if (text[i] == '-' || text[i] == '+') {
        sign = text[i] == '-' ? -1 : 1;
        ++i;
    }
    // Stopping at a million keeps value within a 32-bit long; the clamp then makes "70000" 32767.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && value < 1000000) {
        value = value * 10 + (text[i++] - '0');
    }
    return static_cast<std::int16_t>(std::clamp(sign * value, -32768L, 32767L));
}

} // namespace

std::string reference_list(std::string_view bytes)
{
    DosTextReader reader = DosTextReader::from_bytes(std::string(bytes));
    std::int16_t state = 0, record = 0, left = 0, colour = 0;
    std::string name, type, list;
    auto bump = [&] { record = static_cast<std::int16_t>(std::min(record + 1, 32767)); };
    TextPiece piece;
    while (reader.read_piece(piece)) {
        const std::string_view line = piece.text;
        if (state == 0 && line.size() >= 5 && equal_ignoring_case(line.substr(0, 5), "TABLE")) {
            state = 2;
        }
        if (state == 2 && equal_ignoring_case(line, "LAYER")) {
            state = 3;
            record = 0;
        }
        if (state == 3) {
            if (record == 2) {
                left = reference_value(line);
                state = 4;
                // Puts record past 2, 6 and 8, so no field is read until a LAYER line sets it to
                // 0.
                record = 15;
            }
            bump();
        }
        if (state == 4 && left >= 0) {
            if (equal_ignoring_case(line, "LAYER")) {
                record = 0;
            }
            if (record == 2) {
                name = std::string(line.substr(0, 23));
                // With a count of 1, left is 0 after the first name, so that entry is still
                // finished; a second name makes it -1 and nothing more is listed.
                --left;
            }
            if (record == 6) {
                colour = reference_value(line);
            }
            if (record == 8) {
                type = std::string(line.substr(0, 23));
                const std::string six = name + "\r\n" + type + "\r\n" + std::to_string(colour) + "\r\n";
                list += six + six;
            }
            bump();
        }
    }
    return list;
}
