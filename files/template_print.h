// The printed listing of a template: a title line, a FROM/TO heading, a column heading, then
// one line per row with the names and line types filled with dots to 17 characters. Longer
// texts are printed whole and the line runs on.
#pragma once

#include "table/template_table.h"

#include <ostream>
#include <string>

// The maker's notice that ends the title line of the listing.
inline constexpr const char* listing_maker_notice = "(c) STRAVIKON developers";

// The listing exactly as it goes to the printer, every newline already turned into CR LF.
std::string format_listing(const TemplateTable& table);
void write_listing(std::ostream& out, const TemplateTable& table);
