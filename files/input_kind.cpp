/*
 * Tells drawings from templates by their content, and guards files that are about to be read or
 * written over. Bytes pass through DxfStructure::feed, which gathers them into lines and hands
 * each to end_line, where the verdict forms; finish then settles the last line and short inputs.
 * check_drawing_head drives these with blocks read from a descriptor. A template is judged from
 * its loaded table instead, with the same tests for a zero code and a marker.
 */
#include "files/input_kind.h"

#include "dxf/group_code/group_code_reader.h"
#include "files/template_file.h"
#include "platform/dos_text.h"

#include <array>
#include <cerrno>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t longest_marker_line = 32; // "SECTION" with room for blanks around it

// Lines are cut at LF alone, so a CR LF file leaves a CR at the end of each, which has to count as
// blank.
bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && is_blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// A run of zeros of any length passes, as "  0" or "000"; "10" and a blank line do not.
bool is_group_code_zero(std::string_view text)
{
    text = trimmed(text);
    return !text.empty() && text.find_first_not_of('0') == std::string_view::npos;
}

// The minus sign is taken off before the digits are counted, so "-123456" passes, while "-" alone
// and "1234567" fail.
bool is_group_code(std::string_view text)
{
    text = trimmed(text);
    if (!text.empty() && text.front() == '-') {
        text.remove_prefix(1);
    }
    return !text.empty() && text.size() <= 6 && text.find_first_not_of("0123456789") == std::string_view::npos;
}

constexpr std::uint32_t pair_lines = 32; // 16 pairs of a code and its value

bool is_structure_marker(std::string_view text)
{
    text = trimmed(text);
    return equal_ignoring_case(text, "SECTION") || equal_ignoring_case(text, "EOF");
}

// The first line of a file without the UTF-8 byte order mark some writers put before it.
std::string_view without_byte_order_mark(std::string_view first_line)
{
    if (first_line.starts_with(byte_order_mark)) {
        first_line.remove_prefix(byte_order_mark.size());
    }
    return first_line;
}

} // namespace

bool is_scratch_file_name(const std::filesystem::path& path)
{
    const std::string name = path.filename().string();
    const std::string_view view(name);
    constexpr std::string_view tester = "TESTER.CT2";
    // The name must end or go on with a dot after the prefix: "tester.ct2.k3" matches,
    // "TESTER.CT20" does not.
    if (view.size() >= tester.size() && equal_ignoring_case(view.substr(0, tester.size()), tester) &&
        (view.size() == tester.size() || view[tester.size()] == '.')) {
        return true;
    }
    return equal_ignoring_case(view, "TEMPFILE.CT2");
}

void DxfStructure::feed(std::string_view bytes)
{
    // Counted ahead of the loop, so bytes that go unread once structure is found are still in the
    // total.
    seen_ += bytes.size();
    while (!found_ && !bytes.empty()) {
        const std::size_t nl = bytes.find('\n');
        const std::string_view part = bytes.substr(0, nl);
        if (!long_) {
            // With 20 bytes held, a part of 15 makes 35, over the 32 allowed: the text is dropped
            // and the rest of the line passed by, so line_ stays small however long a line is.
            if (line_.size() + part.size() > longest_marker_line) {
                long_ = true;
                line_.clear();
            } else {
                line_.append(part);
            }
        }
        // The unfinished line stays in line_ and goes on with the next call, so a marker cut
        // between two blocks is still seen.
        if (nl == std::string_view::npos) {
            return;
        }
        end_line();
        bytes.remove_prefix(nl + 1);
    }
}

void DxfStructure::end_line()
{
    const std::string_view line = lines_ == 0 ? without_byte_order_mark(line_) : std::string_view(line_);
    const bool zero = !long_ && is_group_code_zero(line);
    // after_zero_ still speaks of the previous line here; it is replaced only further down. This
    // test takes the pair at any line, whether or not codes fall on even ones.
    if (after_zero_ && !long_ && is_structure_marker(line)) {
        found_ = true;
    }
    // Counting from 0, codes stand on even lines. One that is no code rules out the head of pairs
    // for good.
    if (pairs_ && lines_ % 2 == 0 && (long_ || !is_group_code(line))) {
        pairs_ = false;
    }
    ++lines_;
    if (pairs_ && lines_ == pair_lines) {
        found_ = true;
    }
    after_zero_ = zero;
    line_.clear();
    long_ = false;
}

// Call it only at the true end of the input. The test of lines_ keeps empty input, for which
// pairs_ is still true, from being found.
void DxfStructure::finish()
{
    if (!line_.empty() || long_) {
        end_line(); // a last line without its line end
    }
    if (pairs_ && lines_ > 0) {
        found_ = true;
    }
}

bool has_dxf_structure(std::string_view bytes)
{
    DxfStructure structure;
    structure.feed(bytes);
    structure.finish();
    return structure.found();
}

std::error_code check_drawing_head(int fd)
{
    DxfStructure structure;
    std::array<char, 64 * 1024> block{};
    std::uint64_t offset = 0;
    while (offset < structure_bound) {
        const ssize_t got = ::pread(fd, block.data(), block.size(), static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return {errno, std::generic_category()};
        }
        if (got == 0) {
            break;
        }
        const std::string_view bytes(block.data(), static_cast<std::size_t>(got));
        if (offset == 0 && bytes.starts_with(binary_dxf_signature)) {
            return {}; // a drawing, which the reader of text refuses with its own message
        }
        structure.feed(bytes);
        if (structure.found()) {
            return {};
        }
        offset += static_cast<std::uint64_t>(got);
    }
    // At the bound the pending line may be cut short, and a few very long lines must not pass for
    // a short file of pairs, so finish is left out.
    if (offset < structure_bound) {
        structure.finish(); // the whole file was seen
    }
    if (structure.found() || offset == 0) {
        return {};
    }
    return make_error_code(FileRefusal::NotDrawing);
}

std::error_code check_drawing_file(const std::filesystem::path& path)
{
    std::error_code error;
    const int fd = open_input_file(path, error);
    if (fd < 0) {
        return error;
    }
    error = check_drawing_head(fd);
    ::close(fd);
    return error;
}

std::error_code check_template(const TemplateTable& table, int entries)
{
    // Every two neighbouring entries are tried, across row ends too, since a drawing's lines fall
    // anywhere in rows of six.
    for (int i = 0; i + 1 < entries; ++i) {
        const std::string_view code = i == 0 ? without_byte_order_mark(table.text(0)) : table.text(i);
        if (is_group_code_zero(code) && is_structure_marker(table.text(i + 1))) {
            return make_error_code(FileRefusal::NotTemplate);
        }
    }
    return {};
}

std::error_code check_template_target(const std::filesystem::path& path)
{
    // Written over, a file is another matter than read: only an empty file or whole rows of
    // six lines are taken for a template here, so that a text of notes, whose line count
    // comes out anyhow, is never replaced.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return {}; // nothing there yet (or nothing reachable: the save will say why)
    }
    auto table = std::make_unique<TemplateTable>();
    const TemplateFileResult read = load_template_file(path, *table);
    if (read.status == TemplateFileStatus::NotPresent && read.error == FileRefusal::NotRegular) {
        return read.error;
    }
    // Twelve entries are two whole rows and pass on to the content check; thirteen are refused.
    if (read.status != TemplateFileStatus::Ok || read.read.entries % row_entries != 0 ||
        check_template(*table, read.read.entries)) {
        return make_error_code(FileRefusal::NotOverwritten);
    }
    return {};
}

bool same_file(const std::filesystem::path& a, const std::filesystem::path& b)
{
    struct stat first {};
    struct stat second {};
    // An inode number is unique only within its device, so both are compared. A path that cannot
    // be looked up makes the answer false.
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}
