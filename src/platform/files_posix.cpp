#include "platform/files.hpp"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Follows symbolic links from `path` to the file they finally name (which may not
// exist yet). Gives up after as many links as the kernel would follow.
std::string resolve_links(std::string path) {
    for (int hop = 0; hop < 40; ++hop) {
        char target[PATH_MAX];
        ssize_t length = readlink(path.c_str(), target, sizeof target);
        if (length < 0 || static_cast<std::size_t>(length) >= sizeof target) return path;
        std::string next(target, static_cast<std::size_t>(length));
        if (next.front() != '/') {
            auto slash = path.rfind('/');
            if (slash != std::string::npos) next = path.substr(0, slash + 1) + next;
        }
        path = next;
    }
    return path;
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (written == 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

bool open_input(const std::string& path, InputFile& file) {
    // Opened without waiting for a writer: a named pipe nobody writes reads as empty.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info;
    if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        int reason = S_ISDIR(info.st_mode) ? EISDIR : errno;
        close(fd);
        errno = reason;
        return false;
    }
    if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        int reason = errno;
        close(fd);
        errno = reason;
        return false;
    }
    file.handle = fd;
    return true;
}

ReadStatus read_input(InputFile& file, char* buffer, std::size_t count, std::size_t& got) {
    got = 0;
    while (got < count) {
        ssize_t part = read(static_cast<int>(file.handle), buffer + got, count - got);
        if (part < 0) {
            if (errno == EINTR) continue;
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
    if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        int reason = errno;
        close(fd);
        errno = reason;
        return OpenStatus::failed;
    }
    file.handle = fd;
    return OpenStatus::ok;
}

bool input_size(const InputFile& file, std::uint64_t& size) {
    struct stat info;
    if (fstat(static_cast<int>(file.handle), &info) != 0 || info.st_size < 0) return false;
    size = static_cast<std::uint64_t>(info.st_size);
    return true;
}

void close_input(InputFile& file) {
    if (file.handle >= 0) close(static_cast<int>(file.handle));
    file.handle = -1;
}

bool replaced_beside(const std::string& path, std::string& target) {
    target.clear();
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    // Whether the path takes a new file is decided on what it finally names, however it
    // is spelled: /dev/stdout or /dev/fd/1 on a pipe is the pipe.
    struct stat final;
    if (stat(path.c_str(), &final) == 0) {
        if (S_ISDIR(final.st_mode)) errno = EISDIR;
        if (!S_ISREG(final.st_mode)) return false;
        char real[PATH_MAX];
        target = realpath(path.c_str(), real) != nullptr ? std::string(real) : resolve_links(path);
        return true;
    }
    if (errno != ENOENT) return false;  // a link loop, no permission, a file in the way
    target = resolve_links(path);       // a missing file, or a link to one
    return true;
}

bool write_pending(PendingFile& file, std::string_view bytes) {
    if (write_all(static_cast<int>(file.handle), bytes)) return true;
    file.reason = system_reason();
    return false;
}

bool rewind_pending(PendingFile& file) {
    if (file.made.empty()) return true;
    int fd = static_cast<int>(file.handle);
    if (ftruncate(fd, 0) == 0 && lseek(fd, 0, SEEK_SET) == 0) return true;
    file.reason = system_reason();
    return false;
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
