#include "platform/files.hpp"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// An error of a read, taken from the call that failed.
HostError read_error(HostFault fault, int code) { return {fault, code}; }

// What a failed open of an input means to its reader.
HostError open_error(int code) {
    if (code == ENOENT || code == ENOTDIR) return read_error(HostFault::missing, code);
    if (code == EACCES || code == EPERM) return read_error(HostFault::refused, code);
    if (code == ENXIO) return read_error(HostFault::not_regular, code);
    return read_error(HostFault::failed, code);
}

// Keeps the file just opened without waiting, and its size as fstat found it. A pipe or a
// device is made to wait for its bytes again; a regular file reads alike either way, so
// it is left as it was opened.
HostError keep_opened(HostHandle& opened, const struct stat& info, InputFile& file) {
    const int fd = static_cast<int>(opened.value);
    if (!S_ISREG(info.st_mode) && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        return read_error(HostFault::failed, errno);
    file.handle = std::move(opened);
    file.size = info.st_size;
    return {};
}

// A regular file kept without waiting whose file system still answers "not yet" is made
// to wait; false where it waited already.
bool wait_for_bytes(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && (flags & O_NONBLOCK) != 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

}  // namespace

void read_names_in_oem_code_page() {}

std::vector<std::string> path_arguments(int argc, char* argv[]) {
    return std::vector<std::string>(argv, argv + argc);
}

HostError open_input(const std::string& path, InputFile& file) {
    // Opened without waiting for a writer: a named pipe nobody writes reads as empty.
    HostHandle opened(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!opened.open()) return open_error(errno);
    struct stat info;
    if (fstat(static_cast<int>(opened.value), &info) != 0)
        return read_error(HostFault::failed, errno);
    if (S_ISDIR(info.st_mode)) return read_error(HostFault::folder, EISDIR);
    return keep_opened(opened, info, file);
}

HostError read_input(InputFile& file, char* buffer, std::size_t count, std::size_t& got) {
    got = 0;
    const int fd = static_cast<int>(file.handle.value);
    while (got < count) {
        ssize_t part = read(fd, buffer + got, count - got);
        if (part < 0) {
            const int code = errno;
            if (code == EINTR) continue;
            if (code == EAGAIN && wait_for_bytes(fd)) continue;
            return read_error(HostFault::failed, code);
        }
        if (part == 0) break;
        got += static_cast<std::size_t>(part);
    }
    return {};
}

HostError open_regular(const std::string& path, InputFile& file) {
    // A pipe or a device is told by its name first and never opened: opening a pipe, even
    // without waiting, would let a writer waiting on it go on, into a reader that leaves.
    struct stat named;
    if (stat(path.c_str(), &named) == 0 && !S_ISREG(named.st_mode) && !S_ISDIR(named.st_mode))
        return read_error(HostFault::not_regular, 0);
    HostHandle opened(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!opened.open()) return open_error(errno);
    struct stat info;
    if (fstat(static_cast<int>(opened.value), &info) != 0)
        return read_error(HostFault::failed, errno);
    if (S_ISDIR(info.st_mode)) return read_error(HostFault::folder, EISDIR);
    if (!S_ISREG(info.st_mode)) return read_error(HostFault::not_regular, 0);
    return keep_opened(opened, info, file);
}

HostError hold_pipe(const std::string& path, InputFile& held) {
    HostHandle opened(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat info;
    if (!opened.open() || fstat(static_cast<int>(opened.value), &info) != 0 ||
        !S_ISFIFO(info.st_mode))
        return {};
    const int fd = static_cast<int>(opened.value);
    held.handle = std::move(opened);
    struct pollfd ready = {fd, POLLIN, 0};
    if (poll(&ready, 1, 0) > 0) return {};  // bytes there, or its writer gone
    char byte;
    const ssize_t got = read(fd, &byte, 1);  // nothing there: 0 when nobody writes
    if (got == 0) return {};
    if (got < 0 && errno == EAGAIN && poll(&ready, 1, 1000) > 0) return {};
    return {HostFault::not_regular, 0, "a pipe whose writer writes nothing; not waited for"};
}

bool input_size(const InputFile& file, std::uint64_t& size) {
    if (file.size >= 0) {
        size = static_cast<std::uint64_t>(file.size);
        return true;
    }
    struct stat info;
    if (fstat(static_cast<int>(file.handle.value), &info) != 0 || info.st_size < 0) return false;
    size = static_cast<std::uint64_t>(info.st_size);
    return true;
}

bool same_file(const std::string& a, const std::string& b) {
    struct stat first, second;
    if (stat(a.c_str(), &first) != 0 || stat(b.c_str(), &second) != 0) return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

std::string system_reason() { return std::strerror(errno); }

HostError make_folder(const std::string& path) {
    if (mkdir(path.c_str(), 0777) == 0) return {};
    const int code = errno;  // why it could not be made, which looking at the path must keep
    struct stat info;
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return {};
    return read_error(code == ENOENT ? HostFault::missing : HostFault::failed, code);
}
