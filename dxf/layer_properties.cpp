/*
 * Turns the stored tags of a layer entry into a set of optional properties and converts single
 * values between their text or packed form and plain numbers. An empty optional means "not given"
 * throughout, which is different from a given zero or false. Numeric tags go through one strict
 * parser, and a value it refuses leaves its property as it was. The remaining functions work on
 * such sets or on option text: they fill in defaults, find a property that a drawing release
 * cannot hold, and decide whether a translation needs group codes. Nothing here keeps state
 * between calls.
 */
#include "dxf/layer_properties.h"

#include "dxf/group_code/group_code_scan.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

namespace {

// Accepts a decimal number with blanks around it. `value` may be overwritten even when the result
// is false, so callers read it only after true.
bool whole(std::string_view text, long& value)
{
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    if (text.empty() || text.size() > 12) {
        return false;
    }
    // strtol needs a terminating NUL, which a string_view does not promise.
    const std::string copy(text);
    char* end = nullptr;
    value = std::strtol(copy.c_str(), &end, 10);
    return end != nullptr && *end == '\0';
}

} // namespace

LayerProperties entry_properties(const std::vector<StoredPair>& pairs)
{
    LayerProperties p;
    bool in_102 = false;
    std::string app; // the xdata application whose values come
    int strings = 0; // 1000 strings of the description's application so far
    for (const StoredPair& pair : pairs) {
        long value = 0;
        if (pair.code == 102) {
            // A value beginning with '{' opens a bracketed group and any other 102 value closes
            // it; the tags between are skipped, so their codes are not taken for the layer's own.
            in_102 = !pair.value.empty() && pair.value[0] == '{';
            continue;
        }
        if (in_102) {
            continue;
        }
        if (pair.code == 1001) {
            // From here until the next 1001 the tags belong to this application, so the switch
            // below is not reached for them. The string count starts again with each application.
            app = upper_ascii(pair.value);
            strings = 0;
            continue;
        }
        if (!app.empty()) {
            if (app == upper_ascii(transparency_app) && pair.code == 1071 && whole(pair.value, value)) {
                if (const auto percent = transparency_percent(value)) {
                    p.transparency = *percent;
                }
            } else if (app == upper_ascii(description_app) && pair.code == 1000 && ++strings == 2) {
                // Only the second string is kept: for "" then "Walls" the count reaches 2 at
                // "Walls", and a third string changes nothing.
                p.description = pair.value;
            }
            continue;
        }
        switch (pair.code) {
        case 420:
            if (whole(pair.value, value)) {
                p.true_colour = static_cast<std::uint32_t>(value) & 0xFFFFFF;
            }
            break;
        case 370:
            if (whole(pair.value, value)) {
                p.lineweight = static_cast<int>(value);
            }
            break;
        case 290:
            if (whole(pair.value, value)) {
                p.plot = value != 0;
            }
            break;
        default:
            break;
        }
    }
    return p;
}

// Tests presence, not value, so a held plot flag of false or a transparency of 0 survives. True
// colour stays empty.
LayerProperties with_defaults(LayerProperties held)
{
    if (!held.lineweight) {
        held.lineweight = -3;
    }
    if (!held.plot) {
        held.plot = true;
    }
    if (!held.transparency) {
        held.transparency = 0;
    }
    if (!held.description) {
        held.description = std::string();
    }
    return held;
}

bool valid_lineweight(int value)
{
    static constexpr std::array<int, 25> values = {-3, 0,  5,  9,  13, 15,  18,  20,  25,  30,  35,  40, 50,
                                                   53, 60, 70, 80, 90, 100, 106, 120, 140, 158, 200, 211};
    return std::find(values.begin(), values.end(), value) != values.end();
}

std::optional<std::uint32_t> parse_true_colour(std::string_view text)
{
    // The exact length leaves six digits, so the result always fits in 24 bits.
    if (text.size() != 7 || text[0] != '#') {
        return std::nullopt;
    }
    std::uint32_t rgb = 0;
    for (const char c : text.substr(1)) {
        int digit = 0;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return std::nullopt;
        }
        // Each digit moves the earlier ones up four bits: "#00001F" gives 1, then 1 * 16 + 15 =
        // 31.
        rgb = rgb * 16 + static_cast<std::uint32_t>(digit);
    }
    return rgb;
}

std::string true_colour_text(std::uint32_t rgb)
{
    char text[16];
    std::snprintf(text, sizeof text, "#%06X", rgb & 0xFFFFFF);
    return text;
}

// Opacity is kept in 0..255, 255 opaque: a per cent p is int((1 - p/100) * 255), as the CAD
// programs and ezdxf compute it, and reads back as the nearest whole per cent.
std::int32_t transparency_value(int percent)
{
    // The cast cuts the fraction off: 50 per cent gives 127.5, kept as 127, and the result is
    // 0x0200007F. A percent above 100 could make alpha negative and spoil the flag bits.
    const int alpha = static_cast<int>((1.0 - percent / 100.0) * 255);
    return 0x02000000 | alpha;
}

std::optional<int> transparency_percent(long value)
{
    // Without this bit a plain 0 would read as opacity 0, that is 100 per cent transparent.
    if ((value & 0x02000000) == 0) {
        return std::nullopt;
    }
    const double alpha = static_cast<double>(value & 0xFF);
    // Adding 0.5 before the cast rounds to nearest: opacity 127 gives about 50.2, hence 50.
    return static_cast<int>((1.0 - alpha / 255.0) * 100.0 + 0.5);
}

int release_of(std::string_view acadver)
{
    if (acadver.size() < 3 || (acadver[0] != 'A' && acadver[0] != 'a') || (acadver[1] != 'C' && acadver[1] != 'c')) {
        return -1;
    }
    int n = 0;
    std::size_t i = 2;
    // The bound on n stops the loop before an int can overflow; whatever follows the digits read
    // is ignored.
    for (; i < acadver.size() && acadver[i] >= '0' && acadver[i] <= '9' && n < 100000; ++i) {
        n = n * 10 + (acadver[i] - '0');
    }
    return i == 2 ? -1 : n;
}

// The order of the tests decides which property is named when several cannot be held. A release of
// -1 lies below both limits, so any given property is refused, as in line-by-line reading.
std::string property_not_held(const LayerProperties& p, int release, bool line_by_line)
{
    const int r2000 = 1015, r2004 = 1018;
    const bool since_2000 = !line_by_line && release >= r2000;
    const bool since_2004 = !line_by_line && release >= r2004;
    if (p.true_colour && !since_2004) {
        return "to true colour";
    }
    if (p.lineweight && !since_2000) {
        return "to lineweight";
    }
    if (p.transparency && !since_2004) {
        return "to transparency";
    }
    if (p.plot && !since_2000) {
        return "to plot";
    }
    if (p.description && !since_2000) {
        return "to description";
    }
    return {};
}

std::optional<unsigned> parse_bylayer(std::string_view list, std::string& error)
{
    unsigned mask = 0;
    while (true) {
        const std::size_t comma = list.find(',');
        // Without a comma, npos makes substr take the whole rest. An empty list or a trailing
        // comma yields an empty word, which is refused below.
        const std::string word = upper_ascii(list.substr(0, comma));
        if (word == "ALL") {
            // Bits are joined with OR, so repeated words do no harm: "lineweight,material" gives 1
            // | 8 = 9.
            mask |= ByLayerAll;
        } else if (word == "LINEWEIGHT") {
            mask |= ByLayerLineweight;
        } else if (word == "TRANSPARENCY") {
            mask |= ByLayerTransparency;
        } else if (word == "PLOTSTYLE") {
            mask |= ByLayerPlotStyle;
        } else if (word == "MATERIAL") {
            mask |= ByLayerMaterial;
        } else {
            error = "--bylayer: '" + std::string(list.substr(0, comma)) +
                    "' is none of lineweight, transparency, plotstyle, material, all";
            return std::nullopt;
        }
        if (comma == std::string_view::npos) {
            return mask;
        }
        list.remove_prefix(comma + 1);
    }
}

// The bylayer mask alone does not make this true.
bool TranslationExtras::needs_group_codes() const
{
    if (purge) {
        return true;
    }
    // The null test must come first, as the rows may be absent; rows that give no property do not
    // count.
    return properties &&
           std::any_of(properties->begin(), properties->end(), [](const LayerProperties& p) { return p.any(); });
}
