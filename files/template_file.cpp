#include "files/template_file.h"

#include "platform/safe_file.h"

#include <algorithm>
#include <memory>
#include <string>

namespace {

// Lines of a DOS text file, whole, from the reader's pieces: a piece that ends without a
// newline is continued by the next one, up to the end of the text.
class LineReader {
public:
    explicit LineReader(DosTextReader& file) : file_(file) {}

    // The next line, false at the end of the text. A line over 255 bytes comes back with
    // too_long set and its text cut; the rest of it is not read.
    bool next(std::string_view& line, bool& too_long)
    {
        TextPiece piece;
        if (!file_.read_piece(piece)) {
            return false;
        }
        too_long = false;
        if (piece.newline) {
            line = piece.text; // a line under 24 bytes: one piece, no copy
            return true;
        }
        line_.assign(piece.text);
        while (file_.read_piece(piece)) {
            line_.append(piece.text);
            if (line_.size() > static_cast<std::size_t>(entry_capacity)) {
                too_long = true;
                break;
            }
            if (piece.newline) {
                break;
            }
        }
        line = line_;
        return true;
    }

private:
    DosTextReader& file_;
    std::string line_;
};

} // namespace

ReadEntriesResult read_entries(DosTextReader& file, TemplateTable& table)
{
    ReadEntriesResult result;
    // The lines go to a copy first, so that a line over 255 bytes found late in the file
    // leaves the table as it was. The copy starts as the table: the slots past the new end
    // keep their texts, as after any load.
    auto incoming = std::make_unique<TemplateTable>(table);
    LineReader lines(file);
    std::string_view line;
    bool too_long = false;
    int index = 0;
    while (lines.next(line, too_long)) {
        if (index == table_slots) {
            // The table is full: the rest of the file is left unread rather than written
            // past the last slot.
            result.truncated = true;
            break;
        }
        if (too_long) {
            result.long_line = index + 1;
            break;
        }
        incoming->store(index, line);
        ++index;
    }
    result.read_failed = file.read_failed();
    file.close();
    if (result.long_line != 0) {
        result.truncated = false;
        return result;
    }
    result.entries = index;
    incoming->entry_count = static_cast<std::int16_t>(index);
    table = std::move(*incoming);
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
    if (result.read.long_line != 0) {
        result.status = TemplateFileStatus::LineTooLong;
    } else if (result.read.read_failed) {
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

TemplateFileResult save_template_file(const std::filesystem::path& path, const TemplateTable& table, ReplaceMode mode)
{
    TemplateFileResult result;
    // A hidden name beside the template, so that the rename over it stays on one file system
    // and a user's own file is not taken for scratch.
    SafeReplace replace(path, "." + path.filename().string(), mode);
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
