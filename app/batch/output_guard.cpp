/*
 * Collects what a run will read and write, then gives one reason not to start, or none. The
 * callers register files with reads(), writes() and allow(), which look at nothing on disk;
 * refusal() does all the looking and so must come after them and before the first output is
 * written. It first asks whether each output name can hold a file, then compares outputs with
 * inputs and with each other. Files that exist are compared by device and inode, outputs also by
 * their absolute names, since one not yet made has no inode.
 */
#include "app/batch/output_guard.h"

#include <algorithm>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

// Gives an identity for a file of any kind, a directory or device too, where regular_identity
// below keeps to regular files.
std::optional<FileIdentity> file_identity(const std::filesystem::path& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return FileIdentity{info.st_dev, info.st_ino};
}

namespace {

using Identity = FileIdentity;

// The regular file a name leads to ("-": what standard output is), links followed.
std::optional<Identity> regular_identity(const std::string& name, const std::filesystem::path& path)
{
    struct stat info {};
    // Standard output may be redirected into a file, perhaps one the run reads; only its
    // descriptor can tell, as "-" is no path.
    const int got = name == "-" ? ::fstat(STDOUT_FILENO, &info) : ::stat(path.c_str(), &info);
    // Terminals, pipes and devices get no identity, so they never count as the same file as
    // anything.
    if (got != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    return Identity{info.st_dev, info.st_ino};
}

// A name of the system's own folders for devices and descriptors (/dev/stdout, /dev/fd/1,
// /proc/self/fd/1): never replaced by a file, only ever written through.
bool system_name(const std::filesystem::path& path)
{
    std::error_code error;
    // Works on the text of the name alone, so nothing need exist there: "/tmp/../dev/stdout"
    // becomes "/dev/stdout" and is found. A relative "dev/x" gets the working folder put before it
    // first.
    const std::filesystem::path whole = std::filesystem::absolute(path, error).lexically_normal();
    const auto top = whole.begin();
    // The first element is the root, so the folder to judge is the second; "/" alone has none.
    if (error || top == whole.end() || std::next(top) == whole.end()) {
        return false;
    }
    const std::filesystem::path first = *std::next(top);
    return first == "dev" || first == "proc";
}

// Why nothing may be put at an output's name; empty where a file may (nothing there, a
// regular file, or a symbolic link that leads to a regular file or nowhere: the name is
// replaced, never what it leads to).
std::string unfit_output(const std::string& name, const std::filesystem::path& path, FileRole role)
{
    // Must come before the test for system names, or a report to /dev/stdout would be refused.
    if (name == "-" || (role == FileRole::Report && written_as_stream(name))) {
        return {};
    }
    if (system_name(path)) {
        return name + ": is a name of the system's devices, where no file is put";
    }
    struct stat info {};
    // lstat looks at the name itself, so a link that leads nowhere is not mistaken for a free
    // name.
    if (::lstat(path.c_str(), &info) != 0) {
        // A bare "out.dxf" has an empty parent path, which means the working folder.
        const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
        std::error_code error;
        if (!std::filesystem::is_directory(folder, error)) {
            return name + ": the folder " + folder.string() + " does not exist";
        }
        return {};
    }
    const char* through = "";
    if (S_ISLNK(info.st_mode)) {
        // From here `info` describes what the link leads to, so the tests below judge the target
        // while `through` keeps the link in the message.
        if (::stat(path.c_str(), &info) != 0) {
            return {};
        }
        through = "a symbolic link to ";
    }
    if (S_ISREG(info.st_mode)) {
        return {};
    }
    if (S_ISDIR(info.st_mode)) {
        return name + ": is " + through + "a directory";
    }
    return name + ": is " + through + "a device, FIFO or socket, not a regular file";
}

std::string named(const std::string& name, FileRole role)
{
    return name + " (" + role_name(role) + ")";
}

} // namespace

const char* role_name(FileRole role)
{
    switch (role) {
    case FileRole::Drawing:
        return "the drawing";
    case FileRole::Template:
        return "the template";
    case FileRole::Csv:
        return "the CSV";
    case FileRole::FileList:
        return "the file list";
    case FileRole::Output:
        return "the output";
    case FileRole::Report:
        return "the report";
    case FileRole::DoneReport:
        return "the report of runs done";
    }
    return "a file";
}

void OutputGuard::reads(std::string name, std::filesystem::path path, FileRole role)
{
    // Dropping "-" here means the loop over the inputs never has to tell standard input from a
    // file.
    if (name != "-") {
        read_.push_back({std::move(name), std::move(path), role});
    }
}

void OutputGuard::writes(std::string name, std::filesystem::path path, FileRole role)
{
    // "-" is kept, unlike in reads(), since standard output can be a regular file.
    written_.push_back({std::move(name), std::move(path), role});
}

void OutputGuard::allow(FileRole read, FileRole written)
{
    allowed_.emplace_back(read, written);
}

std::string OutputGuard::refusal() const
{
    const std::string nothing = "; nothing was written";
    for (const Entry& out : written_) {
        const std::string unfit = unfit_output(out.name, out.path, out.role);
        if (!unfit.empty()) {
            return unfit + ", so it cannot be " + role_name(out.role) + nothing;
        }
    }
    // Every input once by its identity, so that thousands of drawings cost one look each.
    std::multimap<Identity, const Entry*> inputs;
    // A file can be read under several names or roles, hence a multimap: each role is held against
    // the output by itself.
    for (const Entry& in : read_) {
        if (const auto id = regular_identity(in.name, in.path)) {
            inputs.emplace(*id, &in);
        }
    }
    std::map<Identity, const Entry*> outputs;
    std::map<std::filesystem::path, const Entry*> output_names;
    for (const Entry& out : written_) {
        const auto id = regular_identity(out.name, out.path);
        if (id) {
            const auto [first, last] = inputs.equal_range(*id);
            for (auto it = first; it != last; ++it) {
                const Entry& in = *it->second;
                const auto pair = std::pair{in.role, out.role};
                // With DoneReport allowed for Report, a file read as DoneReport may be the report;
                // if it is also read as the template, that second entry is still refused.
                if (std::find(allowed_.begin(), allowed_.end(), pair) == allowed_.end()) {
                    return named(out.name, out.role) + " and " + named(in.name, in.role) + " are the same file" +
                           nothing;
                }
            }
        }
        const Entry* twice = nullptr;
        // A failed emplace leaves the earlier output in the map, and that is the one the message
        // names.
        if (id && !outputs.emplace(*id, &out).second) {
            twice = outputs.at(*id);
        }
        if (out.name != "-") {
            std::error_code error;
            // Finds two outputs that do not exist yet: "out/a.dxf" and "out/./a.dxf" become one
            // name. The name is recorded even where `twice` is already set.
            const std::filesystem::path whole = std::filesystem::absolute(out.path, error).lexically_normal();
            if (!error && !output_names.emplace(whole, &out).second && twice == nullptr) {
                twice = output_names.at(whole);
            }
        }
        if (twice != nullptr) {
            return named(out.name, out.role) + " and " + named(twice->name, twice->role) + " are the same file" +
                   nothing;
        }
    }
    return {};
}

bool written_as_stream(const std::string& name)
{
    // Only FIFOs and character devices count besides the system names; a name with nothing behind
    // it does not.
    struct stat info {};
    return name == "-" || system_name(name) ||
           (::stat(name.c_str(), &info) == 0 && (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode)));
}
