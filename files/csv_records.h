// Records of CSV text (RFC 4180, and as spreadsheet programs save it: LF or CR LF line ends,
// quotes where none are needed, a last record without a line end), read one at a time with the
// line each starts on. Used by the template's CSV import and by the code lists of standards.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace csv {

struct Record {
    int line = 0;
    std::vector<std::string> fields;
};

// One record from `at`, moved past it; a problem where the quoting is broken.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    bool done() const { return at_ >= text_.size(); }

    // False with `problem` set when the record cannot be read; it then skips to the next line.
    bool next(Record& record, std::string& problem)
    {
        record.line = line_;
        record.fields.clear();
        std::string field;
        for (;;) {
            field.clear();
            if (at_ < text_.size() && text_[at_] == '"') {
                ++at_;
                for (;;) {
                    if (at_ >= text_.size()) {
                        problem = "a quoted field is not closed";
                        return false;
                    }
                    const char c = text_[at_++];
                    if (c == '"') {
                        if (at_ < text_.size() && text_[at_] == '"') {
                            field.push_back('"');
                            ++at_;
                            continue;
                        }
                        break;
                    }
                    if (c == '\n') {
                        ++line_;
                    }
                    field.push_back(c);
                }
                if (at_ < text_.size() && !ends_field(text_[at_])) {
                    problem = "text after the closing quote of a field";
                    skip_line();
                    return false;
                }
            } else {
                while (at_ < text_.size() && !ends_field(text_[at_])) {
                    if (text_[at_] == '"') {
                        problem = "a double quote inside a field that does not begin with one";
                        skip_line();
                        return false;
                    }
                    field.push_back(text_[at_++]);
                }
            }
            record.fields.push_back(field);
            if (at_ >= text_.size()) {
                return true;
            }
            const char c = text_[at_++];
            if (c == ',') {
                continue;
            }
            if (c == '\r' && at_ < text_.size() && text_[at_] == '\n') {
                ++at_;
            }
            ++line_;
            return true;
        }
    }

private:
    static bool ends_field(char c) { return c == ',' || c == '\n' || c == '\r'; }

    void skip_line()
    {
        while (at_ < text_.size() && text_[at_] != '\n') {
            ++at_;
        }
        if (at_ < text_.size()) {
            ++at_;
        }
        ++line_;
    }

    std::string_view text_;
    std::size_t at_ = 0;
    int line_ = 1;
};

// A header cell as it is compared: blanks and tabs around it gone, ASCII letters in lower case.
inline std::string lower_trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

} // namespace csv
