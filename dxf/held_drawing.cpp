#include "dxf/held_drawing.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

bool HeldDrawing::open(const std::filesystem::path& path, std::error_code& error)
{
    close();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::error_code(errno, std::generic_category());
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        info = {};
        info.st_size = -1;
    }
    adopt(fd, path, info);
    return true;
}

void HeldDrawing::adopt(int fd, const std::filesystem::path& path, const struct stat& info)
{
    close();
    fd_ = fd;
    name_ = path;
    opened_ = info;
    sized_ = info.st_size >= 0;
    size_ = sized_ ? static_cast<std::uint64_t>(info.st_size) : 0;
}

void HeldDrawing::close()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

int HeldDrawing::release()
{
    const int fd = fd_;
    fd_ = -1;
    return fd;
}
