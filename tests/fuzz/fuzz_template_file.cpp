// The template file: loading it from a file and reading the same bytes from memory give the
// same entries, those the DOS text rules give (one entry a line, whatever its length, at most
// 2400; a line over 255 bytes refuses the whole file and leaves the table as it was); saving
// them writes one line an entry, and loading that again gives them back.
#include "files/template_file.h"
#include "platform/dos_text.h"
#include "table/template_table.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/scratch_dir.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// The entries a table holds after a load, and whether the file held more.
struct Loaded {
    std::vector<std::string> entries;
    bool truncated = false;
};

void check_table(const TemplateTable& table, const Loaded& expected, const std::string& where)
{
    FUZZ_CHECK(table.entry_count == static_cast<int>(expected.entries.size()),
               where + ": " + std::to_string(table.entry_count) + " entries, not " +
                   std::to_string(expected.entries.size()));
    for (std::size_t i = 0; i < expected.entries.size(); ++i) {
        FUZZ_CHECK(table.text(static_cast<int>(i)) == expected.entries[i],
                   where + ": entry " + std::to_string(i) + " is '" + shown(table.text(static_cast<int>(i))) +
                       "', not '" + shown(expected.entries[i]) + "'");
    }
    // Slots past the entries keep what they held: here, nothing.
    if (expected.entries.size() < static_cast<std::size_t>(table_slots)) {
        FUZZ_CHECK(table.text(static_cast<int>(expected.entries.size())).empty(), where + ": the slot after the last");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes = shaped_bytes(data, size);
    // The lines, plainly: the text cut at each newline, a last line without one counted where
    // it holds anything. A slot holds a terminated text: an entry with a NUL byte ends there.
    const DosModel model(bytes, 0);
    std::vector<std::string> lines;
    int long_line = 0;
    bool truncated = false;
    for (std::size_t at = 0; at < model.text.size();) {
        std::size_t end = model.text.find('\n', at);
        if (end == std::string::npos) {
            end = model.text.size();
        }
        const std::string_view line = std::string_view(model.text).substr(at, end - at);
        at = end + 1;
        if (lines.size() == static_cast<std::size_t>(table_slots)) {
            truncated = true;
            break;
        }
        if (line.size() > static_cast<std::size_t>(entry_capacity)) {
            long_line = static_cast<int>(lines.size()) + 1;
            break;
        }
        lines.emplace_back(line.substr(0, line.find('\0')));
    }
    if (long_line != 0) {
        lines.clear(); // nothing is loaded
    }
    const Loaded expected{lines, truncated};

    auto from_file = std::make_unique<TemplateTable>();
    const std::filesystem::path path = fuzz_file("PLAN.TMP", bytes);
    const TemplateFileResult loaded = load_template_file(path, *from_file);
    if (long_line != 0) {
        FUZZ_CHECK(loaded.status == TemplateFileStatus::LineTooLong && loaded.read.long_line == long_line,
                   "load: the line over 255 bytes is line " + std::to_string(long_line) + ", not " +
                       std::to_string(loaded.read.long_line));
    } else {
        FUZZ_CHECK(loaded.status == TemplateFileStatus::Ok, "load: " + loaded.error.message());
    }
    FUZZ_CHECK(loaded.read.truncated == expected.truncated, "load: truncated");
    check_table(*from_file, expected, "file");

    auto from_memory = std::make_unique<TemplateTable>();
    DosTextReader memory = DosTextReader::from_bytes(bytes);
    const ReadEntriesResult in_memory = read_entries(memory, *from_memory);
    FUZZ_CHECK(in_memory.truncated == expected.truncated && !in_memory.read_failed && in_memory.long_line == long_line,
               "memory: result");
    check_table(*from_memory, expected, "memory");
    if (long_line != 0) {
        return 0;
    }

    // Saved: "%s\n" an entry, DOS line ends; loaded again, the same entries.
    const std::filesystem::path saved = fuzz_dir() / "SAVED.TMP";
    const TemplateFileResult save = save_template_file(saved, *from_file);
    FUZZ_CHECK(save.status == TemplateFileStatus::Ok, "save: " + save.error.message());
    std::string written;
    for (const std::string& entry : expected.entries) {
        written += entry + "\r\n";
    }
    FUZZ_CHECK(read_bytes(saved) == written, "saved bytes '" + shown(read_bytes(saved)) + "'");
    auto reloaded = std::make_unique<TemplateTable>();
    const TemplateFileResult load_again = load_template_file(saved, *reloaded);
    FUZZ_CHECK(load_again.status == TemplateFileStatus::Ok, "load again: " + load_again.error.message());
    check_table(*reloaded, Loaded{expected.entries, false}, "saved and loaded again");
    return 0;
}
