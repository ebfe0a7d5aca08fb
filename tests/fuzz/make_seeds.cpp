// Writes the seed corpora of the fuzz harnesses: make_seeds DIR makes DIR/dos_text,
// DIR/template_file, DIR/layer_scanner, DIR/rewrite, DIR/group_codes, DIR/patterns and
// DIR/screen, each with a few dozen small inputs made here from the rules the harnesses test
// (the same every run).
// The first byte of a file input says how the harness shapes it (tests/fuzz/fuzz_support.h).
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;

class Corpus {
public:
    Corpus(const fs::path& root, const std::string& name) : dir_(root / name)
    {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void add(const std::string& bytes)
    {
        char name[32];
        std::snprintf(name, sizeof name, "seed-%03d", count_++);
        std::ofstream out(dir_ / name, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // The same bytes as they are, behind a filler up to a buffer edge, and repeated.
    void add_shaped(const std::string& bytes)
    {
        add(std::string(1, '\0') + bytes);
        add(std::string("\x0d\x05\x00", 3) + bytes);
        add(std::string("\x0e\x11\x00", 3) + bytes);
        add(std::string("\x0f") + bytes);
    }

private:
    fs::path dir_;
    int count_ = 0;
};

std::string lines(const std::vector<std::string>& all, const std::string& end = "\r\n")
{
    std::string out;
    for (const std::string& line : all) {
        out += line + end;
    }
    return out;
}

// A small drawing with a LAYER table of `layers` (name, colour, line type) and entities on
// them.
std::string drawing(const std::vector<std::vector<std::string>>& layers, const std::string& end = "\r\n")
{
    std::vector<std::string> d{"  0", "SECTION",  "  2", "HEADER",
                               "  9", "$ACADVER", "  1", "AC1009",
                               "  9", "$CLAYER",  "  8", layers.empty() ? "0" : layers[0][0],
                               "  0", "ENDSEC",   "  0", "SECTION",
                               "  2", "TABLES",   "  0", "TABLE",
                               "  2", "LTYPE",    " 70", "     1",
                               "  0", "ENDTAB",   "  0", "TABLE",
                               "  2", "LAYER",    " 70", "     " + std::to_string(layers.size())};
    for (const auto& layer : layers) {
        for (const std::string& l :
             {std::string("  0"), std::string("LAYER"), std::string("  2"), layer[0], std::string(" 70"),
              std::string("     0"), std::string(" 62"), layer[1], std::string("  6"), layer[2]}) {
            d.push_back(l);
        }
    }
    for (const char* l : {"  0", "ENDTAB", "  0", "ENDSEC", "  0", "SECTION", "  2", "ENTITIES"}) {
        d.push_back(l);
    }
    for (const auto& layer : layers) {
        for (const std::string& l : {std::string("  0"), std::string("LINE"), std::string("  8"), layer[0],
                                     std::string("  6"), std::string("HIDDEN"), std::string(" 62"),
                                     std::string("     3"), std::string(" 10"), std::string("1.0")}) {
            d.push_back(l);
        }
    }
    for (const char* l : {"  0", "ENDSEC", "  0", "EOF"}) {
        d.push_back(l);
    }
    return lines(d, end);
}

// Plain text in every way a file can end and every line length a read cares about.
void text_seeds(Corpus& corpus)
{
    for (int length = 1; length <= 30; length += (length < 20 ? 4 : 1)) {
        const std::string line(static_cast<std::size_t>(length), 'W');
        corpus.add_shaped("A\r\n" + line);        // a last line without its line end
        corpus.add_shaped("A\r\n" + line + "\r"); // a CR at the very end
        corpus.add_shaped(line + "\n" + line + "\r\n");
    }
    corpus.add_shaped("A\r\nWALLS");
    corpus.add_shaped("ONE\r\nTWO\x1a");
    corpus.add_shaped("ONE\r\n\x1a\r\n  \x1a");
    corpus.add_shaped("ONE\r\nTWO\x1a"
                      "DATA\r\n");
    corpus.add_shaped("\x1a");
    corpus.add_shaped("\r\r\r\n\r\n\n\r");
    corpus.add_shaped(std::string("NUL\0BYTES\r\n", 11));
    corpus.add_shaped(drawing({{"WALLS", "1", "DASHED"}}, "\n"));
}

void template_seeds(Corpus& corpus)
{
    corpus.add_shaped(lines({"WALLS", "DASHED", "1", "W2", "HIDDEN", "3"}));
    corpus.add_shaped(lines({"WALLS", "DASHED", "1", "", "Hidden", "3"}, "\n"));
    corpus.add_shaped("WALLS\nDASHED\n1\n\nHidden\n3");
    corpus.add_shaped(lines({std::string(24, 'L'), std::string(23, 'T'), std::string(25, 'C'), std::string(48, 'X')}));
    corpus.add_shaped(std::string(2401, '\n'));
    std::string full;
    for (int i = 0; i < 401; ++i) {
        full +=
            lines({"L" + std::to_string(i), "CONTINUOUS", std::to_string(i % 256), "N" + std::to_string(i), "", "7"});
    }
    corpus.add(std::string(1, '\0') + full);
    corpus.add_shaped("A\r\nB\x1a"
                      "C\r\n");
}

void scanner_seeds(Corpus& corpus)
{
    corpus.add_shaped(drawing({{"WALLS", "1", "DASHED"}, {"DOORS", "5", "CONTINUOUS"}, {"0", "7", "CONTINUOUS"}}));
    corpus.add_shaped(drawing({{"walls", "-3", "dashed"}}, "\n"));
    corpus.add_shaped(drawing({{std::string(24, 'N'), "  256", std::string(30, 'T')}, {"B", "1", ""}}));
    corpus.add_shaped(drawing({}));
    std::string count_off = drawing({{"A", "1", "X"}, {"B", "2", "Y"}});
    count_off.replace(count_off.find("     2"), 6, "     9");
    corpus.add_shaped(count_off);
    corpus.add_shaped("  0\r\ntable\r\n  2\r\nlayer\r\n 70\r\n1\r\n  0\r\nlayer\r\n  2\r\nX\r\n");
    corpus.add_shaped("AutoCAD Binary DXF\r\n\x1a");
    corpus.add_shaped(drawing({{"WALLS", "1", "DASHED"}}).substr(0, 200) + "\x1a" + drawing({{"LATE", "2", "X"}}));
}

// A drawing as R2000 writers lay it out: handles, owners, subclass markers, a layer with an
// extension dictionary, blocks with entities on layer 0 and on layers, entities with colours
// and line types of their own and xdata naming a layer, a viewport freezing layers by handle, a
// layer state and a layer index. `layers` are name, colour, line type; the first is layer 0's
// place. Group codes right-aligned in three columns, or as `codes` says: "plain" unpadded,
// "two" in two columns.
struct R2000 {
    std::vector<std::vector<std::string>> layers;
    std::string end = "\r\n";
    std::string codes = "three";
    std::string version = "AC1015";
};

std::string r2000(const R2000& d)
{
    std::vector<std::pair<int, std::string>> t;
    auto tag = [&](int code, const std::string& value) { t.emplace_back(code, value); };
    auto handle = [](int n) {
        char text[16];
        std::snprintf(text, sizeof text, "%X", n);
        return std::string(text);
    };
    tag(0, "SECTION");
    tag(2, "HEADER");
    tag(9, "$ACADVER");
    tag(1, d.version);
    tag(9, "$CLAYER");
    tag(8, d.layers.size() > 1 ? d.layers[1][0] : "0");
    tag(9, "$HANDSEED");
    tag(5, "200");
    tag(0, "ENDSEC");
    tag(0, "SECTION");
    tag(2, "TABLES");
    tag(0, "TABLE");
    tag(2, "LTYPE");
    tag(5, "5");
    tag(330, "0");
    tag(100, "AcDbSymbolTable");
    tag(70, "2");
    for (const char* name : {"Continuous", "DASHED"}) {
        tag(0, "LTYPE");
        tag(5, name[0] == 'C' ? "14" : "15");
        tag(330, "5");
        tag(100, "AcDbSymbolTableRecord");
        tag(100, "AcDbLinetypeTableRecord");
        tag(2, name);
        tag(70, "0");
        tag(3, "");
        tag(72, "65");
        tag(73, "0");
        tag(40, "0.0");
    }
    tag(0, "ENDTAB");
    tag(0, "TABLE");
    tag(2, "LAYER");
    tag(5, "2");
    tag(330, "0");
    tag(100, "AcDbSymbolTable");
    tag(70, std::to_string(d.layers.size()));
    for (std::size_t i = 0; i < d.layers.size(); ++i) {
        tag(0, "LAYER");
        tag(5, handle(0x10 + static_cast<int>(i)));
        if (i == 1) {
            tag(102, "{ACAD_XDICTIONARY");
            tag(360, "30");
            tag(102, "}");
        }
        tag(330, "2");
        tag(100, "AcDbSymbolTableRecord");
        tag(100, "AcDbLayerTableRecord");
        tag(2, d.layers[i][0]);
        tag(70, "0");
        tag(62, d.layers[i][1]);
        if (i == 1) {
            tag(420, "16711680");
        }
        if (!d.layers[i][2].empty()) {
            tag(6, d.layers[i][2]);
        }
        tag(370, "-3");
        tag(390, "F");
    }
    tag(0, "ENDTAB");
    tag(0, "ENDSEC");
    const std::string on = d.layers.size() > 1 ? d.layers[1][0] : "0";
    const std::string other = d.layers.size() > 2 ? d.layers[2][0] : on;
    tag(0, "SECTION");
    tag(2, "BLOCKS");
    tag(0, "BLOCK");
    tag(5, "40");
    tag(330, "41");
    tag(100, "AcDbEntity");
    tag(8, "0");
    tag(100, "AcDbBlockBegin");
    tag(2, "*Model_Space");
    tag(70, "0");
    tag(10, "0.0");
    tag(20, "0.0");
    tag(0, "ENDBLK");
    tag(5, "42");
    tag(330, "41");
    tag(100, "AcDbEntity");
    tag(8, "0");
    tag(100, "AcDbBlockEnd");
    tag(0, "BLOCK");
    tag(5, "43");
    tag(330, "44");
    tag(100, "AcDbEntity");
    tag(8, "0");
    tag(100, "AcDbBlockBegin");
    tag(2, "DOOR");
    tag(70, "0");
    tag(10, "0.0");
    tag(20, "0.0");
    tag(0, "LINE");
    tag(5, "45");
    tag(330, "44");
    tag(100, "AcDbEntity");
    tag(8, "0");
    tag(62, "2");
    tag(100, "AcDbLine");
    tag(10, "0.0");
    tag(20, "0.0");
    tag(11, "1.0");
    tag(21, "1.0");
    tag(0, "LINE");
    tag(5, "46");
    tag(330, "44");
    tag(100, "AcDbEntity");
    tag(8, on);
    tag(6, "DASHED");
    tag(100, "AcDbLine");
    tag(10, "0.0");
    tag(20, "0.0");
    tag(11, "1.0");
    tag(21, "1.0");
    tag(0, "ENDBLK");
    tag(5, "47");
    tag(330, "44");
    tag(100, "AcDbEntity");
    tag(8, "0");
    tag(100, "AcDbBlockEnd");
    tag(0, "ENDSEC");
    tag(0, "SECTION");
    tag(2, "ENTITIES");
    int next = 0x50;
    for (const auto& layer : d.layers) {
        tag(0, "LINE");
        tag(5, handle(next++));
        tag(330, "1F");
        tag(100, "AcDbEntity");
        tag(8, layer[0]);
        tag(62, "3");
        tag(6, "DASHED");
        tag(420, "255");
        tag(100, "AcDbLine");
        tag(10, "0.0");
        tag(20, "0.0");
        tag(11, "1.0");
        tag(21, "1.0");
        tag(1001, "APP");
        tag(1003, layer[0]);
        tag(1070, "62");
    }
    tag(0, "MTEXT");
    tag(5, handle(next++));
    tag(330, "1F");
    tag(100, "AcDbEntity");
    tag(8, other);
    tag(100, "AcDbMText");
    tag(10, "0.0");
    tag(20, "0.0");
    tag(40, "2.5");
    tag(1, "\\pxi-3;Door {\\fArial|b1;wide}");
    tag(0, "VIEWPORT");
    tag(5, handle(next++));
    tag(330, "1F");
    tag(100, "AcDbEntity");
    tag(8, "0");
    tag(100, "AcDbViewport");
    tag(10, "0.0");
    tag(20, "0.0");
    tag(69, "2");
    tag(331, "11");
    tag(331, "12");
    tag(0, "INSERT");
    tag(5, handle(next++));
    tag(330, "1F");
    tag(100, "AcDbEntity");
    tag(8, other);
    tag(100, "AcDbBlockReference");
    tag(2, "DOOR");
    tag(10, "0.0");
    tag(20, "0.0");
    tag(0, "ENDSEC");
    tag(0, "SECTION");
    tag(2, "OBJECTS");
    tag(0, "DICTIONARY");
    tag(5, "C");
    tag(330, "0");
    tag(100, "AcDbDictionary");
    tag(3, "ACAD_GROUP");
    tag(350, "D");
    tag(0, "DICTIONARY");
    tag(5, "30");
    tag(330, "11");
    tag(100, "AcDbDictionary");
    tag(3, "OWN");
    tag(360, "32");
    tag(0, "XRECORD");
    tag(5, "32");
    tag(330, "30");
    tag(100, "AcDbXrecord");
    tag(1, "the layer's own");
    tag(0, "DICTIONARY");
    tag(5, "60");
    tag(330, "2");
    tag(100, "AcDbDictionary");
    tag(3, "ACAD_LAYERSTATES");
    tag(360, "61");
    tag(0, "DICTIONARY");
    tag(5, "61");
    tag(330, "60");
    tag(100, "AcDbDictionary");
    tag(3, "STATE1");
    tag(350, "62");
    tag(0, "XRECORD");
    tag(5, "62");
    tag(330, "61");
    tag(100, "AcDbXrecord");
    tag(1, "STATE1");
    tag(302, on);
    tag(8, other);
    tag(330, "12");
    tag(90, "0");
    tag(0, "LAYER_INDEX");
    tag(5, "63");
    tag(330, "C");
    tag(100, "AcDbIndex");
    tag(100, "AcDbLayerIndex");
    tag(8, on);
    tag(360, "64");
    tag(90, "1");
    tag(0, "ENDSEC");
    tag(0, "EOF");
    std::string out;
    for (const auto& [code, value] : t) {
        char text[16];
        std::snprintf(text, sizeof text, d.codes == "plain" ? "%d" : d.codes == "two" ? "%2d" : "%3d", code);
        out += text + d.end + value + d.end;
    }
    return out;
}

// The header the rewrite harness reads: rows, the rows' picks, the parts, the block cuts.
std::string rewrite_header(std::mt19937& random)
{
    std::string h;
    const unsigned rows = random() % 5;
    // Rows, entries the last row lacks, and whether DrawingRewrite runs (by content or line by
    // line).
    h.push_back(static_cast<char>(rows + 5 * (random() % 2 == 0 ? 0 : random() % 6) + 30 * (random() % 3)));
    for (unsigned r = 0; r < rows; ++r) {
        h.push_back(static_cast<char>(random() % 16));
    }
    h.push_back(static_cast<char>(random() % 256));
    const unsigned cuts = random() % 8;
    h.push_back(static_cast<char>(cuts));
    for (unsigned c = 0; c < 2 * cuts; ++c) {
        h.push_back(static_cast<char>(random() % 256));
    }
    return h;
}

void rewrite_seeds(Corpus& corpus)
{
    std::mt19937 random(2024);
    const std::vector<std::string> words{"  8",
                                         "  8",
                                         " 62",
                                         "  6",
                                         "LAYER",
                                         "layer",
                                         "$CLAYER",
                                         "  0",
                                         "  2",
                                         " 70",
                                         " 10",
                                         "WALLS",
                                         "walls",
                                         "Doors",
                                         "DOORS",
                                         "WALL",
                                         "DASHED",
                                         "center",
                                         "     1",
                                         "     5",
                                         "  7",
                                         "",
                                         "L",
                                         "LINE",
                                         std::string(23, 'A'),
                                         std::string(24, 'A'),
                                         std::string(25, 'a')};
    for (int i = 0; i < 40; ++i) {
        std::string d;
        const bool dos = random() % 2 == 0;
        const std::size_t count = 1 + random() % 120;
        for (std::size_t l = 0; l < count; ++l) {
            d += words[random() % words.size()];
            if (l + 1 < count || random() % 2 == 0) {
                d += dos ? "\r\n" : "\n";
            }
        }
        if (i % 7 == 0) {
            d.insert(random() % d.size(), "\x1a");
        }
        corpus.add(rewrite_header(random) + std::string(1, '\0') + d);
    }
    corpus.add(rewrite_header(random) + std::string(1, '\0') +
               drawing({{"WALLS", "1", "DASHED"}, {"DOORS", "5", "CENTER"}, {std::string(24, 'A'), "2", "B"}}));
    corpus.add(rewrite_header(random) + std::string(1, '\x0f') + drawing({{"walls", "1", "dashed"}}));
    // Drawings of today, which EDIT A DXF FILE takes by group code unless held to this way.
    R2000 today;
    today.layers = {{"0", "7", "Continuous"}, {"WALLS", "1", "DASHED"}, {"DOORS", "5", ""}};
    const std::string by_group_code = r2000(today);
    for (int i = 0; i < 4; ++i) {
        std::string header = rewrite_header(random);
        header[0] = static_cast<char>(static_cast<unsigned char>(header[0]) % 30 + 30 * (1 + i % 2));
        corpus.add(header + std::string(1, '\0') + by_group_code);
    }
}

// The header the group-code harness reads: rows and whether to run the whole rewrite, the
// parts, then each row's picks (its FROM, its TO name, its TO style).
std::string group_codes_header(const std::vector<std::array<int, 3>>& rows, bool whole_rewrite, int parts)
{
    std::string h;
    h.push_back(static_cast<char>(rows.size() + 7 * (whole_rewrite ? 1 : 0)));
    h.push_back(static_cast<char>(parts));
    for (const auto& row : rows) {
        for (const int pick : row) {
            h.push_back(static_cast<char>(pick));
        }
    }
    return h;
}

// Texts parted by NUL bytes.
std::string joined(const std::vector<std::string>& texts)
{
    std::string out;
    for (const std::string& text : texts) {
        out += (out.empty() ? "" : std::string(1, '\0')) + text;
    }
    return out;
}

// The pattern harness: a mode byte (1: UTF-8, 2: external layers, 4: FROM names as layers), the
// pattern, NUL, the name
// (then more fields, each after a NUL).
void pattern_seeds(Corpus& corpus)
{
    const std::vector<std::tuple<char, std::string, std::string>> seeds{
        {0, "OLD-*", "old-walls"},
        {0, "A-D??R", "A-D12R"},
        {0, "*-*", "A-B-C"},
        {0, "*a*a*b", "aaaaaaaaaaab"},
        {0, "*a*a*b", "aaaaaaaaaaaa"},
        {1, "D?F",
         "D\xC3\xA9"
         "F"},
        {1, "?*?", "\xE7\xBA\xBF\xC3x"},
        {0, "**?", ""},
        {1, "\xC3\xA9*", "\xC3\x89X"},
        // Several rows and layers (the fields beyond the first two).
        {6, "*-WALL", joined({"A-WALL", "A-*", "A-*-1", "*MID*", "XMIDX", "*"})},
        {1, "*BC*", joined({"XABCX", "*ABCD*", "AB*", "D\xC3?", "D\xC3\xA9"})},
    };
    for (const auto& [mode, pattern, name] : seeds) {
        corpus.add(std::string(1, mode) + pattern + std::string(1, '\0') + name);
    }
}

void group_codes_seeds(Corpus& corpus)
{
    const std::vector<std::vector<std::string>> plan{{"0", "7", "Continuous"},
                                                     {"WALLS", "1", "DASHED"},
                                                     {"Walls-Old", "-5", "Continuous"},
                                                     {"DOORS", "4", ""},
                                                     {"Defpoints", "7", "Continuous"}};
    // Row picks (make_template in the harness): FROM the n-th layer is 8n (its case flipped:
    // 8n + 4), 3 a name no layer has; TO: 0 the FROM itself, 2 + 8n the n-th layer (a merge),
    // 3 a new name, 4 the FROM in the other case, 6 layer 0, 14 DEFPOINTS, 7 a name no layer
    // may have, 5 + 8k other names (k = 5: 255 bytes); style: odd takes the (s / 2 % 6)-th TO
    // line type, s % 4 of 2 or 3 the (s / 4 % 8)-th TO colour, else the FROM's.
    const std::vector<std::vector<std::array<int, 3>>> templates{
        {},
        {{8, 0, 0}, {16, 0, 0}},               // changes nothing
        {{8, 3, 6}},                           // WALLS renamed, off now
        {{16, 2 + 8, 5}, {24, 2 + 8, 10}},     // two layers merged into WALLS
        {{8, 2 + 16, 2}, {16, 3, 1}},          // WALLS into Walls-Old, which moves on
        {{0, 3, 13}, {32, 6, 0}},              // layer 0 to a new layer, DEFPOINTS to 0
        {{12, 4, 0}, {24, 4, 6}},              // case changes
        {{8, 7, 0}, {16, 3, 22}, {24, 3, 21}}, // refused: no name, colour 0, a line type unknown
        {{3, 2 + 8, 18}, {8, 0, 3}},           // a FROM no layer has, into WALLS
        {{8, 5 + 8 * 5, 0}},                   // to a name of 255 bytes
    };
    std::mt19937 random(77);
    int n = 0;
    for (const auto& rows : templates) {
        for (const auto& [end, codes, version] :
             std::vector<std::tuple<std::string, std::string, std::string>>{{"\r\n", "three", "AC1015"},
                                                                            {"\n", "three", "AC1018"},
                                                                            {"\r\n", "plain", "AC1009"},
                                                                            {"\n", "two", "AC1009"}}) {
            R2000 d;
            d.layers = plan;
            d.end = end;
            d.codes = codes;
            d.version = version;
            const std::string header = group_codes_header(rows, n % 3 == 0, static_cast<int>(random() % 256));
            corpus.add(header + std::string(1, '\0') + r2000(d));
            ++n;
        }
    }
    // Near the readers' block edges, and with the names of today's drawings.
    R2000 long_names;
    long_names.layers = {{"0", "7", "Continuous"},
                         {"xref-Bishop-Overland-08$0$A-WALL", "2", "DASHED"},
                         {"\xd0\xa1\xd1\x82\xd0\xb5\xd0\xbd\xd1\x8b", "3", "Continuous"},
                         {std::string(200, 'x'), "-1", ""}};
    corpus.add(group_codes_header({{8, 2 + 16, 2}, {24, 4, 1}}, true, 5) + std::string("\x0d\x09\x00", 3) +
               r2000(long_names));
    corpus.add(group_codes_header({{16, 3, 5}}, false, 0) + std::string("\x0e\x20\x00", 3) + r2000(long_names));
    corpus.add(group_codes_header({{8, 2 + 8 * 3, 0}}, false, 200) + std::string(1, '\0') + r2000(long_names) + "\x1a");
    // Drawings the line-by-line way was made for, and text that is no pairs.
    corpus.add(group_codes_header({{8, 3, 0}}, true, 1) + std::string(1, '\0') +
               drawing({{"WALLS", "1", "DASHED"}, {"DOORS", "5", "CENTER"}}));
    corpus.add(group_codes_header({{8, 3, 0}}, true, 1) + std::string(1, '\0') + "  0\r\nSECTION\r\nWORD\r\n");
    // A byte order mark before a drawing of today, and one whose pairs break after its marks.
    corpus.add(group_codes_header({{8, 2 + 8, 3}}, true, 2) + std::string(1, '\0') + "\xEF\xBB\xBF" +
               r2000(long_names));
    std::string broken = r2000(long_names);
    broken.insert(broken.find("  0\r\nTABLE\r\n"), "WORD\r\n");
    corpus.add(group_codes_header({{8, 3, 0}}, true, 1) + std::string(1, '\0') + broken);
}

// Keys as the keyboard gives them: characters as they are, other keys 0 and a scan code.
const std::string up("\0H", 2), down("\0P", 2), left("\0K", 2), right("\0M", 2), pgup("\0I", 2), pgdn("\0Q", 2),
    del("\0S", 2), f1("\0;", 2);
const std::string enter = "\r", esc = "\x1b", backspace = "\b";

std::string menu_item(int n) // the menu's n-th item, from the first
{
    std::string keys;
    for (int i = 1; i < n; ++i) {
        keys += down;
    }
    return keys + enter;
}

void screen_seeds(Corpus& corpus)
{
    const std::string grid_work = down + right + del + "NEW" + enter + pgdn + pgup + left + up + del + enter;
    corpus.add(menu_item(1) + "PLAN" + enter + esc + grid_work + esc + esc);
    corpus.add(menu_item(1) + "plan" + enter + esc + f1 + menu_item(5) + "COPY" + enter + esc);
    corpus.add(menu_item(2) + "PLAN" + enter + esc + grid_work + f1 + menu_item(3) + "PLAN" + enter + esc);
    corpus.add(menu_item(2) + "PLAN" + enter + esc + f1 + menu_item(4) + "x" + esc);
    corpus.add(menu_item(3) + "PLAN" + enter + esc + f1 + menu_item(6) + "Y" + enter + esc);
    corpus.add(menu_item(2) + "NONE" + enter + esc + f1 + menu_item(1) + "NONE" + enter + esc);
    corpus.add(menu_item(5) + "LONGNAMEX" + backspace + "T" + enter + esc + f1 + menu_item(2) + "T" + enter);
    corpus.add(menu_item(6) + "N" + enter + esc + del + "ABCDEFGHIJKLMNOPQRS" + enter + esc);
    corpus.add(esc + pgdn + pgdn + pgup + f1 + up + up + enter + "Y" + enter);
    corpus.add(menu_item(1) + "PLAN" + enter + esc + del + backspace + enter + f1 + menu_item(3) + "PLAN" + enter);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds DIR\n");
        return 2;
    }
    const fs::path root = argv[1];
    Corpus text(root, "dos_text");
    text_seeds(text);
    Corpus templates(root, "template_file");
    template_seeds(templates);
    Corpus scanner(root, "layer_scanner");
    scanner_seeds(scanner);
    Corpus rewrite(root, "rewrite");
    rewrite_seeds(rewrite);
    Corpus group_codes(root, "group_codes");
    group_codes_seeds(group_codes);
    Corpus patterns(root, "patterns");
    pattern_seeds(patterns);
    Corpus screen(root, "screen");
    screen_seeds(screen);
    return 0;
}
