/*
 * Splits the drawing into pieces, then walks them with a state machine that swaps layer names,
 * line types and colours by the rows of a template table. A row is six entries: FROM name, line
 * type and colour, then TO name, line type and colour. A marker line arms an action, and
 * lines_since_marker tells which later line it applies to. Steps A to E run on the first piece of
 * a line, and later pieces share its fate. The table changes too: the TO names and line types that
 * get used are put in capitals in place.
 */
#include "tests/dxf/line_by_line/reference_rewrite.h"

#include "dxf/line_by_line/layer_rewrite.h"
#include "platform/dos_text.h"

#include <algorithm>
#include <vector>

namespace {

struct Piece {
    std::string text;
    bool newline = false;
};

std::string upper(std::string_view text)
{
    std::string out;
    for (char c : text) {
        out.push_back(to_upper_ascii(c));
    }
    return out;
}

std::string crlf(std::string_view text)
{
    return std::string(text) + "\r\n";
}

} // namespace

std::string reference_rewrite(std::string_view drawing, TemplateTable& table, std::uint64_t* pieces)
{
    DosTextReader reader = DosTextReader::from_bytes(std::string(drawing));
    // Gathered in full first, because the checks below look ahead to the pieces that follow.
    std::vector<Piece> all;
    TextPiece piece;
    while (reader.read_piece(piece)) {
        all.push_back({std::string(piece.text), piece.newline});
    }
    if (pieces != nullptr) {
        *pieces = all.size();
    }

    RewriteState state = RewriteState::Idle;
    ArmedAction action = ArmedAction::NoAction;
    long long lines_since_marker = 0; // wide: never wraps
    bool clayer_seen = false;
    int to_linetype_index = 0;
    int to_colour_index = 0;
    bool line_start = true;
    bool last_gone = false;
    const int count = table.entry_count;

    auto name_scan = [&](const std::string& text) {
        // The first matching row wins whatever the case, so a row "walls" after a row "WALLS" is
        // never reached.
        for (int k = 0; 6 * k < count && k < 400; ++k) {
            if (equal_ignoring_case(text, table.text(6 * k))) {
                return k;
            }
        }
        return -1;
    };

    std::string out;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const std::string& text = all[i].text;
        bool line_replaced = false;
        std::string written;
        if (!line_start) {
            // A later piece of a long line: if the start was replaced or dropped, the rest goes
            // too and nothing is written for it.
            line_replaced = last_gone;
        } else {
            // A line whose line end comes as a separate empty piece still counts as whole, and so
            // does a last line without a line end.
            const bool whole = all[i].newline || i + 1 == all.size() || (all[i + 1].text.empty() && all[i + 1].newline);
            // A line longer than one piece is compared whole, up to 255 bytes (no template
            // entry is longer); the piece stays what the markers see. Colours of such a line
            // are compared with FROM colours of 24 bytes or more only.
            std::string value = text;
            bool long_line = false;
            if (!whole) {
                std::string line = text;
                for (std::size_t j = i + 1; j < all.size(); ++j) {
                    line += all[j].text;
                    if (all[j].newline) {
                        break;
                    }
                }
                // A line over 255 bytes is never compared, though step E can still drop it.
                if (line.size() <= 255) {
                    value = line;
                    long_line = true;
                }
            }
            // Markers come before values, so a value that reads as a marker acts as one: "  8"
            // followed by "LAYER" starts a table entry and step A is passed over.
            if (whole) {
                if (equal_ignoring_case(text, "$CLAYER")) {
                    clayer_seen = true;
                }
                if (text == "  8") {
                    action = ArmedAction::EntityLayerName;
                    state = RewriteState::EntityLayer;
                    lines_since_marker = 0;
                }
                if (equal_ignoring_case(text, "LAYER")) {
                    action = ArmedAction::LayerEntryName;
                    state = RewriteState::LayerEntry;
                    lines_since_marker = 0;
                    clayer_seen = false;
                }
                // Armed only once step B has matched the name; the line type in turn waits for
                // step C, so a "  6" ahead of the " 62" is left alone.
                if (state == RewriteState::LayerColour && text == " 62") {
                    action = ArmedAction::LayerEntryColour;
                    lines_since_marker = 0;
                }
                if (state == RewriteState::LayerLineType && text == "  6") {
                    action = ArmedAction::LayerEntryLineType;
                    lines_since_marker = 0;
                }
                if (state == RewriteState::EntityOverrides) {
                    if (text == "  6") {
                        action = ArmedAction::DropOverride;
                        lines_since_marker = 0;
                    }
                    if (text == " 62") {
                        action = ArmedAction::DropOverride;
                        lines_since_marker = 0;
                    }
                }
            }
            // Disarming means one marker gives at most one replacement, and step E cannot drop it.
            // The replacement brings its own CR LF, so a matched last line gains a line end.
            auto success = [&](const std::string& replacement) {
                written = replacement;
                line_replaced = true;
                action = ArmedAction::NoAction;
                lines_since_marker = 0;
            };
            const bool comparable = whole || long_line;
            // A
            if (comparable && !line_replaced && action == ArmedAction::EntityLayerName &&
                state == RewriteState::EntityLayer && lines_since_marker == 1) {
                const int k = name_scan(value);
                if (k >= 0) {
                    table.upper_case(6 * k + 3);
                    success(crlf(table.text(6 * k + 3)));
                    // Without a match the state stays EntityLayer and the entity keeps its "  6"
                    // and " 62" lines. After $CLAYER they are kept even on a match, until the next
                    // LAYER line.
                    state = clayer_seen ? RewriteState::Idle : RewriteState::EntityOverrides;
                }
            }
            // B
            if (comparable && !line_replaced && action == ArmedAction::LayerEntryName &&
                state == RewriteState::LayerEntry && lines_since_marker == 2) {
                const int k = name_scan(value);
                if (k >= 0) {
                    table.upper_case(6 * k + 3);
                    success(crlf(table.text(6 * k + 3)));
                    // The FROM colour and line type may match in any row, but their replacements
                    // come from the row that matched the name.
                    to_linetype_index = 6 * k + 4;
                    to_colour_index = 6 * k + 5;
                    state = RewriteState::LayerColour;
                }
            }
            // C
            if (comparable && !line_replaced && action == ArmedAction::LayerEntryColour &&
                state == RewriteState::LayerColour && lines_since_marker == 1) {
                const long long length = static_cast<long long>(value.size());
                for (int k = 0; 6 * k + 2 < count && k < 400; ++k) {
                    const std::string_view from = table.text(6 * k + 2);
                    if (long_line && from.size() < 24) {
                        continue;
                    }
                    // At least one leading blank is required. For "     5" (6 bytes) and FROM "5",
                    // blanks is 6 - 1 = 5 and it matches; a bare "5" is compared with " 5" and
                    // does not. TO "12" then gets 4 blanks, which keeps the 6 bytes.
                    const long long blanks = std::max(1LL, length - static_cast<long long>(from.size()));
                    if (equal_ignoring_case(value,
                                            std::string(static_cast<std::size_t>(blanks), ' ') + std::string(from))) {
                        const std::string_view to = table.text(to_colour_index);
                        const long long to_blanks = std::max(1LL, length - static_cast<long long>(to.size()));
                        success(crlf(std::string(static_cast<std::size_t>(to_blanks), ' ') + upper(to)));
                        state = RewriteState::LayerLineType;
                        break;
                    }
                }
            }
            // D
            if (comparable && !line_replaced && action == ArmedAction::LayerEntryLineType &&
                state == RewriteState::LayerLineType && lines_since_marker == 1) {
                for (int k = 0; 6 * k + 1 < count && k < 400; ++k) {
                    if (equal_ignoring_case(value, table.text(6 * k + 1))) {
                        table.upper_case(to_linetype_index);
                        success(crlf(table.text(to_linetype_index)));
                        state = RewriteState::Idle;
                        break;
                    }
                }
            }
            // E
            if (action == ArmedAction::DropOverride && lines_since_marker < 2) {
                // Drops the marker at count 0 and its value at count 1, since written is still
                // empty.
                line_replaced = true;
            }
        }
        ++lines_since_marker;
        if (line_replaced) {
            out += written;
        } else {
            // Text that is kept goes out in capitals, and its line end becomes CR LF whatever it
            // was.
            out += upper(text);
            if (all[i].newline) {
                out += "\r\n";
            }
        }
        last_gone = line_replaced;
        line_start = all[i].newline;
    }
    return out;
}
