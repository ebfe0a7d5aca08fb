// Writes an R12 ASCII drawing of about the size asked for: a header with $CLAYER, a LAYER
// table of 200 layers, then LINE, CIRCLE and TEXT entities spread over the layers, some with
// their own line type and colour. Usage: make_drawing OUT MEGABYTES [--lf]
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

std::string layer_name(unsigned k)
{
    char name[32];
    std::snprintf(name, sizeof name, "LAYER_%03u", k);
    return name;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: make_drawing OUT MEGABYTES [--lf]\n");
        return 2;
    }
    const std::string eol = argc > 3 && std::string(argv[3]) == "--lf" ? "\n" : "\r\n";
    const unsigned long long target = std::strtoull(argv[2], nullptr, 10) * 1024ull * 1024ull;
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
        if (buffer.size() > (1u << 20)) {
            written += std::fwrite(buffer.data(), 1, buffer.size(), out);
            buffer.clear();
        }
    };
    const char* line_types[] = {"CONTINUOUS", "DASHED", "HIDDEN", "CENTER", "DOT"};
    line("  0"); line("SECTION"); line("  2"); line("HEADER");
    line("  9"); line("$ACADVER"); line("  1"); line("AC1009");
    line("  9"); line("$CLAYER"); line("  8"); line(layer_name(0));
    line("  9"); line("$CELTYPE"); line("  6"); line("BYLAYER");
    line("  9"); line("$CECOLOR"); line(" 62"); line("   256");
    line("  0"); line("ENDSEC");
    line("  0"); line("SECTION"); line("  2"); line("TABLES");
    line("  0"); line("TABLE"); line("  2"); line("LAYER"); line(" 70"); line("   200");
    for (unsigned k = 0; k < 200; ++k) {
        line("  0"); line("LAYER"); line("  2"); line(layer_name(k)); line(" 70"); line("     0");
        char colour[16];
        std::snprintf(colour, sizeof colour, "%6u", 1 + k % 255);
        line(" 62"); line(colour); line("  6"); line(line_types[k % 5]);
    }
    line("  0"); line("ENDTAB"); line("  0"); line("ENDSEC");
    line("  0"); line("SECTION"); line("  2"); line("ENTITIES");
    std::mt19937 random(12345);
    std::uniform_real_distribution<double> coordinate(-5000.0, 5000.0);
    char number[64];
    auto real = [&](const char* code) {
        line(code);
        std::snprintf(number, sizeof number, "%.6f", coordinate(random));
        line(number);
    };
    while (written + buffer.size() < target) {
        const auto kind = static_cast<unsigned>(random() % 10);
        line("  0");
        line(kind < 6 ? "LINE" : kind < 9 ? "CIRCLE" : "TEXT");
        line("  8");
        line(layer_name(static_cast<unsigned>(random() % 200)));
        if (random() % 4 == 0) {
            line("  6"); line(line_types[random() % 5]);
            std::snprintf(number, sizeof number, "%6u", 1 + static_cast<unsigned>(random() % 255));
            line(" 62"); line(number);
        }
        real(" 10"); real(" 20"); real(" 30");
        if (kind < 6) {
            real(" 11"); real(" 21"); real(" 31");
        } else if (kind < 9) {
            real(" 40");
        } else {
            real(" 40");
            line("  1"); line("Room " + std::to_string(random() % 1000) + " - general note text");
        }
    }
    line("  0"); line("ENDSEC"); line("  0"); line("EOF");
    written += std::fwrite(buffer.data(), 1, buffer.size(), out);
    if (std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    std::printf("%s: %llu bytes\n", argv[1], written);
    return 0;
}
