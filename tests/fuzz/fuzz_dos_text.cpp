// The DOS text reader: every way of reading the same bytes, from memory and from a file, agrees
// with the others and with the rules written plainly (DosModel). The file is read by pieces,
// by blocks, by raw blocks with and without a helper reading ahead, and by file blocks, and by
// pieces on a descriptor the caller holds; a reader of pieces is moved to another part way, as
// the screens hand readers on.
#include "platform/dos_text.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstdint>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

enum class Way { Pieces, Blocks, RawBlocks, RawAhead, FileBlocks };

const char* name_of(Way way)
{
    switch (way) {
    case Way::Pieces:
        return "pieces";
    case Way::Blocks:
        return "blocks";
    case Way::RawBlocks:
        return "raw blocks";
    case Way::RawAhead:
        return "raw blocks read ahead";
    case Way::FileBlocks:
        return "file blocks";
    }
    return "?";
}

std::string piece_text(std::string_view text, bool newline)
{
    return "'" + shown(text) + (newline ? "' + newline" : "'");
}

void check_pieces(DosTextReader& reader, const DosModel& model, const std::string& where)
{
    TextPiece piece;
    std::size_t n = 0;
    static DosTextReader moved; // kept, as the readers are (see below)
    DosTextReader* from = &reader;
    while (from->read_piece(piece)) {
        FUZZ_CHECK(n < model.pieces.size(), where + ": a piece past the end: " + shown(piece.text));
        const DosModel::Piece& want = model.pieces[n];
        FUZZ_CHECK(piece.text == want.text && piece.newline == want.newline,
                   where + ": piece " + std::to_string(n) + " is " + piece_text(piece.text, piece.newline) + ", not " +
                       piece_text(want.text, want.newline));
        ++n;
        if (n == 1) {
            moved = std::move(reader); // the rest from the reader it was moved to
            from = &moved;
            FUZZ_CHECK(!reader.is_open(), where + ": a moved-from reader is still open");
        }
    }
    if (from == &moved) {
        reader = std::move(moved); // the buffer goes back for the next run
        from = &reader;
    }
    FUZZ_CHECK(n == model.pieces.size(),
               where + ": " + std::to_string(n) + " pieces of " + std::to_string(model.pieces.size()));
    FUZZ_CHECK(!from->read_failed(), where + ": " + from->read_error().message());
    FUZZ_CHECK(from->ended_at_ctrl_z() == model.ctrl_z, where + ": the end at Ctrl-Z");
    FUZZ_CHECK(from->data_after_ctrl_z() == model.data_after_ctrl_z, where + ": data after Ctrl-Z");
}

void check_blocks(DosTextReader& reader, Way way, const DosModel& model, std::size_t file_size,
                  const std::string& bytes, bool from_file)
{
    const std::string where = std::string(from_file ? "file, " : "memory, ") + name_of(way);
    if (way == Way::Pieces) {
        check_pieces(reader, model, where);
        return;
    }
    if (way == Way::RawAhead) {
        reader.read_ahead();
    }
    std::string joined;
    std::string_view block;
    while (true) {
        bool more = false;
        switch (way) {
        case Way::Blocks:
            more = reader.read_block(block);
            break;
        case Way::RawBlocks:
        case Way::RawAhead:
            more = reader.read_raw_block(block);
            break;
        default:
            more = reader.read_file_block(block);
            break;
        }
        if (!more) {
            break;
        }
        FUZZ_CHECK(!block.empty(), where + ": an empty block");
        joined.append(block);
    }
    FUZZ_CHECK(!reader.read_failed(), where + ": " + reader.read_error().message());
    // From memory the carriage returns are gone on arrival and the bytes end at the Ctrl-Z:
    // every way gives the text.
    std::string expected = model.text;
    if (from_file && (way == Way::RawBlocks || way == Way::RawAhead)) {
        expected = model.raw_text;
    } else if (from_file && way == Way::FileBlocks) {
        expected = bytes;
    }
    FUZZ_CHECK(joined == expected, where + ": gave '" + shown(joined) + "', not '" + shown(expected) + "'");
    if (way == Way::FileBlocks) {
        if (from_file) {
            FUZZ_CHECK(reader.raw_bytes_read() == file_size, where + ": bytes read");
        }
        return; // ended_at_ctrl_z knows nothing of a reader of file blocks
    }
    FUZZ_CHECK(reader.ended_at_ctrl_z() == model.ctrl_z, where + ": the end at Ctrl-Z");
    FUZZ_CHECK(reader.data_after_ctrl_z() == model.data_after_ctrl_z, where + ": data after Ctrl-Z");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes = shaped_bytes(data, size);
    const DosModel model(bytes);
    const std::filesystem::path path = fuzz_file("TEXT.TXT", bytes);
    // The file's readers are opened again for every input, as a program opens one reader on
    // file after file: their buffers are used again, and the runs spend their time reading
    // rather than having the system hand out fresh pages.
    static DosTextReader readers[5];
    for (Way way : {Way::Pieces, Way::Blocks, Way::RawBlocks, Way::RawAhead, Way::FileBlocks}) {
        DosTextReader memory = DosTextReader::from_bytes(bytes);
        check_blocks(memory, way, model, bytes.size(), bytes, false);

        DosTextReader& file = readers[static_cast<int>(way)];
        std::error_code error;
        FUZZ_CHECK(file.open(path, error), error.message());
        check_blocks(file, way, model, bytes.size(), bytes, true);
    }

    // On a descriptor the caller keeps (a drawing held under its lock), read from the file's
    // first byte wherever the descriptor stands.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    FUZZ_CHECK(fd >= 0, "open");
    char skipped[7];
    FUZZ_CHECK(::read(fd, skipped, sizeof skipped) >= 0, "read");
    static DosTextReader on_descriptor;
    std::error_code error;
    FUZZ_CHECK(on_descriptor.open_descriptor(fd, error), error.message());
    check_pieces(on_descriptor, model, "descriptor, pieces");
    on_descriptor.close();
    ::close(fd);
    return 0;
}
