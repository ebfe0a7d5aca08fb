// The rewrite written the plain way, one read_piece at a time and one step of the algorithm
// after another, to hold the block engine to.
#pragma once

#include "table/template_table.h"

#include <cstdint>
#include <string>
#include <string_view>

// The bytes written for `drawing` (the bytes of the file), CR LF line ends.
std::string reference_rewrite(std::string_view drawing, TemplateTable& table, std::uint64_t* pieces = nullptr);
