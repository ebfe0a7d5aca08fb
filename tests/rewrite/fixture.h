// Helpers shared by the rewrite tests (with the scratch directory of all the tests): templates
// written as rows, and drawings written as lines.
#pragma once

#include "grid/template_table.h"
#include "tests/support/scratch_dir.h"

#include <array>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

using Row = std::array<std::string_view, 6>; // FROM name, line type, colour; TO the same
TemplateTable make_table(std::initializer_list<Row> rows);

// Lines joined with CR LF, each one ended.
std::string dos_lines(std::initializer_list<std::string_view> lines);

// The engine over `text` (no carriage returns), fed in blocks cut at `cuts` (offsets).
std::string engine_rewrite(std::string_view text, TemplateTable& table,
                           const std::vector<std::size_t>& cuts = {});
// The bytes of a file as the reader gives them: carriage returns dropped, cut at Ctrl-Z.
std::string as_text(std::string_view bytes);

#ifdef STRAVIKON_CORPUS_DIR
inline const std::filesystem::path corpus_dir = STRAVIKON_CORPUS_DIR;
#endif
