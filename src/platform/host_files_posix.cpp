// The POSIX steps: every name after the folder is opened is taken relative to its
// descriptor, so a folder renamed or replaced meanwhile changes nothing.
#include "platform/host_files.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#endif
#if defined(__APPLE__) || defined(__FreeBSD__) || defined(__OpenBSD__) || defined(__NetBSD__)
#include <sys/mount.h>
#include <sys/param.h>
#endif

namespace {

constexpr int most_links = 40;  // as many as the kernel follows

HostFault fault_of(int code) {
    switch (code) {
    case 0: return HostFault::none;
    case ENOENT: return HostFault::missing;
    case EEXIST: return HostFault::taken;
    case EACCES:
    case EPERM: return HostFault::refused;
    case EWOULDBLOCK: return HostFault::busy;
    case EIO:
    case ENOSPC:
    case EDQUOT:
    case EROFS:
    case ENOMEM: return HostFault::failed;
    case EMLINK:
    case EXDEV:
    case EBUSY:
    case EOPNOTSUPP: return HostFault::no_link;
    default: return HostFault::other;
    }
}

// The error of the call that just failed, taken at once.
HostError failure() {
    const int code = errno;
    return {fault_of(code), code};
}
HostError error_of(int code) { return {fault_of(code), code}; }
HostError result(bool ok) { return ok ? HostError{} : failure(); }

int fd_of(const HostFolder& folder) { return static_cast<int>(folder.handle.value); }
int fd_of(const HostHandle& handle) { return static_cast<int>(handle.value); }

std::string folder_part(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

HostKind kind_of(mode_t mode) {
    if (S_ISREG(mode)) return HostKind::regular;
    if (S_ISDIR(mode)) return HostKind::folder;
    if (S_ISLNK(mode)) return HostKind::link;
    return HostKind::other;
}

HostIdentity identity_of(const struct stat& info) {
    HostIdentity identity;
    identity.kind = kind_of(info.st_mode);
    identity.id = {static_cast<std::uint64_t>(info.st_dev),
                   static_cast<std::uint64_t>(info.st_ino)};
    identity.owner = info.st_uid;
    identity.group = info.st_gid;
    identity.mode = info.st_mode & 07777;
#if defined(__APPLE__)
    identity.written = info.st_mtimespec.tv_sec * 1000000000LL + info.st_mtimespec.tv_nsec;
#else
    identity.written = info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec;
#endif
    return identity;
}

// The run's user, asked once: a run never changes it.
uid_t run_user() {
    static const uid_t user = geteuid();
    return user;
}

bool is_shared(const struct stat& info) {
    return (info.st_mode & S_ISVTX) != 0 && (info.st_mode & S_IWOTH) != 0;
}

// The one rule of a sticky folder that everyone may write, for every part of a path and
// every file the run adopts (the kernel's protected_symlinks and protected_regular): what
// belongs to neither the run's user nor the folder's owner is another user's, and is not
// trusted, whoever runs.
bool foreign_in_shared(bool shared, std::uint32_t folder_owner, std::uint32_t owner) {
    return shared && owner != run_user() && owner != folder_owner;
}

const char* const foreign_link_words =
    "a link that another user put in a folder everyone may write is not followed; nothing was "
    "written";

// Holds every folder of `folder` (a path with its separator, or empty) to the rule: a
// link among them that another user put in a shared folder is refused, and so is one in
// the folders a link leads through, each link followed from its own folder. `hops` counts
// the links followed, as the kernel counts them. A part that is missing or cannot be
// looked at is left to the step that opens the folder, which says why.
HostError check_folders(const std::string& folder, int& hops) {
    for (std::size_t end = folder.find('/', 1); end != std::string::npos;
         end = folder.find('/', end + 1)) {
        const std::string part = folder.substr(0, end);
        if (part.back() == '/') continue;  // a doubled separator
        struct stat info;
        if (lstat(part.c_str(), &info) != 0) return {};
        if (!S_ISLNK(info.st_mode)) continue;
        const std::string around = folder_part(part);
        struct stat held;
        if (stat(openable_folder(around).c_str(), &held) == 0 &&
            foreign_in_shared(is_shared(held), held.st_uid, info.st_uid))
            return {HostFault::refused, EACCES, foreign_link_words};
        if (++hops > most_links) return error_of(ELOOP);
        char target[PATH_MAX];
        const ssize_t length = readlink(part.c_str(), target, sizeof target);
        if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) return {};
        const std::string next(target, static_cast<std::size_t>(length));
        std::string joined = next.front() == '/' ? next : around + next;
        char real[PATH_MAX];  // spelled as it really is where joining passes PATH_MAX
        if (joined.size() >= PATH_MAX && next.front() != '/' &&
            realpath(openable_folder(around).c_str(), real) != nullptr)
            joined = std::string(real) + "/" + next;
        if (HostError error = check_folders(joined + "/", hops)) return error;
    }
    return {};
}

// True when the folder's file system is one of devices (devtmpfs, devpts, devfs) or the
// kernel's own (proc, sysfs): a regular file made there stands where nobody looks for one.
#if defined(__linux__)
// `type` is what fstatfs said of it (`typed`); the folder is on the device `volume`.
bool holds_devices(bool typed, long type, std::uint64_t volume) {
    if (typed) {
        if (type == PROC_SUPER_MAGIC || type == SYSFS_MAGIC || type == DEVPTS_SUPER_MAGIC)
            return true;
        // devtmpfs says it is tmpfs or ramfs: only the list of mounts tells them apart.
        if (type != TMPFS_MAGIC && type != RAMFS_MAGIC) return false;
    }
    int mounts = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (mounts < 0) return false;
    std::string text;
    char buffer[8192];
    for (ssize_t got; (got = read(mounts, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    close(mounts);
    // Each line: id, parent, major:minor, root, mount point, options... " - " type source.
    // Appended piece by piece: GCC 12 warns falsely about `" " + std::string`.
    const auto device_number = static_cast<dev_t>(volume);
    std::string device(1, ' ');
    device.append(std::to_string(major(device_number))).append(":");
    device.append(std::to_string(minor(device_number))).append(" ");
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + start, end - start);
        start = end + 1;
        std::size_t first = line.find(' ');
        std::size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
        if (second == std::string_view::npos || line.compare(second, device.size(), device) != 0)
            continue;
        std::size_t dash = line.find(" - ");
        if (dash == std::string_view::npos) continue;
        std::string_view type_name = line.substr(dash + 3);
        type_name = type_name.substr(0, type_name.find(' '));
        if (type_name == "devtmpfs" || type_name == "devpts" || type_name == "proc" ||
            type_name == "sysfs")
            return true;
    }
    return false;
}
#elif defined(__APPLE__) || defined(__FreeBSD__) || defined(__OpenBSD__) || defined(__NetBSD__)
bool holds_devices(int fd) {
    struct statfs system;
    return fstatfs(fd, &system) == 0 && std::strcmp(system.f_fstypename, "devfs") == 0;
}
#endif

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return false;
        if (written == 0) {
            errno = ENOSPC;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Copies the extended attributes, ACLs among them, of the open file `from` to `to`. A file
// system without them has none to copy.
HostError copy_xattrs(int from, int to) {
#if defined(__linux__)
    ssize_t size = flistxattr(from, nullptr, 0);
    if (size < 0) return errno == ENOTSUP ? HostError{} : failure();
    if (size == 0) return {};  // the usual menu: none
    std::string names(static_cast<std::size_t>(size), '\0');
    size = flistxattr(from, names.data(), names.size());
    if (size < 0) return failure();
    names.resize(static_cast<std::size_t>(size));
    for (std::size_t at = 0; at < names.size(); at = names.find('\0', at) + 1) {
        const char* name = names.c_str() + at;
        ssize_t length = fgetxattr(from, name, nullptr, 0);
        if (length < 0) return failure();
        std::string value(static_cast<std::size_t>(length), '\0');
        length = fgetxattr(from, name, value.data(), value.size());
        if (length < 0) return failure();
        // The system's own labels (security., trusted.) are the system's to give: a run
        // that may not set them keeps the rest.
        if (fsetxattr(to, name, value.data(), static_cast<std::size_t>(length), 0) != 0 &&
            (std::strncmp(name, "user.", 5) == 0 || std::strncmp(name, "system.", 7) == 0))
            return failure();
    }
#else
    (void)from;
    (void)to;
#endif
    return {};
}

// The owner where the run may give it, then the permissions, then the extended attributes.
// A new menu on a file system that keeps no permissions (FAT) still goes in place; a copy
// kept to be put back must have them (`strict`).
HostError take_attributes(int from, const HostIdentity& old, int to, bool strict) {
    if (fchown(to, old.owner, old.group) != 0) {
        // Only a privileged run may give a file away; the rules refuse a run that would
        // take it from someone who could read it. The group alone may still be the run's
        // to give.
        if (fchown(to, static_cast<uid_t>(-1), old.group) != 0) {
        }
    }
    if (fchmod(to, static_cast<mode_t>(old.mode)) != 0 && strict) return failure();
    return from >= 0 ? copy_xattrs(from, to) : HostError{};
}

}  // namespace

std::string host_words(const HostError& error) {
    return error.why != nullptr ? std::string(error.why)
                                : std::string(std::strerror(static_cast<int>(error.code)));
}

HostError host_close(HostHandle& handle) {
    if (handle.value == -1) return {};
    const int fd = fd_of(handle);
    handle.value = -1;
    return result(close(fd) == 0);
}

HostError host_final_name(const std::string& path, std::string& folder, std::string& name) {
    if (path.empty()) return error_of(ENOENT);
    std::string at = path;
    int hops = 0;  // the links followed, in the folders of the path and at its end
    for (;;) {
        if (HostError error = check_folders(folder_part(at), hops)) return error;
        struct stat info;
        bool there = lstat(at.c_str(), &info) == 0;
        if (!there && errno != ENOENT) return failure();
        if (!there || !S_ISLNK(info.st_mode)) {
            folder = folder_part(at);
            name = at.substr(folder.size());
            if (name.empty() || name == "." || name == "..") return error_of(EISDIR);
            return {};
        }
        // The kernel's protected_symlinks: in a sticky folder everyone may write, a link
        // is followed only when it is the run's own or the folder owner's.
        struct stat around;
        const std::string link_folder = folder_part(at);
        if (stat(openable_folder(link_folder).c_str(), &around) == 0 &&
            foreign_in_shared(is_shared(around), around.st_uid, info.st_uid))
            return {HostFault::refused, EACCES, foreign_link_words};
        if (++hops > most_links) return error_of(ELOOP);
        char target[PATH_MAX];
        ssize_t length = readlink(at.c_str(), target, sizeof target);
        if (length < 0) return failure();
        if (length == 0) return error_of(ENOENT);
        if (static_cast<std::size_t>(length) >= sizeof target) return error_of(ENAMETOOLONG);
        std::string next(target, static_cast<std::size_t>(length));
        at = next.front() == '/' ? next : link_folder + next;
        // Joined spellings of relative links with ".." parts grow with every link, where
        // the kernel follows each from its own folder: past PATH_MAX the link's folder is
        // spelled as it really is instead, which the rule has held every part of already.
        char real[PATH_MAX];
        if (at.size() >= PATH_MAX && next.front() != '/' &&
            realpath(openable_folder(link_folder).c_str(), real) != nullptr)
            at = std::string(real) + "/" + next;
    }
}

HostIdentity host_path_identity(const std::string& path) {
    struct stat info;
    if (path.empty() || stat(path.c_str(), &info) != 0) return {};
    return identity_of(info);
}

bool host_is_device(const std::string& path) {
    return host_path_identity(path).kind == HostKind::other;
}

HostError host_open_folder(const std::string& path, HostFolder& folder) {
    HostHandle fd(open(openable_folder(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.open()) return failure();
    struct stat info;
    if (fstat(fd_of(fd), &info) != 0) return failure();
    folder.path = path;
    folder.id = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
    folder.shared = is_shared(info);
    folder.owner = info.st_uid;
    folder.group = info.st_gid;
    folder.gives_group = (info.st_mode & S_ISGID) != 0;
    folder.handle = std::move(fd);
    return {};
}

void host_learn_file_system(HostFolder& folder) {
    const int fd = fd_of(folder);
#if defined(__linux__)
    // One question answers both: the file system's type and its longest name.
    struct statfs system;
    const bool typed = fstatfs(fd, &system) == 0;
    folder.name_limit = typed && system.f_namelen > 0 ? static_cast<std::size_t>(system.f_namelen)
                                                      : 255;
    folder.devices = holds_devices(typed, typed ? static_cast<long>(system.f_type) : 0,
                                   folder.id.volume);
#else
    const long limit = fpathconf(fd, _PC_NAME_MAX);
    folder.name_limit = limit > 0 ? static_cast<std::size_t>(limit) : 255;
#if defined(__APPLE__) || defined(__FreeBSD__) || defined(__OpenBSD__) || defined(__NetBSD__)
    folder.devices = holds_devices(fd);
#else
    folder.devices = false;
#endif
#endif
}

HostError host_try_lock(HostFolder& folder) {
    int locked;
    while ((locked = flock(fd_of(folder), LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    return result(locked == 0);
}

HostError host_wait_lock(HostFolder& folder) {
    int locked;
    while ((locked = flock(fd_of(folder), LOCK_EX)) != 0 && errno == EINTR) {
    }
    return result(locked == 0);
}

void host_release_folder(HostFolder& folder) {
    host_close(folder.handle);  // and its lock with it
}

void host_unlock(HostFolder& folder) { flock(fd_of(folder), LOCK_UN); }

// The mark: a lock on a descriptor of the new file's own, which the kernel lets go when the
// run ends however it ends. Opened to read, or where its mode forbids that to write.
HostError host_mark_live(const HostFolder& folder, const std::string& name, HostHandle& mark) {
    for (int access : {O_RDONLY, O_WRONLY}) {
        mark = HostHandle(
            openat(fd_of(folder), name.c_str(), access | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (mark.open()) break;
    }
    if (!mark.open()) return failure();
    int locked;
    while ((locked = flock(fd_of(mark), LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (locked == 0) return {};
    const HostError error = failure();
    host_close(mark);
    return error;
}

bool host_marked(const HostFolder& folder, const std::string& name) {
    HostHandle look;
    return host_mark_live(folder, name, look).fault == HostFault::busy;
}

HostError host_try_lock_pipe(const HostHandle& file) {
    struct stat info;
    if (fstat(fd_of(file), &info) != 0 || !S_ISFIFO(info.st_mode)) return {};
    int locked;
    while ((locked = flock(fd_of(file), LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    return result(locked == 0);
}

HostError host_wait_lock_pipe(const HostHandle& file) {
    int locked;
    while ((locked = flock(fd_of(file), LOCK_EX)) != 0 && errno == EINTR) {
    }
    return result(locked == 0);
}

HostError host_list(const HostFolder& folder, std::vector<std::string>& names) {
    // A descriptor of its own, which the listing closes, on the folder held open (not its
    // path, which may lead elsewhere by now); it shares the held one's place, hence the
    // rewind. fdopendir asks fstat and two fcntl of its own.
    int listing = dup(fd_of(folder));
    if (listing < 0) return failure();
    DIR* dir = fdopendir(listing);
    if (dir == nullptr) {
        const HostError error = failure();
        close(listing);
        return error;
    }
    rewinddir(dir);
    while (dirent* entry = readdir(dir)) names.emplace_back(entry->d_name);
    closedir(dir);
    return {};
}

HostError host_identity(const HostFolder& folder, const std::string& name, HostIdentity& identity) {
    struct stat info;
    identity = HostIdentity{};
    if (fstatat(fd_of(folder), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? HostError{} : failure();
    identity = identity_of(info);
    return {};
}

HostError host_may_use_folder(const std::string& path) {
    return result(access(openable_folder(path).c_str(), R_OK | W_OK | X_OK) == 0);
}

HostError host_device_refusal(const std::string& path) {
#if defined(__linux__)
    struct stat info;
    if (stat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode) && major(info.st_rdev) == 1 &&
        minor(info.st_rdev) == 7)
        return error_of(ENOSPC);  // the kernel's full device
#else
    (void)path;
#endif
    return {};
}

bool host_may_keep_user(const HostIdentity& old) {
    return run_user() == 0 || old.owner == run_user();
}

bool host_may_keep_group(const HostFolder& folder, const HostIdentity& old) {
    if (run_user() == 0) return true;
    // A folder with the setgid bit gives its group to every file made in it.
    if (folder.gives_group && folder.group == old.group) return true;
    if (old.group == getegid()) return true;
    // On the heap: the most groups a user may have would take 256 KiB of stack.
    const int most = getgroups(0, nullptr);
    if (most <= 0) return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(most));
    const int count = getgroups(most, groups.data());
    return std::find(groups.begin(), groups.begin() + (count > 0 ? count : 0), old.group) !=
           groups.begin() + (count > 0 ? count : 0);
}

bool host_may_replace(const HostFolder& folder, const HostIdentity& old) {
    return !folder.shared || run_user() == 0 || old.owner == run_user() ||
           folder.owner == run_user();
}

bool host_may_adopt(const HostFolder& folder, const HostIdentity& old) {
    return !foreign_in_shared(folder.shared, folder.owner, old.owner);
}

bool host_owns(const HostIdentity& identity) { return identity.owner == run_user(); }

HostError host_folder_in_the_way() { return error_of(EISDIR); }

std::string host_compared_name(const std::string& name) { return name; }

unsigned long host_process() { return static_cast<unsigned long>(getpid()); }

bool host_unchangeable(const HostFolder& folder, const std::string& name) {
#if defined(__linux__) && defined(FS_IOC_GETFLAGS)
    constexpr long fixed = FS_IMMUTABLE_FL | FS_APPEND_FL;
    int flags = 0;
    if (ioctl(fd_of(folder), FS_IOC_GETFLAGS, &flags) == 0 && (flags & fixed) != 0) return true;
    HostHandle file(openat(fd_of(folder), name.c_str(),
                           O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    flags = 0;
    return file.open() && ioctl(fd_of(file), FS_IOC_GETFLAGS, &flags) == 0 && (flags & fixed) != 0;
#else
    (void)folder;
    (void)name;
    return false;
#endif
}

HostError host_mounted_over(const HostFolder& folder, const std::string& name) {
#if defined(__linux__) && defined(STATX_ATTR_MOUNT_ROOT)
    struct statx info;
    if (statx(fd_of(folder), name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &info) == 0 &&
        (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
        (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0)
        return error_of(EBUSY);  // what the rename would meet
#else
    (void)folder;
    (void)name;
#endif
    return {};
}

HostError host_create(const HostFolder& folder, const std::string& name, HostHandle& file) {
    // The run's own alone, whatever the umask: nobody else can open it while it is written,
    // and so nobody can hold it open once it is given its final mode.
    file = HostHandle(
        openat(fd_of(folder), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    return result(file.open());
}

HostError host_take_old_attributes(const HostFolder& folder, const std::string& old_name,
                                   const HostIdentity& old, const HostHandle& file,
                                   const std::string&) {
    if (old.kind != HostKind::regular) {
        // A menu made for the first time: what a file made now would have, 0666 less the
        // umask. The umask is read by setting it back at once.
        const mode_t mask = umask(077);
        umask(mask);
        return result(fchmod(fd_of(file), 0666 & ~mask) == 0);
    }
    HostHandle from(openat(fd_of(folder), old_name.c_str(),
                           O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    return take_attributes(static_cast<int>(from.value), old, fd_of(file), false);
}

HostError host_open_device(const std::string& path, HostHandle& file) {
    // Without waiting: a pipe nobody reads is refused (ENXIO) rather than waited for.
    file = HostHandle(open(path.c_str(), O_WRONLY | O_TRUNC | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!file.open())
        return errno == ENXIO ? HostError{HostFault::other, ENXIO,
                                          "a pipe that nobody reads; nothing was written"}
                              : failure();
    const int fd = fd_of(file);
    // A pipe stays without waiting, so that a reader that reads nothing can be said.
    struct stat info;
    if (fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode)) return {};
    return result(fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0);
}

HostError host_write(const HostHandle& file, std::string_view bytes) {
    std::size_t written = 0;
    return host_write_within(file, bytes, -1, written);
}

HostError host_write_within(const HostHandle& file, std::string_view bytes, int milliseconds,
                            std::size_t& written) {
    const int fd = fd_of(file);
    written = 0;
    const auto start = std::chrono::steady_clock::now();
    while (written < bytes.size()) {
        const ssize_t part = write(fd, bytes.data() + written, bytes.size() - written);
        if (part > 0) {
            written += static_cast<std::size_t>(part);
            continue;
        }
        if (part == 0) return error_of(ENOSPC);
        if (errno == EINTR) continue;
        if (errno != EAGAIN) return failure();
        // A pipe that is full: its reader has not taken what it holds yet.
        int wait = -1;
        if (milliseconds >= 0) {
            const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now() - start)
                                   .count();
            if (spent >= milliseconds) return error_of(EWOULDBLOCK);
            wait = milliseconds - static_cast<int>(spent);
        }
        struct pollfd ready = {fd, POLLOUT, 0};
        if (poll(&ready, 1, wait) < 0 && errno != EINTR) return failure();
    }
    return {};
}

HostError host_flush(const HostHandle& file) { return result(fsync(fd_of(file)) == 0); }

HostError host_link(const HostFolder& folder, const std::string& name, const std::string& to) {
    return result(linkat(fd_of(folder), name.c_str(), fd_of(folder), to.c_str(), 0) == 0);
}

HostError host_copy(const HostFolder& folder, const std::string& name, const std::string& to) {
    const int fd = fd_of(folder);
    HostHandle from(openat(fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!from.open()) return failure();
    struct stat old;
    if (fstat(fd_of(from), &old) != 0) return failure();
    if (!S_ISREG(old.st_mode)) return error_of(EINVAL);  // a device or a pipe put there
    HostHandle copy(openat(fd, to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!copy.open()) {
        HostError error = failure();
        if (error.fault == HostFault::refused) error.fault = HostFault::other;  // the folder's
        return error;
    }
    HostError error;
    char buffer[65536];
    for (;;) {
        ssize_t got = read(fd_of(from), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            if (got < 0) error = failure();
            break;
        }
        if (!write_all(fd_of(copy), std::string_view(buffer, static_cast<std::size_t>(got)))) {
            error = failure();
            break;
        }
    }
    if (!error) error = take_attributes(fd_of(from), identity_of(old), fd_of(copy), true);
#if defined(__APPLE__)
    const struct timespec times[2] = {old.st_atimespec, old.st_mtimespec};
#else
    const struct timespec times[2] = {old.st_atim, old.st_mtim};
#endif
    if (!error) futimens(fd_of(copy), times);  // the old file's times come back with it
    if (!error && fsync(fd_of(copy)) != 0) error = failure();
    const HostError closed = host_close(copy);
    if (!error) error = closed;
    if (error) unlinkat(fd, to.c_str(), 0);
    return error;
}

HostError host_rename_over(const HostFolder& folder, const std::string& from,
                           const std::string& to) {
    return result(renameat(fd_of(folder), from.c_str(), fd_of(folder), to.c_str()) == 0);
}

HostError host_put_back(const HostFolder& folder, const std::string& from, const std::string& to) {
    const int fd = fd_of(folder);
#if defined(__linux__) && defined(RENAME_NOREPLACE)
    if (renameat2(fd, from.c_str(), fd, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    if (errno != EINVAL && errno != ENOSYS) return failure();  // taken, or a real failure
#endif
    struct stat info;
    if (fstatat(fd, to.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) return error_of(EEXIST);
    if (errno != ENOENT) return failure();
    return result(renameat(fd, from.c_str(), fd, to.c_str()) == 0);
}

HostError host_remove(const HostFolder& folder, const std::string& name) {
    return result(unlinkat(fd_of(folder), name.c_str(), 0) == 0);
}

HostError host_flush_folder(const HostFolder& folder) {
    // A file system that cannot flush a folder (EINVAL) has nothing to flush.
    return result(fsync(fd_of(folder)) == 0 || errno == EINVAL);
}
