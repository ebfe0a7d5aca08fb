// A fresh directory per test, removed afterwards, and small file helpers: shared by the
// test programs of the engines, the rewrite and the graphics.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / std::string(name); }
    // The names of the files in the directory, sorted.
    std::vector<std::string> names() const;

private:
    std::filesystem::path path_;
};

void write_bytes(const std::filesystem::path& path, std::string_view bytes);
std::string read_bytes(const std::filesystem::path& path);
bool running_as_root();
