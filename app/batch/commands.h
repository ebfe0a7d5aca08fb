// The commands of stravikon-batch, each given the command line as parsed; each returns the
// exit status (0 all done, 1 a file failed or, for check, a drawing did not conform).
#pragma once

#include "app/batch/options.h"
#include "dxf/layer_properties.h"
#include "table/template_table.h"

#include <filesystem>
#include <optional>
#include <string>

inline constexpr int exit_ok = 0;
inline constexpr int exit_failed = 1;
inline constexpr int exit_usage = 2;

// The short usage, for --help and for usage errors.
extern const char* const batch_usage_text;

// "stravikon-batch: TEXT" on standard error.
void complain(const std::string& text);
// A usage error: the text, the short usage, and exit_usage.
int usage_error(const std::string& text);

// Loads a template named on the command line, with the checks every command makes (it must
// hold whole rows and no drawing); a CSV template (files/csv_properties.h) is told by its
// content and read too, what its rows give beyond six entries into `properties` where it is
// given. False after saying why on standard error. Every command that takes a template
// calls this.
bool load_template_named(const std::string& name, TemplateTable& table, RowProperties* properties = nullptr);

class OutputGuard;
// An input's file, found as look_up_input finds it; none, with a message naming every
// candidate, where several files match its name.
std::optional<std::filesystem::path> input_path(const std::string& name);
// False, with the reason naming the files at fault, where the run must not start.
bool guarded(const OutputGuard& guard);
// Before a template is written over `name`: nothing there, a template there, or --force given;
// false after saying why.
bool may_write_template(const std::string& name, const BatchOptions& options);

int command_new(const BatchOptions& options);
int command_apply(const BatchOptions& options);
int command_check(const BatchOptions& options);
int command_print(const BatchOptions& options);
int command_export(const BatchOptions& options);
int command_import(const BatchOptions& options);
