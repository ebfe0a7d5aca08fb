// stravikon-batch standard: the layer names of drawings (or those a template would give them)
// judged against a layer-naming standard, a built-in one or a standard file; what fails is
// told on standard error and, with --report, as JSON Lines; --suggest writes a template that
// sends failing layers to conforming names where a plain rule gives one.
#pragma once

#include "app/batch/options.h"

#include <filesystem>
#include <string>
#include <vector>

int command_standard(const BatchOptions& options);

// Where the built-in standards lie: beside the installed program
// (PREFIX/share/stravikon/standards for PREFIX/bin/stravikon-batch), else the source tree's.
std::filesystem::path builtin_standards_directory();
// The names of the built-in standards, sorted.
std::vector<std::string> builtin_standard_names();
