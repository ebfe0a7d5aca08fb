/*
 * Builds the account of each drawing and of the whole run, and writes both as text for people and
 * as JSON Lines. fill_from_tally turns the counts of a rewrite into rows, merges, absent and
 * missed names; name_template_rows and fill_unknown then work on what it left, so they must come
 * after it. RunSummary::add counts finished reports by outcome. The human_ and json_ functions
 * only read these structures and return strings, leaving the writing to their caller. All the JSON
 * goes through json_key, which sets the commas, and json_string, which keeps the text valid.
 */
#include "app/batch/report.h"

#include "dxf/layer_rules.h"
#include "platform/dos_text.h"

#include <cstdio>
#include <unordered_map>

namespace {

// The length of the UTF-8 sequence at `at`, 0 where it is not one.
std::size_t utf8_length(std::string_view s, std::size_t at)
{
    // Plain char may be signed, and a byte such as 0xC3 would then compare as negative.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = byte(at);
    std::size_t n = 0;
    unsigned min = 0;
    // The lead byte gives the length, and `min` the least value that needs that length. Bytes 80
    // to BF only continue a sequence, C0 and C1 could only begin overlong ones, and F5 and above
    // would pass 10FFFF.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        min = 0x10000;
    } else {
        return 0;
    }
    // The text ends inside the sequence; checked before the loop, which would read past the end.
    if (at + n > s.size()) {
        return 0;
    }
    // The mask keeps the value bits of the lead byte: 5, 4 or 3 of them for 2, 3 or 4 bytes. For
    // C3 A9 that is 3, then 3 * 64 + 0x29 = 0xE9.
    unsigned value = c & (0x7Fu >> n);
    for (std::size_t i = 1; i < n; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            return 0;
        }
        value = (value << 6) | (byte(at + i) & 0x3Fu);
    }
    // E0 80 80 has the right shape but gives 0, below 0x800, so it is overlong; ED A0 80 gives
    // D800, a surrogate. JSON in UTF-8 may hold neither.
    if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return 0;
    }
    return n;
}

} // namespace

void json_string(std::string& out, std::string_view s)
{
    out.push_back('"');
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        char escaped[8];
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else if (c < 0x20 || c == 0x7F) {
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out.append(escaped);
        } else if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (const std::size_t n = utf8_length(s, i); n > 0) {
            out.append(s.substr(i, n));
            i += n;
            // `i` is already past the whole sequence; the step at the end of the loop would skip a
            // byte.
            continue;
        } else {
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out.append(escaped);
        }
        ++i;
    }
    out.push_back('"');
}

namespace {

void json_strings(std::string& out, const std::vector<std::string>& list)
{
    out.push_back('[');
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i > 0) {
            out.push_back(',');
        }
        json_string(out, list[i]);
    }
    out.push_back(']');
}

// A comma is due unless the object has just been opened, which the last character tells. So `out`
// must not be empty, and a '{' must have been appended before the first key. The key is not
// escaped: pass plain names only.
void json_key(std::string& out, const char* key)
{
    if (out.back() != '{') {
        out.push_back(',');
    }
    out.push_back('"');
    out.append(key);
    out.append("\":");
}

const char* boolean(bool b)
{
    return b ? "true" : "false";
}

// Three decimals, used as a JSON number as well as in the text: 1.5 gives "1.500".
std::string seconds_text(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

std::string joined(const std::vector<std::string>& list)
{
    std::string out;
    for (const std::string& s : list) {
        out += (out.empty() ? "" : ", ") + s;
    }
    return out;
}

// Only 1 takes the singular: "0 rows", "1 row", "2 rows".
std::string counted(std::uint64_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

} // namespace

// Walks the template's rows in order, so rows, merges and absent names come out in that order. It
// appends to those lists, so it is meant for a report that has not been filled yet.
void fill_from_tally(DrawingReport& report, const TemplateTable& table, const RewriteTally& tally)
{
    const int rows = table.rows();
    std::unordered_map<std::string, bool> seen_from;
    std::unordered_map<std::string, std::size_t> merge_at;
    for (int k = 0; k < rows; ++k) {
        const std::string from(table.text(entry_index(k, LayerRow::FromName)));
        // Names are compared in capitals. Only the first row with a FROM name may report it
        // absent, so a name in two rows is not listed twice.
        const bool first = seen_from.emplace(capitals(from), true).second;
        const RowTally& t = tally.row(k);
        if (!t.applied()) {
            // A row whose layer is present but which was not applied goes in neither list.
            if (first && !t.present) {
                report.absent.push_back(from);
            }
            continue;
        }
        AppliedRow row;
        // Counted from 1, as people count rows; name_template_rows relies on this.
        row.row = k + 1;
        row.from = from;
        const std::string_view to = table.text(entry_index(k, LayerRow::ToName));
        // Shows the name as the drawing got it, in capitals where the tally says so.
        row.to = tally.capitals() ? capitals(to) : std::string(to);
        row.tally = t;
        // The map holds positions in report.merges, and emplace offers the next free one. With A
        // -> X and B -> x, A makes entry 0 and B finds it, so that entry lists A and B. Entries
        // with one name can be dropped only after the loop, since erasing earlier would shift the
        // positions.
        const auto [at, fresh] = merge_at.emplace(capitals(to), report.merges.size());
        if (fresh) {
            report.merges.push_back({row.to, {}});
        }
        report.merges[at->second].from.push_back(from);
        report.rows.push_back(std::move(row));
    }
    // A merge is two or more FROM names sent to one TO name in this drawing.
    std::erase_if(report.merges, [](const Merge& m) { return m.from.size() < 2; });
    report.missed = tally.missed_names();
    // Appended, so warnings already in the report stay; the missed names above replace what was
    // there.
    report.warnings.insert(report.warnings.end(), tally.warnings().begin(), tally.warnings().end());
}

// Turns row numbers of the table used into those of the template it was made from. Row 5 has k =
// 4; with source[4] = 1 it becomes row 2 and takes pattern[4]. `pattern` must be at least as long
// as `source`. Call it once: the numbers are changed in place, and a second call would look up the
// wrong rows.
void name_template_rows(DrawingReport& report, const std::vector<int>& source, const std::vector<std::string>& pattern)
{
    for (AppliedRow& row : report.rows) {
        const auto k = static_cast<std::size_t>(row.row - 1);
        // Rows past the end of `source` keep their number and get no pattern.
        if (k < source.size()) {
            row.pattern = pattern[k];
            row.row = source[k] + 1;
        }
    }
}

// Keeps those missed layers that are not a TO name either. With "Walls" as a TO name, a missed
// WALLS is known and a missed Tmp is unknown. It reads report.missed, so that must be filled
// first.
void fill_unknown(DrawingReport& report, const TemplateTable& table)
{
    std::unordered_map<std::string, bool> to_names;
    // Stops at the entries really filled as well as at the capacity, so a last row without its TO
    // entry is never read.
    for (int k = 0; entry_index(k, LayerRow::ToName) < table.entry_count && k < table.row_capacity(); ++k) {
        to_names.emplace(capitals(table.text(entry_index(k, LayerRow::ToName))), true);
    }
    for (const std::string& name : report.missed) {
        if (!to_names.contains(capitals(name))) {
            report.unknown.push_back(name);
        }
    }
}

// Each report adds one to the total and one to the count of its outcome, so a report must be added
// only once.
void RunSummary::add(const DrawingReport& report)
{
    ++drawings;
    switch (report.outcome) {
    case Outcome::Rewritten:
        ++rewritten;
        break;
    case Outcome::Unchanged:
        ++unchanged;
        break;
    case Outcome::Failed:
        ++failed;
        break;
    case Outcome::Conforms:
        ++conforming;
        break;
    case Outcome::DoesNotConform:
        ++not_conforming;
        break;
    case Outcome::Skipped:
        ++skipped;
        break;
    }
}

// These words are also the "outcome" values in the JSON, so changing one changes what readers of
// the reports see.
const char* outcome_name(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Rewritten:
        return "rewritten";
    case Outcome::Unchanged:
        return "unchanged";
    case Outcome::Failed:
        return "failed";
    case Outcome::Conforms:
        return "conforms";
    case Outcome::DoesNotConform:
        return "does not conform";
    case Outcome::Skipped:
        return "skipped";
    }
    return "failed";
}

// For one row that moved one entity the line reads "stravikon-batch: a.dxf -> b.dxf: rewritten, 1
// row applied, 1 entity moved, 0 layers missed". The early returns go from failure to --quiet to
// skipped, so the parts below need not ask for those again.
std::string human_report(const DrawingReport& report, Verbosity verbosity, bool dry_run)
{
    const std::string head = "stravikon-batch: " + report.drawing;
    if (report.outcome == Outcome::Failed) {
        return head + ": " + report.error + "\n";
    }
    // Told as failures are, --quiet or not.
    std::string warned;
    for (const std::string& warning : report.warnings) {
        warned += head + ": warning: " + warning + "\n";
    }
    // A drawing that does not conform is what check finds, not noise: -q still names it.
    if (verbosity == Verbosity::Quiet && report.outcome != Outcome::DoesNotConform) {
        // An empty string where there were no warnings, so a quiet run prints nothing for such a
        // drawing.
        return warned;
    }
    if (report.outcome == Outcome::Skipped) {
        return head + ": skipped (done as a report of --skip-done shows)\n";
    }
    std::uint64_t entities = 0;
    for (const AppliedRow& row : report.rows) {
        entities += row.tally.entities;
    }
    std::string text = head;
    if (report.outcome == Outcome::Conforms || report.outcome == Outcome::DoesNotConform) {
        text += std::string(": ") + outcome_name(report.outcome);
        if (!report.unknown.empty()) {
            text += ", " + counted(report.unknown.size(), "layer", "layers") +
                    " not in the template: " + joined(report.unknown);
        }
    } else {
        if (!report.output.empty()) {
            text += " -> " + (report.output == "-" ? std::string("standard output") : report.output);
        }
        // Failed, skipped and checked drawings are dealt with above, so the else branch means
        // unchanged. Each piece but the last ends in ", ", as the count of missed layers always
        // follows.
        if (report.outcome == Outcome::Rewritten) {
            text += std::string(": ") + (dry_run ? "would be rewritten" : "rewritten") + ", " +
                    counted(report.rows.size(), "row", "rows") + " applied, " +
                    counted(entities, "entity", "entities") + " moved, ";
        } else {
            text += ": unchanged (no row applied), ";
        }
        if (!report.purged.empty()) {
            text += counted(report.purged.size(), "unused layer", "unused layers") + " purged, ";
        }
        text += counted(report.missed.size(), "layer", "layers") + " missed";
        if (dry_run) {
            text += " (dry run: nothing written)";
        }
    }
    text += "\n" + warned;
    if (verbosity != Verbosity::Verbose) {
        return text;
    }
    for (const AppliedRow& row : report.rows) {
        text += "  row " + std::to_string(row.row) + (row.pattern.empty() ? "" : " (" + row.pattern + ")") + ": " +
                row.from + " -> " + row.to + ": " + counted(row.tally.entities, "entity", "entities");
        if (row.tally.current > 0) {
            text += ", the current layer";
        }
        // A row may send a layer to its own name to change only its colour or line type; then
        // nothing was renamed. The comparison minds case, so walls -> WALLS counts as renamed.
        if (row.tally.table_entry) {
            text += std::string(row.from == row.to ? ", table entry changed" : ", table entry renamed") +
                    (row.tally.colour ? ", colour" : "") + (row.tally.line_type ? ", line type" : "");
        }
        if (row.tally.new_entry) {
            text += ", new layer entry " + row.to;
        }
        text += "\n";
    }
    for (const Merge& merge : report.merges) {
        text += "  merged into " + merge.to + ": " + joined(merge.from) + "\n";
    }
    if (!report.missed.empty()) {
        text += "  missed (no row names them): " + joined(report.missed) + "\n";
    }
    if (!report.absent.empty()) {
        text += "  rows not found in the drawing: " + joined(report.absent) + "\n";
    }
    if (!report.purged.empty()) {
        text += "  purged (nothing uses them): " + joined(report.purged) + "\n";
    }
    // `way` is compared as text: any value but "group codes" is told as line by line.
    text += std::string(report.way == "group codes" ? "  read by group code, " : "  read line by line, ") +
            std::to_string(report.bytes) + " bytes, " + seconds_text(report.seconds) + " s\n";
    return text;
}

// A run of checks has its own two counts; any other run has rewritten and unchanged, and skipped
// only where some were: "3 drawings: 2 rewritten, 1 unchanged, 0 failed, 1.500 s".
std::string human_summary(const RunSummary& s)
{
    std::string text = "stravikon-batch: " + counted(s.drawings, "drawing", "drawings") + ": ";
    if (s.check) {
        text += std::to_string(s.conforming) + " conform, " + std::to_string(s.not_conforming) + " do not, ";
    } else {
        text += std::to_string(s.rewritten) + (s.dry_run ? " would be rewritten, " : " rewritten, ") +
                std::to_string(s.unchanged) + " unchanged, ";
        if (s.skipped > 0) {
            text += std::to_string(s.skipped) + " skipped, ";
        }
    }
    return text + std::to_string(s.failed) + " failed, " + seconds_text(s.seconds) + " s" +
           (s.dry_run ? " (dry run)" : "") + "\n";
}

// One object on one line, as JSON Lines needs; line breaks within names are escaped by
// json_string. Most keys are there in every report, with null or [] where there is nothing to say,
// so a reader can count on them; `pattern`, `purged` and `unknown` appear only where they apply.
std::string json_report(const DrawingReport& r)
{
    std::string out = "{";
    json_key(out, "drawing");
    json_string(out, r.drawing);
    json_key(out, "output");
    if (r.output.empty()) {
        out += "null";
    } else {
        json_string(out, r.output);
    }
    json_key(out, "way");
    json_string(out, r.way);
    json_key(out, "outcome");
    json_string(out, outcome_name(r.outcome));
    json_key(out, "written");
    out += boolean(r.written);
    json_key(out, "error");
    if (r.error.empty()) {
        out += "null";
    } else {
        json_string(out, r.error);
    }
    json_key(out, "bytes");
    out += std::to_string(r.bytes);
    json_key(out, "seconds");
    out += seconds_text(r.seconds);
    // The pairs hold pointers, so the digests are not copied; an empty one is written as null.
    for (const auto& [key, digest] :
         {std::pair{"template_sha256", &r.template_sha256}, std::pair{"input_sha256", &r.input_sha256},
          std::pair{"output_sha256", &r.output_sha256}}) {
        json_key(out, key);
        if (digest->empty()) {
            out += "null";
        } else {
            json_string(out, *digest);
        }
    }
    json_key(out, "rows");
    out.push_back('[');
    for (std::size_t i = 0; i < r.rows.size(); ++i) {
        const AppliedRow& row = r.rows[i];
        // The '{' comes last, so json_key puts no comma before the first key of the row.
        out += i > 0 ? ",{" : "{";
        json_key(out, "row");
        out += std::to_string(row.row);
        json_key(out, "from");
        json_string(out, row.from);
        json_key(out, "to");
        json_string(out, row.to);
        if (!row.pattern.empty()) {
            json_key(out, "pattern");
            json_string(out, row.pattern);
        }
        json_key(out, "entities");
        out += std::to_string(row.tally.entities);
        json_key(out, "current_layer");
        // A number here, where the text report only says whether it is above 0.
        out += std::to_string(row.tally.current);
        json_key(out, "table_entry");
        out += boolean(row.tally.table_entry);
        json_key(out, "colour");
        out += boolean(row.tally.colour);
        json_key(out, "line_type");
        out += boolean(row.tally.line_type);
        json_key(out, "new_entry");
        out += boolean(row.tally.new_entry);
        out.push_back('}');
    }
    out.push_back(']');
    json_key(out, "merges");
    out.push_back('[');
    for (std::size_t i = 0; i < r.merges.size(); ++i) {
        out += i > 0 ? ",{" : "{";
        json_key(out, "to");
        json_string(out, r.merges[i].to);
        json_key(out, "from");
        json_strings(out, r.merges[i].from);
        out.push_back('}');
    }
    out.push_back(']');
    json_key(out, "missed");
    json_strings(out, r.missed);
    json_key(out, "absent");
    json_strings(out, r.absent);
    json_key(out, "warnings");
    json_strings(out, r.warnings);
    if (!r.purged.empty()) {
        json_key(out, "purged");
        json_strings(out, r.purged);
    }
    // Written for every checked drawing, even as [], so that a conforming one shows an empty list
    // and not a lack of the key.
    if (r.outcome == Outcome::Conforms || r.outcome == Outcome::DoesNotConform) {
        json_key(out, "unknown");
        json_strings(out, r.unknown);
    }
    out += "}\n";
    return out;
}

// The last line of a JSON report; `summary`, a key json_report never writes, tells it from the
// drawings' lines.
std::string json_summary(const RunSummary& s)
{
    // The object already holds one key, so json_key puts a comma before each that follows.
    std::string out = "{\"summary\":true";
    const auto number = [&](const char* key, std::uint64_t n) {
        json_key(out, key);
        out += std::to_string(n);
    };
    number("drawings", s.drawings);
    // The keys depend on the kind of run: a check has no rewritten, unchanged or skipped, not even
    // as 0.
    if (s.check) {
        number("conforming", s.conforming);
        number("not_conforming", s.not_conforming);
    } else {
        number("rewritten", s.rewritten);
        number("unchanged", s.unchanged);
        number("skipped", s.skipped);
    }
    number("failed", s.failed);
    json_key(out, "dry_run");
    out += boolean(s.dry_run);
    json_key(out, "seconds");
    out += seconds_text(s.seconds);
    out += "}\n";
    return out;
}
