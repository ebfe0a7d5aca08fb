// What a rewrite did to one drawing, row by row, for the batch tool's report: how many entity
// layers each template row renamed, whether it rewrote the drawing's layer table entry (and
// its colour and line type), and the layer names of the drawing that no row names. Any engine
// that translates layers feeds it through these calls; the rewrite engine does so only when it
// is given one, so a rewrite without a report pays nothing for it.
#pragma once

#include "table/template_table.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

inline constexpr int template_rows = table_slots / row_entries;

struct RowTally {
    std::uint64_t entities = 0; // entities whose layer name this row replaced
    std::uint32_t current = 0;  // current-layer settings ($CLAYER) it replaced
    bool table_entry = false;   // it renamed a layer table entry of the drawing
    bool colour = false;        // and gave that entry its TO colour
    bool line_type = false;     // and its TO line type
    bool new_entry = false;     // it made a new LAYER entry (sending layer 0 or DEFPOINTS to a
                                // name the drawing lacked)
    bool present = false;       // the drawing has its FROM layer, which the row leaves as it is
                                // (by group code, a row whose TO side equals its FROM side)

    bool applied() const { return entities > 0 || current > 0 || table_entry || new_entry; }
};

class RewriteTally {
public:
    // An entity's layer name (or, with `current`, the current layer's) replaced by row k.
    void layer_named(int row, bool current)
    {
        RowTally& r = at(row);
        if (current) {
            ++r.current;
        } else {
            ++r.entities;
        }
    }
    void table_entry(int row) { at(row).table_entry = true; }
    void table_colour(int row) { at(row).colour = true; }
    void table_line_type(int row) { at(row).line_type = true; }
    void new_entry(int row) { at(row).new_entry = true; }
    // Counts of a whole pass at once: `entities` entity layers and `current` current-layer
    // settings replaced by row k.
    void layers_named(int row, std::uint64_t entities, std::uint32_t current)
    {
        RowTally& r = at(row);
        r.entities += entities;
        r.current += current;
    }
    void present(int row) { at(row).present = true; }
    // A layer name of the drawing that no row names; each name is kept once (letters a to z
    // without regard to case), in the order first met, as it was first written.
    void missed(std::string_view name);

    // What `later` counted over the text after this tally's, added to it.
    void merge(const RewriteTally& later);

    // Told by the way once its pass is done: the TO names went into the drawing in capitals
    // (line by line) rather than as the template writes them (by group code) ...
    void names_in_capitals() { capitals_ = true; }
    // ... and a row's value written as it stands though it may not suit the drawing; each
    // warning once after another like it (the layers one pattern row took give one).
    void warn(std::string warning);

    // Row k as counted; a row nothing was counted for reads as all zero.
    const RowTally& row(int k) const
    {
        static const RowTally nothing{};
        return static_cast<std::size_t>(k) < rows_.size() ? rows_[static_cast<std::size_t>(k)] : nothing;
    }
    const std::vector<std::string>& missed_names() const { return missed_; }
    bool capitals() const { return capitals_; }
    const std::vector<std::string>& warnings() const { return warnings_; }
    void clear();

private:
    // Row k, the rows grown to hold it: a table of any number of rows is counted.
    RowTally& at(int row)
    {
        const auto k = static_cast<std::size_t>(row);
        if (k >= rows_.size()) {
            rows_.resize(std::max(k + 1, static_cast<std::size_t>(template_rows)));
        }
        return rows_[k];
    }

    std::vector<RowTally> rows_ = std::vector<RowTally>(template_rows);
    std::vector<std::string> missed_;
    std::unordered_set<std::string> missed_keys_;
    std::string last_missed_; // most entities of a drawing lie on a few layers
    std::string key_;
    bool capitals_ = false;
    std::vector<std::string> warnings_;
};
