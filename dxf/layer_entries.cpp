// SPDX-License-Identifier: MIT
#include "dxf/layer_entries.h"

#include "dxf/drawing_scan.h"
#include "dxf/group_code/group_code_scan.h"
#include "dxf/held_drawing.h"
#include "platform/display_text.h"

#include <memory>
#include <stdlib.h>
#include <string>

namespace {

constexpr long external_reference_flag = 16;

// A directory of this run's own under the system's temporary directory, removed at the end.
class PrivateDirectory {
public:
    PrivateDirectory()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "stravikon-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~PrivateDirectory()
    {
        std::error_code ignored;
        if (!path_.empty()) {
            std::filesystem::remove_all(path_, ignored);
        }
    }
    PrivateDirectory(const PrivateDirectory&) = delete;
    PrivateDirectory& operator=(const PrivateDirectory&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

bool is_external(const SurveyedLayer& layer)
{
    return (layer.flags & external_reference_flag) != 0;
}

} // namespace

std::vector<DrawingLayer> surveyed_layers(const DrawingSurvey& survey)
{
    // Names whole, as both ways compare them: the line-by-line scan would cut a name longer
    // than one piece, and lose the entry's place in the table with it.
    std::vector<DrawingLayer> layers;
    for (const SurveyedLayer& layer : survey.layers) {
        if (layer.has_name) {
            layers.push_back({layer.name, layer.has_line_type ? layer.line_type : "CONTINUOUS",
                              std::to_string(layer_colour(layer)), is_external(layer)});
        }
    }
    return layers;
}

NameUnits surveyed_units(const DrawingSurvey& survey)
{
    return encoding_for_drawing(survey.marks.acadver, survey.marks.dwgcodepage) == TextEncoding::Utf8
               ? NameUnits::Utf8
               : NameUnits::Bytes;
}

// `Drawing`: a name, or a drawing held open; the survey and the scan read it the same way.
template <typename Drawing>
LayerEntries entries_of(const Drawing& drawing, WayChoice choice)
{
    LayerEntries result;
    DrawingSurvey survey;
    if (!survey_drawing(drawing, survey) && survey.pairs == PairStatus::NotPresent) {
        result.status = ScanStatus::NotPresent;
        result.error = survey.error;
        return result;
    }
    result.units = surveyed_units(survey);
    result.way = survey.way(choice);
    if (survey.read_as_pairs()) {
        result.layers = surveyed_layers(survey);
        return result;
    }
    if (result.way == DrawingWay::GroupCodes) {
        const bool failed = survey.pairs == PairStatus::ReadFailed;
        result.status = failed ? ScanStatus::ReadFailed : ScanStatus::NotPairs;
        result.error = survey.error;
        result.fault_line = survey.fault_line;
        return result;
    }

    // A text that does not read as pairs: the rows of the line-by-line scan, which has no
    // flags to give.
    PrivateDirectory scratch;
    if (scratch.path().empty()) {
        result.status = ScanStatus::ListCreateFailed;
        result.error = std::error_code(errno, std::generic_category());
        return result;
    }
    class : public ScanObserver {
    } quiet;
    auto table = std::make_unique<TemplateTable>();
    const NewTemplateResult made =
        new_template_from_drawing(drawing, scratch.path(), *table, quiet, WayChoice::LineByLine);
    result.status = made.scan.status;
    result.error = made.scan.error;
    result.fault_line = made.scan.fault_line;
    result.long_line = made.long_line;
    result.truncated = made.truncated;
    if (result.status != ScanStatus::Ok) {
        return result;
    }
    for (const TemplateRow& row : rows_of_table(*table)) {
        result.layers.push_back({row[0], row[1], row[2], false});
    }
    return result;
}

LayerEntries read_layer_entries(const std::filesystem::path& drawing, WayChoice choice)
{
    return entries_of(drawing, choice);
}

LayerEntries read_layer_entries(const HeldDrawing& drawing, WayChoice choice)
{
    return entries_of(drawing, choice);
}
