/*
 * Supplies a run's drawings one at a time, first those named as operands and then those of a list
 * read from a file or standard input. The operands are gathered in full when the source is opened,
 * while the list is read in blocks and each of its paths is expanded only when reached. PathList
 * cuts the byte stream into paths, and DrawingSource turns these into tasks and keeps the ones its
 * shard takes. Both must be opened before anything is taken from them.
 */
#include "app/batch/file_list.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <system_error>
#include <unistd.h>

PathList::~PathList()
{
    // Standard input is borrowed and stays open; only a descriptor opened here is closed.
    if (own_) {
        ::close(fd_);
    }
}

bool PathList::open(const std::string& name, bool null_separated, std::string& error)
{
    null_separated_ = null_separated;
    if (name == "-") {
        fd_ = STDIN_FILENO;
        return true;
    }
    const InputName input = look_up_input(name);
    if (!input.several.empty()) {
        error = name + ": " + input.several;
        return false;
    }
    fd_ = ::open(input.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        error = "cannot read the list " + name + ": " + std::error_code(errno, std::generic_category()).message();
        return false;
    }
    own_ = true;
    return true;
}

bool PathList::ready() const
{
    // A whole path in the buffer, or a list that has ended, needs no wait.
    if (ended_ || buffer_.find(null_separated_ ? '\0' : '\n', at_) != std::string::npos) {
        return true;
    }
    pollfd readable{fd_, POLLIN, 0};
    // The zero timeout makes this a mere look. Nonzero also covers a hang-up or a failed poll, so
    // the caller goes on to the read, which finds the end or the error.
    return ::poll(&readable, 1, 0) != 0;
}

// More of the list into the buffer (what was taken dropped first); false at its end.
bool PathList::fill()
{
    if (ended_) {
        return false;
    }
    // Moves the unfinished path to the front, so positions found before this call no longer hold
    // and next must search again.
    buffer_.erase(0, at_);
    at_ = 0;
    const std::size_t had = buffer_.size();
    buffer_.resize(had + (1 << 16));
    ssize_t got = 0;
    do {
        // A read broken off by a signal is tried again, not taken for the end.
        got = ::read(fd_, buffer_.data() + had, buffer_.size() - had);
    } while (got < 0 && errno == EINTR);
    buffer_.resize(had + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    if (got <= 0) {
        ended_ = true;
        failed_ = got < 0;
        return false;
    }
    return true;
}

bool PathList::next(std::string& path)
{
    const char end = null_separated_ ? '\0' : '\n';
    for (;;) {
        std::size_t stop = buffer_.find(end, at_);
        while (stop == std::string::npos && fill()) {
            stop = buffer_.find(end, at_);
        }
        if (stop == std::string::npos) {
            // After a read error the rest may be a path cut short, so it is dropped.
            if (at_ == buffer_.size() || failed_) {
                return false;
            }
            stop = buffer_.size(); // the last path, with no end after it
        }
        std::size_t n = stop - at_;
        // Lets a list with CRLF line ends work: "a.dxf\r" gives "a.dxf". Null-separated paths keep
        // the byte.
        if (!null_separated_ && n > 0 && buffer_[at_ + n - 1] == '\r') {
            --n;
        }
        path.assign(buffer_, at_, n);
        // The last path may have no end to step over, so the position is held to the buffer's
        // size. Empty paths are passed over by the loop.
        at_ = std::min(stop + 1, buffer_.size());
        if (!path.empty()) {
            return true;
        }
    }
}

namespace {

// With -r, the run's own output folder is never searched, below a listed directory either.
std::filesystem::path output_dir(const BatchOptions& options)
{
    return options.output_dir.value_or(std::string());
}

} // namespace

bool DrawingSource::open(const BatchOptions& options, const std::vector<std::string>& operands, std::string& error)
{
    // Only the address is kept, so the options must outlive this source.
    options_ = &options;
    first_ = gather_drawings(operands, options.recursive, output_dir(options));
    if (options.shard.count != 0) {
        std::erase_if(first_, [&](const DrawingTask& task) { return !options.shard.takes(task.given); });
    }
    listed_ = options.files_from.has_value();
    return !listed_ || list_.open(*options.files_from, options.null_separated, error);
}

bool DrawingSource::next(DrawingTask& task)
{
    if (taken_ < first_.size()) {
        task = std::move(first_[taken_++]);
        if (taken_ == first_.size()) {
            // Frees the finished tasks' memory. The index must return to 0 with it, or the
            // subtraction in known would wrap around.
            std::vector<DrawingTask>().swap(first_);
            taken_ = 0;
        }
        return true;
    }
    while (listed_) {
        if (found_.empty()) {
            std::string path;
            if (!list_.next(path)) {
                listed_ = false;
                break;
            }
            // One path at a time: a directory of the list (with -r) is searched when it is reached.
            for (DrawingTask& one : gather_drawings({path}, options_->recursive, output_dir(*options_))) {
                if (options_->shard.takes(one.given)) {
                    found_.push_back(std::move(one));
                }
            }
            // A path may give no task, or none for this shard, so the loop looks again before
            // taking one.
            continue;
        }
        task = std::move(found_.front());
        found_.pop_front();
        if (check_) {
            check_(task);
        }
        return true;
    }
    return false;
}

// Counts only the operands' drawings still to come. While a list is in use the result is false and
// the figures leave its drawings out.
bool DrawingSource::known(std::size_t& drawings, std::uint64_t& bytes) const
{
    drawings = first_.size() - taken_;
    bytes = 0;
    for (std::size_t i = taken_; i < first_.size(); ++i) {
        bytes += first_[i].bytes;
    }
    return !listed_;
}
