// Where a command's drawings come from: the operands, then the paths of --files-from FILE
// ("-": standard input), one a line (LF or CR LF; empty lines name nothing) or, with --null,
// each ended by a NUL byte as `find -print0` writes them; directories among either are searched
// with -r. Of all those, --shard keeps the ones that are this run's.
//
// The operands are gathered first, whole (a command checks them all before it starts); the
// list is read as the run takes its drawings, never kept, so that a list of millions costs no
// more memory than a short one and the first drawings are done while the rest is read.
#pragma once

#include "app/batch/options.h"
#include "app/batch/run.h"

#include <deque>
#include <functional>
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
    // next() would not wait for the list: a whole path is read already, or the list has ended.
    bool ready() const;

private:
    bool fill();

    int fd_ = -1;
    bool own_ = false;
    bool null_separated_ = false;
    bool failed_ = false;
    bool ended_ = false;
    std::string buffer_;
    std::size_t at_ = 0; // the first byte of buffer_ not yet taken
};

// The drawings of a run, one at a time: the operands' (gathered when it opens), then the
// list's as it is read, each kept only where --shard gives it to this run.
class DrawingSource {
public:
    // Gathers the operands; false with an error text where the list cannot be opened.
    bool open(const BatchOptions& options, const std::vector<std::string>& operands, std::string& error);

    // The operands' drawings, for the checks a command makes on all of them before it starts.
    std::vector<DrawingTask>& first() { return first_; }
    // Called on each drawing of the list as it is taken (the checks the command made on the
    // operands' drawings, one drawing at a time).
    void each_listed(std::function<void(DrawingTask&)> check) { check_ = std::move(check); }

    // The next drawing, its size known; false once there are no more.
    bool next(DrawingTask& task);
    // The list could not be read to its end.
    bool failed() const { return list_.failed(); }
    // next() would not wait for a list still being written.
    bool ready() const { return taken_ < first_.size() || !found_.empty() || !listed_ || list_.ready(); }
    // Where every drawing is known from the start (no list): how many, and their bytes.
    bool known(std::size_t& drawings, std::uint64_t& bytes) const;

private:
    const BatchOptions* options_ = nullptr;
    std::vector<DrawingTask> first_;
    std::size_t taken_ = 0;
    bool listed_ = false;
    PathList list_;
    std::deque<DrawingTask> found_; // below a directory of the list, still to be taken
    std::function<void(DrawingTask&)> check_;
};
