// A layer-naming standard (the US National CAD Standard, ISO 13567, an office's own rules) and
// the judging of layer names against it.
//
// A standard is read from a standard file, UTF-8 text:
//
//   # a comment (only at the start of a line)
//   standard NAME
//   field NAME REGEX [sep=TEXT] [optional] [codes=FILE]
//   ...
//
// one field a line, in order. REGEX is a POSIX extended regular expression (regcomp), one word,
// that the field's text must match whole; `sep` is literal text that stands before the field;
// an optional field may be left out together with its separator; `codes=FILE` names a CSV file
// (relative to the standard file, a header row first) whose first column lists the texts the
// field may hold and whose second, where there is one, gives each a title.
//
// A name is judged field by field from its start: each field takes the longest text that its
// separator and REGEX match at that point (a field with a code list must then hold one of its
// codes); an optional field that cannot be matched is passed over. The first mandatory field
// that cannot be matched names the failure; where text is left after the fields, the last
// field does.
#pragma once

#include <bitset>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct StandardCode {
    std::string code;
    std::string title; // empty where the list gives none
};

struct StandardField {
    std::string name;
    std::string regex;     // as written
    std::string separator; // empty: none
    bool optional = false;
    std::string codes_file; // as written; empty: no code list
    std::vector<StandardCode> codes;
};

// A standard file that cannot be used: the line (from 1) and what is wrong with it.
struct StandardProblem {
    int line = 0;
    std::string what;
};

// Gives the text of a code list named in a standard file (the name as written), or false with
// the reason it cannot be read.
using CodeListReader = std::function<bool(const std::string& name, std::string& text, std::string& reason)>;

struct Verdict {
    bool ok = true;
    std::string field;  // the failing field
    std::string reason; // why it fails
};

class LayerStandard {
public:
    // The standard a standard file's text describes, or nothing with `problem` set.
    static std::optional<LayerStandard> parse(std::string_view text, const CodeListReader& read_codes,
                                              StandardProblem& problem);
    // The same for a file: its code lists are read beside it.
    static std::optional<LayerStandard> load(const std::filesystem::path& file, StandardProblem& problem,
                                             std::vector<std::filesystem::path>* files_read = nullptr);

    // A copy compiles its own expressions: regexec serialises the callers of one compiled
    // expression, so each thread judges with a copy of its own.
    LayerStandard(const LayerStandard& other);
    LayerStandard& operator=(const LayerStandard&) = delete;
    LayerStandard(LayerStandard&&) noexcept;
    ~LayerStandard();

    const std::string& name() const { return name_; }
    const std::vector<StandardField>& fields() const { return fields_; }

    Verdict judge(std::string_view layer) const;
    bool conforms(std::string_view layer) const { return judge(layer).ok; }

    // A conforming name for a failing one, where one of these rules gives it (the first that
    // does): letters in capitals; then '_', blanks and '.' turned into the standard's
    // separator; then a code whose title is the whole name; then each part of the name (cut at
    // those characters and the separator) whose text is a code's title turned into that code.
    std::optional<std::string> suggest(std::string_view layer) const;
    // The separator of the first field that has one; empty where no field has.
    std::string separator() const;

private:
    struct Compiled;
    LayerStandard(std::string name, std::vector<StandardField> fields);
    // The length of the longest text field `i`'s expression matches at the start of `text`, or
    // -1 where it matches none.
    long longest(std::size_t i, std::string_view text) const;
    std::string diagnose(std::size_t i, std::string_view name, std::size_t at) const;

    std::string name_;
    std::vector<StandardField> fields_;
    std::vector<std::unique_ptr<Compiled>> compiled_;
};

// A character of a name as a message shows it: the UTF-8 sequence at `at` (one byte where
// there is none).
std::string character_at(std::string_view text, std::size_t at);
