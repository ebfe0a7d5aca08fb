#include "dxf/group_code/group_code_translate.h"

#include "dxf/group_code/group_code_parts.h"
#include "dxf/group_code/purge.h"
#include "dxf/layer_rules.h"
#include "platform/dos_text.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

struct Row {
    std::string from_name, from_line_type, from_colour;
    std::string to_name, to_line_type, to_colour;
    bool translates = false;
    LayerProperties properties; // what the row gives beyond its six entries
};

// What happens to one LAYER entry of the table.
struct EntryChange {
    bool remove = false;
    std::optional<std::string> name;
    std::optional<std::string> colour;      // the new group-62 value
    std::optional<std::string> line_type;   // the new group-6 value
    std::optional<std::string> true_colour; // the new group-420 value
    std::optional<std::string> lineweight;  // 370
    std::optional<std::string> plot;        // 290
    std::vector<std::string> dropped_apps;  // upper-cased: their xdata goes ...
    std::string new_xdata;                  // ... and this ends the entry

    bool changes() const
    {
        return name || colour || line_type || true_colour || lineweight || plot || !new_xdata.empty();
    }
};

bool integer_text(std::string_view text, int& value)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::size_t from = i;
    long v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && v < 100000; ++i) {
        v = v * 10 + (text[i] - '0');
    }
    if (i == from) {
        return false;
    }
    while (i < text.size() && text[i] == ' ') {
        ++i;
    }
    if (i != text.size()) {
        return false;
    }
    value = static_cast<int>(negative ? -v : v);
    return true;
}

// A number written in the width of the value it replaces, where that was padded.
std::string in_width_of(std::string_view old_value, long number)
{
    std::string text = std::to_string(number);
    if (!old_value.empty() && old_value[0] == ' ' && text.size() < old_value.size()) {
        text.insert(0, old_value.size() - text.size(), ' ');
    }
    return text;
}

std::string hex(std::uint64_t value)
{
    char text[20];
    std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(value));
    return text;
}

bool always_defined_line_type(std::string_view name)
{
    return equal_ignoring_case(name, "CONTINUOUS") || equal_ignoring_case(name, "BYLAYER") ||
           equal_ignoring_case(name, "BYBLOCK");
}

// The usual line types every CAD program ships: a TO line type of one of these names that
// the drawing lacks is added to its LTYPE table rather than refused.
struct StandardLineType {
    const char* name;
    const char* description;
    std::vector<double> dashes; // dash (positive), gap (negative), dot (0), in drawing units
};

const std::vector<StandardLineType>& standard_line_types()
{
    static const std::vector<StandardLineType> types = {
        {"DASHED", "Dashed __ __ __ __ __ __ __ __ __ __ __ __ __ _", {0.5, -0.25}},
        {"HIDDEN", "Hidden __ __ __ __ __ __ __ __ __ __ __ __ __ __", {0.25, -0.125}},
        {"CENTER", "Center ____ _ ____ _ ____ _ ____ _ ____ _ ____", {1.25, -0.25, 0.25, -0.25}},
        {"DASHDOT", "Dash dot __ . __ . __ . __ . __ . __ . __ . __", {0.5, -0.25, 0.0, -0.25}},
        {"DOT", "Dot . . . . . . . . . . . . . . . . . . . . . . . .", {0.0, -0.25}},
        {"PHANTOM", "Phantom ______  __  __  ______  __  __  ______", {1.25, -0.25, 0.25, -0.25, 0.25, -0.25}},
        {"DIVIDE", "Divide ____ . . ____ . . ____ . . ____ . . ____", {0.5, -0.25, 0.0, -0.25, 0.0, -0.25}},
        {"BORDER", "Border __ __ . __ __ . __ __ . __ __ . __ __ .", {0.5, -0.25, 0.5, -0.25, 0.0, -0.25}},
    };
    return types;
}

const StandardLineType* standard_line_type(std::string_view name)
{
    for (const StandardLineType& type : standard_line_types()) {
        if (equal_ignoring_case(name, type.name)) {
            return &type;
        }
    }
    return nullptr;
}

std::string number_text(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

bool is_layout_block(std::string_view name)
{
    const std::string upper = upper_ascii(name);
    return upper.rfind("*MODEL_SPACE", 0) == 0 || upper.rfind("*PAPER_SPACE", 0) == 0 ||
           upper.rfind("$MODEL_SPACE", 0) == 0 || upper.rfind("$PAPER_SPACE", 0) == 0;
}

} // namespace

// Where a translating row sends its layer: the name written, and the row (from 0) for a tally.
struct LayerTarget {
    std::string name;
    int row = 0;
};

class TranslationPlan {
public:
    std::unordered_map<std::string, LayerTarget> layer_target;           // upper-cased old name -> new name
    std::unordered_map<std::string, int> named;                          // upper-cased FROM name -> its first row
    std::vector<EntryChange> entries;                                    // by entry index in the table
    std::vector<int> entry_rows;                                         // the first row naming each entry, or -1
    std::size_t rows = 0;                                                // rows of the template
    std::unordered_set<std::int64_t> removed_objects;                    // OBJECTS records that go
    std::unordered_map<std::uint64_t, std::string> handle_target;        // removed entry -> kept entry
    std::uint64_t lowest_target = ~std::uint64_t{0}, highest_target = 0; // of handle_target's keys
    std::string new_entries;                                             // inserted before the table's ENDTAB
    int count_change = 0;
    std::string new_line_types; // inserted before the LTYPE ENDTAB
    int line_type_count_change = 0;
    std::string new_appids; // inserted before the APPID ENDTAB
    int appid_count_change = 0;
    unsigned bylayer = 0;                    // ByLayer bits
    std::vector<std::string> purged;         // entries removed as unused: names
    std::vector<std::size_t> purged_entries; // and indexes
    std::optional<std::string> handseed;     // the new $HANDSEED value
    bool add_handseed = false;
    std::unordered_set<std::uint64_t> layer_state_dictionaries;
    std::unordered_set<std::uint64_t> layer_variables; // DICTIONARYVARs naming a layer
    std::vector<int> made_rows;                        // rows that made a new LAYER entry
    std::string eol = "\r\n";

    // `key` holds the name in capitals: the caller's own, so that no look-up allocates and
    // threads may share the plan.
    const LayerTarget* target(std::string_view layer, std::string& key) const
    {
        if (layer_target.empty() || layer.size() > longest_name) {
            return nullptr;
        }
        key.assign(layer);
        for (char& c : key) {
            c = to_upper_ascii(c);
        }
        const auto it = layer_target.find(key);
        return it == layer_target.end() ? nullptr : &it->second;
    }
    std::size_t longest_name = 0;
};

namespace {

// The refusal of a plan: the first problem on the strip, every one for a terminal.
TranslationRefusal refusal(const std::vector<RowProblem>& problems)
{
    TranslationRefusal r;
    r.row = problems.front().row + 1;
    r.short_text = problem_short_text(problems.front());
    r.message = problems_message(problems);
    return r;
}

// The text of a new LAYER entry made from `source` (layer 0 or DEFPOINTS): its plain tags
// under the new name, colour and line type, without its extension dictionary, reactors and
// xdata; a fresh handle where it had one, the table as owner where it had one.
std::string new_entry_text(const SurveyedLayer& source, const std::string& name, const std::string& colour,
                           const std::string& line_type, const std::optional<std::string>& handle,
                           const std::string& table_handle, const std::string& eol, const EntryChange& properties)
{
    std::string text;
    auto put = [&](std::string_view code_line, std::string_view value) {
        text.append(code_line).append(eol).append(value).append(eol);
    };
    bool in_102 = false;
    bool had_colour = false;
    bool had_line_type = false;
    bool had_lineweight = false, had_plot = false;
    bool first = true;
    for (const StoredPair& p : source.pairs) {
        if (first) {
            first = false;
            put(p.code_line, p.value); // 0 LAYER
            continue;
        }
        if (p.code == 102) {
            in_102 = !p.value.empty() && p.value[0] == '{';
            continue;
        }
        if (in_102) {
            continue;
        }
        if (p.code == 1001) {
            break; // xdata, which begins with its application's name
        }
        switch (p.code) {
        case 5:
            if (handle) {
                put(p.code_line, *handle);
            }
            break;
        case 330:
            put(p.code_line, table_handle.empty() ? p.value : table_handle);
            break;
        case 2:
            put(p.code_line, name);
            break;
        case 62:
            put(p.code_line, in_width_of(p.value, std::strtol(colour.c_str(), nullptr, 10)));
            had_colour = true;
            break;
        case 6:
            put(p.code_line, line_type);
            had_line_type = true;
            break;
        case 420:
        case 430:
            break;
        case 370:
            put(p.code_line, properties.lineweight.value_or(p.value));
            had_lineweight = true;
            break;
        case 290:
            put(p.code_line, properties.plot.value_or(p.value));
            had_plot = true;
            break;
        default:
            put(p.code_line, p.value);
            break;
        }
    }
    if (!had_colour) {
        put(" 62", colour);
    }
    if (!had_line_type) {
        put("  6", line_type);
    }
    if (properties.true_colour) {
        put("420", *properties.true_colour);
    }
    if (properties.lineweight && !had_lineweight) {
        put("370", *properties.lineweight);
    }
    if (properties.plot && !had_plot) {
        put("290", *properties.plot);
    }
    text.append(properties.new_xdata);
    return text;
}

// The edits that give an entry holding `held` the properties `want` gives; none for a property
// it has already (an entry without one has the default). The xdata applications used go to
// `apps`.
void set_properties(EntryChange& change, const LayerProperties& held, const LayerProperties& want,
                    std::vector<std::string_view>& apps, const std::string& eol)
{
    const LayerProperties now = with_defaults(held);
    // A new colour number drops the true colour, unless the row gives one.
    if (want.true_colour && (want.true_colour != held.true_colour || change.colour)) {
        change.true_colour = std::to_string(*want.true_colour);
    }
    if (want.lineweight && want.lineweight != now.lineweight) {
        change.lineweight = std::to_string(*want.lineweight);
    }
    if (want.plot && want.plot != now.plot) {
        change.plot = *want.plot ? "1" : "0";
    }
    auto xdata = [&](std::string_view app, std::initializer_list<std::pair<std::string_view, std::string>> values) {
        change.dropped_apps.push_back(upper_ascii(app));
        change.new_xdata.append("1001").append(eol).append(app).append(eol);
        for (const auto& [code, value] : values) {
            change.new_xdata.append(code).append(eol).append(value).append(eol);
        }
        apps.push_back(app);
    };
    if (want.transparency && want.transparency != now.transparency) {
        xdata(transparency_app, {{"1071", std::to_string(transparency_value(*want.transparency))}});
    }
    if (want.description && want.description != now.description) {
        xdata(description_app, {{"1000", ""}, {"1000", *want.description}});
    }
}

bool is_external_reference(const SurveyedLayer& layer)
{
    return (layer.flags & 16) != 0 || layer.name.find('|') != std::string::npos;
}

// The entries whose final name nothing in the drawing uses go, with what they own: a use by
// an old name counts for the name its row gives it, a use by handle for the name its entry
// ends with. Layer 0, DEFPOINTS and external-reference layers always stay.
void purge_unused(TranslationPlan& plan, const DrawingSurvey& survey, const std::vector<Row>& rows,
                  const std::unordered_map<std::string, int>& row_of, const std::vector<std::string>& final_key,
                  const std::unordered_map<std::string, std::vector<std::size_t>>& members, const LayerUses& uses)
{
    std::unordered_set<std::string> used;
    for (const std::string& name : uses.names) {
        const auto it = row_of.find(name);
        const bool moves = it != row_of.end() && rows[static_cast<std::size_t>(it->second)].translates;
        used.insert(moves ? upper_ascii(rows[static_cast<std::size_t>(it->second)].to_name) : name);
    }
    for (std::size_t i = 0; i < survey.layers.size(); ++i) {
        std::uint64_t h = 0;
        if (parse_handle(survey.layers[i].handle, h) && uses.handles.count(h) > 0) {
            used.insert(final_key[i]);
        }
    }
    std::vector<std::size_t> purged;
    for (const auto& [key, list] : members) {
        const bool stays = used.count(key) > 0 || std::any_of(list.begin(), list.end(), [&](std::size_t i) {
                               const SurveyedLayer& layer = survey.layers[i];
                               return !layer.has_name || is_fixed_layer(layer.name) || is_external_reference(layer);
                           });
        if (!stays) {
            purged.insert(purged.end(), list.begin(), list.end());
        }
    }
    std::sort(purged.begin(), purged.end());
    for (const std::size_t i : purged) {
        EntryChange& change = plan.entries[i];
        if (!change.remove) {
            change.remove = true;
            --plan.count_change;
            plan.removed_objects.insert(survey.layers[i].owned_records.begin(), survey.layers[i].owned_records.end());
        }
        plan.purged.push_back(survey.layers[i].name);
        plan.purged_entries.push_back(i);
    }
}

} // namespace

PlanOutcome plan_translation(const DrawingSurvey& survey, const TemplateTable& table)
{
    return plan_translation(survey, table, TranslationExtras{});
}

PlanOutcome plan_translation(const DrawingSurvey& survey, const TemplateTable& table, const TranslationExtras& extras)
{
    PlanOutcome outcome;
    auto plan = std::make_shared<TranslationPlan>();
    plan->eol = survey.crlf ? "\r\n" : "\n";
    plan->layer_state_dictionaries = survey.layer_state_dictionaries;
    plan->layer_variables = survey.layer_variables;

    // The entries by name (the first of a name), for what the rules say of external references.
    const std::size_t n = survey.layers.size();
    std::unordered_map<std::string, std::size_t> entry_named;
    KnownLayers known;
    for (std::size_t i = 0; i < n; ++i) {
        if (survey.layers[i].has_name) {
            entry_named.emplace(upper_ascii(survey.layers[i].name), i);
            known.insert(upper_ascii(survey.layers[i].name));
        }
    }
    const auto external_entry = [&](const std::string& name) -> const SurveyedLayer* {
        const auto it = entry_named.find(upper_ascii(name));
        return it != entry_named.end() && survey.layers[it->second].external() ? &survey.layers[it->second] : nullptr;
    };
    // Layer 0, DEFPOINTS and external-reference layers keep their names.
    const auto keeps_name = [](const SurveyedLayer& layer) { return is_fixed_layer(layer.name) || layer.external(); };

    // The rows; a FROM name is looked up by its first row, as the line-by-line way does.
    std::vector<Row> rows;
    const std::vector<RuleRow> rule = rule_rows(table);
    for (const RuleRow& r : rule) {
        Row row{r.from_name, r.from_line_type, r.from_colour, r.to_name, r.to_line_type, r.to_colour, false, {}};
        // A FROM name with a wildcard that names no entry is a pattern row: its expansions stand
        // in its place (dxf/layer_patterns.h); left as it is, it takes nothing.
        const bool unexpanded_pattern = is_pattern_row(r) && entry_named.count(upper_ascii(r.from_name)) == 0;
        row.translates = !unexpanded_pattern &&
                         row_translates(r, is_fixed_layer(r.from_name) || external_entry(r.from_name) != nullptr);
        if (extras.properties && static_cast<std::size_t>(r.index) < extras.properties->size()) {
            row.properties = (*extras.properties)[static_cast<std::size_t>(r.index)];
        }
        rows.push_back(std::move(row));
    }
    std::unordered_map<std::string, int> row_of;
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        row_of.emplace(upper_ascii(rows[static_cast<std::size_t>(r)].from_name), r);
    }
    plan->rows = rows.size();

    // Rows that change nothing are never refused; the others must make a valid drawing. Every
    // problem is found, so that the message names every bad cell.
    std::vector<RowProblem> problems;
    // A property the drawing's version cannot hold refuses the drawing, whichever row gives it.
    const int release = release_of(survey.marks.acadver);
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const std::string column = property_not_held(rows[static_cast<std::size_t>(r)].properties, release, false);
        if (!column.empty()) {
            problems.push_back({r, LayerRow::ToName, RowReason::NotInVersion,
                                survey.marks.acadver.empty() ? std::string("no $ACADVER") : survey.marks.acadver,
                                column});
        }
    }
    std::vector<std::string_view> apps;                    // xdata applications the new properties use
    std::vector<bool> styled(survey.layers.size(), false); // entries given a row's properties
    std::vector<int> effective;                            // translating rows that are the first for their FROM name
    for (const RuleRow& r : rule) {
        const Row& row = rows[static_cast<std::size_t>(r.index)];
        if (!r.first || !row.translates) {
            continue;
        }
        effective.push_back(r.index);
        judge_cells(r, true, known, false, problems);
        if (const SurveyedLayer* from = external_entry(row.from_name);
            from != nullptr && !equal_ignoring_case(row.to_name, from->name)) {
            problems.push_back({r.index, LayerRow::ToName, RowReason::ExternalReference, row.to_name, from->name});
        }
        if (const SurveyedLayer* to = external_entry(row.to_name);
            to != nullptr && !equal_ignoring_case(row.to_name, row.from_name)) {
            problems.push_back({r.index, LayerRow::ToName, RowReason::ExternalReference, row.to_name, to->name});
        }
    }

    // Where each entry ends up.
    std::vector<int> entry_row(n, -1); // the translating row that sends the entry
    std::vector<std::string> final_key(n);
    std::unordered_map<std::string, std::vector<std::size_t>> members; // final name -> entries
    std::vector<std::string> group_order;
    for (std::size_t i = 0; i < n; ++i) {
        const SurveyedLayer& layer = survey.layers[i];
        std::string key = upper_ascii(layer.name);
        const auto it = row_of.find(key);
        if (layer.has_name && it != row_of.end() && rows[static_cast<std::size_t>(it->second)].translates) {
            entry_row[i] = it->second;
            if (!keeps_name(layer)) {
                key = upper_ascii(rows[static_cast<std::size_t>(it->second)].to_name);
            }
        }
        plan->entry_rows.push_back(layer.has_name && it != row_of.end() ? it->second : -1);
        final_key[i] = key;
        auto& list = members[key];
        if (list.empty()) {
            group_order.push_back(key);
        }
        list.push_back(i);
    }
    // The rows sending layers to each name, in template order.
    std::unordered_map<std::string, std::vector<int>> senders;
    for (const int r : effective) {
        senders[upper_ascii(rows[static_cast<std::size_t>(r)].to_name)].push_back(r);
    }

    plan->entries.assign(n, EntryChange{});
    std::unordered_map<std::string, std::string> final_name; // final key -> name written
    std::uint64_t next_handle = std::max(survey.max_handle + 1, survey.has_handseed ? survey.handseed : 0);
    bool made_handles = false;
    std::vector<const StandardLineType*> added_line_types;
    auto line_type_ok = [&](const std::string& line_type) {
        if (!survey.has_ltype_table || always_defined_line_type(line_type) ||
            survey.line_types.count(upper_ascii(line_type)) > 0) {
            return true;
        }
        const StandardLineType* standard = standard_line_type(line_type);
        if (standard != nullptr &&
            std::find(added_line_types.begin(), added_line_types.end(), standard) == added_line_types.end()) {
            added_line_types.push_back(standard);
        }
        return standard != nullptr;
    };

    std::vector<bool> sends_entry(rows.size(), false);
    for (std::size_t i = 0; i < n; ++i) {
        if (entry_row[i] >= 0) {
            sends_entry[static_cast<std::size_t>(entry_row[i])] = true;
        }
    }

    for (const auto& [key, rows_in] : senders) {
        // The first row that sends a layer of the table here gives the colour and line type; a
        // row whose FROM names no entry moves only entities, and changes no entry.
        const auto sending = std::find_if(rows_in.begin(), rows_in.end(),
                                          [&](int r) { return sends_entry[static_cast<std::size_t>(r)]; });
        const int first = sending != rows_in.end() ? *sending : rows_in.front();
        const Row& sender = rows[static_cast<std::size_t>(first)];
        int to_colour = 7;
        integer_text(sender.to_colour, to_colour);
        const auto group = members.find(key);
        if (group == members.end()) {
            // No entry ends with this name. Rows from layer 0 or DEFPOINTS make it from their
            // entry; a row whose FROM names no entry moves only entities.
            const SurveyedLayer* source = nullptr;
            for (const int r : rows_in) {
                for (std::size_t i = 0; i < n && source == nullptr; ++i) {
                    if (entry_row[i] == r && is_fixed_layer(survey.layers[i].name)) {
                        source = &survey.layers[i];
                    }
                }
            }
            final_name[key] = sender.to_name;
            if (source == nullptr) {
                continue;
            }
            if (!line_type_ok(sender.to_line_type)) {
                problems.push_back({first, LayerRow::ToLineType, RowReason::BadLineType, sender.to_line_type, {}});
            }
            plan->made_rows.push_back(first);
            std::optional<std::string> handle;
            if (!source->handle.empty()) {
                handle = hex(next_handle++);
                made_handles = true;
            }
            EntryChange properties;
            set_properties(properties, source->properties, sender.properties, apps, plan->eol);
            plan->new_entries += new_entry_text(*source, sender.to_name, std::to_string(to_colour), sender.to_line_type,
                                                handle, survey.layer_table_handle, plan->eol, properties);
            ++plan->count_change;
            continue;
        }
        const std::vector<std::size_t>& list = group->second;
        std::size_t kept = list.front();
        for (const std::size_t i : list) {
            if (upper_ascii(survey.layers[i].name) == key) {
                kept = i;
                break;
            }
        }
        const SurveyedLayer& keeper = survey.layers[kept];
        EntryChange& change = plan->entries[kept];
        std::string name = keeper.name;
        if (entry_row[kept] >= 0 && !keeps_name(keeper)) {
            name = rows[static_cast<std::size_t>(entry_row[kept])].to_name;
        }
        if (name != keeper.name) {
            change.name = name;
        }
        final_name[key] = name;
        if (sending == rows_in.end()) {
            continue;
        }
        const int old_colour = layer_colour(keeper);
        const int new_colour = to_colour < 0 ? to_colour : (old_colour < 0 ? -to_colour : to_colour);
        if (new_colour != old_colour || !keeper.has_colour) {
            change.colour = in_width_of(keeper.colour, new_colour);
        }
        const std::string old_line_type = keeper.has_line_type ? keeper.line_type : std::string();
        if (!equal_ignoring_case(old_line_type, sender.to_line_type)) {
            change.line_type = sender.to_line_type;
            if (!line_type_ok(sender.to_line_type)) {
                problems.push_back({first, LayerRow::ToLineType, RowReason::BadLineType, sender.to_line_type, {}});
            }
        }
        // The properties of the first row that sends a layer here, or names the kept entry
        // and leaves it where it is.
        int styling = first;
        const int own = plan->entry_rows[kept];
        if (own >= 0 && own < first && !rows[static_cast<std::size_t>(own)].translates) {
            styling = own;
        }
        set_properties(change, keeper.properties, rows[static_cast<std::size_t>(styling)].properties, apps, plan->eol);
        styled[kept] = true;
        std::uint64_t kept_handle = 0;
        const bool kept_has_handle = parse_handle(keeper.handle, kept_handle);
        for (const std::size_t i : list) {
            if (i == kept || keeps_name(survey.layers[i])) {
                continue;
            }
            plan->entries[i].remove = true;
            --plan->count_change;
            for (const std::int64_t record : survey.layers[i].owned_records) {
                plan->removed_objects.insert(record);
            }
            std::uint64_t h = 0;
            if (kept_has_handle && parse_handle(survey.layers[i].handle, h)) {
                plan->handle_target[h] = keeper.handle;
                plan->lowest_target = std::min(plan->lowest_target, h);
                plan->highest_target = std::max(plan->highest_target, h);
            }
        }
    }
    // Entries that stay as they are named get their own row's properties.
    for (std::size_t i = 0; i < n; ++i) {
        const int own = plan->entry_rows[i];
        if (!styled[i] && !plan->entries[i].remove && own >= 0 && !rows[static_cast<std::size_t>(own)].translates) {
            set_properties(plan->entries[i], survey.layers[i].properties,
                           rows[static_cast<std::size_t>(own)].properties, apps, plan->eol);
        }
    }
    if (!problems.empty()) {
        sort_problems(problems);
        outcome.refusal = refusal(problems);
        outcome.problems = std::move(problems);
        return outcome;
    }
    std::sort(plan->made_rows.begin(), plan->made_rows.end());
    if (extras.purge && extras.uses) {
        purge_unused(*plan, survey, rows, row_of, final_key, members, *extras.uses);
    }
    // Standard line types the rows need and the drawing lacks, laid out as its own entries.
    const bool subclasses = survey.marks.subclass_marker;
    for (const StandardLineType* type : added_line_types) {
        std::string& t = plan->new_line_types;
        auto put = [&](std::string_view code_line, std::string_view value) {
            t.append(code_line).append(plan->eol).append(value).append(plan->eol);
        };
        put("  0", "LTYPE");
        if (survey.ltype_entry_handles) {
            put("  5", hex(next_handle++));
            made_handles = true;
        }
        if (survey.ltype_entry_owners && !survey.ltype_table_handle.empty()) {
            put("330", survey.ltype_table_handle);
        }
        if (subclasses) {
            put("100", "AcDbSymbolTableRecord");
            put("100", "AcDbLinetypeTableRecord");
        }
        put("  2", type->name);
        put(" 70", "0");
        put("  3", type->description);
        put(" 72", "65");
        put(" 73", std::to_string(type->dashes.size()));
        double total = 0;
        for (const double dash : type->dashes) {
            total += dash < 0 ? -dash : dash;
        }
        put(" 40", number_text(total));
        for (const double dash : type->dashes) {
            put(" 49", number_text(dash));
            if (subclasses) {
                put(" 74", "0");
            }
        }
        ++plan->line_type_count_change;
    }

    // The xdata applications the new properties use, where the APPID table lacks them.
    std::sort(apps.begin(), apps.end());
    apps.erase(std::unique(apps.begin(), apps.end()), apps.end());
    for (const std::string_view app : apps) {
        if (!survey.has_appid_table || survey.appids.count(upper_ascii(app)) > 0) {
            continue;
        }
        std::string& t = plan->new_appids;
        auto put = [&](std::string_view code_line, std::string_view value) {
            t.append(code_line).append(plan->eol).append(value).append(plan->eol);
        };
        put("  0", "APPID");
        if (survey.appid_entry_handles) {
            put("  5", hex(next_handle++));
            made_handles = true;
        }
        if (survey.appid_entry_owners && !survey.appid_table_handle.empty()) {
            put("330", survey.appid_table_handle);
        }
        if (subclasses) {
            put("100", "AcDbSymbolTableRecord");
            put("100", "AcDbRegAppTableRecord");
        }
        put("  2", app);
        put(" 70", "0");
        ++plan->appid_count_change;
    }
    plan->bylayer = extras.bylayer;

    // Names follow the rows; where the kept entry of a merge writes the name otherwise
    // (another row's case), references take the entry's.
    for (const int r : effective) {
        const Row& row = rows[static_cast<std::size_t>(r)];
        const std::string to_key = upper_ascii(row.to_name);
        const auto it = final_name.find(to_key);
        plan->layer_target[upper_ascii(row.from_name)] =
            LayerTarget{it != final_name.end() ? it->second : row.to_name, r};
        plan->longest_name = std::max(plan->longest_name, row.from_name.size());
    }
    if (made_handles) {
        const std::uint64_t seed = next_handle;
        if (survey.has_handseed) {
            if (seed > survey.handseed) {
                plan->handseed = hex(seed);
            }
        } else {
            plan->handseed = hex(seed);
            plan->add_handseed = true;
        }
    }
    plan->named = std::move(row_of);
    outcome.plan = std::move(plan);
    return outcome;
}

std::vector<RowProblem> judge_rows(const TemplateTable& table, const DrawingSurvey& survey)
{
    return plan_translation(survey, table).problems;
}

const std::vector<int>& rows_making_entries(const TranslationPlan& plan)
{
    return plan.made_rows;
}

const std::vector<std::string>& purged_layers(const TranslationPlan& plan)
{
    return plan.purged;
}

std::vector<EntryOutcome> entry_outcomes(const TranslationPlan& plan)
{
    std::vector<EntryOutcome> outcomes(plan.entries.size());
    for (std::size_t i = 0; i < plan.entries.size(); ++i) {
        const EntryChange& change = plan.entries[i];
        EntryOutcome& o = outcomes[i];
        o.row = i < plan.entry_rows.size() ? plan.entry_rows[i] : -1;
        o.removed = change.remove;
        o.renamed = change.name.has_value();
        o.colour = change.colour.has_value();
        o.line_type = change.line_type.has_value();
        o.properties = change.true_colour || change.lineweight || change.plot || !change.new_xdata.empty();
    }
    for (const std::size_t i : plan.purged_entries) {
        outcomes[i].purged = true;
    }
    return outcomes;
}

namespace {

using Place = DrawingPlace;

// The rewriting pass. Output is decided pair by pair and written in runs: bytes up to
// `flushed_` are out; an edit writes the bytes before it, then its text, and moves past what
// it replaces. While an entity's layer is not yet known (its 8 has not come), the record is
// held: edits are queued, those that depend on the layer marked so. The pairs come from
// `Source` (dxf/group_code/pair_source.h), called directly.
template <PairSource Source>
class Translator {
public:
    Translator(Source& reader, const TranslationPlan& plan, TextSink& out, PieceObserver* observer,
               TranslationCounts* counts = nullptr)
        : reader_(&reader), counts_(counts), plan_(plan), out_(out), observer_(observer)
    {
    }

    TranslationPassResult run()
    {
        start();
        GroupPair pair;
        while (reader_->next(pair)) {
            step(pair);
        }
        return finish();
    }

    // The same, with the entity records of ENTITIES taken from helpers where they could; the
    // text after them is read by a source of its own from there on.
    TranslationPassResult run_in_parts(const HeldDrawing& drawing, EntityParts& parts)
    {
        start();
        std::uint64_t last_part = 0;
        GroupPair pair;
        std::unique_ptr<Source> own;
        for (;;) {
            const std::uint64_t before = reader_->pieces();
            if (!reader_->next(pair)) {
                break;
            }
            if (pair.code == 0 && pair.begin / parts.part_bytes() > last_part) {
                last_part = pair.begin / parts.part_bytes();
                std::uint64_t resume = pair.begin;
                const EntityPart* part = in_entities() ? parts.part_at(resume) : nullptr;
                if (part != nullptr && part->usable && part->first_record == resume) {
                    end_record(resume);
                    emit_to(resume);
                    pieces_base_ += before;
                    DrawingReads* const tap = drawing.read_tap();
                    while (part != nullptr && part->usable && part->first_record == resume) {
                        out_.write_dos(part->output);
                        if (tap != nullptr) {
                            tap->bytes_at(part->first_record, part->input);
                        }
                        if (counts_ != nullptr && part->work_result != nullptr) {
                            counts_->add(*std::static_pointer_cast<TranslationCounts>(part->work_result));
                        }
                        pieces_base_ += part->pieces;
                        ++parts_taken_;
                        resume = part->resume;
                        last_part = resume / parts.part_bytes();
                        part = parts.part_at(resume);
                    }
                    flushed_ = resume;
                    own = std::make_unique<Source>();
                    std::error_code error;
                    if (!own->open_at(drawing, resume, error, resume_block)) {
                        TranslationPassResult failed;
                        failed.pairs = PairStatus::ReadFailed;
                        failed.error = error;
                        return failed;
                    }
                    own->tell_reads(drawing);
                    reader_ = own.get();
                    tell_observer();
                    continue;
                }
            }
            step(pair);
        }
        return finish();
    }

    // For a helper: the pairs of its part's records, from the first (a group 0) on, as if in
    // ENTITIES, and at the end the offset where the next part's records begin.
    void start_part(std::uint64_t first_record)
    {
        place_.section = Place::Section::Entities;
        flushed_ = first_record;
        flush_every_ = std::uint64_t{16} << 10; // into the helper's own bytes: keep little held
    }
    void end_part(std::uint64_t resume)
    {
        end_record(resume);
        emit_to(resume);
    }

    void step(const GroupPair& pair)
    {
        take(pair);
        if (!holding_ && pair.begin > flushed_ + flush_every_) {
            emit_to(pair.begin);
        }
        reader_->keep_from(flushed_);
        tell_observer();
    }

private:
    bool in_entities() const { return place_.section == Place::Section::Entities && !skipping_; }

    void start()
    {
        if (observer_ != nullptr) {
            next_piece_ = observer_->first_piece();
        }
    }

    void tell_observer()
    {
        const std::uint64_t pieces = pieces_base_ + reader_->pieces();
        while (next_piece_ != 0 && next_piece_ <= pieces) {
            next_piece_ = observer_->before_piece(next_piece_);
        }
    }

    TranslationPassResult finish()
    {
        TranslationPassResult result;
        result.pairs = reader_->status();
        result.error = reader_->error();
        result.pieces = pieces_base_ + reader_->pieces();
        result.parts_taken = parts_taken_;
        if (result.pairs != PairStatus::Pairs) {
            return result;
        }
        end_record(reader_->text_end());
        emit_to(reader_->text_end());
        std::string_view rest;
        while (reader_->read_rest(rest)) {
            out_.write_dos(rest);
        }
        result.pairs = reader_->status();
        result.error = reader_->error();
        return result;
    }

private:
    struct Edit {
        std::uint64_t from, to;
        std::string text;
        bool if_moved; // only where the entity's layer moves
    };

    void emit_to(std::uint64_t offset)
    {
        if (offset > flushed_) {
            out_.write_dos(reader_->bytes(flushed_, offset));
            flushed_ = offset;
        }
    }

    void edit(std::uint64_t from, std::uint64_t to, std::string text, bool if_moved = false)
    {
        if (holding_) {
            queued_.push_back(Edit{from, to, std::move(text), if_moved});
            return;
        }
        emit_to(from);
        out_.write_dos(text);
        flushed_ = std::max(flushed_, to);
    }
    void replace_value(const GroupPair& pair, const std::string& value)
    {
        edit(pair.value_begin, pair.value_begin + pair.value.size(), value);
    }
    void drop(const GroupPair& pair, bool if_moved = false) { edit(pair.begin, pair.end, std::string(), if_moved); }
    void insert_at(std::uint64_t offset, const std::string& text) { edit(offset, offset, text); }

    // A reference to a layer by name follows its row; the header's current layer is counted.
    void rename(const GroupPair& pair, bool current = false)
    {
        if (const LayerTarget* to = plan_.target(pair.value, key_)) {
            if (current && counts_ != nullptr) {
                ++counts_->current[static_cast<std::size_t>(to->row)];
            }
            if (to->name != pair.value) {
                replace_value(pair, to->name);
            }
        }
    }

    // The end of the record before the pair at `offset` (a group 0, or the end of the text).
    void end_record(std::uint64_t offset)
    {
        if (holding_) {
            decide_layer(); // the record had no layer: only its other edits go out
        }
        if (entry_ != nullptr) {
            insert_missing(offset, true);
            entry_ = nullptr;
        }
        if (skipping_) {
            skipping_ = false;
        }
        moved_ = false;
    }

    // The entry's new tags it has no pair of yet, before its xdata; at its end (`record_end`),
    // the new xdata.
    void insert_missing(std::uint64_t offset, bool record_end)
    {
        std::string text;
        auto put = [&](bool due, std::string_view code_line, const std::optional<std::string>& value) {
            if (due && value) {
                text.append(code_line).append(plan_.eol).append(*value).append(plan_.eol);
            }
        };
        if (!entry_tail_done_) {
            entry_tail_done_ = true;
            put(!entry_had_colour_, " 62", entry_->colour);
            put(!entry_had_line_type_, "  6", entry_->line_type);
            put(!entry_had_true_colour_, "420", entry_->true_colour);
            put(!entry_had_lineweight_, "370", entry_->lineweight);
            put(!entry_had_plot_, "290", entry_->plot);
        }
        if (record_end) {
            text.append(entry_->new_xdata);
        }
        if (text.empty()) {
            return;
        }
        if (offset == reader_->text_end() && !last_line_ended_) {
            // The text ends in the entry's last value, without a line end: that line gets one,
            // and the text still ends without.
            text.erase(text.size() - plan_.eol.size());
            text.insert(0, plan_.eol);
        }
        insert_at(offset, text);
    }

    void take(const GroupPair& pair)
    {
        last_line_ended_ = pair.value.data()[pair.end - pair.value_begin - 1] == '\n';
        if (pair.code == 0) {
            before_record(pair);
        }
        const Place::Section section = place_.section;
        place_.take(pair);
        if (pair.code == 0) {
            start_record(pair, section);
            return;
        }
        if (skipping_) {
            flushed_ = pair.end;
            return;
        }
        if (pair.code == 1003) {
            rename(pair);
        } else if (is_pointer_code(pair.code) && !plan_.handle_target.empty()) {
            std::uint64_t h = 0;
            // Most pointers (owners, dictionaries) lie outside the removed entries' handles.
            if (parse_handle(pair.value, h) && h >= plan_.lowest_target && h <= plan_.highest_target) {
                const auto it = plan_.handle_target.find(h);
                if (it != plan_.handle_target.end()) {
                    replace_value(pair, it->second);
                }
            }
        }
        switch (place_.section) {
        case Place::Section::Header:
            header(pair);
            break;
        case Place::Section::Tables:
            tables(pair);
            break;
        case Place::Section::Blocks:
        case Place::Section::Entities:
            entity(pair);
            break;
        case Place::Section::Objects:
            object(pair);
            break;
        default:
            break;
        }
    }

    // A group 0: the record before it ends here, and inserts that belong before it go out.
    void before_record(const GroupPair& pair)
    {
        end_record(pair.begin);
        const bool endsec = equal_ignoring_case(pair.value, "ENDSEC");
        const bool endtab = equal_ignoring_case(pair.value, "ENDTAB");
        if (endsec && place_.section == Place::Section::Header && plan_.add_handseed) {
            insert_at(pair.begin, std::string("  9") + plan_.eol + "$HANDSEED" + plan_.eol + "  5" + plan_.eol +
                                      *plan_.handseed + plan_.eol);
        }
        if (endtab && place_.table == Place::Table::Layer && place_.layer_tables == 1 && !plan_.new_entries.empty()) {
            insert_at(pair.begin, plan_.new_entries);
        }
        if (endtab && place_.table == Place::Table::Appid && !appids_added_ && !plan_.new_appids.empty()) {
            appids_added_ = true;
            insert_at(pair.begin, plan_.new_appids);
        }
        if (endtab && place_.table == Place::Table::Ltype && !line_types_added_ && !plan_.new_line_types.empty()) {
            line_types_added_ = true;
            insert_at(pair.begin, plan_.new_line_types);
        }
    }

    void start_record(const GroupPair& pair, Place::Section section_before)
    {
        (void)section_before;
        switch (place_.section) {
        case Place::Section::Tables:
            if (place_.table == Place::Table::Layer && place_.layer_tables == 1 &&
                place_.record == Place::Record::Layer) {
                const std::size_t k = entry_index_++;
                if (k < plan_.entries.size()) {
                    const EntryChange& change = plan_.entries[k];
                    if (change.remove) {
                        skip_from(pair);
                    } else if (change.changes()) {
                        entry_ = &change;
                        entry_had_colour_ = entry_had_line_type_ = entry_name_done_ = entry_tail_done_ = false;
                        entry_had_true_colour_ = entry_had_lineweight_ = entry_had_plot_ = dropping_app_ = false;
                    }
                }
            }
            break;
        case Place::Section::Blocks:
        case Place::Section::Entities:
            if (place_.record == Place::Record::Section || place_.record == Place::Record::EndSec) {
                break;
            }
            if (place_.record == Place::Record::Block) {
                in_block_record_ = true;
                block_is_layout_ = false;
                block_name_known_ = false;
            } else {
                in_block_record_ = false;
            }
            holding_ = true; // nothing of the record goes out before its layer is known
            layer_seen_ = false;
            entity_subclass_ = 0;
            break;
        case Place::Section::Objects:
            if (plan_.removed_objects.count(place_.record_ordinal) > 0) {
                skip_from(pair);
            }
            xrecord_owner_known_ = false;
            layer_state_ = false;
            variable_ = !plan_.layer_variables.empty() && equal_ignoring_case(pair.value, "DICTIONARYVAR");
            layer_variable_ = false;
            break;
        default:
            break;
        }
    }

    void skip_from(const GroupPair& pair)
    {
        emit_to(pair.begin);
        flushed_ = pair.end;
        skipping_ = true;
    }

    void header(const GroupPair& pair)
    {
        if (clayer_due_) {
            clayer_due_ = false;
            if (pair.code == 8) {
                rename(pair, true);
            }
        }
        if (handseed_due_) {
            handseed_due_ = false;
            if (pair.code == 5 && plan_.handseed) {
                replace_value(pair, *plan_.handseed);
            }
        }
        if (pair.code == 9) {
            clayer_due_ = equal_ignoring_case(pair.value, "$CLAYER");
            handseed_due_ = equal_ignoring_case(pair.value, "$HANDSEED");
        }
    }

    void tables(const GroupPair& pair)
    {
        if (place_.table == Place::Table::Ltype && place_.table_header && pair.code == 70 && !place_.in_group_102 &&
            plan_.line_type_count_change != 0 && !line_types_added_) {
            int old = 0;
            if (integer_text(pair.value, old)) {
                replace_value(pair, in_width_of(pair.value, old + plan_.line_type_count_change));
            }
        }
        if (place_.table == Place::Table::Appid && place_.table_header && pair.code == 70 && !place_.in_group_102 &&
            plan_.appid_count_change != 0 && !appids_added_) {
            int old = 0;
            if (integer_text(pair.value, old)) {
                replace_value(pair, in_width_of(pair.value, old + plan_.appid_count_change));
            }
        }
        if (place_.table != Place::Table::Layer || place_.layer_tables != 1) {
            return;
        }
        if (place_.table_header) {
            if (pair.code == 70 && plan_.count_change != 0 && !place_.in_group_102) {
                int old = 0;
                if (integer_text(pair.value, old)) {
                    replace_value(pair, in_width_of(pair.value, std::max(0, old + plan_.count_change)));
                }
            }
            return;
        }
        if (entry_ == nullptr || place_.in_group_102) {
            return;
        }
        if (place_.in_xdata) {
            if (!entry_tail_done_) {
                insert_missing(pair.begin, false);
            }
            // The xdata of an application whose values the row gives anew goes.
            if (pair.code == 1001) {
                const std::string app = upper_ascii(pair.value);
                dropping_app_ = std::find(entry_->dropped_apps.begin(), entry_->dropped_apps.end(), app) !=
                                entry_->dropped_apps.end();
            }
            if (dropping_app_) {
                drop(pair);
            }
            return;
        }
        switch (pair.code) {
        case 2:
            if (!entry_name_done_) {
                entry_name_done_ = true;
                if (entry_->name) {
                    replace_value(pair, *entry_->name);
                }
            }
            break;
        case 62:
            entry_had_colour_ = true;
            if (entry_->colour) {
                replace_value(pair, *entry_->colour);
            }
            break;
        case 6:
            entry_had_line_type_ = true;
            if (entry_->line_type) {
                replace_value(pair, *entry_->line_type);
            }
            break;
        case 420:
            entry_had_true_colour_ = true;
            if (entry_->true_colour) {
                replace_value(pair, *entry_->true_colour);
            } else if (entry_->colour) {
                drop(pair);
            }
            break;
        case 430:
            if (entry_->colour || entry_->true_colour) {
                drop(pair);
            }
            break;
        case 370:
            entry_had_lineweight_ = true;
            if (entry_->lineweight) {
                replace_value(pair, *entry_->lineweight);
            }
            break;
        case 290:
            entry_had_plot_ = true;
            if (entry_->plot) {
                replace_value(pair, *entry_->plot);
            }
            break;
        default:
            break;
        }
    }

    void entity(const GroupPair& pair)
    {
        if (place_.in_group_102) {
            return;
        }
        if (in_block_record_ && pair.code == 2 && !block_name_known_) {
            block_name_known_ = true;
            block_is_layout_ = is_layout_block(pair.value);
            if (holding_ && layer_seen_) {
                decide_layer();
            }
            return;
        }
        if (place_.in_xdata) {
            if (holding_) {
                decide_layer();
            }
            return;
        }
        if (pair.code == 8 && !layer_seen_) {
            layer_seen_ = true;
            layer_ = std::string(pair.value);
            layer_begin_ = pair.value_begin;
            layer_end_ = pair.value_begin + pair.value.size();
            if (!in_block_record_ || block_name_known_) {
                decide_layer();
            }
            return;
        }
        if (pair.code == 100) {
            entity_subclass_ = equal_ignoring_case(pair.value, "AcDbEntity") ? 1 : 2;
        }
        if (pair.code == 6 || pair.code == 62 || pair.code == 420 || pair.code == 430 ||
            (entity_subclass_ < 2 && by_layer(pair.code))) {
            if (holding_) {
                drop(pair, true);
            } else if (moved_) {
                drop(pair);
            }
        }
    }

    // A property of the entity's own that --bylayer takes away, so that the layer's holds:
    // in its common group (AcDbEntity), never in the tags of its kind.
    bool by_layer(int code) const
    {
        const unsigned bits = plan_.bylayer;
        switch (code) {
        case 370:
            return (bits & ByLayerLineweight) != 0;
        case 440:
            return (bits & ByLayerTransparency) != 0;
        case 380:
        case 390:
            return (bits & ByLayerPlotStyle) != 0;
        case 347:
            return (bits & ByLayerMaterial) != 0;
        default:
            return false;
        }
    }

    void decide_layer()
    {
        const LayerTarget* to = nullptr;
        if (layer_seen_) {
            to = plan_.target(layer_, key_);
            if (to != nullptr && layer_ == "0" && place_.section == Place::Section::Blocks &&
                !(in_block_record_ ? block_is_layout_ : current_block_layout_)) {
                to = nullptr; // an entity on layer 0 in a block takes the layer of each insert
            }
            if (counts_ != nullptr) {
                count_entity(to);
            }
        }
        if (in_block_record_) {
            current_block_layout_ = block_is_layout_;
        }
        moved_ = to != nullptr;
        holding_ = false;
        std::vector<Edit> edits;
        edits.swap(queued_);
        bool layer_written = !moved_ || to->name == layer_;
        for (Edit& e : edits) {
            if (!layer_written && e.from > layer_begin_) {
                edit(layer_begin_, layer_end_, to->name);
                layer_written = true;
            }
            if (e.if_moved && !moved_) {
                continue;
            }
            edit(e.from, e.to, std::move(e.text));
        }
        if (!layer_written) {
            edit(layer_begin_, layer_end_, to->name);
        }
    }

    // An entity (a BLOCK or ENDBLK record is none) moved by its row, or on a layer that a row
    // leaves alone, or on one that no row names. Most entities lie on a few layers: the last
    // layer looked up is remembered.
    void count_entity(const LayerTarget* to)
    {
        if (place_.record == Place::Record::Block || place_.record == Place::Record::EndBlk) {
            return;
        }
        if (to != nullptr) {
            ++counts_->entities[static_cast<std::size_t>(to->row)];
            return;
        }
        if (layer_ == last_unmoved_) {
            return;
        }
        last_unmoved_ = layer_;
        key_.assign(layer_);
        for (char& c : key_) {
            c = to_upper_ascii(c);
        }
        const auto named = plan_.named.find(key_);
        if (named != plan_.named.end()) {
            counts_->present[static_cast<std::size_t>(named->second)] = true;
        } else if (counts_->missed_keys.insert(key_).second) {
            counts_->missed.push_back(layer_);
        }
    }

    void object(const GroupPair& pair)
    {
        if (place_.in_group_102) {
            return;
        }
        switch (place_.record) {
        case Place::Record::LayerIndex:
        case Place::Record::LayerFilter:
            if (pair.code == 8) {
                rename(pair);
            }
            break;
        case Place::Record::Other:
            // A drawing-saved variable that names a layer: known by its handle, before its value.
            if (variable_ && pair.code == 5 && !place_.in_xdata) {
                std::uint64_t h = 0;
                layer_variable_ = parse_handle(pair.value, h) && plan_.layer_variables.count(h) > 0;
            } else if (layer_variable_ && pair.code == 1) {
                rename(pair);
            }
            break;
        case Place::Record::Xrecord:
            if (pair.code == 330 && !xrecord_owner_known_) {
                xrecord_owner_known_ = true;
                std::uint64_t h = 0;
                layer_state_ = parse_handle(pair.value, h) && plan_.layer_state_dictionaries.count(h) > 0;
            } else if (layer_state_ && (pair.code == 8 || pair.code == 302)) {
                rename(pair);
            }
            break;
        default:
            break;
        }
    }

    Source* reader_;
    TranslationCounts* counts_ = nullptr; // what was done, where a report wants it
    std::string last_unmoved_;
    std::string key_;
    std::uint64_t flush_every_ = std::uint64_t{256} << 10; // bytes copied out in one run at most
    std::uint64_t pieces_base_ = 0;
    std::uint64_t parts_taken_ = 0;
    bool line_types_added_ = false; // the first LTYPE table has had its new entries // pieces before what reader_ reads
    const TranslationPlan& plan_;
    TextSink& out_;
    PieceObserver* observer_;
    std::uint64_t next_piece_ = 0;
    Place place_;
    std::uint64_t flushed_ = 0;
    bool holding_ = false;
    std::vector<Edit> queued_;
    bool skipping_ = false;
    bool moved_ = false;
    bool clayer_due_ = false;
    bool handseed_due_ = false;
    std::size_t entry_index_ = 0;
    const EntryChange* entry_ = nullptr;
    bool entry_had_colour_ = false, entry_had_line_type_ = false, entry_name_done_ = false, entry_tail_done_ = false;
    bool entry_had_true_colour_ = false, entry_had_lineweight_ = false, entry_had_plot_ = false;
    bool dropping_app_ = false; // in xdata of the entry that goes
    bool appids_added_ = false;
    int entity_subclass_ = 0; // in an entity: 0 before any subclass marker, 1 in AcDbEntity, 2 after it
    bool in_block_record_ = false, block_is_layout_ = false, block_name_known_ = false, current_block_layout_ = true;
    bool layer_seen_ = false;
    std::string layer_;
    std::uint64_t layer_begin_ = 0, layer_end_ = 0;
    bool xrecord_owner_known_ = false;
    bool layer_state_ = false;
    bool variable_ = false;       // the record is a DICTIONARYVAR
    bool layer_variable_ = false; // one whose value names a layer
    bool last_line_ended_ = true; // the last pair's value line has its line end
};

// Whether a pair of an entity record in ENTITIES may be changed by a rule, or change what the
// rules do with the record: a layer name that is translated (group 8 anywhere in the record,
// 1003 in its xdata), a pointer that may name a removed entry. False: the record is copied as
// it stands.
bool may_touch(const TranslationPlan& plan, const GroupPair& pair, std::string& key)
{
    if (pair.code == 8 || pair.code == 1003) {
        return plan.target(pair.value, key) != nullptr;
    }
    if (is_pointer_code(pair.code) && !plan.handle_target.empty()) {
        std::uint64_t h = 0;
        return parse_handle(pair.value, h) && h >= plan.lowest_target && h <= plan.highest_target;
    }
    return false;
}

} // namespace

void TranslationCounts::add(const TranslationCounts& later)
{
    for (std::size_t r = 0; r < entities.size() && r < later.entities.size(); ++r) {
        entities[r] += later.entities[r];
        current[r] += later.current[r];
        present[r] = present[r] || later.present[r];
    }
    for (const std::string& name : later.missed) {
        if (missed_keys.insert(upper_ascii(name)).second) {
            missed.push_back(name);
        }
    }
}

std::size_t plan_rows(const TranslationPlan& plan)
{
    return plan.rows;
}

template <PairSource Source>
TranslationPassResult translate_pairs(Source& source, const TranslationPlan& plan, TextSink& out,
                                      PieceObserver* observer, TranslationCounts* counts)
{
    Translator<Source> translator(source, plan, out, observer, counts);
    return translator.run();
}

template TranslationPassResult translate_pairs<GroupCodeReader>(GroupCodeReader& source, const TranslationPlan& plan,
                                                                TextSink& out, PieceObserver* observer,
                                                                TranslationCounts* counts);

TranslationPassResult translate_by_group_code(GroupCodeReader& reader, const TranslationPlan& plan, TextSink& out,
                                              PieceObserver* observer, TranslationCounts* counts)
{
    return translate_pairs(reader, plan, out, observer, counts);
}

TranslationPassResult translate_drawing(const std::filesystem::path& drawing, const TranslationPlan& plan,
                                        TextSink& out, PieceObserver* observer, const PartsSetup& setup,
                                        TranslationCounts* counts)
{
    HeldDrawing held;
    std::error_code error;
    if (!held.open(drawing, error)) {
        TranslationPassResult failed;
        failed.pairs = PairStatus::NotPresent;
        failed.error = error;
        return failed;
    }
    return translate_drawing(held, plan, out, observer, setup, counts);
}

TranslationPassResult translate_drawing(const HeldDrawing& drawing, const TranslationPlan& plan, TextSink& out,
                                        PieceObserver* observer, const PartsSetup& setup, TranslationCounts* counts)
{
    GroupCodeReader reader;
    std::error_code error;
    TranslationPassResult failed;
    if (!reader.open(drawing, error)) {
        failed.pairs = PairStatus::NotPresent;
        failed.error = error;
        return failed;
    }
    reader.tell_reads(drawing);
    const std::uint64_t size = drawing.size();
    if (!drawing.sized() || !setup.suits(size)) {
        return translate_by_group_code(reader, plan, out, observer, counts);
    }
    // Each helper rewrites its part's entity records into its own bytes (and counts them into
    // its own tally, where one is kept). Where nothing is counted, a record no rule can touch
    // (its layer is not translated, no xdata layer name or pointer to a removed entry) is
    // copied as it stands: the translator sees only its group 0, which ends the record before
    // it, and copies the bytes up to the next record it is shown.
    struct HelperState {
        StringSink sink;
        std::shared_ptr<TranslationCounts> counts;
        std::unique_ptr<Translator<GroupCodeReader>> translator;
        std::vector<GroupPair> record; // its views stay valid: the part is held in memory
        bool untouched = true;
        std::string key;

        void take_record()
        {
            if (record.empty()) {
                return;
            }
            if (untouched) {
                translator->step(record.front());
            } else {
                for (const GroupPair& p : record) {
                    translator->step(p);
                }
            }
            record.clear();
            untouched = true;
        }
    };
    const std::uint64_t plan_part_bytes = setup.part_bytes;
    const bool counting = counts != nullptr;
    PartWork work = [&plan, plan_part_bytes, counting](EntityPart& part, GroupCodeReader& part_reader,
                                                       PartPairs& pairs) {
        // Called once a part; its pairs come to the lambda below, inline.
        HelperState state;
        const bool complete = pairs.read([&](const GroupPair& pair) {
            if (state.translator == nullptr) {
                state.sink.use(std::move(part.output)); // the memory of the slot's last part
                state.sink.reserve(static_cast<std::size_t>(plan_part_bytes + plan_part_bytes / 8));
                if (counting) {
                    state.counts = std::make_shared<TranslationCounts>(plan.rows);
                }
                state.translator = std::make_unique<Translator<GroupCodeReader>>(part_reader, plan, state.sink, nullptr,
                                                                                 state.counts.get());
                state.translator->start_part(pair.begin);
            }
            if (pair.code == 0) {
                state.take_record();
            }
            // Counting, every entity's layer is counted: no record is passed over.
            if (state.untouched && (counting || may_touch(plan, pair, state.key))) {
                state.untouched = false;
            }
            state.record.push_back(pair);
        });
        if (!complete) {
            return false;
        }
        if (state.translator != nullptr) {
            state.take_record();
            state.translator->end_part(part.resume);
            part.output = state.sink.take();
            part.work_result = state.counts;
        }
        return true;
    };
    EntityParts parts(drawing, size, setup, work);
    Translator<GroupCodeReader> translator(reader, plan, out, observer, counts);
    return translator.run_in_parts(drawing, parts);
}

TranslatedBytes translate_bytes(const std::string& drawing, const TemplateTable& table, const TranslationExtras& extras)
{
    TranslatedBytes result;
    DrawingSurvey survey;
    {
        GroupCodeReader reader;
        reader.open_bytes(drawing);
        survey_drawing(reader, survey);
    }
    result.pairs = survey.pairs;
    if (!survey.read_as_pairs()) {
        return result;
    }
    TranslationExtras with_uses = extras;
    if (extras.purge) {
        auto uses = std::make_shared<LayerUses>();
        GroupCodeReader reader;
        reader.open_bytes(drawing);
        find_layer_uses(reader, survey, *uses);
        with_uses.uses = std::move(uses);
    }
    PlanOutcome planned = plan_translation(survey, table, with_uses);
    if (!planned.plan) {
        result.refused = true;
        result.refusal = planned.refusal;
        return result;
    }
    GroupCodeReader reader;
    reader.open_bytes(drawing);
    StringSink sink;
    const TranslationPassResult pass = translate_by_group_code(reader, *planned.plan, sink, nullptr);
    result.pairs = pass.pairs;
    result.bytes = sink.bytes();
    return result;
}
