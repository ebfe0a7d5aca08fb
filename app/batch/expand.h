// SPDX-License-Identifier: MIT
// stravikon-batch expand TEMPLATE DRAWING... OUTPUT: the exact rows that a template's pattern
// rows give for those drawings, written as a template of its own.
#pragma once

#include "app/batch/options.h"

int command_expand(const BatchOptions& options);
