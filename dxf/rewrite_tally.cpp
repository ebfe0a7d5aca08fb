/*
 * Gathers what a rewrite did to a drawing and joins the tallies of consecutive stretches of its
 * text. Merging sends the later tally's missed names through the same filter as names met
 * directly, so a name found in both stretches is kept once.
 */
#include "dxf/rewrite_tally.h"

void RewriteTally::missed(std::string_view name)
{
    // A run of one name skips the folding and the set lookup. The test of missed_ lets an empty
    // name through the first time, when last_missed_ is empty as well.
    if (!missed_.empty() && name == last_missed_) {
        return;
    }
    last_missed_.assign(name);
    key_.assign(name);
    for (char& c : key_) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    if (missed_keys_.insert(key_).second) {
        missed_.push_back(last_missed_);
    }
}

void RewriteTally::merge(const RewriteTally& later)
{
    if (later.rows_.size() > rows_.size()) {
        rows_.resize(later.rows_.size());
    }
    for (std::size_t k = 0; k < later.rows_.size(); ++k) {
        RowTally& r = rows_[k];
        const RowTally& l = later.rows_[k];
        r.entities += l.entities;
        r.current += l.current;
        r.table_entry = r.table_entry || l.table_entry;
        r.colour = r.colour || l.colour;
        r.line_type = r.line_type || l.line_type;
        r.new_entry = r.new_entry || l.new_entry;
        r.present = r.present || l.present;
    }
    for (const std::string& name : later.missed_) {
        missed(name);
    }
}

void RewriteTally::clear()
{
    rows_.assign(rows_.size(), RowTally{});
    missed_.clear();
    missed_keys_.clear();
    last_missed_.clear();
    capitals_ = false;
    warnings_.clear();
}

void RewriteTally::warn(std::string warning)
{
    if (warnings_.empty() || warnings_.back() != warning) {
        warnings_.push_back(std::move(warning));
    }
}
