// The line-by-line way of the drawing job. Its plan refuses rows whose TO name brings in a
// character layer names may not hold (judge_line_by_line_names, dxf/layer_rules.h), and a
// template that asks for row properties or the purge, which this way cannot keep. Its pass is
// the piece-by-piece engine (dxf/line_by_line/layer_rewrite.h): in one pass, reading ahead and
// writing behind on helper threads for a large drawing copied to a file, or in parts side by
// side where the parts plan suits the drawing (dxf/line_by_line/rewrite_parts.h); the bytes
// are the same every way.
//
// The TO names and line types the engine wrote go back into `capitals_into` in capitals (into
// the template's exact rows, where pattern rows were expanded; its pattern rows stay as they
// are); with no table there, the caller's table is left as it is. Told to a tally: the names
// written in capitals, and a warning for each TO colour that is no colour and each TO line
// type the drawing's LTYPE table lacks, written as they stand.
#pragma once

#include "dxf/drawing_way_run.h"
#include "dxf/line_by_line/layer_rewrite.h"

class LineByLineWay final : public DrawingWayRun {
public:
    LineByLineWay(const WayDrawing& drawing, const PartsPlan& parts, TemplateTable* capitals_into);

    bool plan(const TemplateTable& table) override;
    bool pass(const WayOutput& out, PieceObserver* observer) override;
    bool in_parts(const WayOutput& out) const override;
    std::uint64_t pieces() const override { return pieces_; }

private:
    bool names_refused(const TemplateTable& table);
    bool extras_refused();
    void carry_back_exact_rows() const;
    void warn() const;

    WayDrawing drawing_;
    PartsPlan parts_;
    TemplateTable* capitals_into_;
    const TemplateTable* table_ = nullptr;
    std::uint64_t pieces_ = 0;
    TableChanges written_; // the TO entries written, where the table is left alone
};
