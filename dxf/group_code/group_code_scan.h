// One pass over a drawing read by group code: what the way choice, the scan of START A NEW
// TEMPLATE and the translation's plan need to know of it. Memory grows with the drawing's
// tables (and the objects its layers own), never with its entities.
#pragma once

#include "dxf/drawing_way.h"
#include "dxf/group_code/group_code_parts.h"
#include "dxf/group_code/group_code_reader.h"
#include "dxf/layer_properties.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct StoredPair {
    int code = 0;
    std::string code_line;
    std::string value;
};

struct SurveyedLayer {
    std::string name;
    bool has_name = false;
    std::string line_type;
    bool has_line_type = false;
    std::string colour; // the group-62 value as written
    bool has_colour = false;
    std::string handle; // group 5, where the entry has one
    long flags = 0;     // group 70 (16: the layer comes from an external reference)
    bool has_owner = false;
    LayerProperties properties;              // what the entry holds of them
    std::vector<std::int64_t> owned_records; // OBJECTS records of its extension dictionary and below
    std::vector<StoredPair> pairs;           // the entry's own tags, kept for layer 0 and DEFPOINTS

    // A layer of an external reference (flag 16; its name holds `|`, as XREF|WALL): rebuilt
    // from the referenced drawing whenever it loads.
    bool external() const { return (flags & 16) != 0; }
};

struct DrawingSurvey {
    PairStatus pairs = PairStatus::Pairs;
    std::error_code error;
    std::uint64_t fault_line = 0;
    WayMarks marks;
    std::uint64_t lines = 0;
    std::uint64_t pieces = 0;
    bool crlf = true;              // the drawing's line ends, as its first line has it
    std::uint64_t parts_taken = 0; // in parts: those the helpers surveyed that were used

    bool has_layer_table = false;
    std::string layer_table_handle;
    std::vector<SurveyedLayer> layers; // the first LAYER table's entries, in table order
    bool has_ltype_table = false;
    std::unordered_set<std::string> line_types; // upper-cased names of the LTYPE entries
    std::string ltype_table_handle;
    bool ltype_entry_handles = false; // the LTYPE entries carry handles (group 5)
    bool ltype_entry_owners = false;  // and owners (group 330)

    bool has_appid_table = false;
    std::unordered_set<std::string> appids; // upper-cased names of the APPID entries
    std::string appid_table_handle;
    bool appid_entry_handles = false, appid_entry_owners = false;

    bool any_handle = false;
    std::uint64_t max_handle = 0; // the highest group 5 or 105 value
    bool has_handseed = false;
    std::uint64_t handseed = 0;
    std::unordered_set<std::uint64_t> layer_state_dictionaries;
    // The DICTIONARYVAR objects of the variable dictionary (the named object dictionary's
    // AcDbVariableDictionary) whose value (group 1) names a layer: HPLAYER, DIMLAYER ...
    std::unordered_set<std::uint64_t> layer_variables;

    bool read_as_pairs() const { return pairs == PairStatus::Pairs; }
    DrawingWay way(WayChoice choice) const { return choose_way(choice, marks); }
};

// The survey of a drawing: reads it to the end of its text (or to where it stops reading as
// pairs; past a stray line only for the marks of a drawing of today). False only when it
// cannot be opened or reading fails (`survey.pairs` says which). A large drawing is surveyed
// in parts side by side where `setup` suits its size.
bool survey_drawing(const std::filesystem::path& drawing, DrawingSurvey& survey,
                    const PartsSetup& setup = PartsSetup::for_surveys());
// The same through the descriptor of a drawing held open.
bool survey_drawing(const HeldDrawing& drawing, DrawingSurvey& survey,
                    const PartsSetup& setup = PartsSetup::for_surveys());
void survey_drawing(GroupCodeReader& reader, DrawingSurvey& survey);
// The survey of the head of a drawing alone: its first `bytes` (up to the last line end in
// them), for the marks met there (its header, its tables); nothing further is read, so what
// it says of the rest (the pairs, the counts) is not the drawing's. False where the drawing
// cannot be read.
inline constexpr std::size_t survey_head_bytes = std::size_t{256} << 10;
bool survey_head(const HeldDrawing& drawing, DrawingSurvey& survey, std::size_t bytes = survey_head_bytes);

// The survey on a thread of its own, beside another pass over the drawing (the counting
// pass, the line-by-line scan): the two take the time of the longer, not of both. The thread
// is joined by wait() or at the latest by the destructor. By default in the parts of a
// translation: beside the count, which maps the drawing in stretches of its own, the two
// stay within the translation's memory. With `beside` false no thread is started: wait()
// surveys in the caller's (a small drawing, where starting a thread costs more than it saves).
class SurveyBeside {
public:
    // `drawing` stays held until the survey is waited for.
    explicit SurveyBeside(const HeldDrawing& drawing, const PartsSetup& setup = PartsSetup::for_this_machine(),
                          bool beside = true);
    ~SurveyBeside();
    SurveyBeside(const SurveyBeside&) = delete;
    SurveyBeside& operator=(const SurveyBeside&) = delete;

    // Waits for the survey; what survey_drawing returned.
    bool wait();
    std::shared_ptr<DrawingSurvey> survey = std::make_shared<DrawingSurvey>();

private:
    const HeldDrawing& drawing_;
    PartsSetup setup_;
    std::thread thread_;
    bool done_ = false;
    bool ok_ = false;
};

// A layer entry's colour number: the integer of its group 62 (sign kept), 7 where it has none.
int layer_colour(const SurveyedLayer& layer);
// Whether a name is layer 0 or DEFPOINTS, the two every drawing keeps.
bool is_fixed_layer(std::string_view name);
