// The template file: loading it from a file and reading the same bytes from memory give the
// same entries, those the DOS text rules give (one entry a read, at most 2400); saving them
// writes one line an entry, and loading that again gives them back (an entry of 24
// characters, which fills a read without its newline, comes back followed by an empty one).
#include "files/template_file.h"
#include "grid/template_table.h"
#include "platform/dos_text.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/scratch_dir.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// The entries a table holds after loading `entries` in order: the first 2400.
struct Loaded {
    std::vector<std::string> entries;
    bool truncated = false;
};

Loaded first_slots(std::vector<std::string> entries)
{
    Loaded loaded;
    if (entries.size() > static_cast<std::size_t>(table_slots)) {
        entries.resize(static_cast<std::size_t>(table_slots));
        loaded.truncated = true;
    }
    loaded.entries = std::move(entries);
    return loaded;
}

void check_table(const TemplateTable& table, const Loaded& expected, const std::string& where)
{
    FUZZ_CHECK(table.entry_count == static_cast<int>(expected.entries.size()),
               where + ": " + std::to_string(table.entry_count) + " entries, not " +
                   std::to_string(expected.entries.size()));
    for (std::size_t i = 0; i < expected.entries.size(); ++i) {
        FUZZ_CHECK(table.text(static_cast<int>(i)) == expected.entries[i],
                   where + ": entry " + std::to_string(i) + " is '" +
                       shown(table.text(static_cast<int>(i))) + "', not '" + shown(expected.entries[i]) + "'");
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
    // One read past what the table holds shows that the file held more.
    const DosModel model(bytes, table_slots + 1);
    // A slot holds a terminated text: an entry with a NUL byte in it ends there.
    std::vector<std::string> read;
    for (const DosModel::Piece& piece : model.pieces) {
        read.emplace_back(piece.text.substr(0, piece.text.find('\0')));
    }
    const Loaded expected = first_slots(read);

    auto from_file = std::make_unique<TemplateTable>();
    const std::filesystem::path path = fuzz_file("PLAN.TMP", bytes);
    const TemplateFileResult loaded = load_template_file(path, *from_file);
    FUZZ_CHECK(loaded.status == TemplateFileStatus::Ok, "load: " + loaded.error.message());
    FUZZ_CHECK(loaded.read.truncated == expected.truncated, "load: truncated");
    FUZZ_CHECK(loaded.read.entries == from_file->entry_count, "load: entries counted");
    check_table(*from_file, expected, "file");

    auto from_memory = std::make_unique<TemplateTable>();
    DosTextReader memory = DosTextReader::from_bytes(bytes);
    const ReadEntriesResult in_memory = read_entries(memory, *from_memory);
    FUZZ_CHECK(in_memory.truncated == expected.truncated && !in_memory.read_failed, "memory: result");
    check_table(*from_memory, expected, "memory");

    // Saved: "%s\n" an entry, DOS line ends.
    const std::filesystem::path saved = fuzz_dir() / "SAVED.TMP";
    const TemplateFileResult save = save_template_file(saved, *from_file);
    FUZZ_CHECK(save.status == TemplateFileStatus::Ok, "save: " + save.error.message());
    std::string written;
    std::vector<std::string> again;
    for (const std::string& entry : expected.entries) {
        written += entry + "\r\n";
        again.push_back(entry);
        if (entry.size() == piece_limit) {
            again.emplace_back(); // its newline is a read of its own
        }
    }
    FUZZ_CHECK(read_bytes(saved) == written, "saved bytes '" + shown(read_bytes(saved)) + "'");
    auto reloaded = std::make_unique<TemplateTable>();
    const TemplateFileResult load_again = load_template_file(saved, *reloaded);
    FUZZ_CHECK(load_again.status == TemplateFileStatus::Ok, "load again: " + load_again.error.message());
    check_table(*reloaded, first_slots(again), "saved and loaded again");
    return 0;
}
