// Before a run of stravikon-batch writes anything: every file it reads and every file it
// writes, each with its role, so that no output lands on an input (nor on another output) and
// no output name leads where a file cannot be put. Files are compared by device and inode, so
// a second name (a symbolic link, a hard link, a name found ignoring case) is the same file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

// The device and inode of the file a name leads to (links followed); none where it leads nowhere.
using FileIdentity = std::pair<dev_t, ino_t>;
std::optional<FileIdentity> file_identity(const std::filesystem::path& path);

// DoneReport: a report --skip-done reads (the run's own report where it resumes a run).
enum class FileRole { Drawing, Template, Csv, FileList, Output, Report, DoneReport };

// "the drawing", "the template", ...: how a message names the role.
const char* role_name(FileRole role);

class OutputGuard {
public:
    // A file the run reads; `name` as the user gave it ("-", standard input, is never written
    // over and is left out).
    void reads(std::string name, std::filesystem::path path, FileRole role);
    // A file the run writes, under the name given ("-": standard output).
    void writes(std::string name, std::filesystem::path path, FileRole role);
    // A file read in role `read` may be the one written in role `written`.
    void allow(FileRole read, FileRole written);

    // Why the run must not start, naming the files at fault; empty where it may. An output
    // that is an input, two outputs that are one file, an output name that is a directory,
    // a device, a FIFO or a socket (or a symbolic link to one), or any name in /dev or /proc:
    // all refused. Only the report may be one of those that written_as_stream takes, written
    // as it is.
    std::string refusal() const;

private:
    struct Entry {
        std::string name;
        std::filesystem::path path;
        FileRole role;
    };
    std::vector<Entry> read_;
    std::vector<Entry> written_;
    std::vector<std::pair<FileRole, FileRole>> allowed_;
};

// Whether a report written to `name` goes straight into it, links followed (standard output,
// a FIFO, a character device, any name in /dev or /proc such as /dev/stdout) rather than into a
// scratch file renamed over the name.
bool written_as_stream(const std::string& name);
