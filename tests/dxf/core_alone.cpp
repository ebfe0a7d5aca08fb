// The core library on its own: this program links stravikon_core and nothing else, so it stops
// linking where the drawing job, either way of reading or the sinks need a symbol from a library
// above the core. It applies a two-row template to a small drawing in a scratch folder, once
// line by line and once by group code, and checks each copy byte for byte.
#include "dxf/drawing_job.h"
#include "table/template_table.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace {

int failures = 0;

void expect(bool ok, const std::string& what)
{
    if (!ok) {
        std::fprintf(stderr, "core_alone: FAILED: %s\n", what.c_str());
        ++failures;
    }
}

std::string crlf(std::string_view lines)
{
    std::string out;
    for (char c : lines) {
        if (c == '\n') {
            out += '\r';
        }
        out += c;
    }
    return out;
}

std::string replaced(std::string text, std::string_view from, std::string_view to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

std::string upper(std::string text)
{
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// Two layers and an entity on each. The template's TO names are in mixed case: the group-code
// way writes them as the template has them, the line-by-line way in capitals.
const std::string drawing = crlf("  0\nSECTION\n  2\nTABLES\n  0\nTABLE\n  2\nLAYER\n 70\n2\n"
                                 "  0\nLAYER\n  2\nWALL\n 70\n0\n 62\n7\n  6\nCONTINUOUS\n"
                                 "  0\nLAYER\n  2\nDOOR\n 70\n0\n 62\n1\n  6\nCONTINUOUS\n"
                                 "  0\nENDTAB\n  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n"
                                 "  0\nLINE\n  8\nWALL\n 10\n0.0\n 20\n0.0\n 11\n1.0\n 21\n1.0\n"
                                 "  0\nLINE\n  8\nDOOR\n 10\n2.0\n 20\n0.0\n 11\n3.0\n 21\n1.0\n"
                                 "  0\nENDSEC\n  0\nEOF\n");

TemplateTable two_rows()
{
    TemplateTable table;
    const char* cells[] = {"WALL", "CONTINUOUS", "7", "Mur",   "CONTINUOUS", "7",
                           "DOOR", "CONTINUOUS", "1", "Porte", "CONTINUOUS", "1"};
    int i = 0;
    for (const char* cell : cells) {
        table.store(i++, cell);
    }
    table.entry_count = static_cast<std::int16_t>(i);
    return table;
}

// The template applied to a fresh copy of the drawing by `choice`, into `out`; the copy as
// written, and the table as the job left it.
std::string applied(const std::filesystem::path& dir, WayChoice choice, TemplateTable& table, DrawingWay& way)
{
    const std::filesystem::path in = dir / "PLAN.DXF";
    const std::filesystem::path out = dir / "OUT.DXF";
    write_file(in, drawing);
    std::filesystem::remove(out);
    DrawingRewrite job(in);
    job.choose_way(choice);
    job.write_to(out);
    const RewriteResult result = job.run(table, nullptr);
    way = job.way();
    expect(result.status == RewriteStatus::Ok, "the run refused: " + job.message());
    expect(read_file(in) == drawing, "the drawing itself changed");
    return read_file(out);
}

} // namespace

int main()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "core-alone-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("core_alone: mkdtemp");
        return 1;
    }
    const std::filesystem::path dir = pattern;

    TemplateTable lines = two_rows();
    DrawingWay way = DrawingWay::GroupCodes;
    const std::string by_lines = applied(dir, WayChoice::LineByLine, lines, way);
    expect(way == DrawingWay::LineByLine, "the line-by-line way was not taken");
    expect(by_lines ==
               replaced(replaced(upper(drawing), "\r\nWALL\r\n", "\r\nMUR\r\n"), "\r\nDOOR\r\n", "\r\nPORTE\r\n"),
           "the line-by-line copy:\n" + by_lines);
    // Line by line, the TO names written stand in capitals in the table given.
    expect(lines.text(entry_index(0, LayerRow::ToName)) == "MUR" &&
               lines.text(entry_index(1, LayerRow::ToName)) == "PORTE",
           "the line-by-line way did not write its capitals into the table");

    TemplateTable codes = two_rows();
    const std::string by_codes = applied(dir, WayChoice::GroupCodes, codes, way);
    expect(way == DrawingWay::GroupCodes, "the group-code way was not taken");
    expect(by_codes == replaced(replaced(drawing, "\r\nWALL\r\n", "\r\nMur\r\n"), "\r\nDOOR\r\n", "\r\nPorte\r\n"),
           "the group-code copy:\n" + by_codes);
    expect(codes.text(entry_index(0, LayerRow::ToName)) == "Mur", "the group-code way changed the table");

    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    if (failures == 0) {
        std::puts("core_alone: both ways applied the template");
    }
    return failures == 0 ? 0 : 1;
}
