// The group-code way: any input (drawing-shaped by the seeds) and a small template made from
// the drawing's own layer names. What must always hold:
// - the survey from memory, from the file in one pass and from the file in parts far smaller
//   than any real one are the same, so the way the drawing takes is too, and DrawingRewrite
//   chooses that way;
// - a template whose every row has TO equal to FROM gives back every byte as it was;
// - a translation is refused only for a row that translates and would make an invalid
//   drawing (a TO name bringing in a character layer names may not hold, a colour that is
//   none, a line type the drawing lacks, an external-reference layer renamed or sent to), and
//   for the first such row; one that is not reads again as pairs, its first LAYER table holds
//   exactly the layers the template says (TO names, a merged name once, layer 0, DEFPOINTS and
//   external-reference layers under their own names, the colour and line type of the first row
//   that sends a layer there), and every entity's layer follows its row, its own colour and
//   line type gone where it moved;
// - the translation from the file, in one pass and in parts, gives the same bytes and pieces;
// - and, for some inputs, EDIT A DXF FILE without the screen writes those same bytes.
// Nothing may throw.
//
// Input: a byte for the template's rows (0 to 6) and whether to run the whole rewrite, a byte
// for the parts' size and helpers, three bytes for each row (its FROM, its TO name, its TO line
// type and colour), then the drawing (as shaped_bytes makes it, but for the shapes past 64 KiB).
#include "dxf/drawing_job.h"
#include "dxf/drawing_way.h"
#include "dxf/group_code/group_code_reader.h"
#include "dxf/group_code/group_code_scan.h"
#include "dxf/group_code/group_code_translate.h"
#include "platform/dos_text.h"
#include "table/template_table.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/scratch_dir.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

std::string flip_case(std::string text)
{
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        } else if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// Names no drawing of the seeds holds, of every length a name may have; names a TO may not
// hold (refused where the row translates).
const std::array<std::string, 7> other_names{
    "NOWHERE", "0", "DEFPOINTS", "walls", std::string(24, 'N') + "\xd0\x9f", std::string(255, 'L'), "A\\B*"};
const std::array<std::string, 7> bad_names{"", "A<B", "DOOR?", "X`Y", "A,B", "X|WALL", "a\\b*|"};
const std::array<std::string, 6> to_line_types{"CONTINUOUS", "DASHED", "Continuous", "hidden", "NOSUCH", "ByLayer"};
// The TO colours: valid (some padded, some off) and not.
const std::array<std::string, 8> to_colours{"1", "-3", "255", "  5", "12", "0", "256", "red"};

// Two tables for every run: only the entries up to entry_count are read, so those after them
// may hold what an earlier input left (a table is 600 KiB, too dear to make for each input).
struct Template {
    TemplateTable* table;
    TemplateTable* identity; // every TO = FROM
};

// The template: each row's FROM is one of the drawing's layers as the scan would seed it (name,
// line type, colour), in its own case or not, or another name; its TO the same, another of its
// layers (a merge), a new name, layer 0, DEFPOINTS, a long name or one no layer may have.
Template make_template(FuzzInput& input, int rows, const DrawingSurvey& survey)
{
    static TemplateTable table;
    static TemplateTable identity;
    Template t{&table, &identity};
    int entries = 0;
    auto put = [&](std::string_view text) {
        t.table->store(entries, text);
        const int side = entries % row_entries; // the identity's TO side copies its FROM side
        t.identity->store(entries, side < 3 ? text : t.identity->text(entries - 3));
        ++entries;
    };
    std::vector<const SurveyedLayer*> named;
    for (const SurveyedLayer& layer : survey.layers) {
        if (layer.has_name) {
            named.push_back(&layer);
        }
    }
    for (int r = 0; r < rows; ++r) {
        const std::uint8_t from_pick = input.next();
        const std::uint8_t to_pick = input.next();
        const std::uint8_t style_pick = input.next();
        std::string name;
        std::string line_type = "CONTINUOUS";
        std::string colour = "7";
        if (!named.empty() && from_pick % 4 != 3) {
            const SurveyedLayer& layer = *named[(from_pick / 8) % named.size()];
            name = from_pick % 8 < 4 ? layer.name : flip_case(layer.name);
            line_type = layer.has_line_type ? layer.line_type : "CONTINUOUS";
            colour = std::to_string(layer_colour(layer));
        } else {
            name = other_names[(from_pick / 4) % other_names.size()];
        }
        put(name);
        put(line_type);
        put(colour);
        std::string to_name;
        switch (to_pick % 8) {
        case 0:
        case 1:
            to_name = name;
            break;
        case 2:
            to_name = named.empty() ? "0" : named[(to_pick / 8) % named.size()]->name;
            break;
        case 3:
            to_name = "NEW-" + std::to_string(to_pick / 8 % 3);
            break;
        case 4:
            to_name = flip_case(name);
            break;
        case 5:
            to_name = other_names[(to_pick / 8) % other_names.size()];
            break;
        case 6:
            to_name = to_pick / 8 % 2 == 0 ? "0" : "Defpoints";
            break;
        default:
            to_name = bad_names[(to_pick / 8) % bad_names.size()];
            break;
        }
        put(to_name);
        put(style_pick % 2 == 0 ? line_type : to_line_types[(style_pick / 2) % to_line_types.size()]);
        put(style_pick % 4 < 2 ? colour : to_colours[(style_pick / 4) % to_colours.size()]);
    }
    t.table->entry_count = static_cast<std::int16_t>(entries);
    t.identity->entry_count = static_cast<std::int16_t>(entries);
    return t;
}

std::string pairs_text(const std::vector<StoredPair>& pairs)
{
    std::string text;
    for (const StoredPair& p : pairs) {
        text += std::to_string(p.code) + "|" + p.code_line + "|" + p.value + "\n";
    }
    return text;
}

std::string layer_text(const SurveyedLayer& l)
{
    std::string text = l.has_name ? l.name : "(none)";
    text += " lt " + (l.has_line_type ? l.line_type : "(none)") + " colour " + (l.has_colour ? l.colour : "(none)");
    return text;
}

// Everything a survey found, the same wherever it was read from.
void check_same_survey(const DrawingSurvey& a, const DrawingSurvey& b, const std::string& where)
{
    FUZZ_CHECK(a.pairs == b.pairs && a.fault_line == b.fault_line,
               where + ": read as pairs " + std::to_string(static_cast<int>(b.pairs)) + " to line " +
                   std::to_string(b.fault_line) + ", not " + std::to_string(static_cast<int>(a.pairs)) + " to line " +
                   std::to_string(a.fault_line));
    // Past a stray line the marks are looked for alike, and so the way is the same.
    FUZZ_CHECK(a.way(WayChoice::ByContent) == b.way(WayChoice::ByContent), where + ": the way");
    if (!a.read_as_pairs()) {
        return; // where it stopped, the rest was not looked at alike
    }
    FUZZ_CHECK(a.lines == b.lines && a.pieces == b.pieces, where + ": lines or pieces");
    const WayMarks& m = a.marks;
    const WayMarks& n = b.marks;
    FUZZ_CHECK(m.subclass_marker == n.subclass_marker && m.later_version == n.later_version &&
                   m.group8_unaligned == n.group8_unaligned && m.layer_entry_layout == n.layer_entry_layout &&
                   m.acadver == n.acadver && m.dwgcodepage == n.dwgcodepage,
               where + ": the marks of the way");
    FUZZ_CHECK(a.crlf == b.crlf, where + ": line ends");
    FUZZ_CHECK(a.any_handle == b.any_handle && a.max_handle == b.max_handle,
               where + ": highest handle " + std::to_string(b.max_handle) + ", not " + std::to_string(a.max_handle));
    FUZZ_CHECK(a.has_handseed == b.has_handseed && a.handseed == b.handseed, where + ": $HANDSEED");
    FUZZ_CHECK(a.has_layer_table == b.has_layer_table && a.layer_table_handle == b.layer_table_handle,
               where + ": the LAYER table");
    FUZZ_CHECK(a.has_ltype_table == b.has_ltype_table && a.line_types == b.line_types &&
                   a.ltype_table_handle == b.ltype_table_handle && a.ltype_entry_handles == b.ltype_entry_handles &&
                   a.ltype_entry_owners == b.ltype_entry_owners,
               where + ": the LTYPE table");
    FUZZ_CHECK(a.layer_state_dictionaries == b.layer_state_dictionaries, where + ": layer states");
    FUZZ_CHECK(a.layers.size() == b.layers.size(),
               where + ": " + std::to_string(b.layers.size()) + " layers, not " + std::to_string(a.layers.size()));
    for (std::size_t i = 0; i < a.layers.size(); ++i) {
        const SurveyedLayer& x = a.layers[i];
        const SurveyedLayer& y = b.layers[i];
        FUZZ_CHECK(x.has_name == y.has_name && x.name == y.name && x.has_line_type == y.has_line_type &&
                       x.line_type == y.line_type && x.has_colour == y.has_colour && x.colour == y.colour &&
                       x.handle == y.handle && x.has_owner == y.has_owner && x.owned_records == y.owned_records &&
                       pairs_text(x.pairs) == pairs_text(y.pairs),
                   where + ": layer " + std::to_string(i) + " is " + shown(layer_text(y)) + ", not " +
                       shown(layer_text(x)));
    }
}

// What the tags of a drawing say that the layer rules look at: of each record in ENTITIES and
// BLOCKS, its layer (its first group 8), whether it has a colour or line type of its own and
// the layers its xdata names (1003); $CLAYER and whether the header ends; the first LAYER
// table's count and whether the table ends (where new entries go); every reference by handle
// and every record's handle.
struct Walk {
    struct Entity {
        bool in_blocks = false;
        std::optional<std::string> layer;
        bool own_style = false; // a 6, 62, 420 or 430 of its own
        std::vector<std::string> xdata_layers;
    };
    std::vector<Entity> entities;
    bool header_ended = false; // a HEADER section that ends (where $HANDSEED is added)
    std::optional<std::string> clayer;
    std::optional<std::string> layer_count;
    bool layer_table_ended = false;
    std::vector<std::uint64_t> pointers;
    std::set<std::uint64_t> handles;    // of the records, outside the header
    bool object_without_handle = false; // a record of OBJECTS (whose owners are found by handle)
    bool handle_twice = false;          // two records with one handle

    // References by handle (other than the null one) to no record of the drawing.
    std::set<std::uint64_t> dangling() const
    {
        std::set<std::uint64_t> out;
        for (const std::uint64_t p : pointers) {
            if (p != 0 && handles.count(p) == 0) {
                out.insert(p);
            }
        }
        return out;
    }
};

bool pointer_code(int code)
{
    return (code >= 320 && code <= 369) || (code >= 390 && code <= 399) || code == 480 || code == 481 || code == 1005;
}

Walk walk(const std::string& text)
{
    Walk w;
    GroupCodeReader reader;
    reader.open_bytes(text);
    DrawingPlace place;
    Walk::Entity* entity = nullptr;
    bool clayer_due = false;
    bool handle_due = false;
    bool in_object = false; // the record is one of OBJECTS
    GroupPair pair;
    while (reader.next(pair)) {
        const DrawingPlace::Table table_before = place.table;
        const DrawingPlace::Section section_before = place.section;
        place.take(pair);
        std::uint64_t handle = 0;
        if (pointer_code(pair.code) && parse_handle(pair.value, handle)) {
            w.pointers.push_back(handle);
        }
        if (handle_due && (pair.code == 5 || pair.code == 105) && !place.in_group_102 &&
            place.section != DrawingPlace::Section::Header && parse_handle(pair.value, handle)) {
            w.handle_twice |= !w.handles.insert(handle).second;
            handle_due = false;
        }
        if (pair.code == 0) {
            entity = nullptr;
            w.object_without_handle |= handle_due && in_object;
            in_object = place.section == DrawingPlace::Section::Objects && place.record != DrawingPlace::Record::EndSec;
            handle_due = true;
            w.header_ended |=
                section_before == DrawingPlace::Section::Header && place.record == DrawingPlace::Record::EndSec;
            if (table_before == DrawingPlace::Table::Layer && place.layer_tables == 1 &&
                place.record == DrawingPlace::Record::EndTab) {
                w.layer_table_ended = true;
            }
            if (place.in_entities() && place.record != DrawingPlace::Record::Section &&
                place.record != DrawingPlace::Record::EndSec) {
                w.entities.emplace_back();
                entity = &w.entities.back();
                entity->in_blocks = place.section == DrawingPlace::Section::Blocks;
            }
            continue;
        }
        if (place.section == DrawingPlace::Section::Header) {
            if (clayer_due && pair.code == 8 && !w.clayer) {
                w.clayer = std::string(pair.value);
            }
            clayer_due = pair.code == 9 && equal_ignoring_case(pair.value, "$CLAYER");
        }
        if (place.table == DrawingPlace::Table::Layer && place.layer_tables == 1 && place.table_header &&
            pair.code == 70 && !place.in_group_102 && !w.layer_count) {
            w.layer_count = std::string(pair.value);
        }
        if (entity == nullptr || place.in_group_102) {
            continue;
        }
        if (place.in_xdata) {
            if (pair.code == 1003) {
                entity->xdata_layers.emplace_back(pair.value);
            }
        } else if (pair.code == 8 && !entity->layer) {
            entity->layer = std::string(pair.value);
        } else if (pair.code == 6 || pair.code == 62 || pair.code == 420 || pair.code == 430) {
            entity->own_style = true;
        }
    }
    w.object_without_handle |= handle_due && in_object;
    return w;
}

bool same_name(std::string_view a, std::string_view b)
{
    return equal_ignoring_case(a, b);
}

int colour_number(std::string_view text)
{
    return static_cast<int>(std::strtol(std::string(text).c_str(), nullptr, 10));
}

// The template as the group-code way reads it against a drawing: a row translates when its TO
// side differs from its FROM side (but for the case of the name, for layer 0, DEFPOINTS and
// the drawing's external-reference layers); a name is looked up by its first row.
class TemplateModel {
public:
    struct Row {
        int index = 0;
        std::string from, from_lt, from_col, to, to_lt, to_col;
        bool translates = false;
    };

    TemplateModel(const TemplateTable& table, const DrawingSurvey& survey)
    {
        keeps_ = {"0", "DEFPOINTS"};
        for (const SurveyedLayer& layer : survey.layers) {
            // A name is known by its first entry (a second one of the name is merged into it).
            if (layer.has_name && known_.insert(upper_ascii(layer.name)).second) {
                if ((layer.flags & 16) != 0) {
                    external_.insert(upper_ascii(layer.name));
                    keeps_.insert(upper_ascii(layer.name));
                }
            }
        }
        for (int r = 0; r * row_entries < table.entry_count; ++r) {
            Row row;
            row.index = r;
            row.from = table.text(entry_index(r, LayerRow::FromName));
            row.from_lt = table.text(entry_index(r, LayerRow::FromLineType));
            row.from_col = table.text(entry_index(r, LayerRow::FromColour));
            row.to = table.text(entry_index(r, LayerRow::ToName));
            row.to_lt = table.text(entry_index(r, LayerRow::ToLineType));
            row.to_col = table.text(entry_index(r, LayerRow::ToColour));
            const bool name = keeps(row.from) ? !same_name(row.from, row.to) : row.from != row.to;
            // A FROM name with a wildcard that names no entry is a pattern row, which the
            // translation takes only once it is expanded: by itself it changes nothing.
            const bool pattern =
                row.from.find_first_of("*?") != std::string::npos && known_.count(upper_ascii(row.from)) == 0;
            row.translates = !pattern && (name || row.from_lt != row.to_lt || row.from_col != row.to_col);
            first_.emplace(upper_ascii(row.from), rows_.size());
            rows_.push_back(std::move(row));
        }
    }

    // The row that translates a layer of this name, if one does.
    const Row* row_for(std::string_view name) const
    {
        const auto it = first_.find(upper_ascii(name));
        return it != first_.end() && rows_[it->second].translates ? &rows_[it->second] : nullptr;
    }
    // The rows that translate and are the first for their FROM name.
    std::vector<const Row*> effective() const
    {
        std::vector<const Row*> out;
        for (const Row& row : rows_) {
            if (row_for(row.from) == &row) {
                out.push_back(&row);
            }
        }
        return out;
    }

    // Layers that keep their names: 0, DEFPOINTS, external-reference layers.
    bool keeps(std::string_view name) const { return keeps_.count(upper_ascii(name)) > 0; }
    bool external(std::string_view name) const { return external_.count(upper_ascii(name)) > 0; }
    bool known(std::string_view name) const { return known_.count(upper_ascii(name)) > 0; }

private:
    std::vector<Row> rows_;
    std::map<std::string, std::size_t> first_;
    std::set<std::string> keeps_, external_, known_;
};

// A TO name brings in nothing a layer name may not hold: each such character is in its FROM
// name already, or the TO name is a layer the drawing has; it is empty only where FROM is.
bool valid_to_name(const TemplateModel& model, const TemplateModel::Row& row)
{
    if (row.to.empty()) {
        return row.from.empty();
    }
    if (model.known(row.to)) {
        return true;
    }
    for (const char c : row.to) {
        if (std::string_view("<>/\\\":;?*|=,`").find(c) != std::string_view::npos &&
            row.from.find(c) == std::string::npos) {
            return false;
        }
    }
    return true;
}

// No external-reference layer renamed, and no other layer sent to one.
bool valid_reference(const TemplateModel& model, const TemplateModel::Row& row)
{
    return (!model.external(row.from) && !model.external(row.to)) || same_name(row.from, row.to);
}

// An integer with blanks before or after it, as DXF writers pad them.
bool integer_value(std::string_view text, int& value)
{
    const std::size_t from = text.find_first_not_of(' ');
    const std::size_t to = text.find_last_not_of(' ');
    if (from == std::string_view::npos) {
        return false;
    }
    text = text.substr(from, to - from + 1);
    const std::size_t digits = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (text.size() == digits || text.size() > 6 ||
        text.find_first_not_of("0123456789", digits) != std::string_view::npos) {
        return false;
    }
    value = colour_number(text);
    return true;
}

bool valid_to_colour(const std::string& colour, int& value)
{
    const std::size_t digits = colour.find_first_not_of(' ');
    if (digits == std::string::npos) {
        return false;
    }
    std::size_t at = digits + (colour[digits] == '-' ? 1 : 0);
    if (at == colour.size() || colour.find_first_not_of("0123456789", at) != std::string::npos) {
        return false;
    }
    value = colour_number(colour);
    return value != 0 && value >= -255 && value <= 255;
}

// Refused only for a row that translates and holds what the drawing may not take; every row
// that is bad in name or colour is refused.
void check_refusal(const TemplateModel& model, const DrawingSurvey& survey, const TranslatedBytes& out)
{
    int first_bad = 0; // the first row (from 1) bad in name, colour or reference, 0: none
    for (const TemplateModel::Row* row : model.effective()) {
        int colour = 0;
        if (first_bad == 0 &&
            (!valid_to_name(model, *row) || !valid_to_colour(row->to_col, colour) || !valid_reference(model, *row))) {
            first_bad = row->index + 1;
        }
    }
    if (!out.refused) {
        FUZZ_CHECK(first_bad == 0,
                   "row " + std::to_string(first_bad) + ", bad in TO name, colour or reference, went through");
        return;
    }
    FUZZ_CHECK(first_bad == 0 || out.refusal.row <= first_bad, "refused row " + std::to_string(out.refusal.row) +
                                                                   ", not the first bad row " +
                                                                   std::to_string(first_bad));
    const TemplateModel::Row* refused = nullptr;
    for (const TemplateModel::Row* row : model.effective()) {
        if (row->index + 1 == out.refusal.row) {
            refused = row;
        }
    }
    FUZZ_CHECK(refused != nullptr, "refused row " + std::to_string(out.refusal.row) + ", which changes nothing");
    int colour = 0;
    bool known_line_type = !survey.has_ltype_table || survey.line_types.count(upper_ascii(refused->to_lt)) > 0;
    for (const char* always : {"CONTINUOUS", "BYLAYER", "BYBLOCK", "DASHED", "HIDDEN", "CENTER", "DASHDOT", "DOT",
                               "PHANTOM", "DIVIDE", "BORDER"}) { // the last eight are added where missing
        known_line_type |= same_name(refused->to_lt, always);
    }
    const bool bad_line_type = !known_line_type;
    FUZZ_CHECK(!valid_to_name(model, *refused) || !valid_to_colour(refused->to_col, colour) ||
                   !valid_reference(model, *refused) || bad_line_type,
               "refused row " + std::to_string(out.refusal.row) + " (" + out.refusal.message + "), which is sound");
}

struct ExpectedLayer {
    std::string name;
    const SurveyedLayer* unchanged = nullptr; // left as the input has it
    int colour = 0;                           // else this colour
    bool either_sign = false;                 // or its negative
    std::string line_type;                    // and this line type, ignoring case
};

int colour_after(int old, const TemplateModel::Row& row)
{
    const int to = colour_number(row.to_col);
    return to < 0 ? to : (old < 0 ? -to : to);
}

// The layers of the output's first LAYER table, as the template says, for a drawing whose
// entries have names unlike each other: in table order the entries kept, then (in any order)
// those made from layer 0 or DEFPOINTS for a TO name the table lacked.
std::vector<ExpectedLayer> expected_layers(const TemplateModel& model, const DrawingSurvey& survey,
                                           std::size_t& kept_count,
                                           std::vector<std::pair<const SurveyedLayer*, const SurveyedLayer*>>& removed)
{
    std::map<std::string, std::vector<std::size_t>> groups; // final name -> entries
    std::map<std::string, std::vector<std::pair<const TemplateModel::Row*, std::size_t>>> sent;
    std::vector<std::string> final_key(survey.layers.size());
    for (std::size_t i = 0; i < survey.layers.size(); ++i) {
        const std::string& name = survey.layers[i].name;
        std::string final = name;
        if (const TemplateModel::Row* row = model.row_for(name)) {
            sent[upper_ascii(row->to)].emplace_back(row, i);
            if (!model.keeps(name)) {
                final = row->to;
            }
        }
        final_key[i] = upper_ascii(final);
        groups[final_key[i]].push_back(i);
    }
    auto first_sender = [&](const std::string& key) -> const TemplateModel::Row* {
        const auto it = sent.find(key);
        if (it == sent.end()) {
            return nullptr;
        }
        const TemplateModel::Row* first = nullptr;
        for (const auto& [row, entry] : it->second) {
            if (first == nullptr || row->index < first->index) {
                first = row;
            }
        }
        return first;
    };
    std::vector<ExpectedLayer> out;
    for (std::size_t i = 0; i < survey.layers.size(); ++i) {
        const std::string& key = final_key[i];
        const std::vector<std::size_t>& members = groups[key];
        std::size_t kept = members.front();
        for (const std::size_t m : members) {
            if (upper_ascii(survey.layers[m].name) == key) {
                kept = m;
                break;
            }
        }
        if (kept != i) {
            removed.emplace_back(&survey.layers[i], &survey.layers[kept]); // and what stays in its place
            continue;
        }
        const SurveyedLayer& layer = survey.layers[i];
        ExpectedLayer e;
        e.name = layer.name;
        const TemplateModel::Row* sender = first_sender(key);
        if (sender == nullptr) {
            e.unchanged = &layer;
        } else {
            const TemplateModel::Row* own = model.row_for(layer.name);
            if (own != nullptr && upper_ascii(own->to) == key && !model.keeps(layer.name)) {
                e.name = own->to;
            }
            e.colour = colour_after(layer_colour(layer), *sender);
            e.line_type = sender->to_lt;
        }
        out.push_back(std::move(e));
    }
    kept_count = out.size();
    for (const auto& [key, rows] : sent) {
        if (groups.count(key) > 0) {
            continue;
        }
        const TemplateModel::Row* sender = first_sender(key);
        ExpectedLayer e;
        e.name = sender->to;
        e.colour = colour_number(sender->to_col);
        e.either_sign = e.colour > 0; // made from an entry that is off, it may be made off
        e.line_type = sender->to_lt;
        out.push_back(std::move(e));
    }
    return out;
}

std::string expected_text(const ExpectedLayer& e)
{
    if (e.unchanged != nullptr) {
        return layer_text(*e.unchanged);
    }
    return e.name + " lt " + e.line_type + " colour " + std::to_string(e.colour);
}

bool matches(const SurveyedLayer& got, const ExpectedLayer& e)
{
    if (!got.has_name || got.name != e.name) {
        return false;
    }
    if (e.unchanged != nullptr) {
        return got.has_line_type == e.unchanged->has_line_type && got.line_type == e.unchanged->line_type &&
               got.has_colour == e.unchanged->has_colour && got.colour == e.unchanged->colour;
    }
    const int colour = layer_colour(got);
    return (colour == e.colour || (e.either_sign && colour == -e.colour)) && got.has_line_type &&
           same_name(got.line_type, e.line_type);
}

// A reference to a layer by name after the translation: where a row translates the layer, its
// TO name (in any case: a merge may keep the entry's); else the name as it was.
void check_reference(const TemplateModel& model, const std::optional<std::string>& before,
                     const std::optional<std::string>& after, const std::string& where)
{
    FUZZ_CHECK(before.has_value() == after.has_value(), where + ": gained or lost");
    if (!before) {
        return;
    }
    const TemplateModel::Row* row = model.row_for(*before);
    FUZZ_CHECK(row != nullptr ? same_name(*after, row->to) : *after == *before,
               where + ": " + shown(*after) + " for " + shown(*before));
}

// The translated drawing against the template, for a drawing the rules can be worked out for
// plainly: entries named, no two alike, its LAYER table ended.
void check_translation(const TemplateModel& model, const DrawingSurvey& in, const Walk& in_walk,
                       const std::string& output)
{
    DrawingSurvey out;
    {
        GroupCodeReader reader;
        reader.open_bytes(output);
        survey_drawing(reader, out);
    }
    FUZZ_CHECK(out.read_as_pairs(), "the output does not read as pairs from line " + std::to_string(out.fault_line));
    const Walk out_walk = walk(output);

    // Every entity keeps its place; its layer follows its row.
    FUZZ_CHECK(out_walk.entities.size() == in_walk.entities.size(),
               std::to_string(out_walk.entities.size()) + " entities, not " + std::to_string(in_walk.entities.size()));
    for (std::size_t i = 0; i < in_walk.entities.size(); ++i) {
        const Walk::Entity& a = in_walk.entities[i];
        const Walk::Entity& b = out_walk.entities[i];
        FUZZ_CHECK(a.layer.has_value() == b.layer.has_value(),
                   "entity " + std::to_string(i) + " gained or lost its layer");
        const std::string where = "entity " + std::to_string(i) + " on " + shown(a.layer.value_or(""));
        FUZZ_CHECK(a.xdata_layers.size() == b.xdata_layers.size(), where + ": its xdata");
        for (std::size_t k = 0; k < a.xdata_layers.size(); ++k) {
            check_reference(model, a.xdata_layers[k], b.xdata_layers[k], where + ": its xdata layer");
        }
        const TemplateModel::Row* row = a.layer ? model.row_for(*a.layer) : nullptr;
        if (row != nullptr && a.in_blocks && *a.layer == "0") {
            continue; // on layer 0 in a block: moves only in the layouts' own blocks
        }
        if (row == nullptr) {
            FUZZ_CHECK(b.layer == a.layer, where + ": moved to " + shown(b.layer.value_or("")));
            FUZZ_CHECK(b.own_style == a.own_style, where + ": its own colour or line type changed");
        } else {
            FUZZ_CHECK(same_name(*b.layer, row->to), where + ": on " + shown(*b.layer) + ", not " + shown(row->to));
            FUZZ_CHECK(!b.own_style, where + ": moved, kept its own colour or line type");
        }
    }

    check_reference(model, in_walk.clayer, out_walk.clayer, "$CLAYER");

    std::set<std::string> names;
    for (const SurveyedLayer& layer : in.layers) {
        if (!layer.has_name || !names.insert(upper_ascii(layer.name)).second) {
            return;
        }
    }
    if (!in_walk.layer_table_ended && !in.layers.empty()) {
        return;
    }
    std::size_t kept = 0;
    std::vector<std::pair<const SurveyedLayer*, const SurveyedLayer*>> removed;
    const std::vector<ExpectedLayer> expected = expected_layers(model, in, kept, removed);
    std::string listed;
    for (const SurveyedLayer& layer : out.layers) {
        listed += shown(layer_text(layer)) + "; ";
    }
    FUZZ_CHECK(out.layers.size() == expected.size(),
               std::to_string(out.layers.size()) + " layers (" + listed + "), not " + std::to_string(expected.size()));
    for (std::size_t i = 0; i < kept; ++i) {
        FUZZ_CHECK(matches(out.layers[i], expected[i]), "layer " + std::to_string(i) + " is " +
                                                            shown(layer_text(out.layers[i])) + ", not " +
                                                            shown(expected_text(expected[i])));
    }
    for (std::size_t i = kept; i < expected.size(); ++i) {
        bool found = false;
        for (std::size_t j = kept; j < out.layers.size(); ++j) {
            found |= matches(out.layers[j], expected[i]);
        }
        FUZZ_CHECK(found, "no new layer " + shown(expected_text(expected[i])) + " among " + listed);
    }

    // No reference by handle points at an entry that went, where the entry kept has a handle
    // (where it has none, as no drawing of a writer has it, there is nothing to point them at).
    const std::set<std::uint64_t> pointers(out_walk.pointers.begin(), out_walk.pointers.end());
    std::set<std::uint64_t> dangling_before = in_walk.dangling();
    for (const auto& [gone, keeper] : removed) {
        std::uint64_t gone_handle = 0;
        std::uint64_t kept_handle = 0;
        if (!parse_handle(gone->handle, gone_handle)) {
            continue;
        }
        if (!parse_handle(keeper->handle, kept_handle)) {
            dangling_before.insert(gone_handle);
        } else if (gone_handle != kept_handle) {
            FUZZ_CHECK(pointers.count(gone_handle) == 0, "a reference to " + gone->handle + " (" + shown(gone->name) +
                                                             ", merged into " + shown(keeper->name) + ") is left");
        }
    }
    // Nor does any point at a record that is gone, where what the entries own can be found (every
    // object has a handle, no two the same).
    const bool owners_known = !in_walk.object_without_handle && !in_walk.handle_twice;
    for (const std::uint64_t h : owners_known ? out_walk.dangling() : std::set<std::uint64_t>()) {
        FUZZ_CHECK(dangling_before.count(h) > 0, "a reference to a record that went: " + std::to_string(h));
    }
    // The table's count follows its entries.
    int count_before = 0;
    if (in_walk.layer_count && integer_value(*in_walk.layer_count, count_before)) {
        int count_after = 0;
        FUZZ_CHECK(out_walk.layer_count && integer_value(*out_walk.layer_count, count_after),
                   "the LAYER table's count");
        const long expected_count = std::max<long>(0, count_before + static_cast<long>(out.layers.size()) -
                                                          static_cast<long>(in.layers.size()));
        FUZZ_CHECK(count_after == expected_count, "the LAYER table's count is " + std::to_string(count_after) +
                                                      ", not " + std::to_string(expected_count));
    }
    // $HANDSEED stays above every handle where it was, and is there where handles were made.
    if (in_walk.header_ended &&
        ((in.has_handseed && in.handseed > in.max_handle) || (!in.has_handseed && out.max_handle > in.max_handle))) {
        FUZZ_CHECK(out.has_handseed && out.handseed > out.max_handle, "$HANDSEED " + std::to_string(out.handseed) +
                                                                          " is not above handle " +
                                                                          std::to_string(out.max_handle));
    }
}

void one_input(FuzzInput input)
{
    const std::uint8_t shape = input.next();
    const int rows = shape % 7;
    const bool whole_rewrite = (shape / 7) % 4 == 1;
    const std::uint8_t parts_byte = input.next();
    // The template's bytes come before the drawing's but are used once it is surveyed.
    FuzzInput template_input{input.data, std::min<std::size_t>(input.size, 3 * static_cast<std::size_t>(rows))};
    input.data += template_input.size;
    input.size -= template_input.size;
    // Of the large shapes only the filler before 64 KiB (the edge of the helpers' blocks): each
    // drawing is read a dozen times here, and large ones would take most of the runs.
    std::vector<std::uint8_t> drawing_input(input.data, input.data + input.size);
    if (!drawing_input.empty() && drawing_input[0] % 16 > 13) {
        drawing_input[0] = 0;
    }
    const std::string bytes = shaped_bytes(drawing_input.data(), drawing_input.size());
    const std::filesystem::path drawing = fuzz_file("PLAN.DXF", bytes);

    // The survey, three ways.
    DrawingSurvey survey;
    {
        GroupCodeReader reader;
        reader.open_bytes(bytes);
        survey_drawing(reader, survey);
    }
    PartsSetup one_pass;
    one_pass.helpers = 0;
    PartsSetup in_parts;
    in_parts.from_bytes = 0;
    in_parts.helpers = 2 + parts_byte % 3u;
    in_parts.part_bytes = std::max<std::uint64_t>(64 + 8 * std::uint64_t{parts_byte}, bytes.size() / 48);
    const std::string parts_where =
        "in parts of " + std::to_string(in_parts.part_bytes) + " with " + std::to_string(in_parts.helpers) + " helpers";
    {
        DrawingSurvey from_file;
        FUZZ_CHECK(survey_drawing(drawing, from_file, one_pass), "the survey could not read the file");
        check_same_survey(survey, from_file, "survey of the file");
        DrawingSurvey parts;
        FUZZ_CHECK(survey_drawing(drawing, parts, in_parts), "the survey in parts could not read the file");
        check_same_survey(survey, parts, "survey " + parts_where);
    }
    const DrawingWay way = survey.way(WayChoice::ByContent);

    Template t = make_template(template_input, rows, survey);
    const TemplateModel model(*t.table, survey);
    std::optional<TranslatedBytes> translated;
    if (survey.read_as_pairs()) {
        const TranslatedBytes same = translate_bytes(bytes, *t.identity);
        FUZZ_CHECK(!same.refused, "rows that change nothing refused: " + same.refusal.message);
        check_same_bytes(same.bytes, bytes, "rows that change nothing");

        translated = translate_bytes(bytes, *t.table);
        FUZZ_CHECK(translated->pairs == PairStatus::Pairs, "the drawing read as pairs once, not twice");
        check_refusal(model, survey, *translated);
        if (!translated->refused) {
            check_translation(model, survey, walk(bytes), translated->bytes);
            const PlanOutcome planned = plan_translation(survey, *t.table);
            FUZZ_CHECK(planned.plan != nullptr, "planned once, refused the next time");
            for (const PartsSetup* setup : {&one_pass, &in_parts}) {
                const std::string where = setup == &one_pass ? "translation of the file" : "translation " + parts_where;
                StringSink sink;
                const TranslationPassResult pass = translate_drawing(drawing, *planned.plan, sink, nullptr, *setup);
                FUZZ_CHECK(pass.pairs == PairStatus::Pairs, where + ": stopped reading as pairs");
                FUZZ_CHECK(pass.pieces == survey.pieces, where + ": " + std::to_string(pass.pieces) + " pieces, not " +
                                                             std::to_string(survey.pieces));
                check_same_bytes(sink.bytes(), translated->bytes, where);
            }
        }
    }

    // EDIT A DXF FILE without the screen takes the way of the survey; by group code it writes
    // what the translation wrote, or leaves the drawing as it was. A FROM name with a wildcard
    // that is no entry of the LAYER table makes a pattern row there, which the translation
    // alone does not expand: such a template is left out.
    if (!whole_rewrite || may_hold_patterns(*t.table)) {
        return;
    }
    DrawingRewrite job(drawing);
    if (!job.open() || job.count() == 0 || job.status() != RewriteStatus::Ok) {
        // Refused for what it is (no text, data after a Ctrl-Z, no drawing, or broken pairs in
        // a drawing of the group-code way), not for a way.
        FUZZ_CHECK(job.status() != RewriteStatus::NotPairs ||
                       (way == DrawingWay::GroupCodes && !survey.read_as_pairs()),
                   "refused as broken pairs: " + job.message());
        return;
    }
    FUZZ_CHECK(way != DrawingWay::GroupCodes || survey.read_as_pairs(),
               "a drawing of the group-code way that breaks off as pairs was not refused");
    FUZZ_CHECK(job.way() == way, "DrawingRewrite chose the other way");
    if (way != DrawingWay::GroupCodes) {
        return;
    }
    const RewriteResult result = job.run(*t.table, nullptr); // by group code the table stays as it is
    if (translated->refused) {
        FUZZ_CHECK(result.status == RewriteStatus::RowRefused, "a refused row was not refused by the rewrite");
        check_same_bytes(read_bytes(drawing), bytes, "a refused rewrite");
    } else {
        FUZZ_CHECK(result.status == RewriteStatus::Ok, "the rewrite failed: " + job.message());
        check_same_bytes(read_bytes(drawing), translated->bytes, "the rewrite");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        one_input(FuzzInput{data, size});
    } catch (const std::exception& e) {
        fuzz_fail(__FILE__, std::string("threw: ") + e.what());
    }
    return 0;
}
