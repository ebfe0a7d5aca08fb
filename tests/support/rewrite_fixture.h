// Helpers shared by the rewrite tests (with the scratch directory of all the tests): templates
// written as rows, and drawings written as lines.
#pragma once

#include "dxf/line_by_line/layer_rewrite.h"
#include "table/template_table.h"
#include "tests/support/scratch_dir.h"

#include <array>
#include <filesystem>
#include <initializer_list>
#include <random>
#include <string>
#include <string_view>
#include <vector>

using Row = std::array<std::string_view, 6>; // FROM name, line type, colour; TO the same
TemplateTable make_table(std::initializer_list<Row> rows);

// Lines joined with CR LF, each one ended.
std::string dos_lines(std::initializer_list<std::string_view> lines);

// The engine over `text` (no carriage returns), fed in blocks cut at `cuts` (offsets).
std::string engine_rewrite(std::string_view text, TemplateTable& table, const std::vector<std::size_t>& cuts = {});
// The bytes of a file as the reader gives them: carriage returns dropped, cut at Ctrl-Z.
std::string as_text(std::string_view bytes);

// Random drawings over the vocabulary that matters: markers in both cases, names of the
// template in mixed case, colour fields of every width, long lines cut near every piece
// edge, empty lines, tails that look like markers; LF or CR LF, with or without a last line
// end.
// `extra` words join the vocabulary (each also in flipped case, one byte longer and one
// shorter), for templates of their own.
std::string random_drawing(std::mt19937& random, std::size_t lines, const std::vector<std::string>& extra = {});

// A template with long entries beside short ones: FROM names of 24, 25, 32 and 255 bytes (one
// in UTF-8), a line type of 40 and a colour of 30 bytes, TO values of up to 255 bytes; and
// the drawing lines that go with it for random_drawing (its names, line types, colour fields
// of several widths, and lines of 256 bytes and more that equal nothing).
TemplateTable long_entry_table();
std::vector<std::string> long_entry_words();

// Hears of the pieces it asks for in turn (0 once the list is done) and keeps the numbers told.
class RecordingObserver : public PieceObserver {
public:
    explicit RecordingObserver(std::vector<std::uint64_t> wanted) : wanted_(std::move(wanted)) {}
    std::uint64_t first_piece() override { return next(); }
    std::uint64_t before_piece(std::uint64_t piece_number) override
    {
        told.push_back(piece_number);
        return next();
    }
    std::vector<std::uint64_t> told;

private:
    std::uint64_t next() { return at_ < wanted_.size() ? wanted_[at_++] : 0; }
    std::vector<std::uint64_t> wanted_;
    std::size_t at_ = 0;
};

// A template of the drawing's own layers (made as START A NEW TEMPLATE makes it, in `scratch`),
// each sent elsewhere, so that every rule gets work; one row for layer 0 where the drawing
// gives none.
TemplateTable corpus_template(const std::filesystem::path& drawing, const std::filesystem::path& scratch);

#ifdef STRAVIKON_CORPUS_DIR
inline const std::filesystem::path corpus_dir = STRAVIKON_CORPUS_DIR;
#endif
