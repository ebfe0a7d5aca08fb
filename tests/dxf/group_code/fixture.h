// Small drawings for the tests of the group-code way, written pair by pair.
#pragma once

#include "table/template_table.h"

#include <ostream>
#include <string>
#include <utility>
#include <vector>

struct Tag {
    int code;
    std::string value;
    bool operator==(const Tag&) const = default;
};
using Tags = std::vector<Tag>;
// For a failing test: a tag as code and value.
inline void PrintTo(const Tag& tag, std::ostream* out)
{
    *out << tag.code << ":" << tag.value;
}

// The drawing text of the tags: each code right-aligned in three columns, CR LF line ends
// (or LF).
std::string dxf_text(const Tags& tags, bool crlf = true);
// The tags of a drawing text, read back by the pair reader; empty if it does not read so.
Tags tags_of(const std::string& text);

// A drawing in the layout of R2000 writers: handles, owners, subclass markers, extension
// dictionaries, a block with entities on layer 0, a viewport freezing layers by handle, a
// layer state and a layer index. Its layers: 0, WALLS (colour 1, true colour, DASHED),
// WALL2 (off: colour -5), DOORS (4), DEFPOINTS.
Tags r2000_drawing();

// Index of the n-th tag (from 0) with this code and value in the tags; -1 if none.
int find_tag(const Tags& tags, int code, const std::string& value, int nth = 0);

// A template of rows {from name, from line type, from colour, to name, to line type, to colour}.
void fill_template(TemplateTable& table, const std::vector<std::vector<std::string>>& rows);
