/*
 * Drawings for the group-code tests are handled here as lists of code and value pairs. A list can
 * be turned into DXF text, read back through GroupCodeReader and searched, so a test can compare
 * pairs instead of bytes. The sample drawing is assembled in file order from literal lists and two
 * helpers for layers and lines. Its handles and owners refer to one another across sections, so a
 * handle changed in one place has to be changed wherever it is named.
 */
#include "tests/dxf/group_code/fixture.h"

#include "dxf/group_code/group_code_reader.h"

#include <cstdio>

// Each pair becomes two lines, the code and then the value, both ended by the chosen line end.
std::string dxf_text(const Tags& tags, bool crlf)
{
    const char* eol = crlf ? "\r\n" : "\n";
    std::string text;
    for (const Tag& tag : tags) {
        char code[16];
        // Three is a least width, not a limit: 8 becomes "  8" with two blanks before it, while
        // 1001 is written in full.
        std::snprintf(code, sizeof code, "%3d", tag.code);
        text.append(code).append(eol).append(tag.value).append(eol);
    }
    return text;
}

Tags tags_of(const std::string& text)
{
    GroupCodeReader reader;
    reader.open_bytes(text);
    Tags tags;
    GroupPair pair;
    while (reader.next(pair)) {
        // The value is copied into a string of its own, so the list does not depend on the reader,
        // which is gone on return.
        tags.push_back(Tag{pair.code, std::string(pair.value)});
    }
    // The loop ends both at the end of the text and at a fault, and only the status tells them
    // apart. After a fault the pairs already read are dropped, so an empty list can mean a bad
    // text as well as an empty one.
    if (reader.status() != PairStatus::Pairs) {
        return {};
    }
    return tags;
}

// Gives the position of a pair, counting matches from 0, or -1 when there are too few. Values are
// compared with case: in the sample drawing (8, WALLS) number 0 is the header's current layer and
// number 1 is the second line in block DOOR, while "walls" is passed over.
int find_tag(const Tags& tags, int code, const std::string& value, int nth)
{
    for (std::size_t i = 0; i < tags.size(); ++i) {
        // The decrement stands last so that it runs only for pairs that match; placed earlier it
        // would count every pair.
        if (tags[i].code == code && tags[i].value == value && nth-- == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Entries are stored one after another with no regard to where a row ends. With six entries to a
// row, entry 2 of row 1 lands at 8; a shorter row would shift all the rows after it.
void fill_template(TemplateTable& table, const std::vector<std::vector<std::string>>& rows)
{
    table.clear();
    int i = 0;
    for (const auto& row : rows) {
        for (const std::string& entry : row) {
            table.store(i++, entry);
        }
    }
    // Set by hand to the number of entries, not rows: two full rows give 12.
    table.entry_count = static_cast<std::int16_t>(i);
}

namespace {

// The owner written is always "2", the handle of the LAYER table in the sample drawing. An empty
// `xdict` leaves out the whole bracketed group, not just the handle in it, so no empty brackets
// are written.
void layer(Tags& t, const std::string& handle, const std::string& xdict, const std::string& name,
           const std::string& colour, const std::string& line_type, bool true_colour = false)
{
    t.push_back({0, "LAYER"});
    t.push_back({5, handle});
    if (!xdict.empty()) {
        t.push_back({102, "{ACAD_XDICTIONARY"});
        t.push_back({360, xdict});
        t.push_back({102, "}"});
    }
    t.push_back({330, "2"});
    t.push_back({100, "AcDbSymbolTableRecord"});
    t.push_back({100, "AcDbLayerTableRecord"});
    t.push_back({2, name});
    t.push_back({70, "0"});
    t.push_back({62, colour});
    if (true_colour) {
        t.push_back({420, "16711680"});
    }
    t.push_back({6, line_type});
    t.push_back({370, "-3"});
    t.push_back({390, "F"});
}

// `own` goes in after the AcDbEntity marker and before AcDbLine, where an entity's layer, colour
// and line type belong. Its order is kept, so a caller decides whether the layer comes first or
// last.
void line(Tags& t, const std::string& handle, const std::string& owner, const Tags& own)
{
    t.push_back({0, "LINE"});
    t.push_back({5, handle});
    t.push_back({330, owner});
    t.push_back({100, "AcDbEntity"});
    t.insert(t.end(), own.begin(), own.end());
    t.push_back({100, "AcDbLine"});
    t.push_back({10, "0.0"});
    t.push_back({20, "0.0"});
    t.push_back({30, "0.0"});
    t.push_back({11, "1.0"});
    t.push_back({21, "1.0"});
    t.push_back({31, "0.0"});
}

} // namespace

// Names one layer in many ways: by name, by name in another case, and by handle.
Tags r2000_drawing()
{
    // The seed, 100, lies above all handles used below, which are hexadecimal. The list breaks off
    // inside the LAYER table, so the layers must be added next.
    Tags t = {
        {0, "SECTION"},
        {2, "HEADER"},
        {9, "$ACADVER"},
        {1, "AC1015"},
        {9, "$CLAYER"},
        {8, "WALLS"},
        {9, "$HANDSEED"},
        {5, "100"},
        {0, "ENDSEC"},
        {0, "SECTION"},
        {2, "TABLES"},
        {0, "TABLE"},
        {2, "LTYPE"},
        {5, "5"},
        {330, "0"},
        {100, "AcDbSymbolTable"},
        {70, "2"},
        {0, "LTYPE"},
        {5, "14"},
        {330, "5"},
        {100, "AcDbSymbolTableRecord"},
        {100, "AcDbLinetypeTableRecord"},
        {2, "Continuous"},
        {70, "0"},
        {3, "Solid line"},
        {72, "65"},
        {73, "0"},
        {40, "0.0"},
        {0, "LTYPE"},
        {5, "15"},
        {330, "5"},
        {100, "AcDbSymbolTableRecord"},
        {100, "AcDbLinetypeTableRecord"},
        {2, "DASHED"},
        {70, "0"},
        {3, "Dashed __ __"},
        {72, "65"},
        {73, "0"},
        {40, "0.0"},
        {0, "ENDTAB"},
        {0, "TABLE"},
        {2, "LAYER"},
        {5, "2"},
        {330, "0"},
        {100, "AcDbSymbolTable"},
        {70, "5"},
    };
    // Five records, matching the 70 count of 5 just before them; another layer needs that count
    // raised and an unused handle. Only WALLS and WALL2 have extension dictionaries, 30 and 31,
    // which the OBJECTS section defines.
    layer(t, "10", "", "0", "7", "Continuous");
    layer(t, "20", "30", "WALLS", "1", "DASHED", true);
    // A negative colour number marks a layer that is switched off, so this one is colour 5, off.
    layer(t, "21", "31", "WALL2", "-5", "Continuous");
    layer(t, "22", "", "DOORS", "4", "Continuous");
    layer(t, "23", "", "Defpoints", "7", "Continuous");
    // Ends inside block DOOR, before its ENDBLK, so the two lines added next are the block's
    // contents; their owner 44 is the block's own.
    const Tags rest1 = {
        {0, "ENDTAB"},
        {0, "ENDSEC"},
        {0, "SECTION"},
        {2, "BLOCKS"},
        {0, "BLOCK"},
        {5, "40"},
        {330, "41"},
        {100, "AcDbEntity"},
        {8, "0"},
        {100, "AcDbBlockBegin"},
        {2, "*Model_Space"},
        {70, "0"},
        {10, "0.0"},
        {20, "0.0"},
        {30, "0.0"},
        {3, "*Model_Space"},
        {1, ""},
        {0, "ENDBLK"},
        {5, "42"},
        {330, "41"},
        {100, "AcDbEntity"},
        {8, "0"},
        {100, "AcDbBlockEnd"},
        {0, "BLOCK"},
        {5, "43"},
        {330, "44"},
        {100, "AcDbEntity"},
        {8, "0"},
        {100, "AcDbBlockBegin"},
        {2, "DOOR"},
        {70, "0"},
        {10, "0.0"},
        {20, "0.0"},
        {30, "0.0"},
        {3, "DOOR"},
        {1, ""},
    };
    t.insert(t.end(), rest1.begin(), rest1.end());
    line(t, "45", "44", {{8, "0"}, {62, "2"}});
    line(t, "46", "44", {{8, "WALLS"}, {6, "DASHED"}});
    const Tags rest2 = {
        {0, "ENDBLK"},         {5, "47"},     {330, "44"},    {100, "AcDbEntity"}, {8, "0"},
        {100, "AcDbBlockEnd"}, {0, "ENDSEC"}, {0, "SECTION"}, {2, "ENTITIES"},
    };
    t.insert(t.end(), rest2.begin(), rest2.end());
    // The layer is spelled in lower case, and colour 1 and DASHED repeat what the WALLS record
    // itself has.
    line(t, "50", "1F", {{8, "walls"}, {62, "1"}, {6, "DASHED"}, {420, "255"}, {430, "RED"}});
    // Pairs up to the next code 0 belong to the entity before them, so this extended data is the
    // line's above. Here 1003 carries a layer name, and the 62 is a value, not a colour code.
    t.push_back({1001, "APP"});
    t.push_back({1003, "WALLS"});
    t.push_back({1070, "62"});
    // Colour and line type come before the layer, so the layer they go with is not yet known when
    // they are read.
    line(t, "51", "1F", {{62, "3"}, {6, "Continuous"}, {8, "WALL2"}});
    line(t, "52", "1F", {{8, "0"}, {62, "5"}});
    // Layers are named here outside plain entities too. The viewport lists 21 and 22 by handle,
    // WALL2 and DOORS. Dictionaries 30 and 31 are owned by layers 20 and 21 and lead to records 32
    // and 33. The layer states hang from the LAYER table: 60 leads to 61 and that to 62, which
    // names WALLS under code 302, WALL2 under code 8 and handle 21 under 330. The layer index and
    // the DWGPROPS_LIKE object each carry WALLS under code 8, although neither is an entity.
    const Tags rest3 = {
        {0, "MTEXT"},
        {5, "53"},
        {330, "1F"},
        {100, "AcDbEntity"},
        {8, "DOORS"},
        {100, "AcDbMText"},
        {10, "0.0"},
        {20, "0.0"},
        {30, "0.0"},
        {40, "2.5"},
        {1, "\\pxi-3;Door {\\fArial|b1;wide}"},
        {0, "VIEWPORT"},
        {5, "54"},
        {330, "1F"},
        {100, "AcDbEntity"},
        {8, "0"},
        {100, "AcDbViewport"},
        {10, "0.0"},
        {20, "0.0"},
        {30, "0.0"},
        {40, "10.0"},
        {41, "10.0"},
        {69, "2"},
        {331, "21"},
        {331, "22"},
        {0, "INSERT"},
        {5, "55"},
        {330, "1F"},
        {100, "AcDbEntity"},
        {8, "DOORS"},
        {100, "AcDbBlockReference"},
        {2, "DOOR"},
        {10, "0.0"},
        {20, "0.0"},
        {30, "0.0"},
        {0, "ENDSEC"},
        {0, "SECTION"},
        {2, "OBJECTS"},
        {0, "DICTIONARY"},
        {5, "C"},
        {330, "0"},
        {100, "AcDbDictionary"},
        {3, "ACAD_GROUP"},
        {350, "D"},
        {0, "DICTIONARY"},
        {5, "30"},
        {330, "20"},
        {100, "AcDbDictionary"},
        {3, "WALLS_DATA"},
        {360, "32"},
        {0, "DICTIONARY"},
        {5, "31"},
        {330, "21"},
        {100, "AcDbDictionary"},
        {3, "WALL2_DATA"},
        {360, "33"},
        {0, "XRECORD"},
        {5, "32"},
        {330, "30"},
        {100, "AcDbXrecord"},
        {1, "walls' own"},
        {0, "XRECORD"},
        {5, "33"},
        {330, "31"},
        {100, "AcDbXrecord"},
        {1, "wall2's own"},
        {0, "DICTIONARY"},
        {5, "60"},
        {330, "2"},
        {100, "AcDbDictionary"},
        {3, "ACAD_LAYERSTATES"},
        {360, "61"},
        {0, "DICTIONARY"},
        {5, "61"},
        {330, "60"},
        {100, "AcDbDictionary"},
        {3, "STATE1"},
        {350, "62"},
        {0, "XRECORD"},
        {5, "62"},
        {102, "{ACAD_REACTORS"},
        {330, "61"},
        {102, "}"},
        {330, "61"},
        {100, "AcDbXrecord"},
        {1, "STATE1"},
        {302, "WALLS"},
        {8, "WALL2"},
        {330, "21"},
        {90, "0"},
        {0, "LAYER_INDEX"},
        {5, "63"},
        {330, "C"},
        {100, "AcDbIndex"},
        {40, "2451545.0"},
        {100, "AcDbLayerIndex"},
        {8, "WALLS"},
        {360, "64"},
        {90, "1"},
        {0, "DWGPROPS_LIKE"},
        {5, "65"},
        {330, "C"},
        {8, "WALLS"},
        {0, "ENDSEC"},
        {0, "EOF"},
    };
    t.insert(t.end(), rest3.begin(), rest3.end());
    return t;
}
