// The group-code way: the pair reader, the choice of way, the scan of START A NEW TEMPLATE
// and the translation's rules, on small drawings written tag by tag.
#include "dxf/drawing_job.h"
#include "dxf/drawing_scan.h"
#include "dxf/drawing_way.h"
#include "dxf/group_code/group_code_reader.h"
#include "dxf/group_code/group_code_scan.h"
#include "dxf/group_code/group_code_translate.h"
#include "dxf/held_drawing.h"
#include "dxf/layer_rules.h"
#include "dxf/piece_count.h"
#include "dxf/rewrite_tally.h"
#include "files/input_kind.h"
#include "platform/dos_text.h"
#include "tests/dxf/group_code/fixture.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <unistd.h>

namespace {

// Every pair's bytes and the rest after the text, put back together.
std::string reassembled(const std::string& text, PairStatus& status)
{
    GroupCodeReader reader;
    reader.open_bytes(text);
    std::string out;
    GroupPair pair;
    while (reader.next(pair)) {
        out += std::string(reader.bytes(pair.begin, pair.end));
    }
    status = reader.status();
    std::string_view rest;
    while (reader.read_rest(rest)) {
        out += std::string(rest);
    }
    return out;
}

TEST(PairReader, ReadsPairsHoweverTheCodesArePadded)
{
    struct Case {
        const char* name;
        std::string text;
        PairStatus status;
        std::vector<int> codes;
        std::uint64_t fault_line;
    };
    const std::vector<Case> cases = {
        {"three columns, CR LF", "  0\r\nSECTION\r\n  2\r\nHEADER\r\n", PairStatus::Pairs, {0, 2}, 0},
        {"unpadded, LF", "0\nLINE\n8\nWALLS\n", PairStatus::Pairs, {0, 8}, 0},
        {"two columns and tabs", " 8\nA\n\t62 \n1\n1001\nAPP\n", PairStatus::Pairs, {8, 62, 1001}, 0},
        {"negative code", " -1\nX\n", PairStatus::Pairs, {-1}, 0},
        {"last value without line end", "  0\nEOF", PairStatus::Pairs, {0}, 0},
        {"empty value", "  1\n\n  0\nEOF\n", PairStatus::Pairs, {1, 0}, 0},
        {"empty drawing", "", PairStatus::Pairs, {}, 0},
        {"odd number of lines", "  0\nLINE\n  8\n", PairStatus::OddLines, {0}, 3},
        {"odd, last line without end", "  0\nLINE\n  8", PairStatus::OddLines, {0}, 3},
        {"a word where a code is due", "  0\nLINE\nWALLS\n  8\n", PairStatus::NotACode, {0}, 3},
        {"a code with a letter", "  0\nLINE\n 8a\nX\n", PairStatus::NotACode, {0}, 3},
        {"an empty code line", "\nX\n", PairStatus::NotACode, {}, 1},
        {"three characters of every kind",
         "100\nA\n 10\nB\n+10\nC\n-10\nD\n 1 \nE\n007\nF\n",
         PairStatus::Pairs,
         {100, 10, 10, -10, 1, 7},
         0},
        {"a blank between digits", "  0\nLINE\n1 0\nX\n", PairStatus::NotACode, {0}, 3},
        {"a digit before blanks", "  0\nLINE\n1  \nX\n", PairStatus::Pairs, {0, 1}, 0},
        {"a letter in three columns", "  0\nLINE\n 1x\nY\n", PairStatus::NotACode, {0}, 3},
        {"Ctrl-Z ends the text", "  0\nEOF\n\x1a  junk that is no pair", PairStatus::Pairs, {0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GroupCodeReader reader;
        reader.open_bytes(c.text);
        std::vector<int> codes;
        GroupPair pair;
        while (reader.next(pair)) {
            codes.push_back(pair.code);
        }
        EXPECT_EQ(reader.status(), c.status);
        EXPECT_EQ(codes, c.codes);
        EXPECT_EQ(reader.fault_line(), c.fault_line);
    }
}

TEST(PairReader, EveryByteComesBackAndPiecesCountAsTheDosReaderCuts)
{
    const std::string long_name(300, 'N');
    const std::vector<std::string> texts = {
        "  0\r\nSECTION\r\n  8\nmixed ends\r\n",
        "  0\nLINE\n  1\n" + long_name + "\n  0\nEOF\n\x1a\r\n  \x1a",
        "  0\r\nEOF\r\n",
        "  0\r\nEOF",
        "0\n" + std::string(23, 'x') + "\n0\n" + std::string(24, 'y') + "\n",
    };
    for (const std::string& text : texts) {
        PairStatus status;
        EXPECT_EQ(reassembled(text, status), text);
        EXPECT_EQ(status, PairStatus::Pairs);
        GroupCodeReader reader;
        reader.open_bytes(text);
        GroupPair pair;
        while (reader.next(pair)) {}
        DosTextReader dos = DosTextReader::from_bytes(text);
        EXPECT_EQ(reader.pieces(), count_pieces(dos));
    }
}

TEST(PairReader, AByteOrderMarkIsReadPastAndItsBytesStay)
{
    const std::string mark = "\xEF\xBB\xBF";
    for (const std::string& text :
         {mark + "  0\r\nSECTION\r\n  2\r\nHEADER\r\n", mark + "0\nEOF", mark + std::string(22, ' ') + "0\nEOF\n"}) {
        SCOPED_TRACE(text);
        GroupCodeReader reader;
        reader.open_bytes(text);
        GroupPair pair;
        ASSERT_TRUE(reader.next(pair));
        EXPECT_EQ(pair.code, 0);
        EXPECT_EQ(pair.begin, 3u);
        PairStatus status;
        EXPECT_EQ(reassembled(text, status), text.substr(3)); // the pairs' bytes, after the mark
        EXPECT_EQ(status, PairStatus::Pairs);
        // The mark's bytes belong to the first line's pieces, as the DOS reader cuts them.
        while (reader.next(pair)) {}
        DosTextReader dos = DosTextReader::from_bytes(text);
        EXPECT_EQ(reader.pieces(), count_pieces(dos));
    }
    // Only at the very start, and lines are counted as without it.
    GroupCodeReader later;
    later.open_bytes("  0\nLINE\n" + mark + "  8\nX\n");
    GroupPair pair;
    while (later.next(pair)) {}
    EXPECT_EQ(later.status(), PairStatus::NotACode);
    EXPECT_EQ(later.fault_line(), 3u);
    GroupCodeReader odd;
    odd.open_bytes(mark + "  0\nLINE\nWORD\n");
    while (odd.next(pair)) {}
    EXPECT_EQ(odd.fault_line(), 3u);
    GroupCodeReader only;
    only.open_bytes(mark);
    EXPECT_FALSE(only.next(pair));
    EXPECT_EQ(only.status(), PairStatus::Pairs);
    // A part of a drawing (a head of pairs, no SECTION) after the mark is a drawing all the same.
    EXPECT_TRUE(has_dxf_structure(mark + "  0\r\nLINE\r\n  8\r\nWALLS\r\n 10\r\n0.0\r\n"));
    EXPECT_FALSE(has_dxf_structure(mark + "WALLS\r\nDASHED\r\n1\r\nW2\r\nH2\r\n3\r\n"));
}

TEST(PairReader, ValuesLongerThanItsBlocksAndPairsAcrossThem)
{
    ScratchDir dir;
    std::string text;
    for (int i = 0; i < 200000; ++i) {
        text += " 10\n" + std::to_string(i) + ".5\n";
    }
    const std::string huge(3 << 20, 'h');
    text += "  1\r\n" + huge + "\r\n  0\r\nEOF\r\n";
    write_bytes(dir / "big.dxf", text);
    GroupCodeReader reader;
    std::error_code error;
    ASSERT_TRUE(reader.open(dir / "big.dxf", error));
    GroupPair pair;
    int tens = 0;
    bool saw_huge = false;
    std::string back;
    while (reader.next(pair)) {
        tens += pair.code == 10 ? 1 : 0;
        saw_huge = saw_huge || (pair.code == 1 && pair.value == huge);
        back += std::string(reader.bytes(pair.begin, pair.end));
    }
    EXPECT_EQ(reader.status(), PairStatus::Pairs);
    EXPECT_EQ(tens, 200000);
    EXPECT_TRUE(saw_huge);
    EXPECT_TRUE(back == text);
}

// Two readers of one held drawing, taking turns, each read it whole from where it was opened,
// and the descriptor's own offset stays where the holder left it.
TEST(PairReader, ReadersOfOneHeldDrawingLeaveItsDescriptorAlone)
{
    ScratchDir dir;
    std::string text;
    for (int i = 0; i < 100000; ++i) {
        text += " 10\r\n" + std::to_string(i) + ".5\r\n";
    }
    text += "  0\r\nEOF\r\n";
    write_bytes(dir / "big.dxf", text);
    HeldDrawing held;
    std::error_code error;
    ASSERT_TRUE(held.open(dir / "big.dxf", error));
    ASSERT_EQ(::lseek(held.fd(), 12345, SEEK_SET), 12345);
    const std::uint64_t tail = text.find(" 10\r\n50000.5");
    GroupCodeReader whole;
    GroupCodeReader later;
    ASSERT_TRUE(whole.open(held, error));
    ASSERT_TRUE(later.open_at(held, tail, error, std::size_t{64} << 10));
    std::string from_start;
    std::string from_tail;
    GroupPair pair;
    bool more = true;
    while (more) {
        more = false;
        if (whole.next(pair)) {
            from_start += std::string(whole.bytes(pair.begin, pair.end));
            more = true;
        }
        if (later.next(pair)) {
            from_tail += std::string(later.bytes(pair.begin, pair.end));
            more = true;
        }
    }
    EXPECT_EQ(whole.status(), PairStatus::Pairs);
    EXPECT_EQ(later.status(), PairStatus::Pairs);
    EXPECT_TRUE(from_start == text);
    EXPECT_TRUE(from_tail == text.substr(tail));
    EXPECT_EQ(::lseek(held.fd(), 0, SEEK_CUR), 12345);
}

// The canonical R12 layout the line-by-line way was made for.
Tags r12_drawing()
{
    return {
        {0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"},   {1, "AC1009"},  {9, "$CLAYER"},  {8, "0"},     {0, "ENDSEC"},
        {0, "SECTION"}, {2, "TABLES"}, {0, "TABLE"},      {2, "LAYER"},   {70, "2"},       {0, "LAYER"}, {2, "0"},
        {70, "0"},      {62, "7"},     {6, "CONTINUOUS"}, {0, "LAYER"},   {2, "WALLS"},    {70, "0"},    {62, "1"},
        {6, "DASHED"},  {0, "ENDTAB"}, {0, "ENDSEC"},     {0, "SECTION"}, {2, "ENTITIES"}, {0, "LINE"},  {8, "WALLS"},
        {62, "1"},      {10, "0.0"},   {0, "ENDSEC"},     {0, "EOF"},
    };
}

// The R2000 drawing with a word where a group code is due, in its TABLES section.
std::string broken_r2000()
{
    std::string text = dxf_text(r2000_drawing());
    text.insert(text.find("  0\r\nTABLE\r\n"), "WORD\r\n");
    return text;
}

// The line of `text` (from 1) that begins at byte `at`.
std::uint64_t line_at(const std::string& text, std::size_t at)
{
    return static_cast<std::uint64_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n')) +
           1;
}

DrawingWay way_of(const std::string& text, WayChoice choice = WayChoice::ByContent)
{
    GroupCodeReader reader;
    reader.open_bytes(text);
    DrawingSurvey survey;
    survey_drawing(reader, survey);
    return survey.way(choice);
}

TEST(DrawingWay, ChosenFromTheContent)
{
    const std::string r12 = dxf_text(r12_drawing());
    auto with = [](Tags tags, int at, const Tag& tag) {
        tags.insert(tags.begin() + at, tag);
        return tags;
    };
    Tags reordered = r12_drawing();
    std::swap(reordered[15], reordered[16]); // 62 before 70 in the layer 0 entry
    Tags short_entry = r12_drawing();
    short_entry.erase(short_entry.begin() + 16); // layer 0 ends after 2, 70, 62; WALLS follows at once
    Tags later = r12_drawing();
    later[3].value = "AC1012";
    struct Case {
        const char* name;
        std::string text;
        DrawingWay way;
    };
    const std::string unpadded_8 = [&] {
        std::string t = r12;
        const auto at = t.find("  8\r\nWALLS");
        t.replace(at, 3, "8");
        return t;
    }();
    const std::string two_column_8 = [&] {
        std::string t = r12;
        const auto at = t.find("  8\r\nWALLS");
        t.replace(at, 3, " 8");
        return t;
    }();
    const std::vector<Case> cases = {
        {"R12 as laid out", r12, DrawingWay::LineByLine},
        {"R12 with LF ends", dxf_text(r12_drawing(), false), DrawingWay::LineByLine},
        {"a subclass marker", dxf_text(with(r12_drawing(), 29, {100, "AcDbLine"})), DrawingWay::GroupCodes},
        {"$ACADVER AC1012", dxf_text(later), DrawingWay::GroupCodes},
        {"a group 8 unpadded", unpadded_8, DrawingWay::GroupCodes},
        {"a group 8 in two columns", two_column_8, DrawingWay::GroupCodes},
        {"a layer entry in another order", dxf_text(reordered), DrawingWay::GroupCodes},
        {"a layer entry that ends after 2, 70, 62", dxf_text(short_entry), DrawingWay::GroupCodes},
        {"a handle before the name", dxf_text(with(r12_drawing(), 13, {5, "1A"})), DrawingWay::GroupCodes},
        {"the R2000 layout", dxf_text(r2000_drawing()), DrawingWay::GroupCodes},
        // Broken pairs after a mark: by group code, which refuses the drawing.
        {"marks, but an odd number of lines", dxf_text(r2000_drawing()) + "  0\r\n", DrawingWay::GroupCodes},
        {"marks, then a word where a code is due", broken_r2000(), DrawingWay::GroupCodes},
        // Marks past a stray line count too; a drawing without any goes line by line.
        {"a word before any mark", "WORD\r\n" + dxf_text(r2000_drawing()), DrawingWay::GroupCodes},
        {"R12 as laid out, broken", "WORD\r\n" + r12, DrawingWay::LineByLine},
        {"R12 as laid out, broken twice",
         "WORD\r\n" + r12.substr(0, r12.size() / 2) + "WORD\r\n" + r12.substr(r12.size() / 2), DrawingWay::LineByLine},
        {"R12 as laid out, odd", r12 + "  0\r\n", DrawingWay::LineByLine},
        // A byte order mark is read past.
        {"the R2000 layout after a byte order mark", "\xEF\xBB\xBF" + dxf_text(r2000_drawing()),
         DrawingWay::GroupCodes},
        {"R12 as laid out after a byte order mark", "\xEF\xBB\xBF" + r12, DrawingWay::LineByLine},
        {"empty", "", DrawingWay::LineByLine},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(way_of(c.text), c.way);
    }
    EXPECT_EQ(way_of(r12, WayChoice::GroupCodes), DrawingWay::GroupCodes);
    EXPECT_EQ(way_of(dxf_text(r2000_drawing()), WayChoice::LineByLine), DrawingWay::LineByLine);
}

std::string scan_list(const std::string& text, WayChoice choice = WayChoice::ByContent, ScanStatus* status = nullptr)
{
    ScratchDir dir;
    write_bytes(dir / "D.DXF", text);
    ScanObserver observer;
    const ScanResult result = scan_layer_table(dir / "D.DXF", dir / "TEMPFILE.CT2", observer, choice);
    if (status != nullptr) {
        *status = result.status;
    }
    return read_bytes(dir / "TEMPFILE.CT2");
}

std::string list_rows(const std::vector<std::vector<std::string>>& layers)
{
    std::string text;
    for (const auto& l : layers) {
        for (int side = 0; side < 2; ++side) {
            text += l[0] + "\r\n" + l[1] + "\r\n" + l[2] + "\r\n";
        }
    }
    return text;
}

TEST(GroupCodeScan, OneRowPerLayerEntryWhereverItsTagsStand)
{
    EXPECT_EQ(scan_list(dxf_text(r2000_drawing())), list_rows({{"0", "Continuous", "7"},
                                                               {"WALLS", "DASHED", "1"},
                                                               {"WALL2", "Continuous", "-5"},
                                                               {"DOORS", "Continuous", "4"},
                                                               {"Defpoints", "Continuous", "7"}}));

    // An R12 drawing of another writer: a handle before the name, no line type, a long and
    // a UTF-8 name, unpadded codes, padded values.
    const std::string long_name = "xref-Bishop-Overland-08$0$A-WALL";
    const std::string cyrillic =
        "\xd0\xa1\xd1\x82\xd0\xb5\xd0\xbd\xd1\x8b-\xd0\xbd\xd0\xb0\xd1\x80\xd1\x83\xd0\xb6\xd0\xbd\xd1\x8b\xd0\xb5";
    const std::string text = "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n70\n3\n"
                             "0\nLAYER\n5\n1A\n2\n" +
                             long_name +
                             "\n70\n0\n62\n    -3\n6\nDASHDOT\n"
                             "0\nLAYER\n2\n" +
                             cyrillic +
                             "\n70\n0\n62\n5\n"
                             "0\nLAYER\n5\n1C\n2\nT_0\n70\n0\n"
                             "0\nENDTAB\n0\nENDSEC\n0\nEOF\n";
    EXPECT_EQ(scan_list(text),
              list_rows({{long_name, "DASHDOT", "-3"}, {cyrillic, "CONTINUOUS", "5"}, {"T_0", "CONTINUOUS", "7"}}));
}

TEST(GroupCodeScan, TellsTheHeadersEncodingOfTheNames)
{
    ScratchDir dir;
    Tags tags = r2000_drawing();
    tags.insert(tags.begin() + 4, {{9, "$DWGCODEPAGE"}, {3, "ANSI_1251"}});
    write_bytes(dir / "D.DXF", dxf_text(tags));
    ScanObserver observer;
    const ScanResult result = scan_layer_table(dir / "D.DXF", dir / "TEMPFILE.CT2", observer);
    EXPECT_EQ(result.way, DrawingWay::GroupCodes);
    EXPECT_EQ(result.acadver, "AC1015");
    EXPECT_EQ(result.dwgcodepage, "ANSI_1251");
}

TEST(GroupCodeScan, TheLineByLineWayKeepsItsResultsAndAForcedWayIsTaken)
{
    const std::string r12 = dxf_text(r12_drawing());
    const std::string expected = list_rows({{"0", "CONTINUOUS", "7"}, {"WALLS", "DASHED", "1"}});
    EXPECT_EQ(scan_list(r12), expected);
    EXPECT_EQ(scan_list(r12, WayChoice::GroupCodes), expected);
    // The R2000 drawing read line by line gives the words at the fixed distances.
    EXPECT_NE(scan_list(dxf_text(r2000_drawing()), WayChoice::LineByLine), scan_list(dxf_text(r2000_drawing())));
    ScanStatus status;
    scan_list("WORD\r\n" + r12, WayChoice::GroupCodes, &status);
    EXPECT_EQ(status, ScanStatus::NotPairs);
}

// The tags with the n-th (code, value) changed, removed or with tags put before it.
struct Edits {
    Tags tags;
    Edits& set(int code, const std::string& value, const std::string& to, int nth = 0)
    {
        const int i = find_tag(tags, code, value, nth);
        EXPECT_GE(i, 0) << code << " " << value;
        if (i >= 0) {
            tags[static_cast<std::size_t>(i)].value = to;
        }
        return *this;
    }
    Edits& erase(int code, const std::string& value, int nth = 0, int count = 1)
    {
        const int i = find_tag(tags, code, value, nth);
        EXPECT_GE(i, 0) << code << " " << value;
        if (i >= 0) {
            tags.erase(tags.begin() + i, tags.begin() + i + count);
        }
        return *this;
    }
    Edits& insert_before(int code, const std::string& value, const Tags& more, int nth = 0)
    {
        const int i = find_tag(tags, code, value, nth);
        EXPECT_GE(i, 0) << code << " " << value;
        if (i >= 0) {
            tags.insert(tags.begin() + i, more.begin(), more.end());
        }
        return *this;
    }
};

std::string translated(const Tags& drawing, const std::vector<std::vector<std::string>>& rows,
                       TranslationRefusal* refused = nullptr, bool crlf = true)
{
    auto table = std::make_unique<TemplateTable>();
    fill_template(*table, rows);
    const TranslatedBytes out = translate_bytes(dxf_text(drawing, crlf), *table);
    if (refused != nullptr) {
        *refused = out.refusal;
    }
    EXPECT_EQ(out.pairs, PairStatus::Pairs);
    return out.refused ? std::string() : out.bytes;
}

TEST(Translate, RowsThatChangeNothingChangeNoByte)
{
    for (const bool crlf : {true, false}) {
        const std::string text = dxf_text(r2000_drawing(), crlf);
        // The template of the drawing's own layers, and rows whose names the drawing lacks or
        // hold what a TO name could not (they change nothing, so nothing is refused).
        auto table = std::make_unique<TemplateTable>();
        fill_template(*table, {{"0", "Continuous", "7", "0", "Continuous", "7"},
                               {"WALLS", "DASHED", "1", "WALLS", "DASHED", "1"},
                               {"A<B", "X", "999", "A<B", "X", "999"},
                               {"NOWHERE", "DASHED", "1", "ELSEWHERE", "DASHED", "1"}});
        const TranslatedBytes out = translate_bytes(text, *table);
        EXPECT_FALSE(out.refused);
        EXPECT_TRUE(out.bytes == text);
    }
}

TEST(Translate, ARenamedLayerItsEntitiesAndItsReferencesByName)
{
    const Tags in = r2000_drawing();
    Edits expect{in};
    expect
        .set(8, "WALLS", "Walls-New") // $CLAYER
        .set(2, "WALLS", "Walls-New") // the entry: name, colour, line type
        .set(62, "1", "3")
        .erase(420, "16711680")
        .set(6, "DASHED", "Continuous", 0)
        .set(8, "WALLS", "Walls-New") // the line in the block
        .erase(6, "DASHED")           // its own line type
        .set(8, "walls", "Walls-New") // the line in ENTITIES loses 62, 6, 420, 430
        .erase(62, "1", 0, 4)
        .set(1003, "WALLS", "Walls-New") // its xdata (1070 62 stays)
        .set(302, "WALLS", "Walls-New")  // the layer state's current layer
        .set(8, "WALLS", "Walls-New");   // LAYER_INDEX; DWGPROPS_LIKE's 8 stays
    EXPECT_EQ(tags_of(translated(in, {{"WALLS", "DASHED", "1", "Walls-New", "Continuous", "3"}})), expect.tags);

    // Case: the template's Walls matches the drawing's WALLS and walls; the TO is written as
    // the template has it. Nothing is put in capitals: the MTEXT codes stay.
    const std::string out = translated(in, {{"Walls", "DASHED", "1", "wallS", "DASHED", "1"}});
    const Tags back = tags_of(out);
    EXPECT_GE(find_tag(back, 2, "wallS"), 0);
    EXPECT_EQ(find_tag(back, 2, "WALLS"), -1);
    EXPECT_GE(find_tag(back, 1, "\\pxi-3;Door {\\fArial|b1;wide}"), 0);
    EXPECT_GE(find_tag(back, 100, "AcDbLayerTableRecord"), 0);
}

// What a pass counts for a report: entities moved per row (not those on layer 0 inside a
// block, nor BLOCK and ENDBLK records), the current layer, rows whose layer the drawing has
// but which change nothing, and the layers no row names, entries first.
TEST(Translate, CountsWhatEachRowDid)
{
    const std::string text = dxf_text(r2000_drawing());
    TemplateTable table;
    fill_template(table, {{"WALLS", "DASHED", "1", "Walls-New", "Continuous", "3"},
                          {"DOORS", "Continuous", "4", "DOORS", "Continuous", "4"},
                          {"0", "Continuous", "7", "ZERO", "Continuous", "7"},
                          {"NOWHERE", "Continuous", "7", "ELSEWHERE", "Continuous", "7"}});
    GroupCodeReader reader;
    reader.open_bytes(text);
    DrawingSurvey survey;
    survey_drawing(reader, survey);
    const PlanOutcome planned = plan_translation(survey, table);
    ASSERT_TRUE(planned.plan);
    ASSERT_EQ(plan_rows(*planned.plan), 4u);
    TranslationCounts counts(4);
    GroupCodeReader again;
    again.open_bytes(text);
    StringSink sink;
    translate_by_group_code(again, *planned.plan, sink, nullptr, &counts);
    EXPECT_EQ(sink.bytes(), translate_bytes(text, table).bytes); // counting changes nothing written
    EXPECT_EQ(counts.entities, (std::vector<std::uint64_t>{2, 0, 2, 0}));
    EXPECT_EQ(counts.current, (std::vector<std::uint32_t>{1, 0, 0, 0}));
    EXPECT_EQ(counts.present, (std::vector<bool>{false, true, true, false}));
    EXPECT_EQ(counts.missed, (std::vector<std::string>{"WALL2"}));

    const std::vector<EntryOutcome> entries = entry_outcomes(*planned.plan);
    ASSERT_EQ(entries.size(), 5u); // 0, WALLS, WALL2, DOORS, DEFPOINTS
    EXPECT_EQ(entries[1].row, 0);
    EXPECT_TRUE(entries[1].renamed && entries[1].colour && entries[1].line_type && !entries[1].removed);
    EXPECT_EQ(entries[2].row, -1);
    EXPECT_EQ(entries[3].row, 1);
    EXPECT_FALSE(entries[3].renamed || entries[3].colour || entries[3].line_type);
    EXPECT_EQ(entries[0].row, 2);
    EXPECT_FALSE(entries[0].renamed); // layer 0 keeps its entry; ZERO is made beside it

    // A merge: WALL2 goes into Walls-New too and its entry is removed.
    fill_template(table, {{"WALLS", "DASHED", "1", "Walls-New", "Continuous", "3"},
                          {"WALL2", "Continuous", "-5", "walls-new", "Continuous", "3"}});
    const PlanOutcome merged = plan_translation(survey, table);
    ASSERT_TRUE(merged.plan);
    const std::vector<EntryOutcome> after = entry_outcomes(*merged.plan);
    EXPECT_TRUE(after[2].removed);
    EXPECT_EQ(after[2].row, 1);
}

TEST(Translate, MergedEntriesLeaveOneAndNoHandlePointsNowhere)
{
    const Tags in = r2000_drawing();
    Edits expect{in};
    const int wall2 = find_tag(in, 5, "21");
    const int doors = find_tag(in, 5, "22");
    expect.tags.erase(expect.tags.begin() + wall2 - 1, expect.tags.begin() + doors - 1); // WALL2's entry
    expect.set(70, "5", "4"); // the LAYER table's count (the LTYPE one is 2)
    expect
        .set(8, "WALL2", "WALLS") // the line on WALL2 drops 62 and 6 before its 8
        .erase(62, "3", 0, 2)
        .set(331, "21", "20")         // the viewport's frozen layer
        .erase(0, "DICTIONARY", 2, 6) // WALL2's extension dictionary and its xrecord
        .erase(0, "XRECORD", 1, 5)
        .set(8, "WALL2", "WALLS") // the layer state's layer, by name and handle
        .set(330, "21", "20");
    EXPECT_EQ(tags_of(translated(in, {{"WALL2", "Continuous", "-5", "WALLS", "DASHED", "1"}})), expect.tags);

    // An entry with a second group 5 further on (no writer makes one) is known by its first.
    Edits twice{in};
    twice.insert_before(370, "-3", {{5, "77"}}, 1); // in WALLS's entry
    Edits twice_expect{expect.tags};
    twice_expect.insert_before(370, "-3", {{5, "77"}}, 1);
    EXPECT_EQ(tags_of(translated(twice.tags, {{"WALL2", "Continuous", "-5", "WALLS", "DASHED", "1"}})),
              twice_expect.tags);

    // Two rows to a name no entry has: the first entry in the table is kept under it and
    // takes the first row's colour and line type; the off sign of the kept entry stays.
    const Tags two = tags_of(translated(in, {{"WALL2", "Continuous", "-5", "STRUCT", "DASHED", "2"},
                                             {"DOORS", "Continuous", "4", "struct", "Continuous", "6"}}));
    const int kept = find_tag(two, 2, "STRUCT");
    ASSERT_GE(kept, 0);
    EXPECT_EQ(two[static_cast<std::size_t>(kept) - 7], (Tag{5, "21"})); // WALL2's entry
    EXPECT_EQ(two[static_cast<std::size_t>(kept) + 2], (Tag{62, "-2"}));
    EXPECT_EQ(two[static_cast<std::size_t>(kept) + 3], (Tag{6, "DASHED"}));
    EXPECT_EQ(find_tag(two, 2, "DOORS"), -1);
    EXPECT_EQ(find_tag(two, 331, "22"), -1);
    EXPECT_GE(find_tag(two, 331, "21", 0), 0);
    EXPECT_GE(find_tag(two, 8, "STRUCT"), 0); // the MTEXT and INSERT on DOORS
    EXPECT_EQ(find_tag(two, 8, "struct"), -1);
}

TEST(Translate, ARowWhoseLayerTheTableLacksMovesOnlyEntities)
{
    // The MTEXT is on GHOST, a layer the table does not define.
    Tags in = r2000_drawing();
    in[static_cast<std::size_t>(find_tag(in, 8, "DOORS"))].value = "GHOST";

    // To a layer of the table: the MTEXT goes there, the entry keeps its colour and line type.
    Edits expect{in};
    expect.set(8, "GHOST", "WALLS");
    EXPECT_EQ(tags_of(translated(in, {{"GHOST", "Continuous", "7", "walls", "Continuous", "3"}})), expect.tags);

    // Beside a row that sends a layer there, that row's colour and line type are taken, and a
    // layer made from layer 0 takes its name.
    const auto style = [](const Tags& tags, const std::string& name) { // the two tags after 2 and 70
        const int at = find_tag(tags, 2, name);
        return at < 0 ? Tags{} : Tags(tags.begin() + at + 2, tags.begin() + at + 4);
    };
    const Tags merged = tags_of(translated(in, {{"GHOST", "Continuous", "7", "STRUCT", "DASHED", "2"},
                                                {"DOORS", "Continuous", "4", "STRUCT", "Continuous", "6"}}));
    EXPECT_EQ(style(merged, "STRUCT"), (Tags{{62, "6"}, {6, "Continuous"}}));
    const Tags made = tags_of(translated(in, {{"GHOST", "Continuous", "7", "NEWZERO", "DASHED", "2"},
                                              {"0", "Continuous", "7", "newzero", "Continuous", "4"}}));
    EXPECT_EQ(style(made, "newzero"), (Tags{{62, "4"}, {6, "Continuous"}}));
    EXPECT_EQ(find_tag(made, 2, "NEWZERO"), -1);
    EXPECT_EQ(find_tag(made, 8, "NEWZERO"), -1); // the MTEXT takes the layer's name as made
    EXPECT_GE(find_tag(made, 8, "newzero"), 0);
}

TEST(Translate, LayerZeroStaysAndItsEntitiesMoveExceptInsideBlocks)
{
    const Tags in = r2000_drawing();
    Edits expect{in};
    expect
        .set(5, "100", "101") // $HANDSEED past the new entry's handle
        .set(70, "5", "6")
        .insert_before(0, "ENDTAB",
                       {{0, "LAYER"},
                        {5, "100"},
                        {330, "2"},
                        {100, "AcDbSymbolTableRecord"},
                        {100, "AcDbLayerTableRecord"},
                        {2, "NEWZERO"},
                        {70, "0"},
                        {62, "2"},
                        {6, "DASHED"},
                        {370, "-3"},
                        {390, "F"}},
                       1)
        .set(8, "0", "NEWZERO", 0) // *Model_Space's BLOCK and ENDBLK
        .set(8, "0", "NEWZERO", 0)
        // DOOR's BLOCK, its line on 0 and its ENDBLK stay on 0: they take each insert's layer
        .set(8, "0", "NEWZERO", 3) // the line in ENTITIES, which loses its colour
        .erase(62, "5")
        .set(8, "0", "NEWZERO", 3); // the viewport
    EXPECT_EQ(tags_of(translated(in, {{"0", "Continuous", "7", "NEWZERO", "DASHED", "2"}})), expect.tags);

    // A tag of code 1000 or more before layer 0's name is no xdata (that begins at a 1001):
    // the new entry still has every plain tag, its name among them.
    Edits stray{in};
    stray.insert_before(2, "0", {{1071, "5"}});
    Edits stray_expect{expect.tags};
    stray_expect.insert_before(2, "0", {{1071, "5"}}).insert_before(2, "NEWZERO", {{1071, "5"}});
    EXPECT_EQ(tags_of(translated(stray.tags, {{"0", "Continuous", "7", "NEWZERO", "DASHED", "2"}})), stray_expect.tags);

    // Without $HANDSEED one is added to the header.
    Tags no_seed = in;
    no_seed.erase(no_seed.begin() + find_tag(no_seed, 9, "$HANDSEED"),
                  no_seed.begin() + find_tag(no_seed, 9, "$HANDSEED") + 2);
    const Tags out = tags_of(translated(no_seed, {{"DEFPOINTS", "Continuous", "7", "DEFS", "Continuous", "7"}}));
    const int seed = find_tag(out, 9, "$HANDSEED");
    ASSERT_GE(seed, 0);
    EXPECT_EQ(out[static_cast<std::size_t>(seed) + 1], (Tag{5, "67"}));
    EXPECT_GE(find_tag(out, 5, "66"), 0);
    EXPECT_GE(find_tag(out, 2, "Defpoints"), 0);
    EXPECT_GE(find_tag(out, 2, "DEFS"), 0);
}

TEST(Translate, TheOffSignOfAColour)
{
    struct Case {
        const char* layer;
        const char* from_colour;
        const char* to_colour;
        const char* written;
    };
    const std::vector<Case> cases = {
        {"WALL2", "-5", "3", "-3"}, // off stays off
        {"WALL2", "-5", "-3", "-3"},
        {"WALLS", "1", "-2", "-2"}, // a negative TO turns it off
        {"WALLS", "1", "2", "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.layer) + " " + c.to_colour);
        const Tags out = tags_of(
            translated(r2000_drawing(), {{c.layer, "Continuous", c.from_colour, c.layer, "Continuous", c.to_colour}}));
        const int name = find_tag(out, 2, c.layer);
        ASSERT_GE(name, 0);
        EXPECT_EQ(out[static_cast<std::size_t>(name) + 2], (Tag{62, c.written}));
    }
}

TEST(Translate, AnEntryThatEndsTheTextWithoutALineEndGetsItsNewTags)
{
    const Tags in = {{0, "SECTION"},
                     {2, "TABLES"},
                     {0, "TABLE"},
                     {2, "LAYER"},
                     {70, "1"},
                     {0, "LAYER"},
                     {100, "AcDbLayerTableRecord"},
                     {70, "0"},
                     {2, "WALLS"}};
    for (const bool crlf : {true, false}) {
        std::string text = dxf_text(in, crlf);
        text.erase(text.size() - (crlf ? 2 : 1));
        for (const std::string& end : {std::string(), std::string("\x1a")}) {
            SCOPED_TRACE(std::to_string(crlf) + " " + std::to_string(end.size()));
            auto table = std::make_unique<TemplateTable>();
            fill_template(*table, {{"WALLS", "CONTINUOUS", "7", "WALLS2", "DASHED", "3"}});
            const TranslatedBytes out = translate_bytes(text + end, *table);
            ASSERT_FALSE(out.refused);
            Tags expect = in;
            expect.back().value = "WALLS2";
            expect.push_back({62, "3"});
            expect.push_back({6, "DASHED"});
            EXPECT_EQ(tags_of(out.bytes), expect);
            EXPECT_EQ(out.bytes.substr(out.bytes.size() - end.size() - 6), "DASHED" + end); // and still no line end
        }
    }
}

TEST(Translate, RowsThatWouldMakeAnInvalidDrawingAreRefused)
{
    struct Case {
        std::vector<std::string> row;
        const char* short_text;
    };
    const std::vector<Case> cases = {
        {{"DOORS", "Continuous", "4", "A/B", "Continuous", "4"}, "ROW 2: BAD NAME"},
        {{"DOORS", "Continuous", "4", "A`B", "Continuous", "4"}, "ROW 2: BAD NAME"},
        {{"DOORS", "Continuous", "4", "", "Continuous", "4"}, "ROW 2: BAD NAME"},
        {{"DOORS", "Continuous", "4", "DOORS", "Continuous", "0"}, "ROW 2: BAD COLOUR"},
        {{"DOORS", "Continuous", "4", "DOORS", "Continuous", "256"}, "ROW 2: BAD COLOUR"},
        {{"DOORS", "Continuous", "4", "DOORS", "Continuous", "red"}, "ROW 2: BAD COLOUR"},
        {{"DOORS", "Continuous", "4", "DOORS", "ZIGZAG", "4"}, "ROW 2: BAD LTYPE"},
        {{"0", "Continuous", "7", "NEW", "ZIGZAG", "4"}, "ROW 2: BAD LTYPE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.short_text);
        TranslationRefusal refusal;
        EXPECT_EQ(translated(r2000_drawing(), {{"WALLS", "DASHED", "1", "W", "BYLAYER", "1"}, c.row}, &refusal), "");
        EXPECT_EQ(refusal.short_text, c.short_text);
        EXPECT_EQ(refusal.row, 2);
    }
    // Accepted: the three line types every drawing has, and any where it has no LTYPE table.
    EXPECT_NE(translated(r2000_drawing(), {{"DOORS", "Continuous", "4", "D", "BYBLOCK", "4"}}), "");
    Tags no_ltypes = r2000_drawing();
    no_ltypes.erase(no_ltypes.begin() + find_tag(no_ltypes, 0, "TABLE"),
                    no_ltypes.begin() + find_tag(no_ltypes, 0, "ENDTAB") + 1);
    EXPECT_NE(translated(no_ltypes, {{"DOORS", "Continuous", "4", "D", "ZIGZAG", "4"}}), "");
}

TEST(Translate, AStandardLineTypeTheDrawingLacksIsAdded)
{
    const Tags in = r2000_drawing();
    Edits expect{in};
    expect
        .set(5, "100", "101") // $HANDSEED past the new entry's handle
        .set(70, "2", "3")    // the LTYPE table's count
        .insert_before(0, "ENDTAB",
                       {{0, "LTYPE"},
                        {5, "100"},
                        {330, "5"},
                        {100, "AcDbSymbolTableRecord"},
                        {100, "AcDbLinetypeTableRecord"},
                        {2, "HIDDEN"},
                        {70, "0"},
                        {3, "Hidden __ __ __ __ __ __ __ __ __ __ __ __ __ __"},
                        {72, "65"},
                        {73, "2"},
                        {40, "0.375"},
                        {49, "0.25"},
                        {74, "0"},
                        {49, "-0.125"},
                        {74, "0"}})
        .set(6, "Continuous", "HIDDEN", 2); // DOORS's entry
    EXPECT_EQ(tags_of(translated(in, {{"DOORS", "Continuous", "4", "DOORS", "hidden", "4"}})).size(),
              expect.tags.size());
    EXPECT_EQ(tags_of(translated(in, {{"DOORS", "Continuous", "4", "DOORS", "HIDDEN", "4"}})), expect.tags);
}

TEST(Translate, ARefusedRowLeavesTheDrawingAsItWasAndSaysWhy)
{
    ScratchDir dir;
    const std::string text = dxf_text(r2000_drawing());
    write_bytes(dir / "PLAN.DXF", text);
    auto table = std::make_unique<TemplateTable>();
    fill_template(*table, {{"WALLS", "DASHED", "1", "WALLS", "DASHED", "1"},
                           {"DOORS", "Continuous", "4", "DOORS", "Continuous", "300"}});
    DrawingRewrite job(dir / "PLAN.DXF");
    ASSERT_TRUE(job.open());
    job.count();
    EXPECT_EQ(job.way(), DrawingWay::GroupCodes);
    EXPECT_EQ(job.run(*table, nullptr).status, RewriteStatus::RowRefused);
    EXPECT_EQ(job.status_line(), "!!!  ROW 2: BAD COLOUR  !!!");
    EXPECT_NE(job.message().find("row 2"), std::string::npos);
    EXPECT_TRUE(read_bytes(dir / "PLAN.DXF") == text);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"PLAN.DXF"});

    // A good template: the drawing is replaced, and its table entries are left as written.
    fill_template(*table, {{"WALLS", "DASHED", "1", "Walls", "DASHED", "1"}});
    DrawingRewrite again(dir / "PLAN.DXF");
    ASSERT_TRUE(again.open());
    EXPECT_EQ(again.run(*table, nullptr).status, RewriteStatus::Ok);
    EXPECT_GE(find_tag(tags_of(read_bytes(dir / "PLAN.DXF")), 2, "Walls"), 0);
    EXPECT_EQ(table->text(3), "Walls");
}

TEST(Translate, ADrawingAfterAByteOrderMarkIsTranslatedAndKeepsIt)
{
    const std::string mark = "\xEF\xBB\xBF";
    const std::string text = dxf_text(r2000_drawing());
    auto table = std::make_unique<TemplateTable>();
    fill_template(*table, {{"WALLS", "DASHED", "1", "Walls-New", "DASHED", "3"}});
    const TranslatedBytes plain = translate_bytes(text, *table);
    ASSERT_FALSE(plain.refused);
    ASSERT_NE(plain.bytes, text);
    EXPECT_TRUE(translate_bytes(mark + text, *table).bytes == mark + plain.bytes);

    // EDIT A DXF FILE: by group code (nothing in capitals), the mark first, the LAYER entry
    // and the entities on one name; and START A NEW TEMPLATE lists the entries by group code.
    ScratchDir dir;
    write_bytes(dir / "PLAN.DXF", mark + text);
    ScanObserver observer;
    const ScanResult scan = scan_layer_table(dir / "PLAN.DXF", dir / "TEMPFILE.CT2", observer);
    EXPECT_EQ(scan.status, ScanStatus::Ok);
    EXPECT_EQ(scan.way, DrawingWay::GroupCodes);
    EXPECT_EQ(read_bytes(dir / "TEMPFILE.CT2"), scan_list(text));
    DrawingRewrite job(dir / "PLAN.DXF");
    ASSERT_TRUE(job.open());
    EXPECT_EQ(job.run(*table, nullptr).status, RewriteStatus::Ok);
    EXPECT_EQ(job.way(), DrawingWay::GroupCodes);
    EXPECT_TRUE(read_bytes(dir / "PLAN.DXF") == mark + plain.bytes);
}

TEST(Translate, ADrawingWithAMarkWhosePairsBreakIsRefusedNamingTheLine)
{
    const std::string broken = broken_r2000();
    const std::uint64_t line = line_at(broken, broken.find("WORD"));
    const std::string odd = dxf_text(r2000_drawing()) + "  0\r\n";
    const std::uint64_t odd_line = line_at(odd, odd.size() - 5);
    auto table = std::make_unique<TemplateTable>();
    fill_template(*table, {{"WALLS", "DASHED", "1", "W2", "DASHED", "1"}});
    const std::string stray_first = "WORD\r\n" + dxf_text(r2000_drawing()); // the marks come after the fault
    for (const auto& [text, fault] :
         {std::pair{broken, line}, std::pair{odd, odd_line}, std::pair{stray_first, std::uint64_t{1}}}) {
        ScratchDir dir;
        write_bytes(dir / "PLAN.DXF", text);
        DrawingRewrite job(dir / "PLAN.DXF");
        ASSERT_TRUE(job.open());
        EXPECT_EQ(job.run(*table, nullptr).status, RewriteStatus::NotPairs);
        EXPECT_NE(job.message().find("line " + std::to_string(fault) + ")"), std::string::npos) << job.message();
        EXPECT_EQ(job.status_line(), "!!!  BROKEN DRAWING  !!!");
        EXPECT_TRUE(read_bytes(dir / "PLAN.DXF") == text);
        EXPECT_EQ(dir.names(), std::vector<std::string>{"PLAN.DXF"});

        ScanObserver observer;
        const ScanResult scan = scan_layer_table(dir / "PLAN.DXF", dir / "TEMPFILE.CT2", observer);
        EXPECT_EQ(scan.status, ScanStatus::NotPairs);
        EXPECT_EQ(scan.fault_line, fault);

        // Asked for, the line-by-line way reads it all the same: in capitals.
        DrawingRewrite forced(dir / "PLAN.DXF");
        forced.choose_way(WayChoice::LineByLine);
        ASSERT_TRUE(forced.open());
        EXPECT_EQ(forced.run(*table, nullptr).status, RewriteStatus::Ok);
        EXPECT_EQ(forced.way(), DrawingWay::LineByLine);
        EXPECT_NE(read_bytes(dir / "PLAN.DXF").find("ACDBLAYERTABLERECORD"), std::string::npos);
    }
}

// The pass reads the file that was locked and surveyed, not whatever the name leads to by
// then: a file put in its place after the count is not what gets translated.
TEST(Translate, ThePassReadsTheDrawingHeldNotTheName)
{
    ScratchDir dir;
    const std::string text = dxf_text(r2000_drawing());
    write_bytes(dir / "PLAN.DXF", text);
    auto table = std::make_unique<TemplateTable>();
    fill_template(*table, {{"WALLS", "DASHED", "1", "Walls", "DASHED", "1"}});
    DrawingRewrite job(dir / "PLAN.DXF");
    ASSERT_TRUE(job.open());
    job.count();
    ASSERT_EQ(job.way(), DrawingWay::GroupCodes);
    std::filesystem::rename(dir / "PLAN.DXF", dir / "HELD.DXF");
    std::string other = text;
    for (std::size_t at = other.find("WALLS"); at != std::string::npos; at = other.find("WALLS", at)) {
        other.replace(at, 5, "XWALL");
    }
    write_bytes(dir / "PLAN.DXF", other);
    StringSink out;
    EXPECT_EQ(job.run_into(out, *table, nullptr).status, RewriteStatus::Ok);
    const Tags tags = tags_of(out.bytes());
    EXPECT_GE(find_tag(tags, 2, "Walls"), 0);
    EXPECT_EQ(out.bytes().find("XWALL"), std::string::npos);
}

TEST(Translate, AnR12DrawingOfAnotherWriterKeepsItsCodeLines)
{
    // Unpadded group codes: by group code, the value lines change and nothing else.
    const std::string in = "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\nWalls\n6\nDASHED\n62\n1\n10\n0.0\n"
                           "0\nTEXT\n8\nNOTES\n1\nhello\n0\nENDSEC\n0\nEOF\n";
    auto table = std::make_unique<TemplateTable>();
    fill_template(*table, {{"WALLS", "DASHED", "1", "W-NEW", "DASHED", "1"}});
    const TranslatedBytes out = translate_bytes(in, *table);
    EXPECT_EQ(out.bytes, "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\nW-NEW\n10\n0.0\n"
                         "0\nTEXT\n8\nNOTES\n1\nhello\n0\nENDSEC\n0\nEOF\n");
}

// The template judged alone, as import and check judge it: every bad cell of every used row,
// a character only where the row introduces it (its FROM name lacks it and its TO name is no
// layer the template names), a colour only where the row changes something.
TEST(LayerRules, EveryBadCellOfTheTemplateAloneIsNamed)
{
    struct Case {
        std::vector<std::string> row;
        std::vector<std::pair<LayerRow, RowReason>> problems;
    };
    using P = std::pair<LayerRow, RowReason>;
    const P name{LayerRow::ToName, RowReason::BadName};
    const P colour{LayerRow::ToColour, RowReason::BadColour};
    const std::vector<Case> cases = {
        {{"WALLS", "C", "7", "WALLS,NEW", "C", "7"}, {name}},          // the comma
        {{"WALLS", "C", "7", "B/C", "NOSUCH", "300"}, {name, colour}}, // both cells; no drawing: no line type
        {{"WALLS", "C", "7", "", "C", "7"}, {name}},
        {{"A\\B*", "C", "7", "A\\B*-NEW", "C", "7"}, {}}, // its own characters
        {{"A\\B*", "C", "7", "A/B", "C", "7"}, {name}},   // / is new, \ is not
        {{"XREF|WALL", "C", "7", "XREF|WALL", "C", "3"}, {}},
        {{"DOORS", "C", "7", "X|DOOR", "C", "7"}, {name}}, // the form of an external reference
        {{"DOORS", "C", "7", "q\\r*", "C", "7"}, {}},      // a layer the template names: a merge
        {{"WALLS", "C", "300", "WALLS", "C", "300"}, {}},  // changes nothing
        {{"Defpoints", "C", "7", "DEFPOINTS", "C", "0"}, {colour}},
        {{"Defpoints", "C", "0", "DEFPOINTS", "C", "0"}, {}}, // case only: nothing
        {{"WALLS", "C", "7", "  W<", "C", "-256"}, {name, colour}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row[0] + " -> " + c.row[3]);
        auto table = std::make_unique<TemplateTable>();
        // Behind a row naming Q\R*, and followed by an unused row with the same FROM name.
        fill_template(*table, {{"Q\\R*", "C", "7", "Q\\R*", "C", "7"}, c.row, {c.row[0], "C", "7", "<>", "C", "999"}});
        std::vector<std::pair<LayerRow, RowReason>> got;
        for (const RowProblem& p : judge_rows(*table)) {
            EXPECT_EQ(p.row, 1);
            got.emplace_back(p.cell, p.reason);
        }
        EXPECT_EQ(got, c.problems);
    }
    // The messages say what is wrong with the cell.
    auto table = std::make_unique<TemplateTable>();
    fill_template(*table, {{"WALLS", "C", "7", "B/C,D", "C", "300"}});
    EXPECT_EQ(problems_message(judge_rows(*table)),
              "row 1: the TO name \"B/C,D\" holds '/' and ',', which layer names may not hold (<>/\\\":;?*|=,`); "
              "row 1: the TO colour \"300\" is no colour number from 1 to 255 (negative: the layer is off)");
}

// A drawing with an external-reference layer (flag 16), a layer whose name holds \ and *, and
// drawing-saved variables in the variable dictionary that name layers.
Tags rules_drawing()
{
    const auto entry = [](const std::string& handle, const std::string& name, const std::string& flags,
                          const std::string& colour) {
        return Tags{{0, "LAYER"},
                    {5, handle},
                    {330, "2"},
                    {100, "AcDbSymbolTableRecord"},
                    {100, "AcDbLayerTableRecord"},
                    {2, name},
                    {70, flags},
                    {62, colour},
                    {6, "Continuous"}};
    };
    const auto on = [](const std::string& handle, const std::string& layer, const std::string& colour) {
        return Tags{{0, "LINE"},       {5, handle}, {330, "1F"}, {100, "AcDbEntity"}, {8, layer}, {62, colour},
                    {100, "AcDbLine"}, {10, "0.0"}, {20, "0.0"}, {11, "1.0"},         {21, "1.0"}};
    };
    Edits d{r2000_drawing()};
    Tags layers = entry("24", "XREF|WALL", "48", "3");
    const Tags odd = entry("25", "A\\B*", "0", "2");
    layers.insert(layers.end(), odd.begin(), odd.end());
    Tags lines = on("56", "xref|wall", "1");
    const Tags odd_line = on("57", "a\\b*", "4");
    lines.insert(lines.end(), odd_line.begin(), odd_line.end());
    d.set(70, "5", "7")
        .insert_before(0, "ENDTAB", layers, 1)
        .insert_before(0, "ENDSEC", lines, 3)
        .insert_before(0, "ENDSEC", {{0, "DICTIONARY"},    {5, "70"},
                                     {330, "C"},           {100, "AcDbDictionary"},
                                     {3, "HPLAYER"},       {350, "71"},
                                     {3, "SOMEVAR"},       {350, "72"},
                                     {0, "DICTIONARYVAR"}, {5, "71"},
                                     {330, "70"},          {100, "DictionaryVariables"},
                                     {280, "0"},           {1, "WALLS"},
                                     {0, "DICTIONARYVAR"}, {5, "72"},
                                     {330, "70"},          {100, "DictionaryVariables"},
                                     {280, "0"},           {1, "WALLS"}},
                       4)
        .insert_before(3, "ACAD_GROUP", {{3, "AcDbVariableDictionary"}, {350, "70"}});
    return d.tags;
}

PlanOutcome rules_plan(const std::vector<std::vector<std::string>>& rows)
{
    DrawingSurvey survey;
    GroupCodeReader reader;
    const std::string text = dxf_text(rules_drawing());
    reader.open_bytes(text);
    survey_drawing(reader, survey);
    auto table = std::make_unique<TemplateTable>();
    fill_template(*table, rows);
    return plan_translation(survey, *table);
}

TEST(Translate, AnExternalReferenceLayerIsRecolouredButNeverRenamedNorSentTo)
{
    // Its colour changes, its name stays as the drawing has it, and its entity loses its own.
    const Tags in = rules_drawing();
    Edits expect{in};
    expect.set(62, "3", "5").set(8, "xref|wall", "XREF|WALL").erase(62, "1", 2);
    EXPECT_EQ(tags_of(translated(in, {{"xref|wall", "Continuous", "3", "xref|wall", "Continuous", "5"}})), expect.tags);

    struct Case {
        std::vector<std::string> row;
        std::vector<RowReason> reasons;
    };
    const std::vector<Case> cases = {
        {{"XREF|WALL", "Continuous", "3", "XREF|WALL2", "Continuous", "3"}, {RowReason::ExternalReference}},
        {{"XREF|WALL", "Continuous", "3", "WALLCOPY", "Continuous", "3"}, {RowReason::ExternalReference}},
        {{"DOORS", "Continuous", "4", "Xref|Wall", "Continuous", "4"}, {RowReason::ExternalReference}},
        {{"DOORS", "Continuous", "4", "OTHER|WALL", "Continuous", "4"}, {RowReason::BadName}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row[0] + " -> " + c.row[3]);
        const PlanOutcome planned = rules_plan({c.row});
        EXPECT_EQ(planned.plan, nullptr);
        std::vector<RowReason> reasons;
        for (const RowProblem& p : planned.problems) {
            reasons.push_back(p.reason);
        }
        EXPECT_EQ(reasons, c.reasons);
    }
    const PlanOutcome renamed = rules_plan({cases[0].row});
    EXPECT_EQ(renamed.refusal.short_text, "ROW 1: XREF LAYER");
    EXPECT_NE(renamed.refusal.message.find("external reference"), std::string::npos);
}

TEST(Translate, ALayerWhoseNameHoldsForbiddenCharactersIsRecolouredAndMergedInto)
{
    const Tags in = rules_drawing();
    Edits recoloured{in};
    recoloured.set(62, "2", "6").set(8, "a\\b*", "A\\B*").erase(62, "4", 1);
    EXPECT_EQ(tags_of(translated(in, {{"A\\B*", "Continuous", "2", "A\\B*", "Continuous", "6"}})), recoloured.tags);

    // DOORS goes into it: its entry goes, its entities move there.
    const Tags merged = tags_of(translated(in, {{"DOORS", "Continuous", "4", "a\\b*", "Continuous", "2"}}));
    ASSERT_FALSE(merged.empty());
    EXPECT_EQ(find_tag(merged, 2, "DOORS"), -1);
    EXPECT_EQ(find_tag(merged, 8, "DOORS"), -1);
    EXPECT_GE(find_tag(merged, 8, "A\\B*", 1), 0);
    // Into a name the drawing lacks, the same characters are refused.
    EXPECT_EQ(rules_plan({{"DOORS", "Continuous", "4", "D\\*", "Continuous", "2"}}).refusal.short_text,
              "ROW 1: BAD NAME");
    // Its name is a layer's, so its row is exact, not a pattern: a ? it brings in is refused.
    EXPECT_EQ(rules_plan({{"A\\B*", "Continuous", "2", "DOOR?", "Continuous", "2"}}).refusal.short_text,
              "ROW 1: BAD NAME");
    // A FROM name with a wildcard that names no entry is a pattern row: left unexpanded it takes
    // nothing, not even entities on a layer of that very name without an entry.
    const PlanOutcome pattern = rules_plan({{"Q\\R*", "Continuous", "2", "DOOR?", "Continuous", "2"}});
    ASSERT_NE(pattern.plan, nullptr);
    EXPECT_EQ(tags_of(translated(in, {{"Q\\R*", "Continuous", "2", "DOOR?", "Continuous", "2"}})), in);
}

TEST(Translate, LayerVariablesOfTheVariableDictionaryFollowARename)
{
    // HPLAYER follows; a variable that names no layer, though its value is a layer's name, stays.
    const Tags in = rules_drawing();
    const Tags out = tags_of(translated(in, {{"WALLS", "DASHED", "1", "Walls-New", "DASHED", "1"}}));
    const int hplayer = find_tag(out, 5, "71");
    const int other = find_tag(out, 5, "72");
    ASSERT_GE(hplayer, 0);
    ASSERT_GE(other, 0);
    EXPECT_EQ(out[static_cast<std::size_t>(hplayer) + 4], (Tag{1, "Walls-New"}));
    EXPECT_EQ(out[static_cast<std::size_t>(other) + 4], (Tag{1, "WALLS"}));
}

// A row that changes only the case of layer 0's or DEFPOINTS's name changes no byte and
// moves nothing; with a colour it recolours the entry under its own name.
TEST(Translate, ACaseOnlyRowOfAKeptLayerChangesNothing)
{
    const std::string text = dxf_text(r2000_drawing());
    auto table = std::make_unique<TemplateTable>();
    fill_template(*table, {{"Defpoints", "Continuous", "7", "defpoints", "Continuous", "7"},
                           {"0", "Continuous", "7", "0", "Continuous", "7"}});
    const TranslatedBytes out = translate_bytes(text, *table);
    EXPECT_FALSE(out.refused);
    EXPECT_TRUE(out.bytes == text);
    fill_template(*table, {{"Defpoints", "Continuous", "7", "defpoints", "Continuous", "3"}});
    const Tags recoloured = tags_of(translate_bytes(text, *table).bytes);
    const int entry = find_tag(recoloured, 2, "Defpoints");
    ASSERT_GE(entry, 0);
    EXPECT_EQ(recoloured[static_cast<std::size_t>(entry) + 2], (Tag{62, "3"}));
}

// Through the job: a row that sends layer 0 elsewhere and moves no entity outside blocks is
// reported with the entry it made; a case-only row of DEFPOINTS is reported as nothing.
TEST(Translate, TheTallyTellsARowThatMadeANewEntry)
{
    ScratchDir dir;
    Edits no_zero{r2000_drawing()};
    no_zero.set(8, "0", "DOORS", 5).set(8, "0", "DOORS", 5); // the line and viewport of ENTITIES
    write_bytes(dir / "PLAN.DXF", dxf_text(no_zero.tags));
    auto table = std::make_unique<TemplateTable>();
    fill_template(*table, {{"0", "Continuous", "7", "NEW", "Continuous", "7"},
                           {"Defpoints", "Continuous", "7", "DEFPOINTS", "Continuous", "7"}});
    RewriteTally tally;
    DrawingRewrite job(dir / "PLAN.DXF");
    job.tally_into(&tally);
    ASSERT_TRUE(job.open());
    StringSink out;
    ASSERT_EQ(job.run_into(out, *table, nullptr).status, RewriteStatus::Ok);
    EXPECT_GE(find_tag(tags_of(out.bytes()), 2, "NEW"), 0);
    EXPECT_EQ(tally.row(0).entities, 0u);
    EXPECT_TRUE(tally.row(0).new_entry);
    EXPECT_TRUE(tally.row(0).applied());
    EXPECT_FALSE(tally.row(1).applied());
    EXPECT_EQ(tally.row(1).entities, 0u);
}

// Line by line every used row's TO name is written: one with a character it introduces is
// refused before anything is written, and the strip names the row.
TEST(LineByLine, ATONameWithAForbiddenCharacterIsRefusedBeforeAnythingIsWritten)
{
    ScratchDir dir;
    const std::string r12 = "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n  0\r\nLINE\r\n  8\r\nA\\B\r\n  8\r\nWALLS\r\n"
                            "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
    write_bytes(dir / "PLAN.DXF", r12);
    auto table = std::make_unique<TemplateTable>();
    fill_template(*table, {{"A\\B", "C", "7", "A\\B-2", "C", "7"}, {"WALLS", "C", "7", "W,2", "C", "7"}});
    DrawingRewrite job(dir / "PLAN.DXF");
    ASSERT_TRUE(job.open());
    job.count();
    ASSERT_EQ(job.way(), DrawingWay::LineByLine);
    EXPECT_EQ(job.run(*table, nullptr).status, RewriteStatus::RowRefused);
    EXPECT_EQ(job.status_line(), "!!!  ROW 2: BAD NAME  !!!");
    EXPECT_NE(job.message().find("\"W,2\" holds ','"), std::string::npos) << job.message();
    EXPECT_TRUE(read_bytes(dir / "PLAN.DXF") == r12);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"PLAN.DXF"});
    EXPECT_EQ(table->text(3), "A\\B-2"); // nothing was written, so nothing put in capitals

    fill_template(*table, {{"A\\B", "C", "7", "A\\B-2", "C", "7"}, {"WALLS", "C", "7", "W2", "C", "300"}});
    DrawingRewrite again(dir / "PLAN.DXF");
    ASSERT_TRUE(again.open());
    EXPECT_EQ(again.run(*table, nullptr).status, RewriteStatus::Ok);
    EXPECT_NE(read_bytes(dir / "PLAN.DXF").find("A\\B-2\r\n  8\r\nW2\r\n"), std::string::npos);
}

std::filesystem::path corpus_dir()
{
    return STRAVIKON_CORPUS_DIR;
}

// The layers of a drawing as a template, each sent to a new name and colour 3 (layer 0 to
// a new layer), or left as they are.
void corpus_template(const DrawingSurvey& survey, TemplateTable& table, bool rename)
{
    std::vector<std::vector<std::string>> rows;
    for (const SurveyedLayer& layer : survey.layers) {
        const std::string line_type = layer.has_line_type ? layer.line_type : "CONTINUOUS";
        const std::string colour = std::to_string(layer_colour(layer));
        std::string to = layer.name;
        std::string to_colour = colour;
        if (rename) {
            to = is_fixed_layer(layer.name) ? "MOVED-" + layer.name : layer.name + "-N";
            to_colour = layer_colour(layer) < 0 ? "-3" : "3";
        }
        rows.push_back({layer.name, line_type, colour, to, line_type, to_colour});
    }
    fill_template(table, rows);
}

TEST(GroupCodeCorpus, EveryDrawingGoesOneWayOrTheOther)
{
    if (!std::filesystem::is_directory(corpus_dir())) {
        GTEST_SKIP() << "no corpus at " << corpus_dir();
    }
    int by_group_code = 0;
    int line_by_line = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus_dir())) {
        if (entry.path().extension() != ".dxf") {
            continue;
        }
        SCOPED_TRACE(entry.path().filename().string());
        const std::string bytes = read_bytes(entry.path());
        if (bytes.starts_with("AutoCAD Binary DXF")) {
            continue;
        }
        DrawingSurvey survey;
        ASSERT_TRUE(survey_drawing(entry.path(), survey));
        auto table = std::make_unique<TemplateTable>();
        ScratchDir dir;
        write_bytes(dir / "D.DXF", bytes);
        if (survey.way(WayChoice::ByContent) == DrawingWay::LineByLine) {
            ++line_by_line;
            // The result the line-by-line engine gives, unchanged.
            auto reference_table = std::make_unique<TemplateTable>();
            corpus_template(survey, *reference_table, true);
            *table = *reference_table;
            DosTextReader reader = DosTextReader::from_bytes(bytes);
            StringSink reference;
            rewrite_layers(reader, reference, *reference_table, nullptr);
            DrawingRewrite job(dir / "D.DXF");
            ASSERT_TRUE(job.open());
            EXPECT_EQ(job.run(*table, nullptr).status, RewriteStatus::Ok);
            EXPECT_EQ(job.way(), DrawingWay::LineByLine);
            EXPECT_TRUE(read_bytes(dir / "D.DXF") == reference.bytes());
            continue;
        }
        ++by_group_code;
        corpus_template(survey, *table, false);
        DrawingRewrite job(dir / "D.DXF");
        ASSERT_TRUE(job.open());
        EXPECT_EQ(job.run(*table, nullptr).status, RewriteStatus::Ok);
        EXPECT_EQ(job.way(), DrawingWay::GroupCodes);
        EXPECT_TRUE(read_bytes(dir / "D.DXF") == bytes);

        // Every layer renamed: the output reads as pairs, its table has the new names once
        // each, and layer 0 and DEFPOINTS stay.
        corpus_template(survey, *table, true);
        const TranslatedBytes out = translate_bytes(bytes, *table);
        ASSERT_FALSE(out.refused) << out.refusal.message;
        GroupCodeReader reader;
        reader.open_bytes(out.bytes);
        DrawingSurvey after;
        survey_drawing(reader, after);
        EXPECT_TRUE(after.read_as_pairs());
        for (const SurveyedLayer& layer : survey.layers) {
            const std::string want = is_fixed_layer(layer.name) ? layer.name : layer.name + "-N";
            int seen = 0;
            for (const SurveyedLayer& now : after.layers) {
                seen += now.name == want ? 1 : 0;
            }
            EXPECT_EQ(seen, 1) << want;
        }
    }
    EXPECT_GT(by_group_code, 0);
    EXPECT_GT(line_by_line + by_group_code, 0);
}

} // namespace

namespace {

// The R2000 drawing with many more entities in ENTITIES: lines on every layer, some with
// their colour before their layer, with xdata, pointers to a layer entry, an MTEXT longer
// than a part, a stretch of integer-only pairs that reads as pairs from either of its lines,
// and the highest handle written with blanks before it.
std::string big_r2000(int entities)
{
    Tags tags = r2000_drawing();
    const int at = find_tag(tags, 0, "MTEXT");
    Tags more;
    const char* layers[] = {"WALLS", "walls", "WALL2", "DOORS", "0", "Defpoints", "NOWHERE"};
    for (int i = 0; i < entities; ++i) {
        more.push_back({0, "LINE"});
        more.push_back({5, i == entities / 4 ? "  FFFFF" : std::to_string(1000 + i)});
        more.push_back({330, "1F"});
        more.push_back({100, "AcDbEntity"});
        if (i % 3 == 0) {
            more.push_back({62, std::to_string(1 + i % 200)});
        }
        more.push_back({8, layers[i % 7]});
        if (i % 5 == 0) {
            more.push_back({6, "DASHED"});
        }
        more.push_back({100, "AcDbLine"});
        more.push_back({10, std::to_string(i) + ".25"});
        if (i % 13 == 0) {
            more.push_back({331, "21"}); // a pointer to WALL2's entry, which a merge removes
        }
        if (i % 11 == 0) {
            more.push_back({1001, "APP"});
            more.push_back({1003, layers[(i + 1) % 7]});
            more.push_back({1070, "62"});
        }
        if (i == entities / 2) {
            more.push_back({1, std::string(20000, 'M')});
        }
        if (i == entities / 3) {
            for (int k = 0; k < 400; ++k) {
                more.push_back({90, std::to_string(k % 7)});
            }
        }
    }
    tags.insert(tags.begin() + at, more.begin(), more.end());
    return dxf_text(tags);
}

TEST(GroupCodeParts, TheSurveyAndTheTranslationInPartsAreThoseOfOnePass)
{
    ScratchDir dir;
    // As written, and with LF line ends, one entity's layer code unpadded well inside
    // ENTITIES (a mark only a helper sees) and a line over 24 characters in every LINE.
    const std::string crlf = big_r2000(6000);
    std::string lf;
    const std::size_t unpadded_at = crlf.find("\n  8\r", crlf.size() * 3 / 4);
    for (std::size_t i = 0; i < crlf.size(); ++i) {
        if (crlf[i] == '\r') {
            continue;
        }
        if (i == unpadded_at) {
            lf += "\n8";
            i += 3;
            continue;
        }
        lf += crlf[i];
        if (crlf.compare(i, 6, "\nLINE\r") == 0) {
            lf += "LINE\n999\n" + std::string(30, 'L');
            i += 5;
        }
    }
    PartsSetup setup;
    setup.from_bytes = 0;
    setup.helpers = 3;
    using Run = std::pair<const std::string*, std::uint64_t>;
    for (const auto& [drawing, part_bytes] :
         {Run{&crlf, 4096}, Run{&crlf, 1000}, Run{&crlf, 65536}, Run{&lf, 1000}, Run{&lf, 4096}}) {
        const std::string& text = *drawing;
        SCOPED_TRACE(part_bytes);
        SCOPED_TRACE(drawing == &crlf ? "CR LF" : "LF");
        write_bytes(dir / "BIG.DXF", text);
        setup.part_bytes = part_bytes;
        DrawingSurvey one;
        {
            GroupCodeReader reader;
            reader.open_bytes(text);
            survey_drawing(reader, one);
        }
        DrawingSurvey in_parts;
        ASSERT_TRUE(survey_drawing(dir / "BIG.DXF", in_parts, setup));
        EXPECT_EQ(in_parts.read_as_pairs(), one.read_as_pairs());
        EXPECT_EQ(one.max_handle, 0xFFFFFu);
        EXPECT_EQ(in_parts.max_handle, one.max_handle);
        EXPECT_EQ(in_parts.pieces, one.pieces);
        EXPECT_EQ(in_parts.lines, one.lines);
        EXPECT_EQ(in_parts.layers.size(), one.layers.size());
        EXPECT_EQ(in_parts.way(WayChoice::ByContent), DrawingWay::GroupCodes);
        EXPECT_EQ(in_parts.marks.group8_unaligned, one.marks.group8_unaligned);
        EXPECT_EQ(one.marks.group8_unaligned, drawing == &lf);
        EXPECT_EQ(in_parts.marks.subclass_marker, one.marks.subclass_marker);
        // Nearly all of the drawing is entity records: most parts come from the helpers.
        EXPECT_GT(in_parts.parts_taken, text.size() / part_bytes / 2);

        auto table = std::make_unique<TemplateTable>();
        fill_template(*table, {{"WALLS", "DASHED", "1", "Walls-New", "Continuous", "3"},
                               {"WALL2", "Continuous", "-5", "Walls-New", "Continuous", "3"},
                               {"0", "Continuous", "7", "ZERO", "DASHED", "2"},
                               {"NOWHERE", "Continuous", "7", "SOMEWHERE", "Continuous", "7"}});
        const TranslatedBytes reference = translate_bytes(text, *table);
        ASSERT_FALSE(reference.refused);
        const PlanOutcome planned = plan_translation(one, *table);
        ASSERT_TRUE(planned.plan);
        StringSink sink;
        TranslationCounts counts(4);
        const TranslationPassResult pass =
            translate_drawing(dir / "BIG.DXF", *planned.plan, sink, nullptr, setup, &counts);
        EXPECT_EQ(pass.pairs, PairStatus::Pairs);
        TranslationCounts one_pass(4);
        {
            GroupCodeReader reader;
            reader.open_bytes(text);
            StringSink ignored;
            translate_by_group_code(reader, *planned.plan, ignored, nullptr, &one_pass);
        }
        // Every seventh line is on each layer; the block's and the drawing's own come first.
        EXPECT_EQ(one_pass.entities[0], 2u + 6000 / 7 * 2 + (6000 % 7 > 0) + (6000 % 7 > 1));
        EXPECT_EQ(counts.entities, one_pass.entities);
        EXPECT_EQ(counts.current, one_pass.current);
        EXPECT_EQ(counts.present, one_pass.present);
        EXPECT_EQ(counts.missed, one_pass.missed);
        EXPECT_EQ(counts.missed, (std::vector<std::string>{"DOORS", "Defpoints"}));
        EXPECT_EQ(pass.pieces, one.pieces);
        EXPECT_TRUE(sink.bytes() == reference.bytes);
        EXPECT_NE(reference.bytes, text);
        EXPECT_GT(pass.parts_taken,
                  text.size() / part_bytes / 2); // the helpers' parts were used, not only this thread's
    }
}

// A drawing just over the size where parts begin is translated in parts with the setup of a
// translation, cut small enough for each of six helpers to have four (of 64 KiB, not 128 KiB),
// and gives the bytes and counts of one pass.
TEST(GroupCodeParts, ASmallDrawingIsCutForItsHelpers)
{
    ScratchDir dir;
    int entities = 4000;
    std::string text = big_r2000(entities);
    while (text.size() < (std::size_t{5} << 20) / 4) {
        entities *= 2;
        text = big_r2000(entities);
    }
    write_bytes(dir / "BIG.DXF", text);
    PartsSetup setup = PartsSetup::for_translations();
    setup.helpers = 6;
    ASSERT_TRUE(setup.suits(text.size()));
    auto table = std::make_unique<TemplateTable>();
    fill_template(*table, {{"WALLS", "DASHED", "1", "Walls-New", "Continuous", "3"},
                           {"0", "Continuous", "7", "ZERO", "DASHED", "2"}});
    const TranslatedBytes reference = translate_bytes(text, *table);
    ASSERT_FALSE(reference.refused);
    DrawingSurvey survey;
    ASSERT_TRUE(survey_drawing(dir / "BIG.DXF", survey, setup));
    const PlanOutcome planned = plan_translation(survey, *table);
    ASSERT_TRUE(planned.plan);
    for (const bool counting : {false, true}) {
        SCOPED_TRACE(counting ? "counting" : "not counting");
        StringSink sink;
        TranslationCounts counts(2);
        const TranslationPassResult pass =
            translate_drawing(dir / "BIG.DXF", *planned.plan, sink, nullptr, setup, counting ? &counts : nullptr);
        EXPECT_EQ(pass.pairs, PairStatus::Pairs);
        EXPECT_EQ(pass.pieces, survey.pieces);
        EXPECT_TRUE(sink.bytes() == reference.bytes);
        // All but the parts of the head and the tail come from the helpers.
        const std::uint64_t parts = (text.size() + (64 << 10) - 1) >> 16;
        EXPECT_GE(pass.parts_taken, parts - 3);
        if (counting) {
            TranslationCounts one_pass(2);
            GroupCodeReader reader;
            reader.open_bytes(text);
            StringSink ignored;
            translate_by_group_code(reader, *planned.plan, ignored, nullptr, &one_pass);
            EXPECT_EQ(counts.entities, one_pass.entities);
            EXPECT_EQ(counts.missed, one_pass.missed);
        }
    }
}

TEST(GroupCodeParts, ADrawingThatStopsReadingAsPairsIsFoundSoInParts)
{
    ScratchDir dir;
    std::string text = big_r2000(3000);
    const auto at = text.find("  0\r\nLINE\r\n", text.size() / 2);
    text.insert(at, "WORD\r\n");
    write_bytes(dir / "BAD.DXF", text);
    PartsSetup setup;
    setup.from_bytes = 0;
    setup.helpers = 2;
    setup.part_bytes = 2048;
    DrawingSurvey survey;
    ASSERT_TRUE(survey_drawing(dir / "BAD.DXF", survey, setup));
    EXPECT_FALSE(survey.read_as_pairs());
    EXPECT_EQ(survey.way(WayChoice::ByContent), DrawingWay::GroupCodes); // the marks came before the fault
    GroupCodeReader one;
    one.open_bytes(text);
    DrawingSurvey in_one_pass;
    survey_drawing(one, in_one_pass);
    EXPECT_EQ(survey.fault_line, in_one_pass.fault_line); // the line of the whole drawing

    // A stray first line: the marks past it are found in parts as in one pass.
    write_bytes(dir / "STRAY.DXF", "WORD\r\n" + big_r2000(3000));
    DrawingSurvey stray;
    ASSERT_TRUE(survey_drawing(dir / "STRAY.DXF", stray, setup));
    EXPECT_EQ(stray.fault_line, 1u);
    EXPECT_EQ(stray.way(WayChoice::ByContent), DrawingWay::GroupCodes);
}

} // namespace
