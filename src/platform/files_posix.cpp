#include "platform/files.hpp"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Keeps the file just opened without waiting, and its size as fstat found it. A pipe or a
// device is made to wait for its bytes again; a regular file reads alike either way, so
// it is left as it was opened.
bool keep_opened(int fd, const struct stat& info, InputFile& file) {
    if (!S_ISREG(info.st_mode) && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        int reason = errno;
        close(fd);
        errno = reason;
        return false;
    }
    file.handle = fd;
    file.size = info.st_size;
    return true;
}

// A regular file kept without waiting whose file system still answers "not yet" is made
// to wait; false, with errno as the read left it, where it waited already.
bool wait_for_bytes(int fd) {
    const int reason = errno;
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK) != 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0)
        return true;
    errno = reason;
    return false;
}

}  // namespace

bool open_input(const std::string& path, InputFile& file) {
    // Opened without waiting for a writer: a named pipe nobody writes reads as empty.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info;
    const bool seen = fstat(fd, &info) == 0;
    if (!seen || S_ISDIR(info.st_mode)) {
        int reason = seen ? EISDIR : errno;
        close(fd);
        errno = reason;
        return false;
    }
    return keep_opened(fd, info, file);
}

ReadStatus read_input(InputFile& file, char* buffer, std::size_t count, std::size_t& got) {
    got = 0;
    while (got < count) {
        ssize_t part = read(static_cast<int>(file.handle), buffer + got, count - got);
        if (part < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN && wait_for_bytes(static_cast<int>(file.handle))) continue;
            return ReadStatus::failed;
        }
        if (part == 0) break;
        got += static_cast<std::size_t>(part);
    }
    return ReadStatus::ok;
}

OpenStatus open_regular(const std::string& path, InputFile& file) {
    // A pipe or a device is told by its name first and never opened: opening a pipe, even
    // without waiting, would let a writer waiting on it go on, into a reader that leaves.
    struct stat named;
    if (stat(path.c_str(), &named) == 0 && !S_ISREG(named.st_mode) && !S_ISDIR(named.st_mode)) {
        errno = 0;
        return OpenStatus::not_regular;
    }
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return OpenStatus::missing;
        if (errno == EACCES || errno == EPERM) return OpenStatus::refused;
        return errno == ENXIO ? OpenStatus::not_regular : OpenStatus::failed;
    }
    struct stat info;
    if (fstat(fd, &info) != 0) {
        int reason = errno;
        close(fd);
        errno = reason;
        return OpenStatus::failed;
    }
    if (!S_ISREG(info.st_mode)) {
        close(fd);
        errno = S_ISDIR(info.st_mode) ? EISDIR : 0;
        return S_ISDIR(info.st_mode) ? OpenStatus::folder : OpenStatus::not_regular;
    }
    return keep_opened(fd, info, file) ? OpenStatus::ok : OpenStatus::failed;
}

bool input_size(const InputFile& file, std::uint64_t& size) {
    if (file.size >= 0) {
        size = static_cast<std::uint64_t>(file.size);
        return true;
    }
    struct stat info;
    if (fstat(static_cast<int>(file.handle), &info) != 0 || info.st_size < 0) return false;
    size = static_cast<std::uint64_t>(info.st_size);
    return true;
}

void close_input(InputFile& file) {
    if (file.handle >= 0) close(static_cast<int>(file.handle));
    file.handle = -1;
    file.size = -1;
}

bool same_file(const std::string& a, const std::string& b) {
    struct stat first, second;
    if (stat(a.c_str(), &first) != 0 || stat(b.c_str(), &second) != 0) return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

std::string system_reason() { return std::strerror(errno); }

bool make_folder(const std::string& path) {
    if (mkdir(path.c_str(), 0777) == 0) return true;
    const int reason = errno;  // why it could not be made, which looking at the path must keep
    struct stat info;
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return true;
    errno = reason;
    return false;
}
