// The rewrite: the one pass through the reader (from a file and from memory), the engine fed
// by hand in blocks cut anywhere, and the rewrite in parts side by side in parts far smaller
// than any real one all write the bytes of the rewrite done one read_piece at a time
// (tests/dxf/line_by_line/reference_rewrite.cpp), count the same pieces and leave the same table; the
// count of pieces for the progress bar, by every kernel and way, gives the same number. These
// are the line-by-line engines themselves, whatever way a drawing's content calls for. For
// some inputs EDIT A DXF FILE without the screen (DrawingRewrite) runs too, choosing the way by
// content or held to the line-by-line way: where it takes that way and accepts the drawing,
// the drawing it leaves is the reference's bytes (the group-code way has its own harness).
//
// Input: a byte for the template's rows (0 to 4), how many entries its last row lacks and
// whether DrawingRewrite runs, a byte for each row (from the rows below), a byte for the parts'
// size and helpers, a byte for the number of block cuts and two for each, then the drawing (as
// shaped_bytes makes it).
#include "dxf/drawing_job.h"
#include "dxf/line_by_line/rewrite_parts.h"
#include "dxf/piece_count.h"
#include "platform/dos_text.h"
#include "table/template_table.h"
#include "tests/dxf/line_by_line/reference_rewrite.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/rewrite_fixture.h"
#include "tests/support/scratch_dir.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

const std::string a23(23, 'A');
const std::string a24(24, 'A');
const std::string a25(25, 'a');
const std::string c16(16, 'C');

// Rows that give every rule work: names in both cases, the same FROM name twice, names that
// are markers or values themselves, names of 23 to 25 characters, colours of every width.
const std::array<Row, 16> rows{{
    {"WALLS", "DASHED", "1", "W2", "H2", "3"},
    {"DOORS", "CENTER", "5", "D2", "C2", "6"},
    {"walls", "dashed", "7", "lower", "low", "12"},
    {"", "", "", "E", "E", "E"},
    {"0", "CONTINUOUS", "7", "zero", "hidden", "1"},
    {"L", "", "", "L", "", ""},
    {"NOTES", "X", "256", "n", "y", "-1"},
    {a23, "B", "2", c16, "D", "300"},
    {a24, "B", "2", "LONG", "dot", "  4"},
    {a25, "", "", "longer", "", ""},
    {"LAYER", "LAYER", "  8", "  8", " 62", "  6"},
    {"1.5", "", "", "LINE", "", ""},
    {"Doors", "center", "  5", "NEW-DOORS-LAYER", "CONTINUOUS", " 7"},
    {"$CLAYER", "", "", "  0", "", ""},
    {"WALL", "DASHDOT", "9", "WALL", "DASHDOT", "9"},
    {"WALLS", "DASHED", "1", "OTHER", "", ""},
}};

// The entries of the template and the row after it (a rewrite writes only TO entries of the
// template).
void check_table(const TemplateTable& got, const TemplateTable& expected, const std::string& where)
{
    for (int i = 0; i < expected.entry_count + row_entries; ++i) {
        FUZZ_CHECK(got.text(i) == expected.text(i), where + ": entry " + std::to_string(i) + " is '" +
                                                        shown(got.text(i)) + "', not '" + shown(expected.text(i)) +
                                                        "'");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input{data, size};
    const std::uint8_t shape = input.next();
    auto start = std::make_unique<TemplateTable>();
    int entries = 0;
    for (int r = 0; r < shape % 5; ++r) {
        for (std::string_view entry : rows[input.next() % rows.size()]) {
            start->store(entries++, entry);
        }
    }
    entries = std::max(0, entries - (shape / 5) % 6);
    start->entry_count = static_cast<std::int16_t>(entries);

    const std::uint8_t plan_byte = input.next();
    PartsPlan plan;
    plan.from_bytes = 0;
    plan.part_bytes = 16 + 4 * std::size_t{plan_byte};
    plan.helpers = 2 + plan_byte % 3u;

    std::vector<std::uint16_t> cut_values(input.next() % 8u);
    for (std::uint16_t& value : cut_values) {
        value = static_cast<std::uint16_t>(input.next() | input.next() << 8);
    }
    const std::string bytes = shaped_bytes(input.data, input.size);
    // Parts of a few hundred bytes put every state at some part's edge; a large drawing is cut
    // in no more than 64 of them, not to spend each run on the parts.
    plan.part_bytes = std::max(plan.part_bytes, bytes.size() / 64);
    const std::filesystem::path drawing = fuzz_file("PLAN.DXF", bytes);

    auto expected_table = std::make_unique<TemplateTable>(*start);
    std::uint64_t expected_pieces = 0;
    const std::string expected = reference_rewrite(bytes, *expected_table, &expected_pieces);

    // The one pass, from the file and from memory.
    for (bool from_file : {true, false}) {
        const std::string where = from_file ? "one pass from a file" : "one pass from memory";
        auto table = std::make_unique<TemplateTable>(*start);
        // Opened again for every input, so that its buffer is used again (the runs then spend
        // their time rewriting rather than having the system hand out fresh pages).
        static DosTextReader file_reader;
        DosTextReader memory_reader;
        DosTextReader& reader = from_file ? file_reader : memory_reader;
        std::error_code error;
        if (from_file) {
            FUZZ_CHECK(reader.open(drawing, error), error.message());
        } else {
            reader = DosTextReader::from_bytes(bytes);
        }
        StringSink sink;
        rewrite_layers(reader, sink, *table, nullptr);
        check_same_bytes(sink.bytes(), expected, where);
        check_table(*table, *expected_table, where);
    }

    // The engine fed by hand: the raw bytes up to the Ctrl-Z, cut where the input says.
    {
        const std::string raw = bytes.substr(0, bytes.find('\x1a'));
        std::vector<std::size_t> cuts;
        for (std::uint16_t value : cut_values) {
            cuts.push_back(value % (raw.size() + 1));
        }
        std::sort(cuts.begin(), cuts.end());
        auto table = std::make_unique<TemplateTable>(*start);
        check_same_bytes(engine_rewrite(raw, *table, cuts), expected,
                         "blocks cut at " + std::to_string(cuts.size()) + " places");
        check_table(*table, *expected_table, "blocks");
    }

    // The count of pieces the progress bar is drawn from: by hand in the same blocks, from the
    // bytes cut at the Ctrl-Z and from the file's bytes as they lie, with each kernel; over the
    // reader; and of the drawing on disk, in two halves side by side from a size the input
    // picks. It also notes NUL bytes and carriage returns that end no line.
    {
        const std::string raw = bytes.substr(0, bytes.find('\x1a'));
        bool lone_cr = false;
        for (std::size_t i = 0; i + 1 < raw.size(); ++i) {
            lone_cr |= raw[i] == '\r' && raw[i + 1] != '\n' && raw[i + 1] != '\r';
        }
        const bool nul = raw.find('\0') != std::string::npos;
        std::vector<std::size_t> cuts;
        for (std::uint16_t value : cut_values) {
            cuts.push_back(value % (bytes.size() + 1));
        }
        std::sort(cuts.begin(), cuts.end());
        cuts.push_back(bytes.size());
        for (PieceKernel kernel : {PieceKernel::Plain, PieceKernel::Avx2}) {
            if (!piece_kernel_supported(kernel)) {
                continue;
            }
            const std::string where = kernel == PieceKernel::Plain ? "count, plain" : "count, AVX2";
            PieceCounter text(kernel);
            PieceCounter file(kernel);
            std::size_t at = 0;
            std::size_t text_bytes = 0;
            for (std::size_t cut : cuts) {
                const std::string_view block = std::string_view(bytes).substr(at, cut - at);
                at = cut;
                text.feed(block.substr(0, raw.size() - std::min(raw.size(), cut - block.size())));
                text_bytes += file.feed_file(block);
            }
            for (PieceCounter* counter : {&text, &file}) {
                const std::string which = where + (counter == &text ? " of the text" : " of the file's bytes");
                FUZZ_CHECK(counter->saw_nul() == nul && counter->saw_lone_cr() == lone_cr, which + ": NUL or lone CR");
                const std::uint64_t pieces = counter->finish();
                FUZZ_CHECK(pieces == expected_pieces,
                           which + ": " + std::to_string(pieces) + " pieces, not " + std::to_string(expected_pieces));
            }
            FUZZ_CHECK(text_bytes == raw.size(), where + ": text bytes of the file");
            FUZZ_CHECK(file.ended_at_ctrl_z() == (raw.size() < bytes.size()), where + ": the end at Ctrl-Z");

            const DrawingCount on_disk = count_drawing(drawing, kernel, 1 + std::uint64_t{plan_byte} * 61);
            FUZZ_CHECK(on_disk.opened && !on_disk.read_failed, where + " on disk: " + on_disk.error.message());
            FUZZ_CHECK(on_disk.text_ok() == (!nul && !lone_cr), where + " on disk: text");
            if (on_disk.text_ok()) {
                const DosModel model(bytes, 0);
                FUZZ_CHECK(on_disk.pieces == expected_pieces && on_disk.ended_at_ctrl_z == model.ctrl_z &&
                               on_disk.data_after_ctrl_z == model.data_after_ctrl_z,
                           where + " on disk: " + std::to_string(on_disk.pieces) + " pieces, not " +
                               std::to_string(expected_pieces) + ", or the Ctrl-Z");
            }
        }
        DosTextReader reader = DosTextReader::from_bytes(bytes);
        FUZZ_CHECK(count_pieces(reader) == expected_pieces, "count over the reader");
    }

    // In parts side by side.
    {
        auto table = std::make_unique<TemplateTable>(*start);
        const std::filesystem::path out_path = fuzz_dir() / "OUT.DXF";
        static DosTextWriter out; // its buffer used again, as the reader's above
        std::error_code error;
        FUZZ_CHECK(out.open(out_path, error), error.message());
        const PartsOutcome outcome = rewrite_in_parts(drawing, out, *table, nullptr, plan);
        FUZZ_CHECK(out.close(error), error.message());
        const std::string where =
            "in parts of " + std::to_string(plan.part_bytes) + " with " + std::to_string(plan.helpers) + " helpers";
        FUZZ_CHECK(outcome.ok(), where + ": " + outcome.error.message());
        check_same_bytes(read_bytes(out_path), expected, where);
        FUZZ_CHECK(outcome.pieces == expected_pieces,
                   where + ": " + std::to_string(outcome.pieces) + " pieces, not " + std::to_string(expected_pieces));
        check_table(*table, *expected_table, where);
    }

    // EDIT A DXF FILE without the screen, on its own copy of the drawing.
    const unsigned whole = shape / 30u % 8u; // 1: the way by content, 2: line by line, else none
    if (whole == 1 || whole == 2) {
        const std::filesystem::path copy = fuzz_file("EDIT.DXF", bytes);
        DrawingRewrite job(copy, plan);
        job.choose_way(whole == 1 ? WayChoice::ByContent : WayChoice::LineByLine);
        if (job.open() && job.count() > 0 && job.status() == RewriteStatus::Ok && job.way() == DrawingWay::LineByLine) {
            auto table = std::make_unique<TemplateTable>(*start);
            const RewriteResult result = job.run(*table, nullptr);
            const std::string where = whole == 1 ? "DrawingRewrite by content" : "DrawingRewrite line by line";
            FUZZ_CHECK(result.status == RewriteStatus::Ok, where + ": " + job.message());
            check_same_bytes(read_bytes(copy), expected, where);
            FUZZ_CHECK(result.pieces == expected_pieces, where + ": pieces");
            check_table(*table, *expected_table, where);
        } else {
            FUZZ_CHECK(whole == 1 || job.way() == DrawingWay::LineByLine,
                       "held to the line-by-line way, took the other");
        }
    }
    return 0;
}
