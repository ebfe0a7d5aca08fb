// stravikon-batch: the operations of the program without its window, over the same engines,
// for scripts and for drawings by the dozen. The interactive program keeps no command line.
#include "app/cli_info.h"
#include "dxf/layer_rewrite.h"
#include "dxf/layer_scanner.h"
#include "files/input_kind.h"
#include "files/template_file.h"
#include "files/template_print.h"
#include "grid/template_table.h"
#include "platform/dos_text.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#ifndef STRAVIKON_VERSION
// Printed by --version when the build does not define a version.
#define STRAVIKON_VERSION "unknown"
#endif

namespace {

// The last paragraph of help_text tells users what these three values mean, so a change here needs
// one there.
constexpr int exit_ok = 0;
constexpr int exit_failed = 1;
constexpr int exit_usage = 2;

// Printed on two occasions: by usage_error after its message, and at the head of the --help text.
constexpr const char* usage_text =
    "Usage: stravikon-batch new [--force] DRAWING TEMPLATE\n"
    "       stravikon-batch apply TEMPLATE DRAWING...\n"
    "       stravikon-batch print TEMPLATE\n"
    "       stravikon-batch --help | --version\n";

// Follows usage_text and an empty line in the output of --help; it does not repeat the forms of
// the commands.
constexpr const char* help_text =
    "Make, apply and print STRAVIKON layer translation templates.\n"
    "\n"
    "  new DRAWING TEMPLATE       write the template of the drawing's LAYER\n"
    "                             table, as START A NEW TEMPLATE then SAVE THIS\n"
    "                             TEMPLATE does; --force writes over a file that\n"
    "                             is not a template\n"
    "  apply TEMPLATE DRAWING...  rewrite each drawing in place, as EDIT A DXF\n"
    "                             FILE does; a drawing is replaced only once its\n"
    "                             copy is complete\n"
    "  print TEMPLATE             write the printed listing to standard output\n"
    "  --group-codes              with new and apply: read every drawing by group\n"
    "                             code (today's DXF: names whole, case kept, only\n"
    "                             the layers' tags changed)\n"
    "  --line-by-line             with new and apply: read every drawing line by\n"
    "                             line, as R12 drawings always were read (without\n"
    "                             either, each drawing's content decides)\n"
    "  -h, --help                 show this help and exit\n"
    "  --version                  show the version and exit\n"
    "\n"
    "Names are paths; where the exact path does not exist, the file name is looked\n"
    "up in its directory ignoring case.\n"
    "\n"
    "Exit status: 0 on success, 1 when a file could not be read or a drawing could\n"
    "not be rewritten (or this help could not be written), 2 on a usage error.\n";

// Messages go to standard error, so the listing that print sends to standard output can be
// redirected without them.
void complain(const std::string& text)
{
    std::fprintf(stderr, "stravikon-batch: %s\n", text.c_str());
}

// Returns the status as well as printing, so that a caller can end with "return usage_error(...)".
int usage_error(const std::string& text)
{
    complain(text);
    std::fputs(usage_text, stderr);
    std::fputs("Try 'stravikon-batch --help' for more information.\n", stderr);
    return exit_usage;
}

// The path as given when it exists; otherwise its file name looked up ignoring case.
std::filesystem::path resolve(std::string_view given)
{
    const std::filesystem::path path{std::string(given)};
    std::error_code error;
    // symlink_status looks at the link itself, so a symbolic link whose target is gone still
    // counts as existing and is not looked up under another name. A path ending in a slash has no
    // file name to look up and is returned as given.
    if (std::filesystem::exists(std::filesystem::symlink_status(path, error)) || !path.has_filename()) {
        return path;
    }
    // A bare name has no parent path, so the current directory is searched. The return below then
    // takes the directory off again, and a bare name gives a bare name.
    const std::filesystem::path directory = path.has_parent_path() ? path.parent_path() : ".";
    const std::filesystem::path found = resolve_dos_name(path.filename().string(), directory);
    return path.has_parent_path() ? found : found.filename();
}

// The system's reason is added only when there is one, so a failure without an error code does not
// end in a stray colon.
std::string with_reason(const std::string& text, std::error_code error)
{
    return error ? text + ": " + error.message() : text;
}

// Fills the table and tells the user of any trouble itself, so callers need only return on false.
// The table's contents are not to be used after a false.
bool load(const std::string& name, TemplateTable& table)
{
    const TemplateFileResult result = load_template_file(resolve(name), table);
    switch (result.status) {
    case TemplateFileStatus::Ok:
        // A file can be read without error and still be no template, so its contents are checked
        // before the table is accepted.
        if (check_template(table, result.read.entries)) {
            complain(name + ": not a template (it holds a drawing, or not whole rows of six lines); nothing was done");
            return false;
        }
        // Too many entries bring a warning, not a failure: the template is used with what fitted.
        if (result.read.truncated) {
            complain(name + ": more than 2400 entries; the first 2400 were used");
        }
        return true;
    case TemplateFileStatus::NotPresent:
        complain(with_reason("cannot open template " + name, result.error));
        return false;
    case TemplateFileStatus::LineTooLong:
        complain("template " + name + ": line " + std::to_string(result.read.long_line) +
                 " is longer than 255 bytes; nothing was loaded");
        return false;
    default:
        complain(with_reason("reading template " + name + " failed", result.error));
        return false;
    }
}

// Stands in where an observer has to be passed but there is nothing to show; it overrides nothing.
class NoScreen : public ScanObserver {};

// The way every drawing of the run goes, where an option forces one.
WayChoice way_choice = WayChoice::ByContent;

// Checks both files, scans the drawing into the table by way of a temporary directory, and writes
// the template last. Failures up to then leave the template's file untouched.
int make_new(const std::string& drawing, const std::string& template_name, bool force)
{
    // A drawing in the wrong place, or a template about to be written over something else,
    // is refused before anything is made.
    if (same_file(resolve(drawing), resolve(template_name))) {
        complain(drawing + " and " + template_name + " are the same file; nothing was written");
        return exit_failed;
    }
    // Only these two refusals end the run here. Any other error, such as a drawing that cannot be
    // opened, is left to the scan, whose status gives the message.
    const std::error_code drawing_check = check_drawing_file(resolve(drawing));
    if (drawing_check == FileRefusal::NotRegular || drawing_check == FileRefusal::NotDrawing) {
        complain(drawing + ": " + drawing_check.message() + "; nothing was written");
        return exit_failed;
    }
    // With force the check is not made at all, and an empty error code stands for agreement. The
    // test for one and the same file comes earlier and holds even with force.
    const std::error_code target_check = force ? std::error_code{} : check_template_target(resolve(template_name));
    if (target_check) {
        complain(template_name + ": " + target_check.message() +
                 "; it is left as it is (give --force to write over it)");
        return exit_failed;
    }
    // The layer list is the scanner's own business: it goes to a private directory, never
    // beside the user's files.
    std::string pattern = (std::filesystem::temp_directory_path() / "stravikon-XXXXXX").string();
    // mkdtemp replaces the six X's inside the string, so pattern holds the real directory name
    // only after this call. The directory is open to the current user alone.
    if (::mkdtemp(pattern.data()) == nullptr) {
        complain("cannot create a temporary directory");
        return exit_failed;
    }
    const std::filesystem::path scratch = pattern;
    TemplateTable& table = template_table();
    NoScreen screen;
    const NewTemplateResult made = new_template_from_drawing(resolve(drawing), scratch, table, screen, way_choice);
    std::error_code ignored;
    // Removed before the status is looked at, so none of the returns below has to do it. A failure
    // to remove it does not change the outcome.
    std::filesystem::remove_all(scratch, ignored);
    switch (made.scan.status) {
    case ScanStatus::Ok:
        break;
    case ScanStatus::NotPresent:
        complain(with_reason("cannot open drawing " + drawing, made.scan.error));
        return exit_failed;
    case ScanStatus::BinaryDxf:
        complain(drawing + ": a binary DXF file has no text LAYER table to read");
        return exit_failed;
    case ScanStatus::ReadFailed:
        complain(with_reason("reading drawing " + drawing + " failed", made.scan.error));
        return exit_failed;
    case ScanStatus::NotRegular:
        complain(drawing + ": not a regular file (a device, FIFO or socket); nothing was written");
        return exit_failed;
    case ScanStatus::NotDrawing:
        complain(drawing + ": not a DXF drawing (no DXF structure in its first megabyte); nothing was written");
        return exit_failed;
    case ScanStatus::ListLineTooLong:
        complain(drawing + ": layer " + std::to_string((made.long_line - 1) / row_entries + 1) +
                 " has a name or line type longer than 255 bytes; no template was made");
        return exit_failed;
    case ScanStatus::ListCreateFailed:
    case ScanStatus::ListWriteFailed:
        complain(with_reason("cannot write the layer list", made.scan.error));
        return exit_failed;
    case ScanStatus::NotPairs:
        complain(drawing + ": does not read as group-code/value pairs (line " +
                 std::to_string(made.scan.fault_line) + ")");
        return exit_failed;
    }
    // The template is still written, with the layers that fitted, and the exit status stays 0 if
    // the writing succeeds.
    if (made.truncated) {
        complain(drawing + ": more than 400 layers; the first 400 were kept");
    }
    const TemplateFileResult saved = save_template_file(resolve(template_name), table);
    if (saved.status != TemplateFileStatus::Ok) {
        complain(with_reason("cannot write template " + template_name, saved.error));
        return exit_failed;
    }
    return exit_ok;
}

// A bar on standard error, redrawn at each whole per cent.
class TerminalProgress : public PieceObserver {
public:
    TerminalProgress(std::string name, std::uint64_t pieces) : name_(std::move(name)), pieces_(pieces) {}
    // Draws the empty bar and returns the number of the piece at which the next drawing is due.
    std::uint64_t first_piece() override
    {
        draw(0);
        return next(0);
    }
    std::uint64_t before_piece(std::uint64_t piece_number) override
    {
        draw(piece_number);
        return next(piece_number);
    }
    // Must be called once the run is over, failed or not, since the bar is drawn without a line
    // end and the next message would run on behind it. The bar is filled only on success; after a
    // failure it stays where it stopped.
    void done(bool ok)
    {
        if (ok) {
            draw(pieces_);
        }
        std::fputc('\n', stderr);
    }

private:
    // Gives the piece at which to redraw, or 0 when no further step fits. With 250 pieces the step
    // is 2; with fewer than 100 the division would give 0, so the step is raised to 1.
    std::uint64_t next(std::uint64_t piece) const
    {
        const std::uint64_t step = pieces_ / 100 > 0 ? pieces_ / 100 : 1;
        return piece + step <= pieces_ ? piece + step : 0;
    }
    void draw(std::uint64_t piece)
    {
        // With no pieces the bar shows 100 per cent, which also avoids dividing by zero. Piece 50
        // of 250 gives 20 per cent, and so 6 of the 30 places are filled.
        const unsigned per_cent = pieces_ == 0 ? 100u : static_cast<unsigned>(piece * 100 / pieces_);
        const unsigned filled = per_cent * 30 / 100;
        // The carriage return brings the cursor back to the start of the line, so each drawing
        // covers the one before. The bar always has 30 places and the number at least three, which
        // keeps the line's length from shrinking.
        std::fprintf(stderr, "\r%s [%s%s] %3u%%", name_.c_str(), std::string(filled, '#').c_str(),
                     std::string(30 - filled, '.').c_str(), per_cent);
        std::fflush(stderr);
    }

    std::string name_;
    std::uint64_t pieces_;
};

// Goes through the drawings in the order given. One that fails sets the exit status, and the rest
// are still rewritten.
int apply_template(const std::string& template_name, const std::vector<std::string>& drawings)
{
    // One table for all the drawings, as in the program: the TO names and line types written
    // for the first drawing stay upper-cased for the next.
    TemplateTable& table = template_table();
    if (!load(template_name, table)) {
        return exit_failed;
    }
    // The bar is drawn only on a terminal; in a log file its carriage returns would leave one long
    // line.
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    int status = exit_ok;
    std::vector<std::filesystem::path> done;
    for (const std::string& name : drawings) {
        const std::filesystem::path path = resolve(name);
        // The template could be listed among the drawings, for instance through a shell pattern;
        // it is passed over so that it is not rewritten.
        if (same_file(path, resolve(template_name))) {
            complain(name + ": is the template itself; it is unchanged");
            status = exit_failed;
            continue;
        }
        // Files are compared, not spellings, so a drawing reached by two different paths is also
        // found. Translating it a second time could rename layers that the first pass had just
        // named.
        if (std::any_of(done.begin(), done.end(), [&](const auto& earlier) { return same_file(earlier, path); })) {
            complain(name + ": given twice; it was rewritten once");
            status = exit_failed;
            continue;
        }
        // Noted before the rewriting is tried, so a drawing that fails is not tried again under a
        // second mention.
        done.push_back(path);
        DrawingRewrite job(path);
        // The way has to be chosen before the drawing is opened; counting and running follow only
        // when opening succeeds.
        job.choose_way(way_choice);
        RewriteResult result;
        if (!job.open()) {
            result = job.result();
        } else {
            const std::uint64_t pieces = job.count();
            // The bar appears only if counting went well. Otherwise the job still runs, without a
            // bar, and its result supplies the outcome.
            if (terminal && job.status() == RewriteStatus::Ok) {
                TerminalProgress progress(name, pieces);
                result = job.run(table, &progress);
                progress.done(result.status == RewriteStatus::Ok);
            } else {
                result = job.run(table, nullptr);
            }
        }
        if (result.status != RewriteStatus::Ok) {
            complain(name + ": " + job.message());
            status = exit_failed;
        }
    }
    return status;
}

int print_listing(const std::string& template_name)
{
    TemplateTable& table = template_table();
    if (!load(template_name, table)) {
        return exit_failed;
    }
    // The listing is made whole in memory first, so output begins only once the template has been
    // loaded and formatted.
    const std::string listing = format_listing(table);
    // fwrite may leave text in the buffer, and an error such as a full disk then shows only when
    // it is flushed; both results must be tested before success is returned.
    if (std::fwrite(listing.data(), 1, listing.size(), stdout) != listing.size() ||
        std::fflush(stdout) != 0) {
        complain("writing the listing failed");
        return exit_failed;
    }
    return exit_ok;
}

} // namespace

// The first argument is the command. The options for the way of reading are taken out next, what
// remains is checked for unknown options, and each command then checks its number of operands.
int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        return usage_error("no command given");
    }
    const std::string& command = args[0];
    // Help and version are recognised only as the first argument, and anything after them is
    // ignored.
    if (command == "--help" || command == "-h") {
        return write_checked("stravikon-batch", std::string(usage_text) + "\n" + help_text);
    }
    if (command == "--version") {
        return write_checked("stravikon-batch", version_text("stravikon-batch", STRAVIKON_VERSION));
    }
    std::vector<std::string> operands;
    for (auto it = args.begin() + 1; it != args.end(); ++it) {
        // These options may stand anywhere after the command, before or after the file names.
        // Giving the same one twice does no harm; giving both is refused, since only one way can
        // hold for the run.
        if (*it == "--group-codes" || *it == "--line-by-line") {
            const WayChoice asked = *it == "--group-codes" ? WayChoice::GroupCodes : WayChoice::LineByLine;
            if (way_choice != WayChoice::ByContent && way_choice != asked) {
                return usage_error("--group-codes and --line-by-line exclude each other");
            }
            way_choice = asked;
        } else {
            operands.push_back(*it);
        }
    }
    for (const std::string& operand : operands) {
        // A single "-" is let through as an operand, while anything longer that starts with a dash
        // is refused. The force option passes only for new, so "apply --force" is an unknown
        // option rather than a file name.
        if (operand.size() > 1 && operand[0] == '-' && !(command == "new" && (operand == "--force" || operand == "-f"))) {
            return usage_error("unknown option '" + operand + "'");
        }
    }
    if (command == "new") {
        std::vector<std::string> files;
        bool force = false;
        for (const std::string& operand : operands) {
            // Force is picked out wherever it stands, so that only file names count towards the
            // two operands required.
            if (operand == "--force" || operand == "-f") {
                force = true;
            } else {
                files.push_back(operand);
            }
        }
        if (files.size() != 2) {
            return usage_error("new takes a drawing and a template");
        }
        return make_new(files[0], files[1], force);
    }
    if (command == "apply") {
        if (operands.size() < 2) {
            return usage_error("apply takes a template and at least one drawing");
        }
        return apply_template(operands[0], std::vector<std::string>(operands.begin() + 1, operands.end()));
    }
    if (command == "print") {
        if (operands.size() != 1) {
            return usage_error("print takes one template");
        }
        return print_listing(operands[0]);
    }
    // Reached when no command matched; a leading dash only decides whether the message speaks of
    // an option or of a command.
    if (command.size() > 1 && command[0] == '-') {
        return usage_error("unknown option '" + command + "'");
    }
    return usage_error("unknown command '" + command + "'");
}
