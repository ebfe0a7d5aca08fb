// Where a command's drawings come from: the operands, then the paths of --files-from FILE
// ("-": standard input), one a line (LF or CR LF; empty lines name nothing) or, with --null,
// each ended by a NUL byte as `find -print0` writes them; directories among either are searched
// with -r. Of all those, --shard keeps the ones that are this run's.
#pragma once

#include "app/batch/options.h"
#include "app/batch/run.h"

#include <cstdio>
#include <string>
#include <vector>

// The paths of a list, read as they are asked for.
class PathList {
public:
    PathList() = default;
    ~PathList();
    PathList(const PathList&) = delete;
    PathList& operator=(const PathList&) = delete;

    // False with an error text where the list cannot be opened.
    bool open(const std::string& name, bool null_separated, std::string& error);
    // The next path; false at the end of the list or after a read error (failed()).
    bool next(std::string& path);
    bool failed() const { return failed_; }

private:
    std::FILE* file_ = nullptr;
    bool own_ = false;
    bool null_separated_ = false;
    bool failed_ = false;
    char* line_ = nullptr; // getdelim's buffer
    std::size_t line_size_ = 0;
};

// The drawings of the run: the operands, the list's paths, searched with -r, kept by --shard.
// False with an error text (for the user) where the list cannot be read.
bool gather_run_drawings(const BatchOptions& options, const std::vector<std::string>& operands,
                         std::vector<DrawingTask>& tasks, std::string& error);
