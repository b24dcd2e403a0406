#include "platform/files.hpp"
#include "platform/interrupts.hpp"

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

std::string folder_of(const std::string& target) {
    auto slash = target.rfind('/');
    return slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
}

// The longest name the folder takes; the usual limit when it cannot say.
std::size_t name_limit(const std::string& folder) {
    long limit = pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<std::size_t>(limit) : 255;
}

// Creates a new, empty file beside `target` that no other program made first; its
// name says which process made it, so a later run can tell a leftover from a killed run.
int create_beside(const std::string& target, std::string& made) {
    std::string folder = folder_of(target);
    std::string base = target.substr(folder.size());
    std::size_t name_max = name_limit(folder);
    for (int attempt = 0; attempt < 100; ++attempt) {
        made = folder + temporary_name(base, static_cast<unsigned long>(getpid()), attempt, name_max);
        int fd = open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) note_unfinished(made);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Records the system's reason for the failure that just happened, then removes the new
// file (which may change errno).
void fail_with_reason(PendingFile& file) {
    file.reason = system_reason();
    if (file.handle >= 0) close(static_cast<int>(file.handle));
    file.handle = -1;
    if (!file.made.empty()) {
        unlink(file.made.c_str());
        forget_unfinished(file.made);
    }
}

void sync_folder_of(const std::string& target) {
    auto slash = target.rfind('/');
    std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

}  // namespace

bool open_input(const std::string& path, InputFile& file) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info;
    if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        int reason = S_ISDIR(info.st_mode) ? EISDIR : errno;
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
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return OpenStatus::missing;
        return errno == EACCES || errno == EPERM ? OpenStatus::refused : OpenStatus::failed;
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

ReplaceStatus begin_replace(const std::string& path, PendingFile& file) {
    file = PendingFile{};
    if (!replaced_beside(path, file.target)) {
        int reason = errno;
        struct stat final;
        bool device = !path.empty() && stat(path.c_str(), &final) == 0 && !S_ISDIR(final.st_mode);
        errno = reason;
        if (!device) {
            fail_with_reason(file);
            return ReplaceStatus::cannot_create;
        }
        // A device or a pipe cannot be replaced; it is written as it stands.
        file.target = path;
        file.handle = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (file.handle >= 0) return ReplaceStatus::ok;
        fail_with_reason(file);
        return ReplaceStatus::cannot_create;
    }
    struct stat old;
    bool exists = stat(file.target.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    file.handle = create_beside(file.target, file.made);
    if (file.handle < 0) {
        file.made.clear();
        fail_with_reason(file);
        return ReplaceStatus::cannot_create;
    }
    if (exists) {
        // The replacement keeps the old file's owner where we may, then its permissions:
        // in that order, since giving a file away clears its setuid and setgid bits.
        if (fchown(static_cast<int>(file.handle), old.st_uid, old.st_gid) != 0) {
            // Only a privileged run may give a file away; the permissions still hold.
        }
        fchmod(static_cast<int>(file.handle), old.st_mode & 07777);
    }
    return ReplaceStatus::ok;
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

ReplaceStatus finish_pending(PendingFile& file) {
    int fd = static_cast<int>(file.handle);
    if (!file.made.empty() && fsync(fd) != 0) {
        fail_with_reason(file);
        return ReplaceStatus::write_failed;
    }
    file.handle = -1;
    if (close(fd) != 0) {
        fail_with_reason(file);
        return ReplaceStatus::write_failed;
    }
    return ReplaceStatus::ok;
}

ReplaceStatus put_in_place(PendingFile& file) {
    if (file.made.empty()) return ReplaceStatus::ok;
    if (std::rename(file.made.c_str(), file.target.c_str()) != 0) {
        fail_with_reason(file);
        return ReplaceStatus::write_failed;
    }
    forget_unfinished(file.made);
    return ReplaceStatus::ok;
}

void flush_folder(const PendingFile& file) {
    if (!file.made.empty()) sync_folder_of(file.target);
}

void abandon_replace(PendingFile& file) {
    if (file.handle >= 0) close(static_cast<int>(file.handle));
    file.handle = -1;
    if (!file.made.empty()) {
        unlink(file.made.c_str());
        forget_unfinished(file.made);
    }
}

bool same_file(const std::string& a, const std::string& b) {
    struct stat first, second;
    if (stat(a.c_str(), &first) != 0 || stat(b.c_str(), &second) != 0) return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

std::string system_reason() { return std::strerror(errno); }

bool may_replace(const std::string& path) {
    std::string target;
    if (!replaced_beside(path, target)) {
        // A device or a pipe is written in place; anything else qdx refuses, errno says why.
        int reason = errno;
        struct stat info;
        if (!path.empty() && stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode))
            return access(path.c_str(), W_OK) == 0;
        errno = reason;
        return false;
    }
    auto slash = target.rfind('/');
    std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    return access(folder.c_str(), W_OK | X_OK) == 0;
}

bool make_folder(const std::string& path) {
    struct stat info;
    return mkdir(path.c_str(), 0777) == 0 || (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode));
}

