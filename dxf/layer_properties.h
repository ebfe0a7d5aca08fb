// The properties of a layer that today's drawings keep beside its name, line type and colour:
// true colour (group 420), lineweight (370), plot flag (290), transparency (the entry's xdata
// of "AcCmTransparency", a 1071 value) and description (xdata of "AcAecLayerStandard": an empty
// 1000 string, then the text as a second 1000). A template row may give any of them for its TO
// layer; what the batch tool's options do with entities moved to a TO layer (--bylayer) and
// with layers nothing uses (--purge) goes with them to the translation by group code.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

struct StoredPair;

inline constexpr std::string_view transparency_app = "AcCmTransparency";
inline constexpr std::string_view description_app = "AcAecLayerStandard";

struct LayerProperties {
    std::optional<std::uint32_t> true_colour; // 0xRRGGBB
    std::optional<int> lineweight;            // hundredths of a millimetre, or -3: the default
    std::optional<int> transparency;          // whole per cent, 0 to 90
    std::optional<bool> plot;
    std::optional<std::string> description;

    bool any() const { return true_colour || lineweight || transparency || plot || description; }
    bool operator==(const LayerProperties&) const = default;
};

// The properties rows give, indexed by row from 0; rows past its end give none.
using RowProperties = std::vector<LayerProperties>;

// What a LAYER entry holds, read from its tags (xdata included); a property it does not hold
// stays empty.
LayerProperties entry_properties(const std::vector<StoredPair>& pairs);

// The values a layer has where its entry holds none: lineweight -3, plotted, opaque, no
// description (and no true colour).
LayerProperties with_defaults(LayerProperties held);

// The lineweights the format knows: 0, 5, 9, ... 211, and -3 for the default.
bool valid_lineweight(int value);
// "#RRGGBB" (hexadecimal digits in either case).
std::optional<std::uint32_t> parse_true_colour(std::string_view text);
std::string true_colour_text(std::uint32_t rgb); // "#RRGGBB"
// A whole per cent as the 1071 value CAD programs write (0x02000000 and the opacity 0..255),
// and back (none where the value holds no transparency).
std::int32_t transparency_value(int percent);
std::optional<int> transparency_percent(long value);

// The release number of an $ACADVER value ("AC1015": 1015), -1 where there is none.
int release_of(std::string_view acadver);
// The first property given in `p` that a drawing of that release cannot hold, by its column
// name ("to true colour"); empty where it can hold them all. Read line by line, it holds none.
std::string property_not_held(const LayerProperties& p, int release, bool line_by_line);

// What --bylayer takes from the entities moved to a TO layer, so that they take the layer's.
enum ByLayer : unsigned {
    ByLayerLineweight = 1,   // 370
    ByLayerTransparency = 2, // 440
    ByLayerPlotStyle = 4,    // 390 and 380
    ByLayerMaterial = 8,     // 347
    ByLayerAll = 15,
};
// "lineweight,transparency,plotstyle,material" in any order and case, or "all"; the mask,
// or none with `error` naming the word not understood.
std::optional<unsigned> parse_bylayer(std::string_view list, std::string& error);

// What a purge must know: every layer name (in capitals) and every handle something in the
// drawing refers to a layer by.
struct LayerUses {
    std::unordered_set<std::string> names;
    std::unordered_set<std::uint64_t> handles;
};

// Beyond the template's six entries a row: what a translation by group code also does.
struct TranslationExtras {
    std::shared_ptr<const RowProperties> properties; // null: none
    unsigned bylayer = 0;                            // ByLayer bits
    bool purge = false;                              // LAYER entries nothing uses go
    std::shared_ptr<const LayerUses> uses;           // for the purge: found before the plan

    // A row gives a property, or the purge is asked for: a drawing read line by line is refused.
    bool needs_group_codes() const;
};
