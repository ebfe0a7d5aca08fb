// The names a template gives to layers, as apply gives them: a layer whose name equals a row's
// FROM name, letters a to z in either case, goes to that row's TO name (the first such row:
// a later row with the same FROM is never used). Rows are looked up through row_for; a layer
// no row names exactly may still be taken by a pattern row (a FROM name with wildcards,
// dxf/layer_patterns.h), which pattern_names works out for one drawing's layers.
#pragma once

#include "dxf/layer_patterns.h"
#include "table/template_table.h"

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

    // Whether any row's FROM name holds a wildcard: only then can a pattern take a layer.
    bool has_patterns() const { return has_patterns_; }
    // For a drawing whose LAYER table is `layers`: the TO name of each layer a pattern row takes,
    // by the layer's name in capitals (empty where the template has none for it), or, where a
    // pattern row is refused for this drawing, why (`refused`), as apply would refuse it.
    std::unordered_map<std::string, std::string> pattern_names(const std::vector<DrawingLayer>& layers, NameUnits units,
                                                               std::string& refused) const;

private:
    std::vector<TemplateRow> rows_;
    bool has_patterns_ = false;
    std::vector<std::string> to_;
    std::unordered_map<std::string, int> exact_; // FROM in capitals: its first row
};
