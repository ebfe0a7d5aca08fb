// What stravikon-batch says about each drawing: built from the tally of the translation (so any
// engine that feeds a RewriteTally is reported the same way), told as a line a drawing on
// standard error (more with --verbose) and, with --report, as one JSON object a drawing and a
// summary object at the end (JSON Lines; the schema is in stravikon-batch(1)).
#pragma once

#include "app/batch/options.h"
#include "dxf/group_code/group_code_scan.h"
#include "dxf/layer_rules.h"
#include "dxf/rewrite_tally.h"
#include "table/template_table.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

enum class Outcome { Rewritten, Unchanged, Failed, Conforms, DoesNotConform, Skipped };

struct AppliedRow {
    int row = 0; // from 1, as the listing counts them
    std::string from;
    std::string to;      // as written: in capitals line by line, as the template has it by group code
    std::string pattern; // the FROM pattern of the template's row where the row comes from one
    RowTally tally;
};

struct Merge {
    std::string to;
    std::vector<std::string> from;
};

struct DrawingReport {
    std::string drawing; // as given
    std::string output;  // where the translation went; empty: over the drawing
    std::string way = "line by line";
    Outcome outcome = Outcome::Failed;
    bool written = false; // false in a dry run, for a check and after a failure
    std::string error;    // why it failed
    std::vector<AppliedRow> rows;
    std::vector<Merge> merges;
    std::vector<std::string> missed;  // the drawing's layers no row names as FROM
    std::vector<std::string> absent;  // FROM names of rows that found nothing in the drawing
    std::vector<std::string> unknown; // check: layers named neither as FROM nor as TO
    // Done, but with something the user should know: an owner or group lost, a TO colour or
    // line type written line by line though the drawing cannot hold it.
    std::vector<std::string> warnings;
    std::vector<std::string> purged; // apply --purge: the LAYER entries removed as unused
    std::uint64_t bytes = 0;
    double seconds = 0;
    // SHA-256 as 64 hex digits; empty where there is none (a failure; no output for a check).
    std::string template_sha256;
    std::string input_sha256;
    std::string output_sha256; // the bytes written, or that a dry run would write
};

// The rows, merges, missed and absent layers of one translation. A row whose FROM name an
// earlier row already has is never used and is not called absent, nor is one whose layer the
// drawing has but the row leaves alone. The TO names as the drawing got them (in capitals
// where the tally says so), and the tally's warnings.
void fill_from_tally(DrawingReport& report, const TemplateTable& table, const RewriteTally& tally);
// Where the rows applied were expanded from pattern rows: each row numbered as the template
// numbers it (`source`: the template's row, from 0, of each applied row) and given its pattern
// (`pattern`: the FROM pattern of each applied row, empty for an exact one).
void name_template_rows(DrawingReport& report, const std::vector<int>& source, const std::vector<std::string>& pattern);
// For check: the missed layers that no row names as TO either.
void fill_unknown(DrawingReport& report, const TemplateTable& table);

struct RunSummary {
    std::uint64_t drawings = 0;
    std::uint64_t rewritten = 0;
    std::uint64_t unchanged = 0;
    std::uint64_t failed = 0;
    std::uint64_t conforming = 0;
    std::uint64_t not_conforming = 0;
    std::uint64_t skipped = 0; // --skip-done
    bool dry_run = false;
    bool check = false;
    double seconds = 0;
    void add(const DrawingReport& report);
};

const char* outcome_name(Outcome outcome);

// The human text: one line (under --quiet only for a failure or a drawing that does not
// conform), a line for each warning (quiet or not), and under --verbose an indented line for
// each applied row, merge, and list of missed and absent layers. Every line not indented
// begins "stravikon-batch: ".
std::string human_report(const DrawingReport& report, Verbosity verbosity, bool dry_run);
std::string human_summary(const RunSummary& summary);

// `s` as a JSON string, quotes and all, appended to `out`: bytes that are not UTF-8 are written
// as the characters U+0080 to U+00FF of the same value.
void json_string(std::string& out, std::string_view s);

// One JSON object, one line, ending in a newline. Names are JSON strings; bytes that are not
// UTF-8 are written as the characters U+0080 to U+00FF of the same value.
std::string json_report(const DrawingReport& report);
std::string json_summary(const RunSummary& summary);
