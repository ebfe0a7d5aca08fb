/*
 * Collects the layer names and handles a drawing refers to, in one pass over its pairs, for a
 * purge to hold against the layer table. The overloads that take a drawing open it and pass a
 * reader on to the loop, where each record start sets flags that decide how the pairs after it are
 * read. Results are added to the caller's LayerUses, and are complete only if the pass ended with
 * PairStatus::Pairs.
 */
#include "dxf/group_code/purge.h"

#include "dxf/drawing_way.h"
#include "platform/dos_text.h"

#include <unordered_set>

bool is_pointer_code(int code)
{
    return (code >= 320 && code <= 369) || (code >= 390 && code <= 399) || code == 480 || code == 481 || code == 1005;
}

void find_layer_uses(GroupCodeReader& reader, const DrawingSurvey& survey, LayerUses& uses)
{
    // The OBJECTS records the layers' extension dictionaries own point back at their layer:
    // no use.
    std::unordered_set<std::int64_t> owned;
    for (const SurveyedLayer& layer : survey.layers) {
        owned.insert(layer.owned_records.begin(), layer.owned_records.end());
    }
    DrawingPlace place;
    GroupPair pair;
    bool owner_known = false;
    bool layer_state = false;
    bool skip_record = false;
    bool variable = false; // a DICTIONARYVAR record
    // Names are folded to ASCII upper case, so a lookup must fold its name the same way.
    auto name = [&](std::string_view value) { uses.names.insert(upper_ascii(value)); };
    while (reader.next(pair)) {
        place.take(pair);
        if (pair.code == 0) {
            owner_known = false;
            layer_state = false;
            variable = equal_ignoring_case(pair.value, "DICTIONARYVAR");
            skip_record =
                (place.section == DrawingPlace::Section::Tables && place.table == DrawingPlace::Table::Layer) ||
                (place.section == DrawingPlace::Section::Objects && owned.count(place.record_ordinal) > 0);
            continue;
        }
        // Tested before skip_record, so xdata naming a layer counts even inside a LAYER entry or
        // an owned record.
        if (pair.code == 1003) {
            name(pair.value);
            continue;
        }
        if (skip_record) {
            continue;
        }
        // Handles are taken before xdata and 102 groups are passed over, so a 1005 in xdata still
        // counts.
        if (is_pointer_code(pair.code)) {
            std::uint64_t h = 0;
            if (parse_handle(pair.value, h)) {
                uses.handles.insert(h);
            }
        }
        if (place.in_xdata || place.in_group_102) {
            continue;
        }
        switch (place.section) {
        case DrawingPlace::Section::Header:
        case DrawingPlace::Section::Blocks:
        case DrawingPlace::Section::Entities:
            if (pair.code == 8) {
                name(pair.value);
            }
            break;
        case DrawingPlace::Section::Objects:
            if (place.record == DrawingPlace::Record::LayerFilter && pair.code == 8) {
                name(pair.value);
            } else if (place.record == DrawingPlace::Record::Xrecord) {
                // The first 330 outside xdata and 102 groups is taken as the owner, and later ones
                // change nothing. Names in 8 and 302 count only after that owner proved to be a
                // layer state dictionary.
                if (pair.code == 330 && !owner_known) {
                    owner_known = true;
                    std::uint64_t h = 0;
                    layer_state = parse_handle(pair.value, h) && survey.layer_state_dictionaries.count(h) > 0;
                } else if (layer_state && (pair.code == 8 || pair.code == 302)) {
                    name(pair.value);
                }
            } else if (pair.code == 1 && variable) {
                name(pair.value); // a name no layer has is no use of any
            }
            break;
        default:
            break;
        }
    }
}

bool find_layer_uses(const std::filesystem::path& drawing, const DrawingSurvey& survey, LayerUses& uses,
                     std::error_code& error)
{
    HeldDrawing held;
    if (!held.open(drawing, error)) {
        return false;
    }
    return find_layer_uses(held, survey, uses, error);
}

bool find_layer_uses(const HeldDrawing& drawing, const DrawingSurvey& survey, LayerUses& uses, std::error_code& error)
{
    GroupCodeReader reader;
    if (!reader.open(drawing, error)) {
        return false;
    }
    find_layer_uses(reader, survey, uses);
    // A fault in the pairs leaves the error empty and a failed read sets it; GroupCodeWay::plan
    // tells NotPairs from ReadFailed by that.
    error = reader.error();
    return reader.status() == PairStatus::Pairs;
}
