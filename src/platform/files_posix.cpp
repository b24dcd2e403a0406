#include "platform/files.hpp"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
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

// Creates a new, empty file beside `target` that no other program made first.
int create_beside(const std::string& target, std::string& made) {
    auto slash = target.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    unsigned long seed = static_cast<unsigned long>(getpid()) * 2654435761UL ^
                         static_cast<unsigned long>(std::time(nullptr));
    for (int attempt = 0; attempt < 100; ++attempt) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, ".%08lx", (seed >> 16) & 0xFFFFFFFFUL);
        made = folder + "." + base + suffix + ".new";
        int fd = open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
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

void close_input(InputFile& file) {
    if (file.handle >= 0) close(static_cast<int>(file.handle));
    file.handle = -1;
}

ReplaceStatus begin_replace(const std::string& path, PendingFile& file) {
    file = PendingFile{};
    file.target = resolve_links(path);
    struct stat old;
    bool exists = stat(file.target.c_str(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode)) {
        errno = EISDIR;  // the reason system_reason gives
        return ReplaceStatus::cannot_create;
    }
    if (exists && !S_ISREG(old.st_mode)) {
        // A device or a pipe cannot be replaced; it is written as it stands.
        file.handle = open(file.target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        return file.handle >= 0 ? ReplaceStatus::ok : ReplaceStatus::cannot_create;
    }
    file.handle = create_beside(file.target, file.made);
    if (file.handle < 0) return ReplaceStatus::cannot_create;
    if (exists) {
        // The replacement keeps the old file's permissions, and its owner where we may.
        fchmod(static_cast<int>(file.handle), old.st_mode & 07777);
        if (fchown(static_cast<int>(file.handle), old.st_uid, old.st_gid) != 0) {
            // Only a privileged run may give a file away; the permissions still hold.
        }
    }
    return ReplaceStatus::ok;
}

bool write_pending(PendingFile& file, std::string_view bytes) {
    return write_all(static_cast<int>(file.handle), bytes);
}

ReplaceStatus commit_replace(PendingFile& file) {
    bool in_place = file.made.empty();
    int fd = static_cast<int>(file.handle);
    bool ok = in_place || fsync(fd) == 0;
    if (close(fd) != 0) ok = false;
    file.handle = -1;
    if (!in_place && ok && std::rename(file.made.c_str(), file.target.c_str()) != 0) ok = false;
    if (!ok) {
        if (!in_place) unlink(file.made.c_str());
        return ReplaceStatus::write_failed;
    }
    if (!in_place) sync_folder_of(file.target);
    return ReplaceStatus::ok;
}

void abandon_replace(PendingFile& file) {
    if (file.handle >= 0) close(static_cast<int>(file.handle));
    file.handle = -1;
    if (!file.made.empty()) unlink(file.made.c_str());
}

bool same_file(const std::string& a, const std::string& b) {
    struct stat first, second;
    if (stat(a.c_str(), &first) != 0 || stat(b.c_str(), &second) != 0) return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

std::string system_reason() { return std::strerror(errno); }

bool may_replace(const std::string& path) {
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    std::string target = resolve_links(path);
    struct stat info;
    if (stat(target.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            errno = EISDIR;
            return false;
        }
        if (!S_ISREG(info.st_mode)) return access(target.c_str(), W_OK) == 0;
    }
    auto slash = target.rfind('/');
    std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    return access(folder.c_str(), W_OK | X_OK) == 0;
}

bool make_folder(const std::string& path) {
    struct stat info;
    return mkdir(path.c_str(), 0777) == 0 || (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode));
}

