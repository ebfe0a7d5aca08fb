#include "app/batch/file_list.h"

#include <cerrno>
#include <cstdlib>
#include <stdio.h>
#include <system_error>

PathList::~PathList()
{
    if (own_) {
        std::fclose(file_);
    }
    std::free(line_);
}

bool PathList::open(const std::string& name, bool null_separated, std::string& error)
{
    null_separated_ = null_separated;
    if (name == "-") {
        file_ = stdin;
        return true;
    }
    file_ = std::fopen(resolve_given(name).c_str(), "rb");
    if (file_ == nullptr) {
        error = "cannot read the list " + name + ": " + std::error_code(errno, std::generic_category()).message();
        return false;
    }
    own_ = true;
    return true;
}

bool PathList::next(std::string& path)
{
    const int end = null_separated_ ? '\0' : '\n';
    while (file_ != nullptr) {
        const ssize_t got = ::getdelim(&line_, &line_size_, end, file_);
        if (got < 0) {
            failed_ = std::ferror(file_) != 0;
            return false;
        }
        std::size_t n = static_cast<std::size_t>(got);
        if (n > 0 && line_[n - 1] == static_cast<char>(end)) {
            --n;
        }
        if (!null_separated_ && n > 0 && line_[n - 1] == '\r') {
            --n;
        }
        if (n > 0) {
            path.assign(line_, n);
            return true;
        }
    }
    return false;
}

bool DrawingSource::open(const BatchOptions& options, const std::vector<std::string>& operands, std::string& error)
{
    options_ = &options;
    first_ = gather_drawings(operands, options.recursive);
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
            for (DrawingTask& one : gather_drawings({path}, options_->recursive)) {
                if (options_->shard.takes(one.given)) {
                    found_.push_back(std::move(one));
                }
            }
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

bool DrawingSource::known(std::size_t& drawings, std::uint64_t& bytes) const
{
    drawings = first_.size() - taken_;
    bytes = 0;
    for (std::size_t i = taken_; i < first_.size(); ++i) {
        bytes += first_[i].bytes;
    }
    return !listed_;
}
