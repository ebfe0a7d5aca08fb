// SPDX-License-Identifier: MIT
// stravikon-batch expand TEMPLATE DRAWING... OUTPUT: the exact rows that a template's pattern
// rows give for those drawings, written as a template of its own.
#pragma once

#include "app/batch/options.h"
#include "dxf/layer_patterns.h"

#include <string>
#include <vector>

// The rows of one template expanded for several drawings, merged: each row that is exact for
// some drawing once, as it stands; in place of each pattern row, its expansions for the first
// drawing, then those of the next for layers not yet given a row, and so on, so that every
// layer has one row, the one of the drawing where it is first met (and there its own line type
// and colour stand for a `*`).
std::vector<TemplateRow> merge_expansions(const std::vector<TemplateRow>& rows,
                                          const std::vector<PatternExpansion>& expansions);

int command_expand(const BatchOptions& options);
