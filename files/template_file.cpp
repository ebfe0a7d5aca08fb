#include "files/template_file.h"

#include "platform/safe_file.h"

#include <algorithm>
#include <string>

ReadEntriesResult read_entries(DosTextReader& file, TemplateTable& table)
{
    ReadEntriesResult result;
    TextPiece piece;
    int index = 0;
    while (file.read_piece(piece)) {
        if (index == table_slots) {
            // The table is full: the rest of the file is left unread rather than written
            // past the last slot.
            result.truncated = true;
            break;
        }
        table.store(index, piece.text);
        ++index;
    }
    result.read_failed = file.read_failed();
    file.close();
    result.entries = index;
    table.entry_count = static_cast<std::int16_t>(index);
    return result;
}

namespace {

TemplateFileResult read_file(const std::filesystem::path& path, TemplateTable& table)
{
    TemplateFileResult result;
    DosTextReader file;
    if (!file.open(path, result.error)) {
        result.status = TemplateFileStatus::NotPresent;
        return result;
    }
    result.read = read_entries(file, table);
    if (result.read.read_failed) {
        result.status = TemplateFileStatus::ReadFailed;
        result.error = file.read_error();
    }
    return result;
}

} // namespace

TemplateFileResult read_layer_list(const std::filesystem::path& layer_list, TemplateTable& table)
{
    TemplateFileResult result = read_file(layer_list, table);
    if (result.status != TemplateFileStatus::NotPresent) {
        std::error_code ignored;
        std::filesystem::remove(layer_list, ignored);
    }
    return result;
}

TemplateFileResult load_template_file(const std::filesystem::path& path, TemplateTable& table)
{
    return read_file(path, table);
}

TemplateFileResult save_template_file(const std::filesystem::path& path, const TemplateTable& table)
{
    TemplateFileResult result;
    // A hidden name beside the template, so that the rename over it stays on one file system
    // and a user's own file is not taken for scratch.
    SafeReplace replace(path, "." + path.filename().string());
    if (!replace.begin(result.error)) {
        result.status = TemplateFileStatus::WriteFailed;
        return result;
    }
    const int count = std::clamp<int>(table.entry_count, 0, table_slots);
    DosTextWriter& out = replace.out();
    for (int i = 0; i < count && !out.failed(); ++i) {
        out.write(table.text(i));
        out.write("\n");
    }
    if (!replace.commit(result.error)) {
        result.status = TemplateFileStatus::WriteFailed;
    }
    return result;
}
