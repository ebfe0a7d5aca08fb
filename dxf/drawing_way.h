// Which way a drawing is read and rewritten. Drawings laid out as the line-by-line engines
// expect (R12 as its own CAD program wrote it) go that way, byte for byte as that engine
// writes them; every other drawing goes by group code, and is refused there where it does not
// read as group-code/value pairs.
#pragma once

#include "dxf/group_code/group_code_reader.h"

#include <cstdint>
#include <string>
#include <string_view>

enum class DrawingWay { LineByLine, GroupCodes };

// What a run asks for: the way each drawing's content calls for, or one way for all.
enum class WayChoice { ByContent, LineByLine, GroupCodes };

// Where a pair stands in the drawing: its section, its table, its record (a group-0 tag and
// the tags up to the next), and within the record whether it lies in a 102 group or the xdata.
// take() is called with every pair, before the pair is looked at.
class DrawingPlace {
public:
    enum class Section { None, Header, Classes, Tables, Blocks, Entities, Objects, Other };
    enum class Table { None, Layer, Ltype, Appid, Other };
    enum class Record {
        None,
        Section,
        EndSec,
        Table,
        EndTab,
        Layer,
        Block,
        EndBlk,
        Dictionary,
        Xrecord,
        LayerIndex,
        LayerFilter,
        Other
    };

    void take(const GroupPair& pair);

    Section section = Section::None;
    Table table = Table::None;
    Record record = Record::None;
    bool new_record = false;          // this pair is the group 0 that starts the record
    bool in_group_102 = false;        // inside a {...} 102 group (the opening and closing pairs too)
    bool in_xdata = false;            // at or after the record's first 1001
    std::int64_t record_ordinal = -1; // records since the section's name, from 0
    bool table_header = false;        // the TABLE record of the current table (before its entries)
    int layer_tables = 0;             // LAYER tables begun so far

    bool in_entities() const { return section == Section::Entities || section == Section::Blocks; }
    bool in_layer_entry() const
    {
        return section == Section::Tables && table == Table::Layer && record == Record::Layer;
    }

private:
    bool name_due_ = false; // the SECTION or TABLE record's name (group 2) has not come yet
};

// The marks of a drawing that the line-by-line way was not made for.
struct WayMarks {
    bool subclass_marker = false;    // a group 100
    bool later_version = false;      // $ACADVER later than AC1009
    bool group8_unaligned = false;   // a group-8 code line other than "  8"
    bool layer_entry_layout = false; // a LAYER entry not beginning "  2", " 70", " 62", "  6"
    std::string acadver;
    std::string dwgcodepage; // the header's $DWGCODEPAGE, where it has one

    bool any() const { return subclass_marker || later_version || group8_unaligned || layer_entry_layout; }
    // The marks only a drawing of R13 or later has, whatever its layout.
    bool of_today() const { return subclass_marker || later_version; }
    // Looks at one pair; `place` has taken it already.
    void take(const GroupPair& pair, const DrawingPlace& place);

private:
    bool acadver_due_ = false;
    bool codepage_due_ = false;
    int entry_tags_ = -1; // tags of the current LAYER entry seen, or -1 outside one
};

// The way for a drawing with these marks (those met as far as it reads as pairs, and a
// subclass marker or later version met past a stray line: group_code_scan.h), or as forced.
// A drawing with any mark goes by group code even where its pairs break (an odd line count, a
// code line that is no integer): that way then refuses it. A drawing without one goes line by
// line, pairs or not.
DrawingWay choose_way(WayChoice choice, const WayMarks& marks);

// The way's name in reports: "line by line" or "group codes".
std::string_view way_name(DrawingWay way);

// Values compared as the format compares names: ASCII letters without regard to case.
std::string upper_ascii(std::string_view text);
// A handle's value (hexadecimal); false for anything else.
bool parse_handle(std::string_view text, std::uint64_t& handle);
