// The group-code way of the drawing job. Its plan is the translation's plan
// (plan_translation, dxf/group_code/group_code_translate.h), made from the survey count() took
// and the template, with --purge after a second read that finds every use of each layer
// (dxf/group_code/purge.h); a row that would make an invalid drawing refuses it before
// anything is written. Its pass copies every pair the plan does not change byte for byte,
// large drawings in parts side by side (dxf/group_code/group_code_parts.h), and tells a tally
// the plan's entry outcomes and the pass's counts as the line-by-line engine tells them. The
// template is only read: the TO names go into the drawing as the template writes them.
#pragma once

#include "dxf/drawing_way_run.h"
#include "dxf/group_code/group_code_parts.h"

#include <memory>

class TranslationPlan;
struct TranslationCounts;

class GroupCodeWay final : public DrawingWayRun {
public:
    // `parts`: how the pass goes in parts, with at most the helpers the drawing allows.
    GroupCodeWay(const WayDrawing& drawing, const PartsSetup& parts);
    ~GroupCodeWay() override;

    bool plan(const TemplateTable& table) override;
    bool pass(const WayOutput& out, PieceObserver* observer) override;
    bool in_parts(const WayOutput& out) const override;
    std::uint64_t pieces() const override { return pieces_; }
    std::vector<std::string> purged() const override;

private:
    void tally(const TranslationCounts& counts) const;

    WayDrawing drawing_;
    PartsSetup parts_;
    std::shared_ptr<TranslationPlan> plan_;
    std::uint64_t pieces_ = 0;
};
