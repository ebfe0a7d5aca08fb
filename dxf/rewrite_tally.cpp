#include "dxf/rewrite_tally.h"

void RewriteTally::missed(std::string_view name)
{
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

void RewriteTally::clear()
{
    rows_.fill(RowTally{});
    missed_.clear();
    missed_keys_.clear();
    last_missed_.clear();
}
