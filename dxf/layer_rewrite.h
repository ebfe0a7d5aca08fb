// Applying the template to a DXF drawing: the drawing is copied piece by piece with layer
// names, layer-table colours and line types translated, entity overrides on translated layers
// dropped and every other line in capitals. The engine draws nothing; progress goes to a
// PieceObserver. The drawing is replaced safely: the rewritten copy "TESTER.CT2" is written
// beside it, checked, put on disk and renamed over it in one step; on any failure the drawing
// stays byte for byte as it was and the scratch file is removed.
#pragma once

#include "grid/template_table.h"
#include "platform/dos_text.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

inline constexpr const char* scratch_file_name = "TESTER.CT2";

// Told before a given piece (numbered from 1) is handled. The engine asks first_piece() once,
// then calls before_piece(n) when piece n comes up, and before_piece returns the number of the
// next piece it wants to hear of; 0 means none. This keeps the engine's inner loop free of a
// call per piece while the display still advances at exactly the pieces it asks for.
class PieceObserver {
public:
    virtual ~PieceObserver() = default;
    virtual std::uint64_t first_piece() = 0;
    virtual std::uint64_t before_piece(std::uint64_t piece_number) = 0;
};

// Where the rewritten text goes. DosTextWriter-like: write() turns '\n' into CR LF.
class TextSink {
public:
    virtual ~TextSink() = default;
    virtual void write(std::string_view text) = 0;
};

// The main pass over an open drawing: every piece until the end of the text. Updates the table
// (TO names and TO line types written are upper-cased in it). Exactly the piece-by-piece
// algorithm, worked on large blocks.
void rewrite_layers(DosTextReader& drawing, TextSink& out, TemplateTable& table,
                    PieceObserver* observer);

enum class RewriteStatus {
    Ok,
    NotPresent,     // the drawing could not be opened (missing, a directory, unreadable)
    BinaryDxf,      // "AutoCAD Binary DXF": rewriting it as text would destroy it
    DataAfterCtrlZ, // a Ctrl-Z with drawing data after it: the rewrite would cut it short
    NotText,        // NUL bytes, or carriage returns without line feeds: not a DXF text file
    ReadFailed,
    CreateFailed,   // the scratch file could not be created
    WriteFailed,    // a write, the flush to disk or the close failed (a full disk, say)
    RenameFailed,   // the scratch file could not take the drawing's name
};

struct RewriteResult {
    RewriteStatus status = RewriteStatus::Ok;
    std::error_code error;       // the system's reason, where there is one
    std::uint64_t pieces = 0;    // pieces handled by the main pass
};

// The short text shown on the message strip in place of "!!!  DONE  !!!" (at most 30
// characters, in the style of the other status lines), and a longer one for a terminal.
std::string_view rewrite_status_line(RewriteStatus status);
std::string rewrite_status_message(const RewriteResult& result);

// EDIT A DXF FILE without the screen, in the order the screen shows it. Use as:
//   DrawingRewrite job(path); if (!job.open()) ... ; job.count(); ...; job.run(table, observer)
class DrawingRewrite {
public:
    explicit DrawingRewrite(std::filesystem::path drawing);

    // Opens the drawing and checks that it is a DXF text file that can be rewritten whole.
    // False with status() set when it is not.
    bool open();
    // The counting pass: the number of pieces of the drawing, as the main pass will read them.
    std::uint64_t count();
    // The main pass into the scratch file beside the drawing, then the safe replacement.
    RewriteResult run(TemplateTable& table, PieceObserver* observer);

    RewriteStatus status() const { return result_.status; }
    const RewriteResult& result() const { return result_; }

private:
    std::filesystem::path drawing_;
    RewriteResult result_;
    std::uint64_t line_count_ = 0;
};
