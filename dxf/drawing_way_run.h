// One way of applying a template to one drawing, as the drawing job runs it: the job opens and
// counts the drawing, chooses the way, and then asks the way for its plan (the rows it cannot
// apply refuse the drawing before anything is written) and its pass (the copy, into a sink).
// Each way fills the tally itself. The calls are made once a drawing, never once a line or a
// pair: the passes' inner loops stay free of them.
#pragma once

#include "dxf/drawing_way.h"
#include "dxf/held_drawing.h"
#include "dxf/rewrite_sinks.h"
#include "dxf/rewrite_status.h"
#include "table/template_table.h"

#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

class RewriteTally;
struct DrawingSurvey;
struct TranslationExtras;
struct RowProblem;

// A template applied to one drawing where some of its rows are pattern rows there
// (dxf/layer_patterns.h): the exact rows they expand to, in a table of their own, and for each
// of those rows the template's row (from 0) it stands for and the FROM pattern it comes from
// (empty for a row that was exact already).
struct AppliedTemplate {
    // A table of `rows` rows, as many as the expansion gives.
    explicit AppliedTemplate(std::size_t rows) : table(static_cast<int>(rows) * row_entries) {}
    TemplateTable table;
    std::vector<int> source;
    std::vector<std::string> pattern;
};

// What a way is told of the drawing it works on; everything stays the job's.
struct WayDrawing {
    const HeldDrawing& drawing;
    const DrawingSurvey* survey = nullptr;     // null where count() made none
    const TranslationExtras* extras = nullptr; // null: the six entries of each row alone
    AppliedTemplate* expanded = nullptr;       // pattern rows: the rows applied in their place
    RewriteTally* tally = nullptr;             // null: nothing is counted
    unsigned helper_cap = ~0u;                 // helper threads beside the caller's, at most
    bool large = true;                         // large enough to be worth helper threads

    // A refusal's row (from 1) as the template numbers it.
    int template_row(int applied_row) const;
    void in_template_rows(std::vector<RowProblem>& problems) const;
};

// Why a way refused the drawing, for the job's result and messages.
struct WayRefusal {
    RewriteStatus status = RewriteStatus::Ok;
    std::error_code error;
    std::string detail;      // RowRefused: the row and the reason
    std::string detail_line; // the same, short, for the message strip
    int refused_row = 0;     // from 1, as the template numbers it
    int refused_rows = 0;

    // Always false, for `return refusal.refuse(...)`.
    bool refuse(RewriteStatus why, std::error_code because = {})
    {
        status = why;
        error = because;
        return false;
    }
};

// Where a pass writes: the sink, and the scratch file behind it where the copy goes to one
// (a way may then write to the file itself, in parts or on a helper thread).
struct WayOutput {
    TextSink& sink;
    DosTextWriter* file = nullptr;
};

// Problems come in row order, several to a row where several cells are bad.
int distinct_rows(const std::vector<RowProblem>& problems);

class DrawingWayRun {
public:
    virtual ~DrawingWayRun() = default;
    // The rows as they apply to this drawing: false, refused, where the way cannot apply them.
    virtual bool plan(const TemplateTable& table) = 0;
    // After plan: the copy into `out`; false, refused, where the drawing cannot be read.
    virtual bool pass(const WayOutput& out, PieceObserver* observer) = 0;
    // Whether the pass into `out` reads the drawing in parts side by side, not whole in order.
    virtual bool in_parts(const WayOutput& out) const = 0;
    // The pieces the pass read (for the result, also after a refused pass).
    virtual std::uint64_t pieces() const = 0;
    // After plan: the layers the purge removes, in table order (none where nothing is purged).
    virtual std::vector<std::string> purged() const { return {}; }

    const WayRefusal& refusal() const { return refusal_; }

protected:
    WayRefusal refusal_;
};
