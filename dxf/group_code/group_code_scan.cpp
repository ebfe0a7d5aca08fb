/*
 * Walks the group-code pairs of a drawing once and gathers what a later translation plan must
 * know: the layer entries, table names and handles, the highest handle, and the records that
 * layers own. Pairs go one by one through Surveyor::take, which tracks its place in the drawing
 * and passes each pair to the code for that section; finish() must follow the last pair. The entry
 * points differ in where the pairs come from: a ready reader, the head of a held drawing, or a
 * whole drawing, where helper results can stand in for stretches of ENTITIES. SurveyBeside runs
 * the whole-drawing survey on a second thread.
 */
#include "dxf/group_code/group_code_scan.h"

#include "platform/dos_text.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

using Place = DrawingPlace;

// The drawing-saved variables whose value is the name of a layer: where new hatches,
// dimensions, centre marks, external references, texts, multileaders, tables, revision clouds
// and viewports go.
bool names_layer(std::string_view key)
{
    // The comparison is exact, so the key must come in capitals; objects() passes key_, which it
    // has put through upper_ascii.
    for (const char* name : {"HPLAYER", "DIMLAYER", "CENTERLAYER", "XREFLAYER", "TEXTLAYER", "MLEADERLAYER",
                             "TABLELAYER", "REVCLOUDLAYER", "VIEWPORTLAYER"}) {
        if (key == name) {
            return true;
        }
    }
    return false;
}

// A state machine over pairs in file order. A group 0 closes the record before it and opens the
// next; layer_, record_, the owner and the handle describe the open record and are reset by
// end_record(). The survey is held by reference and must outlive this object.
class Surveyor {
public:
    explicit Surveyor(DrawingSurvey& survey) : s_(survey) {}

    void take(const GroupPair& pair)
    {
        // The old record is closed before the switch below opens the new one. The other way round,
        // end_record() would wipe the layer_ or record_ just set.
        if (pair.code == 0) {
            end_record();
        }
        place_.take(pair);
        s_.marks.take(pair, place_);
        if (first_) {
            first_ = false;
            // From the start of the pair to its value lie the code line and its line end. With `
            // 0` as code line (3 characters) a distance of 5 means CR LF, and 4 means LF alone.
            s_.crlf = pair.value_begin - pair.begin == pair.code_line.size() + 2;
        }
        // Handles of the drawing's objects; $HANDSEED's group 5 in the header is no handle.
        if ((pair.code == 5 || pair.code == 105) && place_.section != Place::Section::Header) {
            std::uint64_t h = 0;
            if (parse_handle(pair.value, h)) {
                s_.any_handle = true;
                // plan_translation starts its fresh handles at one above this, so a handle missed
                // here could be given out twice.
                s_.max_handle = std::max(s_.max_handle, h);
                // Inside a 102 group a handle does not name the record itself, so it must not
                // become the key under which ownership is traced.
                if (place_.section == Place::Section::Objects && !place_.in_group_102) {
                    object_handle_ = h;
                    has_object_handle_ = true;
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
        case Place::Section::Objects:
            objects(pair);
            break;
        default:
            break;
        }
    }

    void finish()
    {
        // The last record has no group 0 after it to close it.
        end_record();
        if (!has_variables_) {
            return;
        }
        // objects() collects matching names from whichever dictionary holds them; here those of
        // the variable dictionary are kept. With variables_ at 1F, the pair (1F, 2A) adds 2A and
        // the pair (30, 2B) is passed over.
        for (const auto& [dictionary, entry] : layer_variable_entries_) {
            if (dictionary == variables_) {
                s_.layer_variables.insert(entry);
            }
        }
    }
    bool in_entities() const { return place_.section == Place::Section::Entities; }

private:
    void header(const GroupPair& pair)
    {
        // Group 9 names a variable and the next pair holds its value. The flag is used up by that
        // next pair whatever its code, so a later group 5 is not mistaken for the seed. This test
        // stands before the one that sets the flag, or the $HANDSEED pair would use it up itself.
        if (handseed_due_) {
            handseed_due_ = false;
            std::uint64_t h = 0;
            if (pair.code == 5 && parse_handle(pair.value, h)) {
                s_.has_handseed = true;
                s_.handseed = h;
            }
        }
        if (pair.code == 9 && equal_ignoring_case(pair.value, "$HANDSEED")) {
            handseed_due_ = true;
        }
    }

    void tables(const GroupPair& pair)
    {
        if (place_.table == Place::Table::Ltype && place_.record != Place::Record::Table && pair.code == 2 &&
            !place_.in_group_102) {
            s_.line_types.insert(upper_ascii(pair.value));
        }
        if (place_.table == Place::Table::Ltype) {
            s_.has_ltype_table = true;
            if (place_.table_header && pair.code == 5) {
                s_.ltype_table_handle = std::string(pair.value);
            } else if (!place_.table_header && !place_.in_group_102) {
                // Once set, these stay set: one entry with a handle or an owner is enough for
                // plan_translation to write added line types with them too.
                s_.ltype_entry_handles = s_.ltype_entry_handles || pair.code == 5;
                s_.ltype_entry_owners = s_.ltype_entry_owners || pair.code == 330;
            }
        }
        if (place_.table == Place::Table::Appid) {
            appids(pair);
            return;
        }
        // Only the first LAYER table is taken. The translator numbers its entries under the same
        // condition, so index i in `layers` is entry i of the plan; change one and the other must
        // follow.
        if (place_.table != Place::Table::Layer || place_.layer_tables != 1) {
            return;
        }
        if (place_.table_header) {
            s_.has_layer_table = true;
            if (pair.code == 5) {
                s_.layer_table_handle = std::string(pair.value);
            }
            return;
        }
        if (place_.record != Place::Record::Layer) {
            return;
        }
        if (place_.new_record) {
            s_.layers.emplace_back();
            // Growing the vector may move its elements, so this pointer is good only until the
            // next entry is added. end_record() clears it before that, and owned_by_ holds indexes
            // instead of pointers.
            layer_ = &s_.layers.back();
            flags_seen_ = false;
            xdict_due_ = false;
            in_xdict_group_ = false;
        }
        if (layer_ == nullptr) {
            return;
        }
        // The group 0 itself is stored as the first pair, which new_entry_text counts on when it
        // copies an entry. Xdata and 102 groups are stored too, before the returns below.
        layer_->pairs.push_back(StoredPair{pair.code, std::string(pair.code_line), std::string(pair.value)});
        if (pair.code == 102) {
            // Each 102 sets this afresh, so the closing one, or the opening of another group,
            // turns it off.
            in_xdict_group_ = equal_ignoring_case(pair.value, "{ACAD_XDICTIONARY");
            return;
        }
        if (place_.in_group_102) {
            // The 360 in this group is the handle of the layer's extension dictionary, the root
            // from which end_record() follows ownership into OBJECTS.
            if (in_xdict_group_ && pair.code == 360) {
                std::uint64_t h = 0;
                if (parse_handle(pair.value, h)) {
                    owned_by_[h] = s_.layers.size() - 1;
                }
            }
            return;
        }
        if (place_.in_xdata) {
            return;
        }
        switch (pair.code) {
        case 2:
            // The flag decides, not an empty string, so a first name that is empty still counts as
            // the name.
            if (!layer_->has_name) {
                layer_->name = std::string(pair.value);
                layer_->has_name = true;
            }
            break;
        case 6:
            layer_->line_type = std::string(pair.value);
            layer_->has_line_type = true;
            break;
        case 62:
            layer_->colour = std::string(pair.value);
            layer_->has_colour = true;
            break;
        case 70:
            if (!flags_seen_) {
                flags_seen_ = true;
                // Text that is no number gives 0, that is, no flags.
                layer_->flags = static_cast<int>(std::strtol(std::string(pair.value).c_str(), nullptr, 10));
            }
            break;
        case 5:
            if (layer_->handle.empty()) { // its first, as its name is its first group 2
                layer_->handle = std::string(pair.value);
            }
            break;
        case 330:
            layer_->has_owner = true;
            break;
        default:
            break;
        }
    }

    // Unlike the layers, the entries of every APPID table met are gathered. The header gives the
    // table's handle; the entries give names and whether they carry handles and owners, which
    // shapes the entries a plan adds.
    void appids(const GroupPair& pair)
    {
        s_.has_appid_table = true;
        if (place_.table_header) {
            if (pair.code == 5) {
                s_.appid_table_handle = std::string(pair.value);
            }
        } else if (!place_.in_group_102 && !place_.in_xdata) {
            if (pair.code == 2) {
                s_.appids.insert(upper_ascii(pair.value));
            }
            s_.appid_entry_handles = s_.appid_entry_handles || pair.code == 5;
            s_.appid_entry_owners = s_.appid_entry_owners || pair.code == 330;
        }
    }

    void objects(const GroupPair& pair)
    {
        // The opening group 0 gives just the record's ordinal, the number by which the translator
        // later finds records to leave out.
        if (place_.new_record) {
            record_ = place_.record_ordinal;
            return;
        }
        // Reactors are also group 330 but sit in a 102 group, so they are passed over. If the
        // first 330 outside one does not parse, the next is tried.
        if (pair.code == 330 && !place_.in_group_102 && !has_owner_) {
            has_owner_ = parse_handle(pair.value, owner_);
        }
        // A dictionary lists its entries as a name (group 3) followed by a handle (350 or 360).
        // The name is held until its handle comes and then cleared, so that it serves one handle
        // only.
        if (place_.record == Place::Record::Dictionary) {
            if (pair.code == 3) {
                layer_states_key_ = equal_ignoring_case(pair.value, "ACAD_LAYERSTATES");
                key_ = upper_ascii(pair.value);
            } else if (pair.code == 350 || pair.code == 360) {
                std::uint64_t h = 0;
                const bool handle = parse_handle(pair.value, h);
                if (handle && layer_states_key_) {
                    s_.layer_state_dictionaries.insert(h);
                }
                // The named object dictionary is the first record of OBJECTS.
                if (handle && record_ == 0 && key_ == "ACDBVARIABLEDICTIONARY") {
                    has_variables_ = true;
                    variables_ = h;
                }
                if (handle && has_object_handle_ && names_layer(key_)) {
                    layer_variable_entries_.emplace_back(object_handle_, h);
                }
                layer_states_key_ = false;
                key_.clear();
            }
        }
    }

    // A record of OBJECTS that a layer's extension dictionary owns (or is) belongs to that
    // layer: it goes with the layer if the layer goes. Owners come before what they own, as
    // the objects are written from the root dictionary down.
    void end_record()
    {
        // The properties are worked out from the stored pairs, so this must come before they are
        // thrown away below.
        if (layer_ != nullptr) {
            layer_->properties = entry_properties(layer_->pairs);
        }
        // Only layer 0 and DEFPOINTS serve as models for new entries, so the pairs of other layers
        // are released to keep memory low. clear() alone would keep the vector's capacity.
        if (layer_ != nullptr && !is_fixed_layer(layer_->name)) {
            layer_->pairs.clear();
            layer_->pairs.shrink_to_fit();
        }
        layer_ = nullptr;
        if (record_ >= 0 && !owned_by_.empty()) {
            // The record's own handle is tried first, which finds the extension dictionary itself,
            // then its owner's. Say A1 is the extension dictionary of layer 3: record 12 with
            // handle A1 matches directly, and record 13 with handle A2 and owner A1 matches by
            // owner.
            auto it = has_object_handle_ ? owned_by_.find(object_handle_) : owned_by_.end();
            if (it == owned_by_.end() && has_owner_) {
                it = owned_by_.find(owner_);
            }
            if (it != owned_by_.end()) {
                const std::size_t layer = it->second;
                s_.layers[layer].owned_records.push_back(record_);
                if (has_object_handle_) {
                    // The record's handle is entered as well, so that what it owns is found in
                    // turn, to any depth.
                    owned_by_[object_handle_] = layer;
                }
            }
        }
        record_ = -1;
        key_.clear();
        has_owner_ = false;
        has_object_handle_ = false;
        layer_states_key_ = false;
    }

    DrawingSurvey& s_;
    Place place_;
    bool first_ = true;
    bool handseed_due_ = false;
    SurveyedLayer* layer_ = nullptr;
    bool xdict_due_ = false;
    bool in_xdict_group_ = false;
    // Handle of an owned object to the index of its layer in the survey's `layers`.
    std::unordered_map<std::uint64_t, std::size_t> owned_by_;
    // Ordinal of the open OBJECTS record, -1 while none is open.
    std::int64_t record_ = -1;
    bool has_owner_ = false;
    std::uint64_t owner_ = 0;
    bool has_object_handle_ = false;
    std::uint64_t object_handle_ = 0;
    bool layer_states_key_ = false;
    bool flags_seen_ = false;
    std::string key_; // the dictionary entry's name (group 3), in capitals, until its handle
    bool has_variables_ = false;
    std::uint64_t variables_ = 0;                                                 // the variable dictionary
    std::vector<std::pair<std::uint64_t, std::uint64_t>> layer_variable_entries_; // dictionary, entry
};

// Where the pairs broke at a stray line before any mark of the group-code way was met, the
// marks of a drawing of today (a subclass marker, a version after AC1009) are still looked for
// past it, line after stray line: such a drawing with one bad line near its head is then
// refused, never read line by line. The marks of layout are not taken from there, since the
// stray line itself upsets the layout of what it stands in; nor is anything else: where the
// pairs broke is what the survey says.
void marks_past_faults(GroupCodeReader& reader, Surveyor& surveyor, DrawingSurvey& survey)
{
    if (survey.marks.any()) {
        return;
    }
    GroupPair pair;
    // Both loops test for the mark, so reading stops at the first one found instead of going on to
    // the end of the text.
    while (!survey.marks.of_today() && reader.read_on_past_fault()) {
        while (!survey.marks.of_today() && reader.next(pair)) {
            surveyor.take(pair);
        }
    }
    survey.marks.group8_unaligned = false;
    survey.marks.layer_entry_layout = false;
}

} // namespace

void survey_drawing(GroupCodeReader& reader, DrawingSurvey& survey)
{
    Surveyor surveyor(survey);
    GroupPair pair;
    while (reader.next(pair)) {
        surveyor.take(pair);
    }
    // Copied before marks_past_faults, which goes on reading with the same reader: the survey must
    // report the first break and the counts up to it.
    const PairStatus status = reader.status();
    const std::error_code error = reader.error();
    const std::uint64_t fault_line = reader.fault_line();
    const std::uint64_t lines = reader.lines();
    const std::uint64_t pieces = reader.pieces();
    marks_past_faults(reader, surveyor, survey);
    surveyor.finish();
    survey.pairs = status;
    survey.error = error;
    survey.fault_line = fault_line;
    survey.lines = lines;
    survey.pieces = pieces;
}

bool survey_head(const HeldDrawing& drawing, DrawingSurvey& survey, std::size_t bytes)
{
    // The smaller of the two sizes is chosen in 64 bits, before the cast, so a large drawing's
    // size is not cut short first.
    std::string head(static_cast<std::size_t>(std::min<std::uint64_t>(drawing.size(), bytes)), '\0');
    std::size_t got = 0;
    if (read_at(drawing.fd(), head.data(), head.size(), 0, got)) {
        return false;
    }
    head.resize(got);
    // A line cut in two by the limit is dropped: a head ending in `  0`, a line end and `SEC`
    // keeps just the `  0` line. Without a line end nothing is left to read.
    const std::size_t end = head.rfind('\n');
    head.resize(end == std::string::npos ? 0 : end + 1);
    GroupCodeReader reader;
    reader.open_bytes(std::move(head));
    survey_drawing(reader, survey);
    return true;
}

bool survey_drawing(const std::filesystem::path& drawing, DrawingSurvey& survey, const PartsSetup& setup)
{
    HeldDrawing held;
    std::error_code error;
    if (!held.open(drawing, error)) {
        survey.pairs = PairStatus::NotPresent;
        survey.error = error;
        return false;
    }
    return survey_drawing(held, survey, setup);
}

bool survey_drawing(const HeldDrawing& drawing, DrawingSurvey& survey, const PartsSetup& setup)
{
    // Held by pointer because it is replaced by a new reader after each run of parts taken from
    // helpers.
    auto reader = std::make_unique<GroupCodeReader>();
    std::error_code error;
    if (!reader->open(drawing, error)) {
        survey.pairs = PairStatus::NotPresent;
        survey.error = error;
        return false;
    }
    const std::uint64_t size = drawing.size();
    if (!drawing.sized() || !setup.suits(size)) {
        survey_drawing(*reader, survey);
        // A stray line is no failure here: the result is true and `survey.pairs` tells of the
        // break.
        return survey.pairs != PairStatus::ReadFailed;
    }
    // In parts: the entity records of ENTITIES are taken from the helpers where they could
    // read them; everything else is read here in order.
    EntityParts parts(drawing, size, setup, nullptr);
    Surveyor surveyor(survey);
    std::uint64_t last_part = 0;
    std::uint64_t pieces = 0;
    std::uint64_t lines = 0;
    GroupPair pair;
    for (;;) {
        // Counted before the pair is read. If that pair turns out to begin a helper's part, the
        // part's own counts cover it, and it must not be counted twice.
        const std::uint64_t before = reader->pieces();
        const std::uint64_t lines_before = reader->lines();
        if (!reader->next(pair)) {
            break;
        }
        // Parts are looked up at the start of a record, and once for each part boundary passed.
        // With parts of 1000 bytes, a record at 3050 lies in part 3, so it is looked up if
        // last_part is still 2.
        if (pair.code == 0 && pair.begin / parts.part_bytes() > last_part) {
            last_part = pair.begin / parts.part_bytes();
            std::uint64_t resume = pair.begin;
            const EntityPart* part = surveyor.in_entities() ? parts.part_at(resume) : nullptr;
            // The part must begin exactly at this record. Otherwise records would be lost or read
            // twice, so the pair is read here as usual.
            if (part != nullptr && part->usable && part->first_record == resume) {
                pieces += before;
                lines += lines_before;
                // Part after part, as long as the helpers could read them.
                while (part != nullptr && part->usable && part->first_record == resume) {
                    // The helpers' findings are merged by "or" and by maximum, so they add to what
                    // was found before and never undo it.
                    survey.marks.subclass_marker = survey.marks.subclass_marker || part->subclass_marker;
                    survey.marks.group8_unaligned = survey.marks.group8_unaligned || part->group8_unaligned;
                    if (part->any_handle) {
                        survey.any_handle = true;
                        survey.max_handle = std::max(survey.max_handle, part->max_handle);
                    }
                    pieces += part->pieces;
                    lines += part->lines;
                    ++survey.parts_taken;
                    resume = part->resume;
                    last_part = resume / parts.part_bytes();
                    part = parts.part_at(resume);
                }
                reader = std::make_unique<GroupCodeReader>();
                // The new reader begins where the last part ended. The surveyor was told nothing
                // of the records between, so its place is still ENTITIES, and the pair in hand is
                // not taken since the part covered it.
                if (!reader->open_at(drawing, resume, error, resume_block)) {
                    survey.pairs = PairStatus::ReadFailed;
                    survey.error = error;
                    return false;
                }
                continue;
            }
        }
        surveyor.take(pair);
    }
    survey.pairs = reader->status();
    survey.error = reader->error();
    survey.fault_line = reader->fault_line() == 0 ? 0 : lines + reader->fault_line();
    survey.pieces = pieces + reader->pieces();
    survey.lines = lines + reader->lines();
    marks_past_faults(*reader, surveyor, survey);
    surveyor.finish();
    return survey.pairs != PairStatus::ReadFailed;
}

// The drawing is kept by reference, so it must outlive this object, whose destructor may still
// wait for the thread.
SurveyBeside::SurveyBeside(const HeldDrawing& drawing, const PartsSetup& setup, bool beside)
    : drawing_(drawing), setup_(setup)
{
    if (!beside) {
        return;
    }
    try {
        // The thread writes ok_ and the survey without a lock; neither may be read before wait()
        // has joined it. It starts in the constructor's body, when all members, ok_ among them,
        // are already set up.
        thread_ = std::thread([this] { ok_ = survey_drawing(drawing_, *survey, setup_); });
    } catch (const std::system_error&) {
        // No thread to be had: wait() surveys in this one.
    }
}

SurveyBeside::~SurveyBeside()
{
    // Destroying a std::thread that is still joinable ends the program, so an owner that never
    // called wait() is covered here.
    if (thread_.joinable()) {
        thread_.join();
    }
}

bool SurveyBeside::wait()
{
    // The first call joins or surveys; later calls return the same result without surveying again.
    if (!done_) {
        done_ = true;
        if (thread_.joinable()) {
            thread_.join();
        } else {
            ok_ = survey_drawing(drawing_, *survey, setup_);
        }
    }
    return ok_;
}

int layer_colour(const SurveyedLayer& layer)
{
    if (!layer.has_colour) {
        return 7;
    }
    // The sign is kept because plan_translation carries a negative number over to the new colour:
    // an old -3 and a new 5 give -5. Text that is no number gives 0, not 7.
    return static_cast<int>(std::strtol(layer.colour.c_str(), nullptr, 10));
}

bool is_fixed_layer(std::string_view name)
{
    return name == "0" || equal_ignoring_case(name, "DEFPOINTS");
}
