#include "dxf/drawing_scan.h"
#include "files/input_kind.h"
#include "files/template_file.h"
#include "platform/dos_text.h"
#include "platform/safe_file.h"
#include "tests/dxf/line_by_line/reference_scan.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

struct Layer {
    std::string name;
    std::string colour;
    std::string line_type;
};

// A LAYER table in the layout the scanner knows, inside a small R12 drawing.
std::string r12_drawing(const std::vector<Layer>& layers, const std::string& count, const std::string& eol = "\r\n",
                        const std::string& after = "")
{
    std::string d;
    auto put = [&](const std::string& line) { d += line + eol; };
    for (const char* l : {"  0",    "SECTION", "  2",     "HEADER", "  9",    "$ACADVER", "  1",   "AC1009", "  0",
                          "ENDSEC", "  0",     "SECTION", "  2",    "TABLES", "  0",      "TABLE", "  2",    "LTYPE",
                          " 70",    "     1",  "  0",     "ENDTAB", "  0",    "TABLE",    "  2",   "LAYER",  " 70"}) {
        put(l);
    }
    put(count);
    for (const Layer& layer : layers) {
        for (const std::string& l :
             {std::string("  0"), std::string("LAYER"), std::string("  2"), layer.name, std::string(" 70"),
              std::string("     0"), std::string(" 62"), layer.colour, std::string("  6"), layer.line_type}) {
            put(l);
        }
    }
    for (const char* l : {"  0", "ENDTAB", "  0", "ENDSEC", "  0", "SECTION", "  2", "ENTITIES", "  0", "LINE", "  8",
                          "WALLS", " 10", "1.0", "  0", "ENDSEC"}) {
        put(l);
    }
    d += after;
    put("  0");
    d += "EOF";
    return d;
}

std::string list_of(const std::vector<Layer>& layers)
{
    std::string list;
    for (const Layer& l : layers) {
        const std::string six = l.name + "\r\n" + l.line_type + "\r\n" + l.colour + "\r\n";
        list += six + six;
    }
    return list;
}

class CountingObserver : public ScanObserver {
public:
    void reading_started() override { ++started; }
    int started = 0;
};

class LayerScanner : public ::testing::Test {
protected:
    void TearDown() override { clear_io_fault(); }

    // Scans `bytes` as a drawing and returns the layer list it wrote, checked against the
    // piece-by-piece reference.
    std::string scan(const std::string& bytes, ScanResult* out = nullptr)
    {
        write_bytes(dir / "PLAN.DXF", bytes);
        ScanResult result = scan_layer_table(dir / "PLAN.DXF", list_path(), observer);
        EXPECT_EQ(result.status, ScanStatus::Ok) << result.error.message();
        const std::string list = read_bytes(list_path());
        EXPECT_TRUE(list == reference_list(bytes)) << "block scan and reference differ";
        EXPECT_EQ(static_cast<std::size_t>(result.layers) * 2,
                  static_cast<std::size_t>(std::count(list.begin(), list.end(), '\n')) / 3);
        if (out != nullptr) {
            *out = result;
        }
        return list;
    }

    std::filesystem::path list_path() const { return dir / layer_list_file_name; }

    ScratchDir dir;
    CountingObserver observer;
};

const std::vector<Layer> three = {{"0", "7", "CONTINUOUS"}, {"WALLS", "1", "DASHED"}, {"Doors 2", "-3", "HIDDEN"}};

TEST_F(LayerScanner, ThreeLayersGiveEighteenLinesInTableOrder)
{
    const std::string list = scan(r12_drawing(three, "     3"));
    EXPECT_EQ(list, list_of(three));
    EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 18);
    EXPECT_EQ(observer.started, 1);
}

TEST_F(LayerScanner, SameListWithBareLineFeedsAndWithoutFinalNewline)
{
    std::string lf = r12_drawing(three, "3", "\n");
    EXPECT_EQ(scan(lf), list_of(three));
    // The last layer's line type is the last line of the file, without newline.
    std::string cut = lf.substr(0, lf.find("  0\nENDTAB", lf.find("HIDDEN")) - 1);
    ASSERT_TRUE(cut.ends_with("HIDDEN"));
    EXPECT_EQ(scan(cut), list_of(three));
}

TEST_F(LayerScanner, CaseOfTableAndLayerDoesNotMatter)
{
    std::string d = r12_drawing({{"A", "1", "C"}}, "1");
    for (auto [from, to] : {std::pair{"TABLES", "tables"}, {"\r\nTABLE\r\n", "\r\nTaBlE\r\n"}, {"LAYER", "layer"}}) {
        std::size_t at = 0;
        while ((at = d.find(from, at)) != std::string::npos) {
            d.replace(at, std::string(from).size(), to);
            at += std::string(to).size();
        }
    }
    ASSERT_EQ(d.find("LAYER"), std::string::npos);
    EXPECT_EQ(scan(d), list_of({{"A", "1", "C"}}));
}

TEST_F(LayerScanner, ValuesAreTakenAsTheAlgorithmReadsThem)
{
    struct Case {
        const char* name;
        Layer in;
        Layer out;
    };
    const std::vector<Case> cases = {
        {"colour after blanks, negative", {"L", "   -7", "C"}, {"L", "-7", "C"}},
        {"colour with a tail", {"L", " 12abc", "C"}, {"L", "12", "C"}},
        {"no digits is 0", {"L", "x", "C"}, {"L", "0", "C"}},
        {"beyond 16 bits is held at the end", {"L", "99999", "C"}, {"L", "32767", "C"}},
        {"name and line type exactly as read", {" a b ", "7", "dash dot "}, {" a b ", "7", "dash dot "}},
        {"23-character name fits", {std::string(23, 'N'), "7", "C"}, {std::string(23, 'N'), "7", "C"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(scan(r12_drawing({c.in}, "1")), list_of({c.out}));
    }
}

TEST_F(LayerScanner, WhatDoesNotStartTheTable)
{
    // Before the tables only a read that begins with TABLE counts; inside them only a whole
    // "LAYER" does.
    const std::string no_tables = "  0\r\n\r\nLAY\r\nLAYER\r\n 70\r\n1\r\n";
    EXPECT_EQ(scan(no_tables), "");
    const std::string layers_word = "TABLE\r\nLAYERS\r\n 70\r\n1\r\n  0\r\nLAYER\r\n  2\r\nX\r\n";
    EXPECT_EQ(scan(layers_word), "");
    EXPECT_EQ(scan(""), "");
    EXPECT_EQ(scan(r12_drawing(three, "0")), "");
    EXPECT_EQ(scan(r12_drawing(three, "-1")), "");
}

TEST_F(LayerScanner, CountDecidesHowManyEntriesAreTaken)
{
    EXPECT_EQ(scan(r12_drawing(three, "2")), list_of({three[0], three[1]}));
    // A count too large keeps the scan armed: a later "LAYER" line starts a record, whose
    // reads 2, 6 and 8 become a layer.
    const std::string later = "  0\r\nLAYER\r\n  2\r\nLATE\r\n  x\r\n  x\r\n  x\r\n 42\r\n  x\r\nLT\r\n";
    EXPECT_EQ(scan(r12_drawing(three, "9", "\r\n", later)),
              list_of({three[0], three[1], three[2], {"LATE", "42", "LT"}}));
    // With the count used up, the same lines change nothing.
    EXPECT_EQ(scan(r12_drawing(three, "3", "\r\n", later)), list_of(three));
    // Only the first LAYER table is scanned.
    EXPECT_EQ(scan(r12_drawing(three, "3") + r12_drawing({{"TWO", "1", "C"}}, "1")), list_of(three));
}

TEST_F(LayerScanner, LongLinesCountAsSeveralReads)
{
    // A 30-character name is two reads: the first 24 characters are the name (written as its
    // first 23, so the list keeps six entries per layer), the rest counts as a line of its
    // own and so shifts the reads of colour and line type by one.
    const std::string name30(30, 'N');
    const std::string list = scan(r12_drawing({{name30, "5", "CONT"}}, "1"));
    EXPECT_EQ(list, list_of({{std::string(23, 'N'), "62", "  6"}}));

    auto table = std::make_unique<TemplateTable>();
    write_bytes(dir / "copy.ct2", list);
    ASSERT_EQ(read_layer_list(dir / "copy.ct2", *table).status, TemplateFileStatus::Ok);
    EXPECT_EQ(table->entry_count, 6);

    // A long line type, and a long line before "LAYER" whose second piece is "LAYER".
    scan(r12_drawing({{"A", "1", std::string(50, 'T')}, {"B", "2", "C"}}, "2"));
    scan("TABLE\r\n" + std::string(24, 'z') +
         "LAYER\r\n 70\r\n1\r\n  0\r\nLAYER\r\n  2\r\nN\r\n"
         "70\r\n0\r\n62\r\n3\r\n6\r\nLT\r\n");
}

TEST_F(LayerScanner, RecordLineDoesNotWrapRound)
{
    // With the count not used up, a scan that counted in 16 bits round would come back to
    // read 2 of a record 65536 reads after the last "LAYER" and take random lines.
    // The filler holds the letter the scan looks for, so that every read of it is counted.
    std::string filler;
    for (int i = 0; i < 70000; ++i) {
        filler += "y\r\n";
    }
    EXPECT_EQ(scan(r12_drawing(three, "5", "\r\n", filler)), list_of(three));
}

TEST_F(LayerScanner, BlockScanMatchesReferenceOnTrickyInput)
{
    // Drawings of several MB with long lines falling across block edges, letters the scan
    // looks for everywhere, CR-only stretches, counts too small and too large.
    const std::vector<std::string> words = {"LAYER",
                                            "layer",
                                            "LAYERS",
                                            "TABLE",
                                            "TABLES",
                                            "Y",
                                            "B",
                                            "  0",
                                            "  2",
                                            " 70",
                                            " 62",
                                            "  6",
                                            "",
                                            "LAY",
                                            "\r",
                                            "xBy",
                                            std::string(24, 'Y'),
                                            std::string(29, 'b'),
                                            std::string(23, 'y') + "LAYER"};
    for (unsigned seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        // Odd seeds open with a table whose count is never used up, so that the scan stays
        // armed through the whole soup.
        // Each opens as a drawing does: a soup with no DXF structure in its first megabyte is
        // given up there.
        std::string d =
            std::string("  0\r\nSECTION\r\n") + (seed % 2 == 1 ? "TABLE\r\nLAYER\r\n 70\r\n  30000\r\n" : "");
        while (d.size() < 1200000) {
            const std::size_t pick = random() % 1000;
            if (pick == 0) {
                d += std::string(random() % 300000, "YBLayer\r"[random() % 8]);
            } else if (pick < 150) {
                d += std::to_string(static_cast<int>(random() % 40) - 5);
            } else {
                d += words[random() % words.size()];
            }
            d += (random() % 7 == 0) ? "\n" : (random() % 50 == 0 ? "\r" : "\r\n");
        }
        scan(d);
        // The same with the text ended somewhere in the middle.
        d.insert(random() % d.size(), 1, '\x1a');
        scan(d);
    }
}

TEST_F(LayerScanner, MissingDrawingLeavesAnEmptyList)
{
    write_bytes(list_path(), "OLD LIST\r\n");
    ScanResult result = scan_layer_table(dir / "NONE.DXF", list_path(), observer);
    EXPECT_EQ(result.status, ScanStatus::NotPresent);
    EXPECT_EQ(read_bytes(list_path()), "");
    EXPECT_EQ(observer.started, 0);

    std::filesystem::create_directory(dir / "DIR.DXF");
    EXPECT_EQ(scan_layer_table(dir / "DIR.DXF", list_path(), observer).status, ScanStatus::NotPresent);
    if (!running_as_root()) {
        write_bytes(dir / "LOCK.DXF", r12_drawing(three, "3"));
        std::filesystem::permissions(dir / "LOCK.DXF", std::filesystem::perms::none);
        EXPECT_EQ(scan_layer_table(dir / "LOCK.DXF", list_path(), observer).status, ScanStatus::NotPresent);
    }
    EXPECT_EQ(observer.started, 0);
}

TEST_F(LayerScanner, ListThatCannotBeCreatedStopsTheScan)
{
    write_bytes(dir / "PLAN.DXF", r12_drawing(three, "3"));
    std::filesystem::create_directory(dir / "DIR.CT2");
    for (const auto& list : {dir / "no-dir" / "TEMPFILE.CT2", dir / "DIR.CT2"}) {
        SCOPED_TRACE(list.string());
        ScanResult result = scan_layer_table(dir / "PLAN.DXF", list, observer);
        EXPECT_EQ(result.status, ScanStatus::ListCreateFailed);
        EXPECT_TRUE(result.error);
    }
    EXPECT_EQ(observer.started, 0); // the drawing was not read
}

TEST_F(LayerScanner, FailedListWriteIsReported)
{
    write_bytes(dir / "PLAN.DXF", r12_drawing(three, "3"));
    inject_io_fault(IoStep::Write);
    ScanResult result = scan_layer_table(dir / "PLAN.DXF", list_path(), observer);
    EXPECT_EQ(result.status, ScanStatus::ListWriteFailed);
}

TEST_F(LayerScanner, BinaryDrawingIsRefused)
{
    std::string binary = std::string("AutoCAD Binary DXF\r\n\x1a\0", 22);
    binary += "\x00\x02\x00SECTION\x00" + r12_drawing(three, "3");
    write_bytes(dir / "BIN.DXF", binary);
    ScanResult result = scan_layer_table(dir / "BIN.DXF", list_path(), observer);
    EXPECT_EQ(result.status, ScanStatus::BinaryDxf);
    EXPECT_EQ(result.layers, 0);
    EXPECT_EQ(read_bytes(list_path()), "");
}

TEST_F(LayerScanner, BadBytesAreReadLikeAnyOther)
{
    // NUL bytes, CR-only line ends and a line of megabytes: a clear outcome, no crash.
    std::string nul = r12_drawing(three, "3");
    nul.insert(nul.find("WALLS") + 2, std::string(1, '\0'));
    const std::string list = scan(nul);
    EXPECT_NE(list.find(std::string("WA\0LLS", 6)), std::string::npos);

    std::string cr_only = r12_drawing(three, "3", "\r");
    EXPECT_EQ(scan(cr_only), ""); // one long line, cut into reads of 24

    scan("  0\r\nSECTION\r\n" + std::string(5 << 20, 'B') + "\r\n" + r12_drawing(three, "3"));
}

TEST_F(LayerScanner, WhatIsPlainlyNoDrawingIsGivenUpAtTheBound)
{
    // A megabyte and more with no DXF structure (no code 0 before SECTION or EOF, no head of
    // group-code pairs): the scan stops there instead of reading on to the end, however far.
    for (const std::string& filler : {std::string(5 << 20, 'B'), std::string(3 << 20, '\0'), [] {
                                          std::string rows;
                                          while (rows.size() < (2u << 20)) {
                                              rows += "WALLS\r\nDASHED\r\n1\r\nWALLS\r\nDASHED\r\n1\r\n";
                                          }
                                          return rows;
                                      }()}) {
        write_bytes(dir / "BIG.DXF", filler + "\r\n" + r12_drawing(three, "3"));
        const ScanResult result = scan_layer_table(dir / "BIG.DXF", list_path(), observer);
        EXPECT_EQ(result.status, ScanStatus::NotDrawing);
        EXPECT_EQ(result.layers, 0);
    }
    // A small file of the kind is read as it is (whoever calls asks check_drawing_file).
    EXPECT_EQ(scan("WALLS\r\nDASHED\r\n1\r\nWALLS\r\nDASHED\r\n1\r\n"), "");

    // A terabyte of nothing (a sparse file): read to its end it would take many minutes.
    const std::filesystem::path huge = dir / "HUGE.DXF";
    write_bytes(huge, "");
    std::error_code error;
    std::filesystem::resize_file(huge, std::uintmax_t{1} << 40, error);
    if (error) {
        GTEST_SKIP() << "no sparse terabyte here: " << error.message();
    }
    EXPECT_EQ(scan_layer_table(huge, list_path(), observer).status, ScanStatus::NotDrawing);
    EXPECT_EQ(check_drawing_file(huge), FileRefusal::NotDrawing);
}

TEST_F(LayerScanner, CtrlZEndsTheDrawing)
{
    // Layers after the Ctrl-Z are not taken, wherever it falls: inside the table, in a
    // stretch the scan skips, or in the middle of a read.
    const std::string table = r12_drawing(three, "3");
    const std::size_t doors = table.find("Doors 2");
    EXPECT_EQ(scan(table.substr(0, doors) + "\x1a" + table.substr(doors)), list_of({three[0], three[1]}));
    const std::string unseen(100000, 'x'); // a stretch the scan skips, without a line end
    EXPECT_EQ(scan(unseen + "\x1a" + unseen + "\r\n" + table), "");
    EXPECT_EQ(scan("TABLE\r\n" + std::string(30, 'q') + "\x1a" + table), "");
    // The line type cut short by the Ctrl-Z is the last read, without newline.
    const std::size_t dashed = table.find("DASHED");
    EXPECT_EQ(scan(table.substr(0, dashed + 4) + "\x1a" + table.substr(dashed + 4)),
              list_of({three[0], {"WALLS", "1", "DASH"}}));
}

TEST_F(LayerScanner, NewTemplateLoadsTheListAndDeletesIt)
{
    write_bytes(dir / "PLAN.DXF", r12_drawing(three, "3"));
    auto table = std::make_unique<TemplateTable>();
    table->store(20, "LATER SLOT");
    NewTemplateResult result = new_template_from_drawing(dir / "PLAN.DXF", dir.path(), *table, observer);
    EXPECT_EQ(result.scan.status, ScanStatus::Ok);
    EXPECT_EQ(result.scan.layers, 3);
    EXPECT_FALSE(result.truncated);
    EXPECT_EQ(table->entry_count, 18);
    EXPECT_EQ(table->text(6), "WALLS");
    EXPECT_EQ(table->text(9), "WALLS");
    EXPECT_EQ(table->text(17), "-3");
    EXPECT_EQ(table->text(20), "LATER SLOT");
    EXPECT_FALSE(std::filesystem::exists(list_path()));
}

TEST_F(LayerScanner, NewTemplateFailuresLeaveTheTable)
{
    auto table = std::make_unique<TemplateTable>();
    table->store(0, "MINE");
    table->entry_count = 1;

    NewTemplateResult missing = new_template_from_drawing(dir / "NONE.DXF", dir.path(), *table, observer);
    EXPECT_EQ(missing.scan.status, ScanStatus::NotPresent);
    EXPECT_TRUE(std::filesystem::exists(list_path())); // the empty list stays behind

    write_bytes(dir / "BIN.DXF", "AutoCAD Binary DXF\r\n\x1a");
    NewTemplateResult binary = new_template_from_drawing(dir / "BIN.DXF", dir.path(), *table, observer);
    EXPECT_EQ(binary.scan.status, ScanStatus::BinaryDxf);
    EXPECT_FALSE(std::filesystem::exists(list_path()));

    EXPECT_EQ(table->entry_count, 1);
    EXPECT_EQ(table->text(0), "MINE");
}

TEST_F(LayerScanner, MoreLayersThanTheTableHoldsAreCut)
{
    std::vector<Layer> many;
    for (int i = 0; i < 401; ++i) {
        many.push_back({"L" + std::to_string(i), "1", "C"});
    }
    write_bytes(dir / "PLAN.DXF", r12_drawing(many, "401"));
    auto table = std::make_unique<TemplateTable>();
    NewTemplateResult result = new_template_from_drawing(dir / "PLAN.DXF", dir.path(), *table, observer);
    EXPECT_EQ(result.scan.status, ScanStatus::Ok);
    EXPECT_TRUE(result.truncated);
    EXPECT_EQ(table->entry_count, 2400);
    EXPECT_EQ(table->text(2394), "L399");
}

// ---------------------------------------------------------------------------------------------
// The third-party drawings, read where they lie.

std::filesystem::path corpus_dir()
{
    return STRAVIKON_CORPUS_DIR;
}

// The FROM name of each row of a layer list.
std::vector<std::string> names_in(const std::string& list)
{
    std::vector<std::string> names;
    DosTextReader reader = DosTextReader::from_bytes(list);
    TextPiece piece;
    for (int i = 0; reader.read_piece(piece); ++i) {
        if (i % 6 == 0) {
            names.emplace_back(piece.text);
        }
    }
    return names;
}

TEST_F(LayerScanner, EveryCorpusDrawingMatchesTheReference)
{
    if (!std::filesystem::is_directory(corpus_dir())) {
        GTEST_SKIP() << "no corpus at " << corpus_dir();
    }
    int drawings = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus_dir())) {
        if (entry.path().extension() != ".dxf") {
            continue;
        }
        SCOPED_TRACE(entry.path().filename().string());
        const std::string bytes = read_bytes(entry.path());
        // The line-by-line scan on every drawing, whichever way the drawing's content chooses.
        ScanResult result = scan_layer_table(entry.path(), list_path(), observer, WayChoice::LineByLine);
        if (bytes.starts_with("AutoCAD Binary DXF")) {
            EXPECT_EQ(result.status, ScanStatus::BinaryDxf);
            EXPECT_EQ(read_bytes(list_path()), "");
        } else {
            EXPECT_EQ(result.status, ScanStatus::Ok);
            EXPECT_TRUE(read_bytes(list_path()) == reference_list(bytes));
        }
        ++drawings;
    }
    EXPECT_GT(drawings, 0);
}

TEST_F(LayerScanner, CorpusDrawingsGiveTheirKnownLayers)
{
    if (!std::filesystem::is_directory(corpus_dir())) {
        GTEST_SKIP() << "no corpus at " << corpus_dir();
    }
    struct Known {
        const char* file;
        std::vector<std::string> names;
        const char* expect_in_list; // one row's bytes, or ""
    };
    const std::vector<Known> known = {
        {"ezdxf__poli-all210_12.dxf", {"0", "T-2DPLINE-ALL"}, "0\r\nCONTINUOUS\r\n3\r\n"},
        {"langmuir-dxf-samples__gear.dxf", {"0", "SLD-0", "DEFAULT_3"}, "SLD-0\r\nCONTINUOUS\r\n179\r\n"},
        {"libredwg__r9_entities.dxf", {}, "DEFPOINTS\r\nCONTINUOUS\r\n-7\r\n"},
        {"ezdxf__cc_dxflib.dxf", {}, "0\r\nCONTINUOUS\r\n250\r\n"},
        {"skymakerolof-dxf__openscad_export.dxf", {}, ""},
    };
    for (const Known& k : known) {
        SCOPED_TRACE(k.file);
        const auto path = corpus_dir() / k.file;
        if (!std::filesystem::exists(path)) {
            ADD_FAILURE() << "missing from the corpus";
            continue;
        }
        ASSERT_EQ(scan_layer_table(path, list_path(), observer).status, ScanStatus::Ok);
        const std::string list = read_bytes(list_path());
        if (!k.names.empty()) {
            EXPECT_EQ(names_in(list), k.names);
        }
        if (std::string(k.expect_in_list).empty()) {
            EXPECT_EQ(list, "");
        } else {
            EXPECT_NE(list.find(k.expect_in_list), std::string::npos) << list;
        }
    }
}

} // namespace
