/*
 * Follows a drawing's pairs one by one and gathers from them what decides how it is read.
 * DrawingPlace::take is a small state machine: a group 0 starts a record, and the group 2 after a
 * SECTION or TABLE names what has been entered. WayMarks::take relies on that position, so the
 * place must take each pair first. choose_way turns the marks into a way unless one is forced.
 */
#include "dxf/drawing_way.h"

#include "platform/dos_text.h"

namespace {

bool is(std::string_view value, std::string_view word)
{
    return equal_ignoring_case(value, word);
}

// The same for a word in capitals, inline: every record's type goes through record_named.
[[gnu::always_inline]] inline bool is_word(std::string_view value, std::string_view upper)
{
    if (value.size() != upper.size()) {
        return false;
    }
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        // Only the drawing's letter is raised, so a small letter in `upper` would match nothing.
        if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) != upper[i]) {
            return false;
        }
    }
    return true;
}

DrawingPlace::Section section_named(std::string_view name)
{
    using S = DrawingPlace::Section;
    if (is(name, "HEADER"))
        return S::Header;
    if (is(name, "CLASSES"))
        return S::Classes;
    if (is(name, "TABLES"))
        return S::Tables;
    if (is(name, "BLOCKS"))
        return S::Blocks;
    if (is(name, "ENTITIES"))
        return S::Entities;
    if (is(name, "OBJECTS"))
        return S::Objects;
    return S::Other;
}

DrawingPlace::Record record_named(std::string_view name)
{
    // By length first: most records are entities whose names match none of these.
    using R = DrawingPlace::Record;
    // Each word must stand under the case of its own length, or it is never compared. LINE, with
    // four letters, goes straight to the default.
    switch (name.size()) {
    case 5:
        return is_word(name, "TABLE")   ? R::Table
               : is_word(name, "LAYER") ? R::Layer
               : is_word(name, "BLOCK") ? R::Block
                                        : R::Other;
    case 6:
        return is_word(name, "ENDSEC")   ? R::EndSec
               : is_word(name, "ENDTAB") ? R::EndTab
               : is_word(name, "ENDBLK") ? R::EndBlk
                                         : R::Other;
    case 7:
        return is_word(name, "SECTION") ? R::Section : is_word(name, "XRECORD") ? R::Xrecord : R::Other;
    case 10:
        return is_word(name, "DICTIONARY") ? R::Dictionary : R::Other;
    case 11:
        return is_word(name, "LAYER_INDEX") ? R::LayerIndex : R::Other;
    case 12:
        return is_word(name, "LAYER_FILTER") ? R::LayerFilter : R::Other;
    default:
        return R::Other;
    }
}

// The release number of an $ACADVER value such as AC1015, or -1.
int release_number(std::string_view value)
{
    if (value.size() < 3 || to_upper_ascii(value[0]) != 'A' || to_upper_ascii(value[1]) != 'C') {
        return -1;
    }
    int n = 0;
    std::size_t i = 2;
    // Stopping once n reaches 100000 keeps it to 999999 at most, so a long run of digits cannot
    // overflow.
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9' && n < 100000; ++i) {
        n = n * 10 + (value[i] - '0');
    }
    // No digit after AC gives -1, which is not above 1009 and so marks no later version.
    return i == 2 ? -1 : n;
}

} // namespace

// Sections, tables and records carry over from pair to pair, so the pairs must come in file order
// with none left out.
void DrawingPlace::take(const GroupPair& pair)
{
    new_record = false;
    if (pair.code == 0) {
        new_record = true;
        record = record_named(pair.value);
        // A 102 group or xdata still open ends with its record and cannot leak into the next.
        in_group_102 = false;
        in_xdata = false;
        ++record_ordinal;
        table_header = false;
        switch (record) {
        case Record::Section:
            section = Section::None;
            table = Table::None;
            name_due_ = true;
            break;
        case Record::EndSec:
            section = Section::None;
            // Clearing the table here too means a section that ends without ENDTAB leaves none
            // open.
            table = Table::None;
            break;
        case Record::Table:
            table = Table::None;
            table_header = true;
            name_due_ = true;
            break;
        case Record::EndTab:
            table = Table::None;
            break;
        default:
            break;
        }
        return;
    }
    if (record == Record::Table) {
        table_header = true;
    }
    // Only the first group 2 after SECTION or TABLE is its name; with the flag cleared, a layer's
    // own group 2 cannot change the table.
    if (pair.code == 2 && name_due_) {
        name_due_ = false;
        if (record == Record::Section) {
            section = section_named(pair.value);
            // The next group 0 raises this to 0, the section's first record.
            record_ordinal = -1;
        } else if (record == Record::Table) {
            table = is(pair.value, "LAYER")   ? Table::Layer
                    : is(pair.value, "LTYPE") ? Table::Ltype
                    : is(pair.value, "APPID") ? Table::Appid
                                              : Table::Other;
            if (table == Table::Layer) {
                ++layer_tables;
            }
        }
        return;
    }
    if (pair.code == 102) {
        if (!pair.value.empty() && pair.value[0] == '{') {
            in_group_102 = true;
        } else if (!pair.value.empty() && pair.value[0] == '}') {
            in_group_102 = false;
        }
        return;
    }
    if (pair.code == 1001) {
        in_xdata = true;
    }
}

void WayMarks::take(const GroupPair& pair, const DrawingPlace& place)
{
    if (pair.code == 100) {
        subclass_marker = true;
    }
    // The code line is compared as text: an 8 padded differently is the same code but still sets
    // the mark.
    if (pair.code == 8 && pair.code_line != "  8") {
        group8_unaligned = true;
    }
    // The value is the pair right after the group 9, whatever its code. Testing the flag before
    // the group 9 check below keeps the variable's name from being taken as its value. AC1015
    // gives 1015, above 1009, and sets the mark; AC1009 does not.
    if (acadver_due_) {
        acadver_due_ = false;
        acadver = std::string(pair.value);
        if (release_number(pair.value) > 1009) {
            later_version = true;
        }
    }
    if (codepage_due_) {
        codepage_due_ = false;
        dwgcodepage = std::string(pair.value);
    }
    if (pair.code == 9 && place.section == DrawingPlace::Section::Header) {
        acadver_due_ = is(pair.value, "$ACADVER");
        codepage_due_ = is(pair.value, "$DWGCODEPAGE");
    }
    // entry_tags_ goes from -1 to 0 at the entry's group 0, then up to 4, matching or not; later
    // tags are not checked. An entry with 70 before 2 is marked at its first tag.
    if (place.in_layer_entry()) {
        if (place.new_record) {
            if (entry_tags_ >= 0 && entry_tags_ < 4) {
                layer_entry_layout = true; // the entry before this one ended short of its four tags
            }
            entry_tags_ = 0;
            return;
        }
        if (entry_tags_ >= 0 && entry_tags_ < 4) {
            static constexpr std::string_view expected[4] = {"  2", " 70", " 62", "  6"};
            if (pair.code_line != expected[entry_tags_]) {
                layer_entry_layout = true;
            }
            ++entry_tags_;
        }
    } else if (entry_tags_ >= 0) {
        if (entry_tags_ < 4) {
            layer_entry_layout = true; // the entry ended before its four tags
        }
        entry_tags_ = -1;
    }
}

DrawingWay choose_way(WayChoice choice, const WayMarks& marks)
{
    switch (choice) {
    case WayChoice::LineByLine:
        return DrawingWay::LineByLine;
    case WayChoice::GroupCodes:
        return DrawingWay::GroupCodes;
    case WayChoice::ByContent:
        break;
    }
    // Marks met where the pairs break still make it a drawing of the group-code way: read
    // line by line it would come out in capitals with its table and entities parted, so the
    // group-code way refuses it, naming the line where the pairs break.
    return marks.any() ? DrawingWay::GroupCodes : DrawingWay::LineByLine;
}

std::string upper_ascii(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        c = to_upper_ascii(c);
    }
    return out;
}

// `handle` is written only on success; 1F gives 1 * 16 + 15 = 31.
bool parse_handle(std::string_view text, std::uint64_t& handle)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    // Sixteen hexadecimal digits fill the 64 bits exactly, so the shift below loses none. Leading
    // zeros count towards the sixteen.
    if (text.empty() || text.size() > 16) {
        return false;
    }
    std::uint64_t value = 0;
    for (const char c : text) {
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else {
            return false;
        }
        value = value << 4 | static_cast<std::uint64_t>(digit);
    }
    handle = value;
    return true;
}

std::string_view way_name(DrawingWay way)
{
    return way == DrawingWay::GroupCodes ? "group codes" : "line by line";
}
