/*
 * Runs a layer-renaming engine over DXF text and compares its output, byte for byte, with a
 * simpler line-by-line reference and, in many tests, with results written out by hand. A test
 * builds a template table and a drawing, gets the expected bytes from the reference, then feeds
 * the same drawing to the engine in blocks cut at chosen places. Where the blocks are cut must not
 * show in the output, so the state carried from one block to the next is what the cuttings put
 * under load. A rewrite also changes the table it is given, so runs to be compared start from
 * copies of one starting table.
 */
#include "dxf/drawing_job.h"
#include "tests/dxf/line_by_line/reference_rewrite.h"
#include "tests/support/rewrite_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

// One row of six entries: 0 to 2 are the FROM name, line type and colour, 3 to 5 the TO values.
// The TO names are in mixed case so that a test can see them come out in capitals.
TemplateTable worked_table()
{
    return make_table({{"WALLS", "DASHED", "1", "Walls-New", "Hidden", "3"}});
}

// Every cut of the text in two, and a few cuts into many blocks.
std::vector<std::vector<std::size_t>> cuttings(std::size_t size)
{
    // The single empty list means no cut, so the text goes in whole. A size of 4 gives {}, {1},
    // {2}, {3} and {1, 2, 3}; sizes 0 and 1 give two empty lists.
    std::vector<std::vector<std::size_t>> all{{}};
    for (std::size_t at = 1; at < size; ++at) {
        all.push_back({at});
    }
    // The last cutting has a cut at each inner offset, which makes blocks of one byte: no marker,
    // name or line end longer than that arrives in one block.
    std::vector<std::size_t> every;
    for (std::size_t at = 1; at < size; ++at) {
        every.push_back(at);
    }
    all.push_back(every);
    return all;
}

// The engine over the text in every cutting gives the reference's bytes, and leaves the
// table as the reference does.
void expect_engine_matches_reference(const std::string& bytes, const TemplateTable& start,
                                     const std::vector<std::vector<std::size_t>>& cuts)
{
    // The reference writes to its table, so it works on a copy and start stays unchanged for the
    // engine runs below.
    TemplateTable expected_table = start;
    const std::string expected = reference_rewrite(bytes, expected_table);
    // The cuts are offsets into this text, not into bytes. Callers must take them from the length
    // of the text form, or they would fall in other places than meant.
    const std::string text = as_text(bytes);
    for (const auto& cut : cuts) {
        TemplateTable table = start;
        // A failed ASSERT leaves this helper but not the test that called it; a caller that loops
        // has to check for a fatal failure itself.
        ASSERT_EQ(engine_rewrite(text, table, cut), expected)
            << "cut at " << (cut.empty() ? 0 : cut.front()) << " of " << cut.size();
        // Looks one row of six beyond the counted entries, up to the table's end, so a write just
        // past the count shows too. With a count of 8 it compares entries 0 to 13.
        for (int i = 0; i < table.entry_count + 6 && i < table_slots; ++i) {
            ASSERT_EQ(table.text(i), expected_table.text(i)) << "entry " << i;
        }
    }
}

TEST(RewriteLayers, WorkedExampleLineForLine)
{
    const std::string input =
        dos_lines({"$CLAYER", "  8",    "walls",  "$CELTYPE", "  6", "BYLAYER", "LAYER", "  2",    "WALLS",
                   " 70",     "     0", " 62",    "     1",   "  6", "DASHED",  "  8",   "Walls",  "  6",
                   "DASHED",  " 62",    "     1", " 10",      "  8", "notes",   " 62",   "     2", "Hello"});
    // The layer entry gets its row's values: colour 1 becomes 3 in the same six columns, and
    // DASHED becomes HIDDEN. The entity on "Walls" is renamed and loses its "  6" and " 62" pairs,
    // so it takes both from its layer. The one on "notes" matches no row and keeps its " 62", and
    // the pair after $CELTYPE stays as well.
    const std::string expected =
        dos_lines({"$CLAYER",   "  8", "WALLS-NEW", "$CELTYPE", "  6",    "BYLAYER", "LAYER",  "  2",
                   "WALLS-NEW", " 70", "     0",    " 62",      "     3", "  6",     "HIDDEN", "  8",
                   "WALLS-NEW", " 10", "  8",       "NOTES",    " 62",    "     2",  "HELLO"});

    TemplateTable table = worked_table();
    EXPECT_EQ(reference_rewrite(input, table), expected);
    EXPECT_EQ(table.text(3), "WALLS-NEW");
    EXPECT_EQ(table.text(4), "HIDDEN");
    EXPECT_EQ(table.text(5), "3");

    // The first table has been through a rewrite by now, so the engine gets a new one; otherwise
    // the capitals checked below could be left over from the reference.
    TemplateTable fresh = worked_table();
    StringSink sink;
    DosTextReader reader = DosTextReader::from_bytes(input);
    rewrite_layers(reader, sink, fresh, nullptr);
    EXPECT_EQ(sink.bytes(), expected);
    EXPECT_EQ(fresh.text(3), "WALLS-NEW");
    EXPECT_EQ(fresh.text(4), "HIDDEN");

    expect_engine_matches_reference(input, worked_table(), cuttings(as_text(input).size()));
}

// One rule shown by a small drawing. The rows fill the table in order, six entries to a row, and
// an entry_count of 0 or more replaces the count that follows from them, so a table can end in the
// middle of a row.
struct Case {
    const char* name;
    std::vector<Row> rows;
    std::string input;    // LF line ends; written out as CR LF
    std::string expected; // CR LF line ends, as written
    int entry_count = -1; // -1: the rows as given
};

// Puts a CR before each LF without looking at what precedes it, so the text passed in must have
// plain LF ends: a CR LF would come out as CR CR LF.
std::string crlf(std::string_view lf)
{
    std::string out;
    for (char c : lf) {
        if (c == '\n') {
            out.push_back('\r');
        }
        out.push_back(c);
    }
    return out;
}

// The two rows share no value, so a TO value in the output tells which row it came from.
const Row walls{"WALLS", "DASHED", "1", "W2", "H2", "3"};
const Row doors{"DOORS", "CENTER", "5", "D2", "C2", "6"};

// The list is built on the first call and copies walls and doors, which must be constructed by
// then. Names must be unique and made of letters and digits, because they become test names.
const std::vector<Case>& cases()
{
    // Some cases need working out. A TO colour is set right-aligned in the old field: 256 would
    // fill the three columns of "  7", so the field grows to " 256" to keep a blank. With a count
    // of 8, the name DOORS at entry 6 is found and D2 is read from entry 9, but the colour at
    // entry 8 lies past the count and matches nothing. After $CLAYER, layers are still renamed but
    // overrides stay until a LAYER line comes.
    static const std::vector<Case> all{
        {"EmptyTemplateCopiesInCapitals",
         {},
         "  8\nwalls\n  6\ndashed\n 62\n     1\n",
         "  8\nWALLS\n  6\nDASHED\n 62\n     1\n",
         0},
        {"FirstOfTwoRowsWithTheSameName", {walls, {"walls", "X", "9", "OTHER", "Y", "9"}}, "  8\nWalls\n", "  8\nW2\n"},
        {"LeadingPartOrExtensionIsNoMatch", {walls}, "  8\nWALL\n  8\nWALLS2\n", "  8\nWALL\n  8\nWALLS2\n"},
        {"ValueThatBeginsAMarkerIsOrdinary", {walls}, "  8\nL\n  6\nx\n\n 62\n", "  8\nL\n  6\nX\n\n 62\n"},
        {"UnmatchedEntityKeepsItsOverrides",
         {walls},
         "  8\nWALLS\n  6\nDASHED\n 10\n  8\nOTHER\n  6\nDASHED\n 62\n     1\n",
         "  8\nW2\n 10\n  8\nOTHER\n  6\nDASHED\n 62\n     1\n"},
        {"ClayerWithoutLayerLineKeepsOverrides",
         {walls},
         "$CLAYER\n  8\nWALLS\n  0\nLINE\n  8\nwalls\n  6\nDASHED\n 62\n     1\n",
         "$CLAYER\n  8\nW2\n  0\nLINE\n  8\nW2\n  6\nDASHED\n 62\n     1\n"},
        {"LayerColourThatMatchesNothingKeepsColourAndLineType",
         {walls},
         "LAYER\n  2\nWALLS\n 70\n     0\n 62\n     4\n  6\nDASHED\n",
         "LAYER\n  2\nW2\n 70\n     0\n 62\n     4\n  6\nDASHED\n"},
        {"LayerEntryTakesItsOwnRowsToValues",
         {walls, doors},
         "LAYER\n  2\nDOORS\n 70\n     0\n 62\n     1\n  6\nDASHED\n",
         "LAYER\n  2\nD2\n 70\n     0\n 62\n     6\n  6\nC2\n"},
        {"WiderToColourKeepsOneBlank",
         {{"WALLS", "DASHED", "7", "W2", "H2", "256"}},
         "LAYER\n  2\nWALLS\n 62\n  7\n",
         "LAYER\n  2\nW2\n 62\n 256\n"},
        {"ColourWithoutBlanksNeverMatches",
         {{"WALLS", "DASHED", "7", "W2", "H2", "1"}},
         "LAYER\n  2\nWALLS\n 62\n7\n  6\nDASHED\n",
         "LAYER\n  2\nW2\n 62\n7\n  6\nDASHED\n"},
        {"PartialLastRowScansItsFromEntriesOnly",
         {walls, doors},
         "  8\nDOORS\nLAYER\n  2\nDOORS\n 62\n     5\n",
         "  8\nD2\nLAYER\n  2\nD2\n 62\n     5\n",
         8},
        {"MarkersIgnoreCaseOfLetters",
         {walls},
         "$clayer\n  8\nwalls\n  6\nX\nlayer\n  8\nwalls\n  6\nX\n",
         "$CLAYER\n  8\nW2\n  6\nX\nLAYER\n  8\nW2\n"},
        {"GroupCodeNotRightAlignedIsNoMarker",
         {walls},
         "8\nWALLS\n  8 \nWALLS\n 8\nWALLS\n",
         "8\nWALLS\n  8 \nWALLS\n 8\nWALLS\n"},
        {"EmptyDrawingStaysEmpty", {walls}, "", ""},
        {"LastLineWithoutLineEndIsReplacedWithOne", {walls}, "  8\nwalls", "  8\nW2\n"},
        {"LastLineWithoutLineEndIsCopiedWithout", {walls}, "  8\nnotes", "  8\nNOTES"},
        {"OverridePairIsDroppedAndTheNextLineKept", {walls}, "  8\nWALLS\n 62\n     1\n 10\n  6\n", "  8\nW2\n 10\n"},
        {"LongNameIsComparedWhole",
         {{"ABCDEFGHIJKLMNOPQRSTUVWX", "A", "1", "SHORT", "B", "2"}},
         "  8\nabcdefghijklmnopqrstuvwxYZ\n  8\nabcdefghijklmnopqrstuvwx\n 10\n",
         "  8\nABCDEFGHIJKLMNOPQRSTUVWXYZ\n  8\nSHORT\n 10\n"},
        {"MarkerAtTheEndOfALongLineIsNoMarker",
         {walls},
         "xxxxxxxxxxxxxxxxxxxxxxxx  8\nWALLS\n",
         "XXXXXXXXXXXXXXXXXXXXXXXX  8\nWALLS\n"},
        {"LongDroppedValueGoesWhole",
         {walls},
         "  8\nWALLS\n  6\nA_LINE_TYPE_NAME_LONGER_THAN_24\n 10\n",
         "  8\nW2\n 10\n"},
    };
    return all;
}

// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter, so a
// failure shows the case's name instead of a dump of the struct.
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

class RewriteCase : public testing::TestWithParam<Case> {};

TEST_P(RewriteCase, WritesWhatTheRulesSay)
{
    const Case& c = GetParam();
    TemplateTable table;
    int i = 0;
    // Entries are stored one after another across rows, so row r begins at entry 6 * r, the layout
    // the table's lookups rely on.
    for (const Row& row : c.rows) {
        for (std::string_view entry : row) {
            table.store(i++, entry);
        }
    }
    // Set after storing, so that entries beyond a smaller count are still in the table: the
    // partial-row case stores 12 and counts 8.
    table.entry_count = static_cast<std::int16_t>(c.entry_count >= 0 ? c.entry_count : i);
    const std::string input = crlf(c.input);
    TemplateTable reference_table = table;
    // The reference is held to the written result first. Without this, the comparison below would
    // also pass if the engine and the reference shared a mistake.
    EXPECT_EQ(reference_rewrite(input, reference_table), crlf(c.expected));
    expect_engine_matches_reference(input, table, cuttings(c.input.size()));
}

// The lambda gives the case's own name as the test's suffix in place of a running number, so a
// single rule can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Rules, RewriteCase, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& param) { return param.param.name; });

// With a 16-bit count, a marker would come back to life 65,536 pieces later.
TEST(RewriteLayers, LongStretchWithoutMarkerNeverRearms)
{
    TemplateTable table = make_table({walls});
    // The "  8" is used up by "notes", so the WALLS lines that follow are ordinary text and must
    // come out unchanged.
    std::string input = "  8\nnotes\n";
    std::string expected = "  8\r\nNOTES\r\n";
    // 70,000 is more than 65,536, so a count that wrapped at 16 bits would come round within this
    // stretch, and one of the WALLS lines would turn into W2.
    for (int i = 0; i < 70000; ++i) {
        input += "WALLS\n";
        expected += "WALLS\r\n";
    }
    // A real marker after the long stretch must still work: the layer is renamed and its "  6"
    // pair dropped, which is why expected gains just two lines here.
    input += "  8\nWALLS\n  6\nDASHED\n";
    expected += "  8\r\nW2\r\n";
    // The same length again, now after a matched entity, where a wrapped count could start
    // dropping or renaming lines once more.
    for (int i = 0; i < 70000; ++i) {
        input += "x\n";
        expected += "X\r\n";
    }
    EXPECT_EQ(engine_rewrite(input, table), expected);
    TemplateTable reference_table = make_table({walls});
    EXPECT_EQ(reference_rewrite(input, reference_table), expected);
}

TEST(RewriteLayers, ObserverIsToldAtExactlyThePiecesItAsksFor)
{
    // 30 pieces: short lines, a 24-character line (two pieces), a 50-character line (three).
    std::string text;
    for (int i = 0; i < 25; ++i) {
        text += "  8\n";
    }
    // A line of n characters makes n / 24 + 1 pieces here: 24 gives 2 and 50 gives 3. The short
    // lines are pieces 1 to 25, the a's 26 and 27, and the b's 28 to 30.
    text += std::string(24, 'a') + "\n" + std::string(50, 'b') + "\n";
    // The second cutting splits a marker from its line feed at 3 and 27, falls inside the a's at
    // 101 and 102, and inside the b's at 130. Piece numbers must not depend on it.
    for (const auto& cut : std::vector<std::vector<std::size_t>>{{}, {3, 27, 101, 102, 130}}) {
        // Piece 31 is asked for although the text ends at 30, so it must be missing from what the
        // observer was told.
        RecordingObserver observer({1, 2, 26, 27, 28, 30, 31});
        TemplateTable table;
        StringSink sink;
        BlockRewriter engine(sink, table, &observer);
        std::size_t at = 0;
        for (std::size_t c : cut) {
            engine.feed(std::string_view(text).substr(at, c - at));
            at = c;
        }
        // Feeds what lies after the last cut, or the whole text when there is none. finish() comes
        // after the last block and returns the total of pieces.
        engine.feed(std::string_view(text).substr(at));
        EXPECT_EQ(engine.finish(), 30u);
        EXPECT_EQ(observer.told, (std::vector<std::uint64_t>{1, 2, 26, 27, 28, 30}));
    }
}

// The engine also takes the file's bytes as they lie, carriage returns and all: CR LF lines
// are worked on and copied as they stand, LF-only lines get their CR on the way out, and any
// other carriage return is dropped as the reader drops it. Markers and long lines are put at
// every offset of the 64-byte windows the engine looks through, and the bytes are cut
// everywhere, between a CR and its line feed too.
TEST(RewriteLayers, RawBytesMatchTheReferenceAtEveryOffsetAndCut)
{
    // The runs of 23, 24 and 25 characters lie on both sides of the 24-character piece length,
    // some of them as layer names. Towards the end, "  8", LAYER and $CLAYER stand where a layer
    // name is expected, so a marker text also turns up as a value.
    const std::string body = "  8\nwalls\n  6\nDASHED\n 62\n     1\n 10\n  8\nnotes\n  6\nX\nLAYER\n  2\nWALLS\n 62\n"
                             "     1\n  6\nDASHED\n$CLAYER\n  8\nWALLS\n  6\nDASHED\n" +
                             std::string(24, 'q') + "\n" + std::string(23, 'r') + "\n  8\n" + std::string(25, 's') +
                             "\n  8\nDoors\n 62\n     5\n" + "  8\n" + std::string(23, 'w') + "\n  8\n" +
                             std::string(24, 'w') + "\n  8\n  8\nwalls\n" +
                             "  8\nLAYER\n  2\nwalls\n 62\n     1\n  8\n$CLAYER\n  8\nwalls\n  6\nDASHED\n";
    const TemplateTable start = make_table({walls, doors});
    struct Ends {
        const char* name;
        std::string (*apply)(const std::string&);
    };
    // Each entry turns the LF text into raw bytes with one kind of line end. The lambdas capture
    // nothing, which is what lets them convert to the plain function pointer.
    const Ends ends[] = {
        {"CR LF", [](const std::string& lf) { return crlf(lf); }},
        {"LF", [](const std::string& lf) { return lf; }},
        {"CR CR LF and a CR inside a line",
         [](const std::string& lf) {
             // One extra CR goes inside the first DASHED, giving DAS, CR, HED; the other goes
             // before a CR LF in the second half, giving CR CR LF.
             std::string out = crlf(lf);
             out.insert(out.find("DASHED") + 3, "\r");
             out.insert(out.find("\r\n", out.size() / 2), "\r");
             return out;
         }},
        {"one LF-only line among CR LF",
         [](const std::string& lf) {
             // Erases one character, the CR of the last CR LF, so a single line ends in LF alone
             // while the rest keep both.
             std::string out = crlf(lf);
             out.erase(out.rfind("\r\n"), 1);
             return out;
         }},
        {"a CR without its line feed at the end", [](const std::string& lf) { return crlf(lf) + "\r"; }},
    };
    for (const Ends& e : ends) {
        // Offsets 0 to 71 cover more than one full window of 64 bytes, so each marker in the body
        // comes to lie at each place in a window, across its edge too.
        for (std::size_t offset = 0; offset < 72; ++offset) {
            SCOPED_TRACE(std::string(e.name) + ", filler " + std::to_string(offset));
            // The body is there twice so that its second copy starts from the state the first one
            // leaves behind, not from a new engine's.
            const std::string bytes = e.apply(std::string(offset, 'f') + "\n" + body + body);
            TemplateTable expected_table = start;
            const std::string expected = reference_rewrite(bytes, expected_table);
            // With CR LF ends the filler's CR is at index offset, so a cut at offset + 1 parts it
            // from its LF and one at offset + 2 falls behind both. 64 and 65 cut at and just past
            // the first window.
            std::vector<std::vector<std::size_t>> cuts{{}, {64}, {65}, {offset + 1}, {offset + 2}};
            // Full cuttings run the whole text once for each of its bytes, so the work grows with
            // the square of the size; the first three offsets get them and the others make do with
            // five.
            if (offset < 3) {
                cuts = cuttings(bytes.size());
            }
            for (const auto& cut : cuts) {
                TemplateTable table = start;
                // Takes the raw bytes, not their text form, so here the engine itself has to deal
                // with the carriage returns.
                ASSERT_EQ(engine_rewrite(bytes, table, cut), expected)
                    << "cut at " << (cut.empty() ? 0 : cut.front()) << " of " << cut.size();
                for (int i = 0; i < table.entry_count; ++i) {
                    ASSERT_EQ(table.text(i), expected_table.text(i)) << "entry " << i;
                }
            }
        }
    }
}

// Where the engine passes plain lines by their masks, or an entity's layer name at once with
// its "  8", it still stops at exactly the pieces the observer asks for, CR LF or LF.
TEST(RewriteLayers, ObserverIsToldInsideLongRunsOfPlainLines)
{
    // Asking for each piece forces a stop at each line; every third leaves short runs between
    // stops, and the hand-picked list has long gaps plus numbers around 64.
    std::vector<std::uint64_t> every;
    std::vector<std::uint64_t> every_third;
    for (std::uint64_t n = 1; n <= 300; ++n) {
        every.push_back(n);
        if (n % 3 == 0) {
            every_third.push_back(n);
        }
    }
    const std::vector<std::vector<std::uint64_t>> wanted_lists{
        {1, 2, 3, 40, 41, 63, 64, 65, 66, 200, 299, 300}, every, every_third};
    for (const char* eol : {"\r\n", "\n"}) {
        for (bool layers : {false, true}) {
            std::string bytes;
            // With layers on, lines come in fours: a "  8", a name, then two runs of x. The name
            // is "walls" when i % 8 is 1 and "Notes" when it is 5, so matched and unmatched layers
            // alternate. No line is longer than 9 characters, so 300 lines make 300 pieces.
            for (std::size_t i = 0; i < 300; ++i) {
                const char* name = i % 8 == 1 ? "walls" : "Notes";
                bytes += (layers && i % 4 == 0   ? std::string("  8")
                          : layers && i % 4 == 1 ? std::string(name)
                                                 : std::string(1 + i % 9, 'x')) +
                         eol;
            }
            for (const auto& wanted : wanted_lists) {
                SCOPED_TRACE(std::string(layers ? "layers, " : "plain, ") + std::to_string(wanted.size()) + " wanted");
                RecordingObserver observer(wanted);
                TemplateTable table = make_table({walls});
                StringSink sink;
                BlockRewriter engine(sink, table, &observer);
                engine.feed(bytes);
                EXPECT_EQ(engine.finish(), 300u);
                EXPECT_EQ(observer.told, wanted);
                TemplateTable reference_table = make_table({walls});
                EXPECT_EQ(sink.bytes(), reference_rewrite(bytes, reference_table));
            }
        }
    }
}

// Layer names of every length a table holds, looked up ignoring case: each name in the
// drawing as written, in other cases, one byte off at each place, one longer and one
// shorter; with the bytes next to the letters ('@', '[', '`', '{') and bytes over 127
// (whose low seven bits look like letters) that no case folding may touch.
TEST(RewriteLayers, NamesOfEveryLengthAreFoundIgnoringCaseOnly)
{
    const std::string alphabet = "aB@[`{z\xE9\xC1Zm-_09\xFBy";
    TemplateTable start;
    std::vector<std::string> names;
    for (std::size_t n = 1; n <= 23; ++n) {
        std::string name;
        // The alphabet has 17 characters, and a step of 5 shares no factor with 17, so a name
        // repeats none of them up to length 17. For n = 2 the indexes are 14 and 2, which gives
        // "9@".
        for (std::size_t i = 0; i < n; ++i) {
            name.push_back(alphabet[(n * 7 + i * 5) % alphabet.size()]);
        }
        names.push_back(name);
        // The count is also the index of the next row's first entry. The name goes there and its
        // TO name three entries on; raising the count by 6 keeps the rows aligned.
        const int row = start.entry_count;
        start.store(row, name);
        start.store(row + 3, "TO" + std::to_string(n));
        start.entry_count = static_cast<std::int16_t>(row + 6);
    }
    const auto flip_case = [](std::string name) {
        // Flips bit 0x20 in ASCII letters and leaves other bytes as they are, so the result must
        // still match the same row.
        for (char& c : name) {
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
                c = static_cast<char>(c ^ 0x20);
            }
        }
        return name;
    };
    std::string drawing;
    const auto entity = [&drawing](const std::string& layer) {
        drawing += "  0\r\nLINE\r\n  8\r\n" + layer + "\r\n 10\r\n1.0\r\n";
    };
    for (const std::string& name : names) {
        entity(name);
        entity(flip_case(name));
        entity(name + "x");
        // For the name of one byte this is an empty layer line, which must match nothing.
        entity(name.substr(0, name.size() - 1));
        for (std::size_t i = 0; i < name.size(); ++i) {
            std::string off = name;
            off[i] = static_cast<char>(off[i] ^ 0x01);
            entity(off);
            // Starts again from name[i], so the low-bit change above is undone. On a letter this
            // is a true change of case and must match; '@' becomes '`' and '[' becomes '{', which
            // must not. A '-' becomes a carriage return (0x2D to 0x0D), which is dropped inside a
            // line.
            off[i] = static_cast<char>(name[i] ^ 0x20); // a case "flip" of a byte that is no letter
            entity(off);
        }
    }
    expect_engine_matches_reference(drawing, start, {{}, {1000, 5000, 20000}});
    // And the engine really renames: every name as written and case-flipped.
    TemplateTable table = start;
    // Agreement with the reference would also hold if neither renamed anything, so the TO names of
    // the longest and the shortest name are looked for in the output.
    const std::string out = engine_rewrite(as_text(drawing), table, {});
    EXPECT_NE(out.find("\r\nTO23\r\n"), std::string::npos);
    EXPECT_NE(out.find("\r\nTO1\r\n"), std::string::npos);
}

TEST(RewriteLayers, RandomDrawingsMatchTheReferenceInAnyBlocks)
{
    // A fixed seed gives the same numbers in each run, so the round named in a failure can be
    // reached again.
    std::mt19937 random(20240601);
    // The third row repeats the first one's name in small letters, and the fourth has empty FROM
    // entries, so duplicates and empty values take part in the lookups.
    const TemplateTable start =
        make_table({walls, doors, {"walls", "dashed", "7", "lower", "low", "12"}, {"", "", "", "E", "E", "E"}});
    for (int round = 0; round < 300; ++round) {
        const std::string bytes = random_drawing(random, 1 + random() % 400);
        const std::size_t size = as_text(bytes).size();
        std::vector<std::vector<std::size_t>> cuts{{}};
        for (int k = 0; k < 4; ++k) {
            std::vector<std::size_t> cut;
            // The first cut can be at 0, which asks for an empty first block; later ones are 1 to
            // 60 bytes apart, so many lines are split and some blocks hold several.
            for (std::size_t at = random() % 40; at < size; at += 1 + random() % 60) {
                cut.push_back(at);
            }
            cuts.push_back(cut);
        }
        SCOPED_TRACE("round " + std::to_string(round));
        expect_engine_matches_reference(bytes, start, cuts);
        // The helper's ASSERT ends the helper alone. Without this check the remaining rounds would
        // run on and bury the first failure.
        if (testing::Test::HasFatalFailure()) {
            return;
        }
    }
}

// Templates with long entries: drawings of their long names, line types and colour fields
// (and of lines past 255 bytes) in blocks cut anywhere, inside long lines too.
TEST(RewriteLayers, LongEntriesMatchTheReferenceInAnyBlocks)
{
    std::mt19937 random(2510);
    const TemplateTable start = long_entry_table();
    const std::vector<std::string> extra = long_entry_words();
    for (int round = 0; round < 300; ++round) {
        const std::string bytes = random_drawing(random, 1 + random() % 300, extra);
        const std::size_t size = as_text(bytes).size();
        std::vector<std::vector<std::size_t>> cuts{{}};
        for (int k = 0; k < 4; ++k) {
            std::vector<std::size_t> cut;
            // The first two cuttings have blocks of up to 60 bytes, so a line past 255 bytes spans
            // several; the other two go up to 400, where such a line can also fit in one.
            for (std::size_t at = random() % 300; at < size; at += 1 + random() % (k < 2 ? 60 : 400)) {
                cut.push_back(at);
            }
            cuts.push_back(cut);
        }
        SCOPED_TRACE("round " + std::to_string(round));
        expect_engine_matches_reference(bytes, start, cuts);
        if (testing::Test::HasFatalFailure()) {
            return;
        }
    }
}

// A long name, line type and colour, written out: the layer entry and the entity of a long
// FROM name get their long TO values whole, without regard to case; the same name one byte
// longer, and a line of 300 bytes, stay as they were (in capitals).
TEST(RewriteLayers, LongNamesLineTypesAndColoursAreReplacedWhole)
{
    // At 32 characters the name is longer than one 24-character piece, so a match has to hold
    // across pieces. The line type and both TO names are longer than a piece as well.
    const std::string from = "xref-Bishop-Overland-08$0$A-WALL";
    const std::string line_type(40, 'd');
    const std::string to_name = "Xref-" + std::string(200, 'n');
    const std::string to_type = std::string(60, 't');
    TemplateTable start = make_table({{from, line_type, "1", to_name, to_type, "3"}});
    const std::string upper_from = "XREF-BISHOP-OVERLAND-08$0$A-WALL";
    const std::string input = dos_lines({"  0",
                                         "LAYER",
                                         "  2",
                                         "XREF-bishop-overland-08$0$a-wall",
                                         " 70",
                                         "     0",
                                         " 62",
                                         "     1",
                                         "  6",
                                         std::string(40, 'D'),
                                         "  0",
                                         "LINE",
                                         "  8",
                                         from,
                                         "  6",
                                         "BYLAYER",
                                         " 62",
                                         "     1",
                                         " 10",
                                         "  8",
                                         from + "x",
                                         " 62",
                                         "     2",
                                         "  8",
                                         std::string(300, 'x')});
    // The LINE entity loses its "  6" and " 62" pairs whole, while the name with one more byte
    // finds no row and keeps its colour 2.
    const std::string expected = dos_lines({"  0",
                                            "LAYER",
                                            "  2",
                                            "XREF-" + std::string(200, 'N'),
                                            " 70",
                                            "     0",
                                            " 62",
                                            "     3",
                                            "  6",
                                            std::string(60, 'T'),
                                            "  0",
                                            "LINE",
                                            "  8",
                                            "XREF-" + std::string(200, 'N'),
                                            " 10",
                                            "  8",
                                            upper_from + "X",
                                            " 62",
                                            "     2",
                                            "  8",
                                            std::string(300, 'X')});
    TemplateTable table = start;
    EXPECT_EQ(engine_rewrite(as_text(input), table, {}), expected);
    EXPECT_EQ(table.text(3), "XREF-" + std::string(200, 'N'));
    expect_engine_matches_reference(input, start, cuttings(as_text(input).size()));

    // A colour field longer than one piece matches a long FROM colour only: a template of
    // short entries leaves it as it stands.
    const std::string long_colour = std::string(24, '0') + "7";
    // The first colour field is 27 characters wide, two blanks and 25 digits, so its TO value 12
    // comes out behind 25 blanks. The second is 31 wide and its FROM colour is the short "1", so
    // it is copied as it stands.
    const std::string colour_input = dos_lines(
        {"LAYER", "  2", "A", " 62", "  " + long_colour, "LAYER", "  2", "B", " 62", std::string(30, ' ') + "1"});
    TemplateTable colours = make_table({{"A", "X", long_colour, "A", "X", "12"}, {"B", "X", "1", "B", "X", "2"}});
    EXPECT_EQ(engine_rewrite(as_text(colour_input), colours, {}),
              dos_lines({"LAYER", "  2", "A", " 62", std::string(25, ' ') + "12", "LAYER", "  2", "B", " 62",
                         std::string(30, ' ') + "1"}));
}

// Through a real file the reader's own blocks (far larger than any line) are cut wherever
// they fall.
TEST(RewriteLayers, LargeFileThroughTheReaderMatchesTheReference)
{
    std::mt19937 random(7);
    const std::string bytes = random_drawing(random, 400000);
    ScratchDir dir;
    write_bytes(dir / "big.dxf", bytes);
    TemplateTable table = make_table({walls, doors});
    // Copied before the rewrite below changes table, so that the reference starts from the same
    // entries.
    TemplateTable reference_table = table;
    DosTextReader reader;
    std::error_code error;
    ASSERT_TRUE(reader.open(dir / "big.dxf", error));
    StringSink sink;
    rewrite_layers(reader, sink, table, nullptr);
    const std::string expected = reference_rewrite(bytes, reference_table);
    EXPECT_EQ(sink.bytes(), expected);

    // Into a file, the engine builds its bytes in the writer's own buffer, across its flushes.
    TemplateTable file_table = make_table({walls, doors});
    DosTextReader again;
    DosTextWriter writer;
    ASSERT_TRUE(again.open(dir / "big.dxf", error));
    ASSERT_TRUE(writer.open(dir / "out.dxf", error));
    WriterSink file_sink(writer);
    rewrite_layers(again, file_sink, file_table, nullptr);
    // The output is read back after close has succeeded, because until then its last bytes may
    // still be in the writer's buffer.
    ASSERT_TRUE(writer.close(error));
    EXPECT_EQ(read_bytes(dir / "out.dxf"), expected);

    // In place, as the program does it: read ahead and written behind by helper threads. (A
    // drawing with NULs is refused there, so the random drawing's few go, and it opens as a
    // drawing does, or it would be refused as none.)
    std::string text = "  0\r\nSECTION\r\n" + bytes;
    // Done before the expected bytes are worked out, so the reference and the job see the same
    // text.
    std::replace(text.begin(), text.end(), '\0', 'n');
    write_bytes(dir / "big.dxf", text);
    TemplateTable text_table = make_table({walls, doors});
    const std::string text_expected = reference_rewrite(text, text_table);
    TemplateTable job_table = make_table({walls, doors});
    DrawingRewrite job(dir / "big.dxf");
    ASSERT_TRUE(job.open());
    EXPECT_GT(job.count(), 400000u);
    // The job writes its result over the drawing it reads, so the check below opens the same path
    // again.
    EXPECT_EQ(job.run(job_table, nullptr).status, RewriteStatus::Ok);
    EXPECT_EQ(read_bytes(dir / "big.dxf"), text_expected);
}

TEST(RewriteLayers, CorpusDrawingsMatchTheReference)
{
    // The corpus is optional: without its directory the test is reported as skipped, not as
    // failed.
    if (!std::filesystem::is_directory(corpus_dir)) {
        GTEST_SKIP() << "no corpus at " << corpus_dir;
    }
    int drawings = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus_dir)) {
        // The comparison is case-sensitive and the walk does not enter subdirectories, so a ".DXF"
        // file or a nested drawing is passed over.
        if (entry.path().extension() != ".dxf") {
            continue;
        }
        SCOPED_TRACE(entry.path().filename().string());
        const std::string bytes = read_bytes(entry.path());
        ScratchDir dir;
        TemplateTable table = corpus_template(entry.path(), dir.path());
        TemplateTable reference_table = table;
        const std::string expected = reference_rewrite(bytes, reference_table);
        std::uint64_t pieces = 0;
        DosTextReader reader;
        std::error_code error;
        ASSERT_TRUE(reader.open(entry.path(), error));
        StringSink sink;
        // The engine is driven by hand here, with the reader's own blocks, because finish() gives
        // the number of pieces to compare below.
        BlockRewriter engine(sink, table, nullptr);
        std::string_view block;
        while (reader.read_block(block)) {
            engine.feed(block);
        }
        pieces = engine.finish();
        EXPECT_EQ(sink.bytes(), expected);
        std::uint64_t reference_pieces = 0;
        // This second run of the reference is made for its count of pieces; the text it returns is
        // dropped, so it may start from the table the first run left.
        TemplateTable again = reference_table;
        reference_rewrite(bytes, again, &reference_pieces);
        EXPECT_EQ(pieces, reference_pieces);
        ++drawings;
    }
    // A directory without a single .dxf file fails here, where the loop alone would pass without
    // having compared anything.
    EXPECT_GT(drawings, 0);
}

} // namespace
