/*
 * Turns the JSON lines of earlier reports into a table from a hash of drawing name and output to
 * two digests, then tells whether a drawing still matches its entry. load() sets the template's
 * digest first, then reads the reports in the order given: an accepted line replaces the entry
 * under its key, and another line that names a drawing removes it. done() looks into that table
 * without changing it, and hashes files only once an entry is found. Names decoded from a line
 * must come out as the bytes the run uses, or the keys would not meet.
 */
#include "app/batch/skip_done.h"

#include "app/batch/shard.h"
#include "platform/digest.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads the JSON of one report line: strings decoded (\u0080 to \u00ff back to the byte they
// stand for, as the report writes bytes that are not UTF-8), other values passed over.
class JsonLine {
public:
    // Keeps a view, not a copy: the line's buffer must outlive the reader.
    explicit JsonLine(std::string_view text) : s_(text) {}

    // Walks the pairs once, with i_ as the one cursor that the helpers advance. Fields met before
    // a failure stay filled, so they count only where this returns true. Of a repeated key the
    // last string wins, since string() clears its target first.
    bool object(ReportLine& fields)
    {
        blanks();
        if (!take('{')) {
            return false;
        }
        blanks();
        if (take('}')) {
            return true;
        }
        for (;;) {
            std::string key;
            blanks();
            if (!string(key)) {
                return false;
            }
            blanks();
            if (!take(':')) {
                return false;
            }
            blanks();
            std::string* into = key == "drawing"           ? &fields.drawing
                                : key == "output"          ? &fields.output
                                : key == "outcome"         ? &fields.outcome
                                : key == "template_sha256" ? &fields.template_sha256
                                : key == "input_sha256"    ? &fields.input_sha256
                                : key == "output_sha256"   ? &fields.output_sha256
                                                           : nullptr;
            // A known key whose value is no string, as in "output":null, is passed over and leaves
            // its field alone. has_drawing therefore means that a drawing name was really read,
            // even an empty one.
            if (into != nullptr && at() == '"') {
                if (!string(*into)) {
                    return false;
                }
                fields.has_drawing = fields.has_drawing || key == "drawing";
            } else if (!skip_value()) {
                return false;
            }
            blanks();
            if (take('}')) {
                // The newline that ends the line counts as a blank here; anything else after the
                // brace refuses the line.
                blanks();
                return i_ == s_.size();
            }
            if (!take(',')) {
                return false;
            }
        }
    }

private:
    char at() const { return i_ < s_.size() ? s_[i_] : '\0'; }
    bool take(char c)
    {
        // at() gives NUL both at the end and for a real NUL byte, so the length is tested too and
        // the cursor cannot pass the end.
        if (at() != c || i_ >= s_.size()) {
            return false;
        }
        ++i_;
        return true;
    }
    void blanks()
    {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r' || s_[i_] == '\n')) {
            ++i_;
        }
    }
    // Appends a code point as one to four bytes, six bits in each continuation byte: 0x20AC
    // becomes E2 82 AC.
    static void utf8(std::string& out, unsigned code)
    {
        if (code < 0x80) {
            out.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (code >> 6)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (code >> 12)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (code >> 18)));
            out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    bool hex4(unsigned& code)
    {
        // Checked once for all four digits, so the loop below needs no bounds test.
        if (i_ + 4 > s_.size()) {
            return false;
        }
        code = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = s_[i_++];
            const int v = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
            if (v < 0) {
                return false;
            }
            // For 00e9 the value goes 0, 0, 14, then 14 * 16 + 9 = 233.
            code = code * 16 + static_cast<unsigned>(v);
        }
        return true;
    }
    // Expects the cursor on the opening quote and leaves it just past the closing one. Text that
    // ends before a closing quote is a failure.
    bool string(std::string& out)
    {
        out.clear();
        if (!take('"')) {
            return false;
        }
        while (i_ < s_.size()) {
            const char c = s_[i_++];
            if (c == '"') {
                return true;
            }
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            if (i_ >= s_.size()) {
                return false;
            }
            const char e = s_[i_++];
            switch (e) {
            case 'n':
                out.push_back('\n');
                break;
            case 't':
                out.push_back('\t');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case 'b':
                out.push_back('\b');
                break;
            case 'f':
                out.push_back('\f');
                break;
            case 'u': {
                unsigned code = 0;
                if (!hex4(code)) {
                    return false;
                }
                if (code >= 0xD800 && code <= 0xDBFF && s_.substr(i_, 2) == "\\u") {
                    i_ += 2;
                    unsigned low = 0;
                    if (!hex4(low)) {
                        return false;
                    }
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                }
                if (code < 0x100) {
                    out.push_back(static_cast<char>(code)); // a byte, as the report writes them
                } else {
                    utf8(out, code);
                }
                break;
            }
            default:
                out.push_back(e);
                break; // \" \\ \/
            }
        }
        return false;
    }
    bool skip_value()
    {
        std::string ignored;
        if (at() == '"') {
            return string(ignored);
        }
        // Counts brackets of both kinds together until the depth is back at zero. Strings are read
        // whole, so a bracket inside one does not count: [1,{"a":"]"}] goes 1, 2, 1, 0.
        if (at() == '[' || at() == '{') {
            int depth = 0;
            while (i_ < s_.size()) {
                const char c = at();
                if (c == '"') {
                    if (!string(ignored)) {
                        return false;
                    }
                    continue;
                }
                ++i_;
                depth += c == '[' || c == '{' ? 1 : c == ']' || c == '}' ? -1 : 0;
                if (depth == 0) {
                    return true;
                }
            }
            return false;
        }
        const std::size_t from = i_;
        // Numbers, true, false and null are not checked, only passed up to a comma, closing brace
        // or space; an empty value fails.
        while (i_ < s_.size() && s_[i_] != ',' && s_[i_] != '}' && s_[i_] != ' ') {
            ++i_;
        }
        return i_ > from;
    }

    std::string_view s_;
    std::size_t i_ = 0;
};

// The file named is the one open as `fd`.
bool is_open_file(const std::string& name, int fd)
{
    // Compares device and inode rather than names, so another path or a link to the same file
    // matches too. A negative descriptor never matches.
    struct stat named {};
    struct stat open {};
    return fd >= 0 && ::stat(name.c_str(), &named) == 0 && ::fstat(fd, &open) == 0 && named.st_dev == open.st_dev &&
           named.st_ino == open.st_ino;
}

bool digest_of(const std::filesystem::path& path, Digest& digest)
{
    // The error code is not looked at: whatever is not 64 hex digits counts as no digest.
    std::error_code error;
    return digest_from_hex(sha256_of_file(path, error), digest);
}

} // namespace

bool parse_report_line(std::string_view line, ReportLine& fields)
{
    // Cleared first, so that no field of an earlier line carries over.
    fields = {};
    return JsonLine(line).object(fields);
}

bool digest_from_hex(std::string_view hex, Digest& digest)
{
    if (hex.size() != 64) {
        return false;
    }
    for (std::size_t i = 0; i < 32; ++i) {
        unsigned value = 0;
        for (std::size_t k = 0; k < 2; ++k) {
            const char c = hex[2 * i + k];
            // Lowercase digits only. On a failure the bytes before the bad digit are already
            // written, so the digest must not be used then. The pair "3f" gives 3 * 16 + 15 = 63.
            const int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (v < 0) {
                return false;
            }
            value = value * 16 + static_cast<unsigned>(v);
        }
        digest[i] = static_cast<std::uint8_t>(value);
    }
    return true;
}

std::uint64_t SkipDone::key(std::string_view drawing, std::string_view output)
{
    std::string both(drawing);
    // The NUL keeps the two names apart: "ab" with "c" and "a" with "bc" would otherwise give the
    // same key.
    both.push_back('\0');
    both.append(output);
    return fnv1a_64(both);
}

bool SkipDone::load(const std::vector<std::string>& reports, const std::string& template_sha256, int appended,
                    std::string& error)
{
    // Must come before any report is read, since read() compares each line's template digest with
    // template_.
    if (!digest_from_hex(template_sha256, template_)) {
        error = "the template cannot be read for its digest";
        return false;
    }
    for (const std::string& name : reports) {
        // The descriptor is handed on only for the report that is the same file as the one being
        // added to; the others are read and left as they are. Standard input is never cut.
        if (!read(name, name != "-" && is_open_file(name, appended) ? appended : -1, error)) {
            return false;
        }
    }
    return true;
}

bool SkipDone::read(const std::string& name, int cut_off, std::string& error)
{
    std::FILE* file = name == "-" ? stdin : std::fopen(name.c_str(), "rb");
    if (file == nullptr) {
        error = "cannot read the report " + name + ": " + std::error_code(errno, std::generic_category()).message();
        return false;
    }
    char* line = nullptr;
    std::size_t size = 0;
    off_t whole = 0; // the bytes up to the end of the last line that ends in a newline
    for (ssize_t got; (got = ::getline(&line, &size, file)) > 0;) {
        // getline() reuses and may move its buffer, so this view holds only until the next turn;
        // the parsed fields are copies.
        const std::string_view text(line, static_cast<std::size_t>(got));
        if (text.back() != '\n') {
            break; // cut off by a kill: not read
        }
        // Counted before the line is parsed, so a whole line that is no report line stays in the
        // file. With lines of 120 and 130 bytes and a tail of 40, whole ends at 250.
        whole += got;
        ReportLine fields;
        if (!parse_report_line(text, fields) || !fields.has_drawing) {
            continue;
        }
        const std::uint64_t at = key(fields.drawing, fields.output);
        Digest made_with{};
        Entry entry;
        // "skipped" counts as done because done() fills in the digests for such a report too, so a
        // chain of runs can each build on the last one's report.
        if ((fields.outcome != "rewritten" && fields.outcome != "unchanged" && fields.outcome != "skipped") ||
            !digest_from_hex(fields.template_sha256, made_with) || made_with != template_ ||
            !digest_from_hex(fields.output_sha256, entry.output)) {
            done_.erase(at); // failed since, or done with another template: not done
            continue;
        }
        // The result is not needed to keep the entry: a drawing done in place is judged by its
        // output digest alone.
        digest_from_hex(fields.input_sha256, entry.input);
        done_.insert_or_assign(at, entry);
    }
    // Asked while the stream is still open. getline() ends the loop alike at the end of the file
    // and on an error, and only this tells them apart.
    const bool failed = std::ferror(file) != 0;
    std::free(line);
    if (file != stdin) {
        std::fclose(file);
    }
    // Must stay ahead of the cut: after a read error, whole covers only the part that was read,
    // and cutting there would drop good lines.
    if (failed) {
        error = "reading the report " + name + " failed";
        return false;
    }
    if (cut_off >= 0 && ::ftruncate(cut_off, whole) != 0) {
        error = "cannot cut the last line off the report " + name + ": " +
                std::error_code(errno, std::generic_category()).message();
        return false;
    }
    return true;
}

bool SkipDone::done(const DrawingTask& task, const std::string& output, const std::string& template_sha256,
                    DrawingReport& report) const
{
    // A drawing sent to standard output leaves no file to compare, and a refused one cannot be
    // done at all.
    if (task.to_stdout || !task.refused.empty()) {
        return false;
    }
    const auto found = done_.find(key(task.given, output));
    if (found == done_.end() || template_sha256.empty()) {
        return false;
    }
    const Entry& entry = found->second;
    Digest drawing{};
    if (!digest_of(task.path, drawing)) {
        return false;
    }
    // In place, the drawing itself is the output, so it must hold the digest it had after the
    // earlier run; an edit since then makes it due again.
    if (task.target.empty()) {
        if (drawing != entry.output) {
            return false;
        }
    } else {
        // With a separate output both files must match. The cheaper test comes first: where the
        // drawing has changed, the output is not read. A missing output gives no digest and so is
        // not done.
        Digest written{};
        if (drawing != entry.input || !digest_of(task.target, written) || written != entry.output) {
            return false;
        }
    }
    const auto hex = [](const Digest& d) { return hex_text(d.data(), d.size()); };
    // The report is touched only after every check has passed, so a false result leaves it as the
    // caller gave it.
    report.outcome = Outcome::Skipped;
    // The digest just taken of the drawing, which in place equals the output digest.
    report.input_sha256 = hex(drawing);
    report.output_sha256 = hex(entry.output);
    report.template_sha256 = template_sha256;
    return true;
}
