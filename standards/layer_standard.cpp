/*
 * Parses a layer-naming standard, an ordered list of fields with expressions, separators and code
 * lists, and judges layer names against it. load reads the file and gives parse a reader for the
 * code lists beside it; parse checks each expression and code before building the LayerStandard,
 * which compiles the expressions again and keeps them. judge walks the fields from left to right
 * over a name, and diagnose words the reason where a required field fails. suggest respells a name
 * in several ways and returns the first spelling that conforms.
 */
#include "standards/layer_standard.h"

#include "files/csv_records.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <regex.h>
#include <sstream>
#include <system_error>

namespace {

bool blank(char c)
{
    return c == ' ' || c == '\t';
}

// Runs of blanks count as one break and there is no quoting, so no word of a standard, be it an
// expression or a separator, can hold a space or a tab.
std::vector<std::string> words_of(std::string_view line)
{
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && blank(line[i])) {
            ++i;
        }
        const std::size_t start = i;
        while (i < line.size() && !blank(line[i])) {
            ++i;
        }
        if (i > start) {
            words.emplace_back(line.substr(start, i - start));
        }
    }
    return words;
}

// The length of the UTF-8 sequence at `at`, 0 where none begins there.
std::size_t sequence_length(std::string_view s, std::size_t at)
{
    // Unsigned, because a plain char may be negative from 0x80 up and would then pass the ASCII
    // test below.
    const auto c = static_cast<unsigned char>(s[at]);
    std::size_t n = 0;
    if (c < 0x80) {
        return 1;
    }
    // C0 and C1 are left out: they could only begin an overlong form of an ASCII character.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text counts as none.
    if (at + n > s.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < n; ++i) {
        if ((static_cast<unsigned char>(s[at + i]) & 0xC0) != 0x80) {
            return 0;
        }
    }
    return n;
}

bool is_utf8(std::string_view s)
{
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = sequence_length(s, i);
        if (n == 0) {
            return false;
        }
        i += n;
    }
    return true;
}

// ASCII only and independent of the locale, so the bytes of a multi-byte UTF-8 character pass
// through unchanged.
char upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string capitals(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), upper);
    return out;
}

bool same_ignoring_case(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return upper(x) == upper(y); });
}

std::string in_quotes(std::string_view text)
{
    return "'" + std::string(text) + "'";
}

// A POSIX extended expression, compiled once and freed with its owner.
class Regex {
public:
    // Copying is deleted because regex_t owns memory that regfree releases; two copies would
    // release it twice.
    Regex() = default;
    Regex(const Regex&) = delete;
    Regex& operator=(const Regex&) = delete;
    ~Regex()
    {
        // regfree may only be given an expression that compiled, hence the flag.
        if (compiled_) {
            ::regfree(&regex_);
        }
    }
    // An empty text where it compiles; else the library's reason.
    std::string compile(const std::string& expression)
    {
        // Call this once per object: a second success would overwrite the first expression without
        // freeing it.
        const int failed = ::regcomp(&regex_, expression.c_str(), REG_EXTENDED);
        if (failed != 0) {
            char reason[256];
            ::regerror(failed, &regex_, reason, sizeof reason);
            return reason;
        }
        compiled_ = true;
        return {};
    }
    // The length of the longest match at the start of `text`, or -1 where none starts there.
    // POSIX takes the leftmost match and, of those, the longest: one that starts at 0 is it.
    long match_at_start(const std::string& text) const
    {
        // Needs a successful compile before it. With [A-Z]+, "AB1" gives 2 and "1AB" gives -1,
        // since its leftmost match starts at 1. An expression that can match nothing may give 0,
        // which is a match and not a failure.
        regmatch_t match[1];
        if (::regexec(&regex_, text.c_str(), 1, match, 0) != 0 || match[0].rm_so != 0) {
            return -1;
        }
        return static_cast<long>(match[0].rm_eo);
    }

private:
    regex_t regex_{};
    bool compiled_ = false;
};

// One piece of an expression written as a run of single characters, for telling why a text
// fails: the bytes it allows, and how many times in a row.
struct Piece {
    std::bitset<256> allows;
    std::size_t least = 1;
    std::size_t most = 1;
};

// The end of the bracket expression that begins at `at` ('['), or npos.
std::size_t bracket_end(std::string_view re, std::size_t at)
{
    std::size_t i = at + 1;
    if (i < re.size() && re[i] == '^') {
        ++i;
    }
    // A ']' right after '[' or '[^' is a member of the set and not its end, as in "[]a]".
    if (i < re.size() && re[i] == ']') {
        ++i;
    }
    while (i < re.size() && re[i] != ']') {
        // A class such as [:alpha:] holds a ']' of its own and is jumped over whole. In
        // "[[:alpha:]_]" the inner ":]" is found at 8, the walk goes on at 10, and the end
        // returned is 11.
        if (re[i] == '[' && i + 1 < re.size() && (re[i + 1] == ':' || re[i + 1] == '=' || re[i + 1] == '.')) {
            const char kind = re[i + 1];
            const std::size_t close = re.find(std::string{kind, ']'}, i + 2);
            if (close == std::string_view::npos) {
                return std::string_view::npos;
            }
            i = close + 2;
            continue;
        }
        ++i;
    }
    return i < re.size() ? i : std::string_view::npos;
}

// The expression as pieces, where it is only single characters (brackets, '.', literals) with
// ?, *, + or {m,n} after them; empty where it is anything else.
std::vector<Piece> pieces_of(const std::string& re)
{
    // "[A-Z]{2,4}" becomes one piece with least 2 and most 4. An empty result is no error:
    // matching uses the compiled expression, and diagnose falls back to a general message.
    std::vector<Piece> pieces;
    std::size_t i = 0;
    while (i < re.size()) {
        std::size_t end = i + 1;
        const char c = re[i];
        if (c == '[') {
            end = bracket_end(re, i);
            if (end == std::string::npos) {
                return {};
            }
            ++end;
        } else if (c == '\\') {
            if (i + 1 >= re.size()) {
                return {};
            }
            // The backslash and the character after it form one atom.
            end = i + 2;
        } else if (std::string_view("()|^$*+?{").find(c) != std::string_view::npos) {
            // Groups, alternation, anchors and a second repeat sign do not fit a plain run of
            // characters.
            return {};
        }
        Regex one;
        // The regex library itself is asked what the atom allows, so ranges, classes and escapes
        // mean the same here as in the real match.
        if (!one.compile("^(" + re.substr(i, end - i) + ")$").empty()) {
            return {};
        }
        Piece piece;
        // Starts at 1 because the text is passed as a C string, which a zero byte would end; that
        // byte stays disallowed.
        for (int b = 1; b < 256; ++b) {
            piece.allows[static_cast<std::size_t>(b)] = one.match_at_start(std::string(1, static_cast<char>(b))) == 1;
        }
        i = end;
        if (i < re.size() && (re[i] == '?' || re[i] == '*' || re[i] == '+')) {
            piece.least = re[i] == '+' ? 1 : 0;
            piece.most = re[i] == '?' ? 1 : std::string::npos;
            ++i;
        } else if (i < re.size() && re[i] == '{') {
            const std::size_t close = re.find('}', i);
            if (close == std::string::npos) {
                return {};
            }
            const std::string bounds = re.substr(i + 1, close - i - 1);
            const std::size_t comma = bounds.find(',');
            try {
                // "{3}" gives 3 and 3, "{2,}" gives 2 and no upper limit, "{2,4}" gives 2 and 4. A
                // bound that is not a number, as the missing one in "{,4}", makes stoul throw, and
                // the expression is given up as pieces.
                piece.least = std::stoul(bounds.substr(0, comma));
                piece.most = comma == std::string::npos   ? piece.least
                             : comma + 1 == bounds.size() ? std::string::npos
                                                          : std::stoul(bounds.substr(comma + 1));
            } catch (const std::exception&) {
                return {};
            }
            i = close + 1;
        }
        pieces.push_back(piece);
    }
    return pieces;
}

} // namespace

// `at` must lie inside the text. A byte that begins no valid sequence is returned alone, so a
// message can still show something for a damaged name.
std::string character_at(std::string_view text, std::size_t at)
{
    const std::size_t n = sequence_length(text, at);
    return std::string(text.substr(at, n == 0 ? 1 : n));
}

// Kept per field, at the same index in compiled_ as the field has in fields_.
struct LayerStandard::Compiled {
    Regex at_start; // the field's expression
    std::vector<Piece> pieces;
};

LayerStandard::LayerStandard(std::string name, std::vector<StandardField> fields)
    : name_(std::move(name)), fields_(std::move(fields))
{
    // Fields that come from parse have had their expressions compiled there already, so the result
    // is not looked at again here.
    for (const StandardField& field : fields_) {
        auto compiled = std::make_unique<Compiled>();
        (void)compiled->at_start.compile(field.regex);
        compiled->pieces = pieces_of(field.regex);
        compiled_.push_back(std::move(compiled));
    }
}

LayerStandard::LayerStandard(const LayerStandard& other) : name_(other.name_), fields_(other.fields_)
{
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        auto compiled = std::make_unique<Compiled>();
        (void)compiled->at_start.compile(fields_[i].regex);
        // A compiled regex cannot be copied and is built anew, but the pieces are plain data;
        // copying them saves testing 255 bytes for each piece again.
        compiled->pieces = other.compiled_[i]->pieces;
        compiled_.push_back(std::move(compiled));
    }
}

// Defaulted here and not earlier because destroying the owned Compiled objects needs their full
// definition.
LayerStandard::LayerStandard(LayerStandard&&) noexcept = default;
LayerStandard::~LayerStandard() = default;

std::optional<LayerStandard> LayerStandard::parse(std::string_view text, const CodeListReader& read_codes,
                                                  StandardProblem& problem)
{
    // Every refusal goes through this: it fills `problem` and gives the empty optional to return.
    const auto fail = [&](int line, std::string what) {
        problem = {line, std::move(what)};
        return std::nullopt;
    };
    // A UTF-8 byte order mark would otherwise become part of the first word and make that line
    // unknown.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
    }
    std::string name;
    int name_line = 0;
    std::vector<StandardField> fields;
    int line_number = 0;
    // A text that ends in a newline yields one more, empty line, which is skipped. On the last
    // line `at` becomes size + 1, which ends the loop.
    for (std::size_t at = 0; at <= text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        ++line_number;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        // Comes before the comment test, so comments have to be valid UTF-8 too.
        if (!is_utf8(line)) {
            return fail(line_number, "not UTF-8 text");
        }
        const std::vector<std::string> words = words_of(line);
        // Only a '#' that begins the first word makes a comment; later in a line it is ordinary
        // text, for instance in an expression.
        if (words.empty() || words.front().front() == '#') {
            continue;
        }
        if (words.front() == "standard") {
            if (!name.empty()) {
                return fail(line_number, "a second 'standard' line");
            }
            if (words.size() != 2) {
                return fail(line_number, "'standard' takes one name");
            }
            name = words[1];
            name_line = line_number;
            continue;
        }
        if (words.front() != "field") {
            return fail(line_number, "unknown line " + in_quotes(words.front()) +
                                         " (a line is 'standard NAME', 'field NAME REGEX ...' or a comment)");
        }
        if (name.empty()) {
            return fail(line_number, "a field before the 'standard NAME' line");
        }
        if (words.size() < 3) {
            return fail(line_number, "'field' takes a name and an expression");
        }
        StandardField field;
        field.name = words[1];
        field.regex = words[2];
        for (const StandardField& earlier : fields) {
            // A verdict points to a field by its name alone, so names must be unique.
            if (earlier.name == field.name) {
                return fail(line_number, "a second field named " + in_quotes(field.name));
            }
        }
        Regex check;
        if (const std::string reason = check.compile(field.regex); !reason.empty()) {
            return fail(line_number, "the expression " + in_quotes(field.regex) + ": " + reason);
        }
        // "sep=" with nothing after it is accepted and leaves the separator empty, so the flag,
        // not the text, tells a repeated option.
        bool has_sep = false;
        for (std::size_t w = 3; w < words.size(); ++w) {
            const std::string& word = words[w];
            if (word.rfind("sep=", 0) == 0 && !has_sep) {
                field.separator = word.substr(4);
                has_sep = true;
            } else if (word == "optional" && !field.optional) {
                // "codes=" without a file name fails this test and is refused below as an unknown
                // option.
                field.optional = true;
            } else if (word.rfind("codes=", 0) == 0 && word.size() > 6 && field.codes_file.empty()) {
                field.codes_file = word.substr(6);
            } else {
                return fail(line_number, "unknown or repeated option " + in_quotes(word) +
                                             " (options are sep=TEXT, optional, codes=FILE)");
            }
        }
        if (!field.codes_file.empty()) {
            std::string csv_text;
            std::string reason;
            if (!read_codes(field.codes_file, csv_text, reason)) {
                return fail(line_number, "cannot read the code list " + field.codes_file + ": " + reason);
            }
            csv::Reader reader(csv_text);
            csv::Record record;
            std::string csv_problem;
            // The first record that is not an empty line is taken as the heading and never checked
            // as a code, so a list with only that record ends as one without codes.
            bool header = true;
            while (!reader.done()) {
                const bool read = reader.next(record, csv_problem);
                const std::string where = "the code list " + field.codes_file + ", line " + std::to_string(record.line);
                if (!read) {
                    // The number given is the field's line in the standard; the line within the
                    // code list is in the message.
                    return fail(line_number, where + ": " + csv_problem);
                }
                if (record.fields.size() == 1 && record.fields[0].empty()) {
                    continue; // an empty line
                }
                if (header) {
                    header = false;
                    continue;
                }
                const std::string& code = record.fields[0];
                // The longest match has to cover the whole code, because judge compares codes with
                // the longest match: with [A-Z]{4}, "WALLS" matches 4 of 5 bytes and is refused.
                if (code.empty() || check.match_at_start(code) != static_cast<long>(code.size())) {
                    return fail(line_number, where + ": the code " + in_quotes(record.fields[0]) +
                                                 " does not match the expression " + in_quotes(field.regex));
                }
                field.codes.push_back({record.fields[0], record.fields.size() > 1 ? record.fields[1] : ""});
            }
            // judge takes an empty list to mean that any match will do, so an empty file must not
            // slip through and lift the restriction.
            if (field.codes.empty()) {
                return fail(line_number, "the code list " + field.codes_file + " holds no code");
            }
        }
        fields.push_back(std::move(field));
    }
    if (name.empty()) {
        return fail(1, "no 'standard NAME' line");
    }
    if (fields.empty()) {
        return fail(name_line, "the standard has no field");
    }
    return LayerStandard(std::move(name), std::move(fields));
}

namespace {

bool read_file(const std::filesystem::path& path, std::string& text, std::string& reason)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        reason = std::error_code(errno, std::generic_category()).message();
        return false;
    }
    std::ostringstream all;
    all << in.rdbuf();
    if (in.bad()) {
        reason = "reading failed";
        return false;
    }
    text = all.str();
    return true;
}

} // namespace

std::optional<LayerStandard> LayerStandard::load(const std::filesystem::path& file, StandardProblem& problem,
                                                 std::vector<std::filesystem::path>* files_read)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
        problem = {0, std::filesystem::exists(file, error) ? "not a regular file" : "no such file"};
        return std::nullopt;
    }
    std::string text;
    std::string reason;
    if (!read_file(file, text, reason)) {
        problem = {0, reason};
        return std::nullopt;
    }
    // The list is filled along the way, so after a failed parse it still names what had been read
    // by then.
    if (files_read != nullptr) {
        files_read->push_back(file);
    }
    const std::filesystem::path beside = file.parent_path();
    const CodeListReader codes = [&](const std::string& name, std::string& out, std::string& why) {
        // Code lists are looked for relative to the standard's own directory, not the working
        // directory; an absolute name replaces that directory.
        const std::filesystem::path path = beside / name;
        if (!std::filesystem::is_regular_file(path, error)) {
            why = std::filesystem::exists(path, error) ? "not a regular file" : "no such file";
            return false;
        }
        if (files_read != nullptr) {
            files_read->push_back(path);
        }
        return read_file(path, out, why);
    };
    return parse(text, codes, problem);
}

long LayerStandard::longest(std::size_t i, std::string_view text) const
{
    // The copy gives regexec its terminated string and makes the field's start the start of the
    // text, so a '^' in the expression matches there.
    return compiled_[i]->at_start.match_at_start(std::string(text));
}

Verdict LayerStandard::judge(std::string_view layer) const
{
    // With the fields [A-Z] and [A-Z]{4} sep=-, "A-WALL" moves `at` from 0 to 1, then over the
    // separator to 2 and on to 6, the end of the name. `at` never passes the end, which keeps the
    // substr calls valid.
    std::size_t at = 0;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        const StandardField& field = fields_[i];
        if (layer.substr(at, field.separator.size()) == field.separator) {
            const std::size_t from = at + field.separator.size();
            // Each field takes its longest match and is never retried with a shorter one, even
            // where only the shorter text is in the code list.
            const long taken = longest(i, layer.substr(from));
            const auto text = layer.substr(from, taken < 0 ? 0 : static_cast<std::size_t>(taken));
            const bool listed =
                field.codes.empty() || std::any_of(field.codes.begin(), field.codes.end(),
                                                   [&](const StandardCode& code) { return code.code == text; });
            if (taken >= 0 && listed) {
                at = from + text.size();
                continue;
            }
        }
        // An optional field that fails consumes nothing, not even its separator, and the next
        // field is tried at the same place.
        if (!field.optional) {
            return {false, field.name, diagnose(i, layer, at)};
        }
    }
    if (at < layer.size()) {
        // Put down to the last field of the standard, even if that one was optional and skipped.
        return {false, fields_.back().name, "text left over after the last field: " + in_quotes(layer.substr(at))};
    }
    return {};
}

// Why field `i` cannot be matched at `at` of `name`.
std::string LayerStandard::diagnose(std::size_t i, std::string_view name, std::size_t at) const
{
    const StandardField& field = fields_[i];
    const std::string_view rest = name.substr(at);
    const std::string_view sep = field.separator;
    // True where the name ends before or within the separator, or right after it: with "-" due,
    // both "" and "-" count as missing.
    if (rest.size() <= sep.size() && sep.substr(0, rest.size()) == rest) {
        return "missing";
    }
    if (rest.substr(0, sep.size()) != sep) {
        // mismatch stays inside `rest`: a rest shorter than the separator either was a prefix of
        // it, handled above, or differs before its own end.
        const std::size_t wrong =
            at + static_cast<std::size_t>(std::mismatch(sep.begin(), sep.end(), rest.begin()).first - sep.begin());
        return "character " + in_quotes(character_at(name, wrong)) + " not allowed (" + in_quotes(sep) + " is due)";
    }
    const std::string_view text = rest.substr(sep.size());
    const long taken = longest(i, text);
    // The separator and the expression both matched here, so only the code list can have turned
    // the field down.
    if (taken > 0 && !field.codes.empty()) {
        return "code " + in_quotes(text.substr(0, static_cast<std::size_t>(taken))) + " not in the list " +
               field.codes_file;
    }
    // Where the field is a run of single characters: the first that does not fit, or the end
    // of the name (or the next field's separator) before the field is complete.
    std::string_view next_sep;
    if (i + 1 < fields_.size()) {
        next_sep = fields_[i + 1].separator;
    }
    std::size_t k = 0;
    for (const Piece& piece : compiled_[i]->pieces) {
        std::size_t count = 0;
        // Each piece takes as many bytes as it may and gives none back to the next.
        while (count < piece.most && k < text.size() && piece.allows[static_cast<unsigned char>(text[k])]) {
            ++k;
            ++count;
        }
        if (count < piece.least) {
            // For [A-Z]{4} with a next separator "-", "WAL-X" stops after 3 bytes at the separator
            // and is "too short: 'WAL'", while "WA1L" stops at '1', which is reported as not
            // allowed.
            const bool ended = k == text.size() || (!next_sep.empty() && text.substr(k, next_sep.size()) == next_sep);
            if (ended) {
                return "too short: " + in_quotes(text.substr(0, k));
            }
            return "character " + in_quotes(character_at(text, k)) + " not allowed";
        }
    }
    // Reached where the expression has no pieces, or where the pieces found nothing to object to.
    return in_quotes(text) + " does not match " + in_quotes(field.regex);
}

// The first separator that is not empty; suggest uses it for all the breaks in a name, even if
// later fields have another.
std::string LayerStandard::separator() const
{
    for (const StandardField& field : fields_) {
        if (!field.separator.empty()) {
            return field.separator;
        }
    }
    return {};
}

std::optional<std::string> LayerStandard::suggest(std::string_view layer) const
{
    const std::string sep = separator();
    const auto cut_here = [&](char c) { return c == '_' || c == ' ' || c == '.'; };
    std::vector<std::string> candidates;
    // The order of the candidates is their preference, with plain capitals before any replaced
    // separator or title.
    candidates.push_back(capitals(layer));
    if (!sep.empty()) {
        std::string joined;
        for (char c : layer) {
            // With the separator "-", "a_wall.new" becomes "A-WALL-NEW".
            joined += cut_here(c) ? sep : std::string(1, upper(c));
        }
        candidates.push_back(joined);
    }
    const auto title_of = [&](std::string_view text) -> std::optional<std::string> {
        for (const StandardField& field : fields_) {
            for (const StandardCode& code : field.codes) {
                // Untitled codes are skipped; otherwise the empty part between two adjacent breaks
                // would match one of them.
                if (!code.title.empty() && same_ignoring_case(code.title, text)) {
                    return code.code;
                }
            }
        }
        return std::nullopt;
    };
    // The whole name is looked up before it is split, so that a title containing a space can be
    // found.
    if (const auto code = title_of(layer)) {
        candidates.push_back(*code);
    }
    if (!sep.empty()) {
        std::vector<std::string> parts(1);
        for (std::size_t i = 0; i < layer.size(); ++i) {
            if (cut_here(layer[i]) || layer.substr(i, sep.size()) == sep) {
                // The loop's own ++i steps over one byte, so a longer separator needs only the
                // rest of its length added.
                i += cut_here(layer[i]) ? 0 : sep.size() - 1;
                parts.emplace_back();
            } else {
                parts.back().push_back(layer[i]);
            }
        }
        std::string joined;
        for (std::size_t p = 0; p < parts.size(); ++p) {
            const auto code = title_of(parts[p]);
            // A part that is a title becomes its code, and the others are put in capitals: if
            // "Walls" is the title of WALL, "walls_new" gives "WALL-NEW" with the separator "-".
            joined += (p > 0 ? sep : "") + (code ? *code : capitals(parts[p]));
        }
        candidates.push_back(joined);
    }
    for (const std::string& candidate : candidates) {
        // A candidate equal to the name is passed over, so a suggestion is always a change; where
        // none conforms there is no suggestion.
        if (candidate != layer && conforms(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}
