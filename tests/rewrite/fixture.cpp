/*
 * Builds inputs for the rewrite tests and runs the rewriting engine and the text reader over
 * strings in memory. Rows become a template table and lines become file bytes; as_text turns such
 * bytes into the text the reader delivers, which is the form engine_rewrite takes.
 */
#include "tests/rewrite/fixture.h"

#include "dxf/layer_rewrite.h"
#include "platform/dos_text.h"


TemplateTable make_table(std::initializer_list<Row> rows)
{
    TemplateTable table;
    int i = 0;
    for (const Row& row : rows) {
        for (std::string_view entry : row) {
            // The index runs on across rows, so the second row starts at entry 6.
            table.store(i++, entry);
        }
    }
    // Counts entries, not rows: two rows give 12.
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

std::string engine_rewrite(std::string_view text, TemplateTable& table,
                           const std::vector<std::size_t>& cuts)
{
    StringSink sink;
    BlockRewriter engine(sink, table, nullptr);
    std::size_t at = 0;
    for (std::size_t cut : cuts) {
        // Cuts past the end are clamped and repeated ones skipped. With 10 characters and cuts 4,
        // 4, 20 the blocks are 0-4 and 4-10, then an empty last feed.
        cut = std::min(cut, text.size());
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
