// The names a template gives to layers, as apply gives them: a layer whose name equals a row's
// FROM name, letters a to z in either case, goes to that row's TO name (the first such row:
// a later row with the same FROM is never used). Rows are looked up through row_for; pattern
// rows (FROM names with wildcards, dxf/layer_patterns.h) are not expanded here, so a layer only
// a pattern row names keeps its own name in the judgement.
#pragma once

#include "grid/template_table.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class TemplateNames {
public:
    explicit TemplateNames(const TemplateTable& table);

    // The row (from 0) that sends `layer` elsewhere, or -1 where none names it.
    int row_for(std::string_view layer) const;
    int rows() const { return static_cast<int>(to_.size()); }
    const std::string& to_name(int row) const { return to_[static_cast<std::size_t>(row)]; }

private:
    std::vector<std::string> to_;
    std::unordered_map<std::string, int> exact_; // FROM in capitals: its first row
};
