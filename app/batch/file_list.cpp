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

bool gather_run_drawings(const BatchOptions& options, const std::vector<std::string>& operands,
                         std::vector<DrawingTask>& tasks, std::string& error)
{
    std::vector<std::string> named;
    for (const std::string& given : operands) {
        named.push_back(given);
    }
    if (options.files_from) {
        PathList list;
        if (!list.open(*options.files_from, options.null_separated, error)) {
            return false;
        }
        for (std::string path; list.next(path);) {
            named.push_back(path);
        }
        if (list.failed()) {
            error = "reading the list " + *options.files_from + " failed";
            return false;
        }
    }
    tasks = gather_drawings(named, options.recursive);
    if (options.shard.count != 0) {
        std::erase_if(tasks, [&](const DrawingTask& task) { return !options.shard.takes(task.given); });
    }
    return true;
}
