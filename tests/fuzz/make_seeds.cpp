// Writes the seed corpora of the fuzz harnesses: make_seeds DIR makes DIR/dos_text,
// DIR/template_file, DIR/layer_scanner, DIR/rewrite and DIR/screen, each with a few dozen
// small inputs made here from the rules the harnesses test (the same every run). The first
// byte of a file input says how the harness shapes it (tests/fuzz/fuzz_support.h).
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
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
    std::vector<std::string> d{"  0", "SECTION", "  2", "HEADER", "  9", "$ACADVER", "  1", "AC1009",
                               "  9", "$CLAYER", "  8", layers.empty() ? "0" : layers[0][0],
                               "  0", "ENDSEC", "  0", "SECTION", "  2", "TABLES", "  0", "TABLE",
                               "  2", "LTYPE", " 70", "     1", "  0", "ENDTAB", "  0", "TABLE",
                               "  2", "LAYER", " 70", "     " + std::to_string(layers.size())};
    for (const auto& layer : layers) {
        for (const std::string& l : {std::string("  0"), std::string("LAYER"), std::string("  2"), layer[0],
                                     std::string(" 70"), std::string("     0"), std::string(" 62"), layer[1],
                                     std::string("  6"), layer[2]}) {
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
        corpus.add_shaped("A\r\n" + line);          // a last line without its line end
        corpus.add_shaped("A\r\n" + line + "\r");   // a CR at the very end
        corpus.add_shaped(line + "\n" + line + "\r\n");
    }
    corpus.add_shaped("A\r\nWALLS");
    corpus.add_shaped("ONE\r\nTWO\x1a");
    corpus.add_shaped("ONE\r\n\x1a\r\n  \x1a");
    corpus.add_shaped("ONE\r\nTWO\x1a" "DATA\r\n");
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
        full += lines({"L" + std::to_string(i), "CONTINUOUS", std::to_string(i % 256), "N" + std::to_string(i), "", "7"});
    }
    corpus.add(std::string(1, '\0') + full);
    corpus.add_shaped("A\r\nB\x1a" "C\r\n");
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

// The header the rewrite harness reads: rows, the rows' picks, the parts, the block cuts.
std::string rewrite_header(std::mt19937& random)
{
    std::string h;
    const unsigned rows = random() % 5;
    h.push_back(static_cast<char>(rows + 5 * (random() % 2 == 0 ? 0 : random() % 6)));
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
    const std::vector<std::string> words{"  8", "  8", " 62", "  6", "LAYER", "layer", "$CLAYER", "  0",
                                         "  2", " 70", " 10", "WALLS", "walls", "Doors", "DOORS", "WALL",
                                         "DASHED", "center", "     1", "     5", "  7", "", "L", "LINE",
                                         std::string(23, 'A'), std::string(24, 'A'), std::string(25, 'a')};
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
}

// Keys as the keyboard gives them: characters as they are, other keys 0 and a scan code.
const std::string up("\0H", 2), down("\0P", 2), left("\0K", 2), right("\0M", 2), pgup("\0I", 2),
    pgdn("\0Q", 2), del("\0S", 2), f1("\0;", 2);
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
    Corpus screen(root, "screen");
    screen_seeds(screen);
    return 0;
}
