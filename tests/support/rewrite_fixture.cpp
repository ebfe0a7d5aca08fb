/*
 * Builds the templates and drawing texts that the rewrite tests use, and runs the rewrite engine
 * over them. Rows of six entries become one flat table in make_table, which also serves the
 * long-entry template and the fallback row of corpus_template. The same long names go into that
 * template and into the words for random_drawing, so that random lines can match its entries.
 * Random text draws only on the caller's generator, so a test repeats a drawing by seeding it the
 * same way.
 */
#include "tests/support/rewrite_fixture.h"

#include "dxf/drawing_scan.h"
#include "dxf/line_by_line/layer_rewrite.h"
#include "platform/dos_text.h"

#include <algorithm>

TemplateTable make_table(std::initializer_list<Row> rows)
{
    TemplateTable table;
    int i = 0;
    for (const Row& row : rows) {
        for (std::string_view entry : row) {
            // Entries lie one after another, six to a row, so the first entry of the second row
            // lands in slot 6.
            table.store(i++, entry);
        }
    }
    // This counts entries, not rows: two rows give 12.
    table.entry_count = static_cast<std::int16_t>(i);
    return table;
}

std::string dos_lines(std::initializer_list<std::string_view> lines)
{
    std::string out;
    for (std::string_view line : lines) {
        out.append(line);
        out.append("\r\n");
    }
    return out;
}

std::string engine_rewrite(std::string_view text, TemplateTable& table, const std::vector<std::size_t>& cuts)
{
    StringSink sink;
    BlockRewriter engine(sink, table, nullptr);
    std::size_t at = 0;
    for (std::size_t cut : cuts) {
        cut = std::min(cut, text.size());
        // A cut that is zero, repeated or behind the last one is skipped, and one past the end
        // counts as the end. For ten bytes and cuts 3, 3, 99 the blocks are bytes 0-2, bytes 3-9
        // and then the empty tail fed after the loop.
        if (cut > at) {
            engine.feed(text.substr(at, cut - at));
            at = cut;
        }
    }
    engine.feed(text.substr(at));
    engine.finish();
    return sink.bytes();
}

std::string as_text(std::string_view bytes)
{
    DosTextReader reader = DosTextReader::from_bytes(std::string(bytes));
    std::string text;
    std::string_view block;
    while (reader.read_block(block)) {
        text.append(block);
    }
    return text;
}

std::string random_drawing(std::mt19937& random, std::size_t lines, const std::vector<std::string>& extra)
{
    // A word listed more than once is drawn more often: the "  8" marker stands here three times,
    // "  0" once.
    static const std::vector<std::string> vocabulary{
        "  8",    "  8", "  8", " 62",   " 62",   "  6",   "  6",   "LAYER", "layer",  "$CLAYER", "  0",
        "  2",    " 70", " 10", "WALLS", "walls", "Doors", "DOORS", "WALL",  "DASHED", "center",  "     1",
        "     5", "  7", "1",   "5",     "    5", "",      "L",     "notes", "LINE",   "ENTITIES"};
    // The extra words go into a copy, because the static list is shared by all calls.
    std::vector<std::string> words = vocabulary;
    for (const std::string& word : extra) {
        std::string flipped = word;
        for (char& c : flipped) {
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
                // Flipping bit 0x20 swaps the case of an ASCII letter ('A' 0x41, 'a' 0x61). The
                // range test above keeps digits, signs and UTF-8 bytes as they are.
                c = static_cast<char>(c ^ 0x20);
            }
        }
        // "WALL" adds WALL twice, then wall, WALLx and WAL: the near misses must not be taken for
        // the name itself.
        words.insert(words.end(), {word, word, flipped, word + "x", word.substr(0, word.size() - 1)});
    }
    const bool dos = random() % 2 == 0;
    std::string out;
    std::uniform_int_distribution<std::size_t> pick(0, words.size() - 1);
    for (std::size_t i = 0; i < lines; ++i) {
        std::string line;
        if (random() % 12 == 0) {
            std::size_t length = 20 + random() % 40;
            for (std::size_t j = 0; j < length; ++j) {
                line.push_back(static_cast<char>('a' + random() % 26));
            }
            if (random() % 3 == 0) {
                // The new length is 23, 24, 47 or 48, and a shorter line is filled up with NUL
                // bytes. A word added below therefore starts right at such an offset.
                line.resize(24 * (1 + random() % 2) - random() % 2);
                if (random() % 2 == 0) {
                    line += words[pick(random)];
                }
            }
        } else {
            line = words[pick(random)];
        }
        out += line;
        if (i + 1 < lines || random() % 2 == 0) {
            out += dos ? "\r\n" : "\n";
        }
    }
    return out;
}

namespace {

std::string pattern(std::size_t n, std::string_view letters)
{
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        // The step of 7 visits all the letters of an eight-letter set before repeating; 24 bytes
        // of "abcXYZ-_" begin "a_-Z".
        out.push_back(letters[(i * 7 + n) % letters.size()]);
    }
    return out;
}

const std::string name24 = pattern(24, "abcXYZ-_");
const std::string name25 = pattern(25, "qrsTUV$0");
const std::string xref = "xref-Bishop-Overland-08$0$A-WALL";
const std::string cyrillic =
    "\xd0\xa1\xd1\x82\xd0\xb5\xd0\xbd\xd1\x8b-\xd0\x9d\xd0\xb5\xd1\x81\xd1\x83\xd1\x89\xd0\xb8\xd0\xb5";
const std::string name255 = pattern(255, "LmNoP01-");
const std::string line_type40 = pattern(40, "dashDOT_");
const std::string colour30 = "000000000000000000000000000005";

} // namespace

TemplateTable long_entry_table()
{
    // With seven letters the step of 7 returns to the same one, index 255 % 7 = 3, so this is the
    // letter 'o' 255 times.
    const std::string to255 = pattern(255, "ToLong-");
    const std::string to100 = pattern(100, "lineTYPE");
    // A row holds only views. Strings built in place, such as xref + "-NEW", live until this
    // statement ends, so the rows can't be moved into a variable of their own.
    return make_table({
        {"WALLS", "DASHED", "1", "W2", "H2", "3"},
        {name24, "CONTINUOUS", "7", to255, "dashed", "2"},
        {name25, line_type40, "1", "short25", to100, "4"},
        {xref, "DASHED", colour30, xref + "-NEW", line_type40, std::string(40, '9')},
        {cyrillic, line_type40, "5", cyrillic + "-2", "x", colour30},
        {name255, "center", "7", "n255", to255, "6"},
    });
}

std::vector<std::string> long_entry_words()
{
    return {name24,
            name25,
            xref,
            cyrillic,
            name255,
            name255 + "z",
            std::string(300, 'q'),
            line_type40,
            std::string(3, ' ') + colour30,
            std::string(1, ' ') + colour30,
            std::string(260, ' ') + "5",
            std::string(30, ' ') + "1",
            "  " + std::string(24, 'k')};
}

TemplateTable corpus_template(const std::filesystem::path& drawing, const std::filesystem::path& scratch)
{
    class Quiet : public ScanObserver {};
    TemplateTable table;
    Quiet quiet;
    new_template_from_drawing(drawing, scratch, table, quiet);
    // Only complete rows are changed: with 10 entries k stops after 0, with 12 after 1. The name
    // in slot 6 * k is read, not replaced, so WALLS is sent to new_WALLS.
    for (int k = 0; 6 * k + 5 < table.entry_count; ++k) {
        table.store(6 * k + 3, "new_" + std::string(table.text(6 * k)));
        table.store(6 * k + 4, "dashdot");
        table.store(6 * k + 5, std::to_string(k % 300));
    }
    if (table.entry_count == 0) {
        table = make_table({{"0", "CONTINUOUS", "7", "zero", "hidden", "1"}});
    }
    return table;
}
