// Writes an R12 ASCII drawing of about the size asked for: a header with $CLAYER, a LAYER
// table of 200 layers, then LINE, CIRCLE and TEXT entities spread over the layers, some with
// their own line type and colour. Usage: make_drawing OUT MEGABYTES [--lf] [--r2000]
// With --r2000 the drawing has the layout of today's writers: handles, owners, subclass
// markers, an LTYPE table, layout blocks, extension dictionaries of every tenth layer with an
// XRECORD each in OBJECTS, and $ACADVER AC1015.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

// The number is padded to three digits, so 7 gives LAYER_007 and all 200 names have the same
// length. The layer table and the entities both build their names here, which is what makes an
// entity's layer match a table entry.
std::string layer_name(unsigned k)
{
    char name[32];
    std::snprintf(name, sizeof name, "LAYER_%03u", k);
    return name;
}

// The points of a LINE (kind 0 to 5), CIRCLE (6 to 8) or TEXT (9), and the text's value.
template <typename Real, typename Text>
void geometry(unsigned kind, Real& real, Text text, std::mt19937& random)
{
    real(" 10");
    real(" 20");
    real(" 30");
    // A line needs a second end point. Circles and texts instead take one value under code 40, the
    // radius for the one and the height for the other.
    if (kind < 6) {
        real(" 11");
        real(" 21");
        real(" 31");
    } else {
        real(" 40");
        if (kind == 9) {
            text("Room " + std::to_string(random() % 1000) + " - general note text");
        }
    }
}

// Writes the drawing through `line`, the caller's callback, which adds to `buffer` and now and
// then moves it to the file and into `written`. Both come in by const reference so that the size
// test below sees them change while this function runs. What is still in `buffer` on return is
// left for the caller to write out.
template <typename Line>
void write_r2000(Line& line, unsigned long long target, const unsigned long long& written, const std::string& buffer,
                 const char* const (&line_types)[5])
{
    unsigned long long next_handle = 0x30;
    // One scratch buffer serves both `handle` and `real`. That works because each result is copied
    // into a string before the next call overwrites it.
    char text[64];
    auto handle = [&]() {
        std::snprintf(text, sizeof text, "%llX", next_handle++);
        return std::string(text);
    };
    auto pair = [&](const char* code, const std::string& value) {
        line(code);
        line(value);
    };
    // Handles 1 to 2F are the tables, the blocks and the root dictionary.
    pair("  0", "SECTION");
    pair("  2", "HEADER");
    pair("  9", "$ACADVER");
    pair("  1", "AC1015");
    pair("  9", "$CLAYER");
    pair("  8", layer_name(0));
    pair("  9", "$HANDSEED");
    // The seed has to lie above every handle in the file, but the header is written before any is
    // given out. A fixed high value stands in for the count; it holds for up to about 16.7 million
    // handles.
    pair("  5", "FFFFFF");
    pair("  0", "ENDSEC");
    pair("  0", "SECTION");
    pair("  2", "TABLES");
    pair("  0", "TABLE");
    pair("  2", "LTYPE");
    pair("  5", "5");
    pair("330", "0");
    pair("100", "AcDbSymbolTable");
    pair(" 70", "5");
    for (unsigned k = 0; k < 5; ++k) {
        pair("  0", "LTYPE");
        // The decimal text is read as hexadecimal: "10" to "14" are handles 16 to 20, still below
        // the 30 (hex) at which `handle` starts.
        pair("  5", std::to_string(10 + k));
        pair("330", "5");
        pair("100", "AcDbSymbolTableRecord");
        pair("100", "AcDbLinetypeTableRecord");
        pair("  2", line_types[k]);
        pair(" 70", "0");
        pair("  3", "");
        pair(" 72", "65");
        pair(" 73", "0");
        pair(" 40", "0.0");
    }
    pair("  0", "ENDTAB");
    pair("  0", "TABLE");
    pair("  2", "LAYER");
    pair("  5", "2");
    pair("330", "0");
    pair("100", "AcDbSymbolTable");
    // This count is written by hand and must agree with the loop below, as the 5 of the line type
    // table must with its own loop.
    pair(" 70", "200");
    // OBJECTS comes last in the file but has to point back at these layers, so their handles are
    // kept until then.
    std::vector<std::string> xdicts;
    std::vector<std::string> layer_handles;
    for (unsigned k = 0; k < 200; ++k) {
        pair("  0", "LAYER");
        layer_handles.push_back(handle());
        pair("  5", layer_handles.back());
        // Layers 0, 10, ..., 190 get a dictionary, 20 in all, so entry i of `xdicts` belongs to
        // layer i * 10. The OBJECTS loop relies on this step of ten.
        if (k % 10 == 0) {
            xdicts.push_back(handle());
            pair("102", "{ACAD_XDICTIONARY");
            pair("360", xdicts.back());
            pair("102", "}");
        }
        pair("330", "2");
        pair("100", "AcDbSymbolTableRecord");
        pair("100", "AcDbLayerTableRecord");
        pair("  2", layer_name(k));
        pair(" 70", "0");
        // Stays within 1 to 255, as 0 and 256 are not colours of their own but mean by block and
        // by layer.
        pair(" 62", std::to_string(1 + k % 255));
        pair("  6", line_types[k % 5]);
        pair("370", "-3");
        pair("390", "F");
    }
    pair("  0", "ENDTAB");
    pair("  0", "ENDSEC");
    pair("  0", "SECTION");
    pair("  2", "BLOCKS");
    pair("  0", "BLOCK");
    pair("  5", "20");
    pair("330", "1F");
    pair("100", "AcDbEntity");
    pair("  8", "0");
    pair("100", "AcDbBlockBegin");
    pair("  2", "*Model_Space");
    pair(" 70", "0");
    pair(" 10", "0.0");
    pair(" 20", "0.0");
    pair(" 30", "0.0");
    pair("  3", "*Model_Space");
    pair("  1", "");
    pair("  0", "ENDBLK");
    pair("  5", "21");
    pair("330", "1F");
    pair("100", "AcDbEntity");
    pair("  8", "0");
    pair("100", "AcDbBlockEnd");
    pair("  0", "ENDSEC");
    pair("  0", "SECTION");
    pair("  2", "ENTITIES");
    // The fixed seed makes runs with the same arguments give the same drawing, given the same
    // standard library. Adding or reordering a draw changes everything after it.
    std::mt19937 random(12345);
    std::uniform_real_distribution<double> coordinate(-5000.0, 5000.0);
    auto real = [&](const char* code) {
        std::snprintf(text, sizeof text, "%.6f", coordinate(random));
        pair(code, text);
    };
    // Entities stop 64 KiB short of the target to leave space for OBJECTS, which needs only a few
    // kilobytes. For 1 MB they stop at 983,040 bytes, so the file ends a little under the size
    // asked for.
    const unsigned long long room_for_objects = 64 * 1024;
    while (written + buffer.size() + room_for_objects < target) {
        const auto kind = static_cast<unsigned>(random() % 10);
        pair("  0", kind < 6 ? "LINE" : kind < 9 ? "CIRCLE" : "TEXT");
        pair("  5", handle());
        pair("330", "1F");
        pair("100", "AcDbEntity");
        pair("  8", layer_name(static_cast<unsigned>(random() % 200)));
        // About one entity in four carries its own line type and colour; the others leave both
        // groups out and so follow their layer.
        if (random() % 4 == 0) {
            pair("  6", line_types[random() % 5]);
            pair(" 62", std::to_string(1 + static_cast<unsigned>(random() % 255)));
        }
        pair("100", kind < 6 ? "AcDbLine" : kind < 9 ? "AcDbCircle" : "AcDbText");
        geometry(
            kind, real, [&](const std::string& value) { pair("  1", value); }, random);
    }
    pair("  0", "ENDSEC");
    pair("  0", "SECTION");
    pair("  2", "OBJECTS");
    pair("  0", "DICTIONARY");
    pair("  5", "C");
    pair("330", "0");
    pair("100", "AcDbDictionary");
    pair("  3", "ACAD_GROUP");
    pair("350", "D");
    for (std::size_t i = 0; i < xdicts.size(); ++i) {
        // Taken before either object is written, because the dictionary names its record ahead of
        // the record itself, and the record names the dictionary as its owner.
        const std::string record = handle();
        pair("  0", "DICTIONARY");
        pair("  5", xdicts[i]);
        // For i = 3 this is layer_handles[30], the layer LAYER_030.
        pair("330", layer_handles[i * 10]);
        pair("100", "AcDbDictionary");
        pair("  3", "LAYER_DATA");
        pair("360", record);
        pair("  0", "XRECORD");
        pair("  5", record);
        pair("330", xdicts[i]);
        pair("100", "AcDbXrecord");
        pair("  1", "layer data");
    }
    pair("  0", "ENDSEC");
    pair("  0", "EOF");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: make_drawing OUT MEGABYTES [--lf]\n");
        return 2;
    }
    std::string eol = "\r\n";
    bool r2000 = false;
    for (int i = 3; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--lf") {
            eol = "\n";
        } else if (option == "--r2000") {
            r2000 = true;
        }
    }
    // Text that is not a number gives 0, and then the file holds the tables but no entities.
    const unsigned long long target = std::strtoull(argv[2], nullptr, 10) * 1024ull * 1024ull;
    // Binary mode keeps the C library from changing the line ends chosen above.
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    std::string buffer;
    unsigned long long written = 0;
    auto line = [&](const std::string& text) {
        buffer += text;
        buffer += eol;
        // Output goes to the file in pieces of just over 1 MiB. `written` counts only what has
        // left the buffer, so the size so far is always `written + buffer.size()`.
        if (buffer.size() > (1u << 20)) {
            written += std::fwrite(buffer.data(), 1, buffer.size(), out);
            buffer.clear();
        }
    };
    const char* line_types[] = {"CONTINUOUS", "DASHED", "HIDDEN", "CENTER", "DOT"};
    if (r2000) {
        write_r2000(line, target, written, buffer, line_types);
        written += std::fwrite(buffer.data(), 1, buffer.size(), out);
        // The C library may still hold data, so a full disk can show up only on closing.
        if (std::fclose(out) != 0) {
            std::perror(argv[1]);
            return 1;
        }
        std::printf("%s: %llu bytes\n", argv[1], written);
        return 0;
    }
    line("  0");
    line("SECTION");
    line("  2");
    line("HEADER");
    line("  9");
    line("$ACADVER");
    line("  1");
    line("AC1009");
    line("  9");
    line("$CLAYER");
    line("  8");
    line(layer_name(0));
    line("  9");
    line("$CELTYPE");
    line("  6");
    line("BYLAYER");
    line("  9");
    line("$CECOLOR");
    line(" 62");
    // Colour 256 means by layer, in step with the BYLAYER line type above.
    line("   256");
    line("  0");
    line("ENDSEC");
    line("  0");
    line("SECTION");
    line("  2");
    line("TABLES");
    line("  0");
    line("TABLE");
    line("  2");
    line("LAYER");
    line(" 70");
    line("   200");
    for (unsigned k = 0; k < 200; ++k) {
        line("  0");
        line("LAYER");
        line("  2");
        line(layer_name(k));
        line(" 70");
        line("     0");
        char colour[16];
        std::snprintf(colour, sizeof colour, "%6u", 1 + k % 255);
        line(" 62");
        line(colour);
        line("  6");
        line(line_types[k % 5]);
    }
    line("  0");
    line("ENDTAB");
    line("  0");
    line("ENDSEC");
    line("  0");
    line("SECTION");
    line("  2");
    line("ENTITIES");
    std::mt19937 random(12345);
    std::uniform_real_distribution<double> coordinate(-5000.0, 5000.0);
    char number[64];
    auto real = [&](const char* code) {
        line(code);
        std::snprintf(number, sizeof number, "%.6f", coordinate(random));
        line(number);
    };
    // Tested before each entity, so the file passes the target by less than one entity and the
    // closing lines.
    while (written + buffer.size() < target) {
        const auto kind = static_cast<unsigned>(random() % 10);
        line("  0");
        line(kind < 6 ? "LINE" : kind < 9 ? "CIRCLE" : "TEXT");
        line("  8");
        line(layer_name(static_cast<unsigned>(random() % 200)));
        if (random() % 4 == 0) {
            line("  6");
            line(line_types[random() % 5]);
            std::snprintf(number, sizeof number, "%6u", 1 + static_cast<unsigned>(random() % 255));
            line(" 62");
            line(number);
        }
        geometry(
            kind, real,
            [&](const std::string& text) {
                line("  1");
                line(text);
            },
            random);
    }
    line("  0");
    line("ENDSEC");
    line("  0");
    line("EOF");
    // Writes what never reached the 1 MiB limit; for a drawing smaller than that, this is the
    // whole file.
    written += std::fwrite(buffer.data(), 1, buffer.size(), out);
    if (std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    std::printf("%s: %llu bytes\n", argv[1], written);
    return 0;
}
