// The POSIX forms: every step after the lock is taken names files relative to the locked
// folder's descriptor, so a folder renamed or replaced meanwhile changes nothing.
#include "platform/replacement.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#if defined(__linux__)
#include <sys/sysmacros.h>
#endif
#if defined(__APPLE__) || defined(__FreeBSD__) || defined(__OpenBSD__) || defined(__NetBSD__)
#include <sys/mount.h>
#include <sys/param.h>
#endif

#include "platform/interrupts.hpp"
#include "platform/replacement_host.hpp"

namespace {

constexpr int most_links = 40;  // as many as the kernel follows

std::string folder_part(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Follows symbolic links from `path` as the kernel would when creating a file there, to
// the name it finally gives, which may not exist yet: a relative link is read from the
// link's own folder. False for a loop (ELOOP) or a path that cannot be looked at.
bool final_name(const std::string& path, std::string& folder, std::string& name) {
    std::string at = path;
    for (int hop = 0; hop <= most_links; ++hop) {
        struct stat info;
        bool there = lstat(at.c_str(), &info) == 0;
        if (!there && errno != ENOENT) return false;
        if (!there || !S_ISLNK(info.st_mode)) {
            folder = folder_part(at);
            name = at.substr(folder.size());
            if (name.empty() || name == "." || name == "..") {
                errno = EISDIR;
                return false;
            }
            return true;
        }
        char target[PATH_MAX];
        ssize_t length = readlink(at.c_str(), target, sizeof target);
        if (length < 0) return false;
        if (length == 0 || static_cast<std::size_t>(length) >= sizeof target) {
            errno = length == 0 ? ENOENT : ENAMETOOLONG;
            return false;
        }
        std::string next(target, static_cast<std::size_t>(length));
        at = next.front() == '/' ? next : folder_part(at) + next;
    }
    errno = ELOOP;
    return false;
}

int descriptor(const ReplacedFolder& folder) { return static_cast<int>(folder.handle); }

// True when the folder's file system is one of devices (devtmpfs, devpts, devfs): a
// regular file made there would stand among the devices, where nobody looks for one.
bool holds_devices(int fd, const struct stat& info) {
#if defined(__linux__)
    (void)fd;
    int mounts = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (mounts < 0) return false;
    std::string text;
    char buffer[8192];
    for (ssize_t got; (got = read(mounts, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    close(mounts);
    // Each line: id, parent, major:minor, root, mount point, options... " - " type source.
    // Appended piece by piece: GCC 12 warns falsely about `" " + std::string`.
    std::string device(1, ' ');
    device.append(std::to_string(major(info.st_dev))).append(":");
    device.append(std::to_string(minor(info.st_dev))).append(" ");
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
        std::string_view type = line.substr(dash + 3);
        type = type.substr(0, type.find(' '));
        if (type == "devtmpfs" || type == "devpts") return true;
    }
    return false;
#elif defined(__APPLE__) || defined(__FreeBSD__) || defined(__OpenBSD__) || defined(__NetBSD__)
    (void)info;
    struct statfs system;
    return fstatfs(fd, &system) == 0 && std::strcmp(system.f_fstypename, "devfs") == 0;
#else
    (void)fd;
    (void)info;
    return false;
#endif
}

// The longest name the folder takes; the usual limit when it cannot say.
std::size_t name_limit(int fd) {
    long limit = fpathconf(fd, _PC_NAME_MAX);
    return limit > 0 ? static_cast<std::size_t>(limit) : 255;
}

bool is_kept(const std::string& name) {
    return name.size() > 5 && name.compare(name.size() - 5, 5, ".kept") == 0;
}

// Gives the kept old file `kept` back the name `name`, which no file has: never over a
// file put there meanwhile, where the system can tell.
bool restore_kept(int fd, const std::string& kept, const std::string& name) {
#if defined(__linux__) && defined(RENAME_NOREPLACE)
    if (renameat2(fd, kept.c_str(), fd, name.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;  // taken, or a real failure
#endif
    struct stat info;
    if (fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) return false;
    return renameat(fd, kept.c_str(), fd, name.c_str()) == 0;
}

}  // namespace

std::string replace_refusal(const std::string& path) {
    std::string target;
    if (!replaced_beside(path, target)) {
        // A device or a pipe is written in place; anything else is refused, errno says why.
        const int reason = errno;
        struct stat info;
        if (!path.empty() && stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode))
            return access(path.c_str(), W_OK) == 0 ? std::string() : system_reason();
        errno = reason;
        return system_reason();
    }
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0) {
        std::string reason = system_reason();
        if (fd >= 0) close(fd);
        return reason;
    }
    const bool devices = holds_devices(fd, info);
    close(fd);
    if (devices) return "its folder holds devices; no new file is made there";
    // The lock opens the folder to read it, and the sweep lists it.
    return access(folder.c_str(), R_OK | W_OK | X_OK) == 0 ? std::string() : system_reason();
}

bool same_replaced_file(const std::string& a, const std::string& b) {
    if (same_file(a, b)) return true;
    std::string folders[2], names[2];
    struct stat info[2];
    const std::string* paths[2] = {&a, &b};
    for (int i = 0; i < 2; ++i)
        if (paths[i]->empty() || !final_name(*paths[i], folders[i], names[i]) ||
            stat(folders[i].empty() ? "." : folders[i].c_str(), &info[i]) != 0)
            return false;
    return names[0] == names[1] && info[0].st_dev == info[1].st_dev &&
           info[0].st_ino == info[1].st_ino;
}

void sweep_leftovers(const ReplacedFolder& folder, const std::vector<std::string>& bases) {
    const int fd = descriptor(folder);
    std::size_t name_max = name_limit(fd);
    int listing = dup(fd);
    if (listing < 0) return;
    DIR* dir = fdopendir(listing);
    if (dir == nullptr) {
        close(listing);
        return;
    }
    std::vector<std::vector<std::string>> leftovers(bases.size());  // each base's
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        for (std::size_t at = 0; at < bases.size(); ++at)
            if (is_temporary_of(name, bases[at], name_max)) leftovers[at].push_back(name);
    }
    closedir(dir);
    for (std::size_t at = 0; at < bases.size(); ++at) {
        const std::string& base = bases[at];
        // A run killed while its commit ran may have left an old file only under its
        // second name: the newest such file gets its name back, and the rest go.
        struct stat info;
        bool missing = fstatat(fd, base.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 &&
                       errno == ENOENT;
        std::string newest;
        struct timespec newest_time = {};
        for (const std::string& name : leftovers[at]) {
            if (!missing || !is_kept(name) ||
                fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
                !S_ISREG(info.st_mode))
                continue;
#if defined(__APPLE__)
            const struct timespec written = info.st_mtimespec;
#else
            const struct timespec written = info.st_mtim;
#endif
            if (newest.empty() || written.tv_sec > newest_time.tv_sec ||
                (written.tv_sec == newest_time.tv_sec && written.tv_nsec > newest_time.tv_nsec)) {
                newest = name;
                newest_time = written;
            }
        }
        // Where it cannot get its name back, no old file is taken away.
        const bool keep_all = !newest.empty() && !restore_kept(fd, newest, base);
        for (const std::string& name : leftovers[at]) {
            if (name == newest || (keep_all && is_kept(name))) continue;
            if (fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
                unlinkat(fd, name.c_str(), 0);
        }
    }
}

namespace {

void fail(PendingFile& file, const std::string& reason) {
    file.reason = reason;
    file.handle = -1;
    file.made.clear();
}

// The reason when `info` is the file of one of `inputs`; empty when it is none of them.
std::string input_reason(const struct stat& info, const std::vector<std::string>& inputs) {
    for (const std::string& input : inputs) {
        struct stat other;
        if (!input.empty() && stat(input.c_str(), &other) == 0 && other.st_dev == info.st_dev &&
            other.st_ino == info.st_ino)
            return "the same file as the input " + input + "; nothing was written";
    }
    return std::string();
}

// A device or a pipe cannot be replaced; it is written as it stands.
ReplaceStatus start_device(ReplacedFile& entry, const std::vector<std::string>& inputs) {
    PendingFile& file = entry.file;
    file.target = entry.path;
    struct stat info;
    if (stat(entry.path.c_str(), &info) != 0 || S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) {
        fail(file, "it changed while the run waited for the folder's lock; nothing was written");
        return ReplaceStatus::cannot_create;
    }
    std::string refused = input_reason(info, inputs);
    if (!refused.empty()) {
        fail(file, refused);
        return ReplaceStatus::cannot_create;
    }
    int device = open(entry.path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (device < 0) {
        fail(file, system_reason());
        return ReplaceStatus::cannot_create;
    }
    file.handle = device;
    return ReplaceStatus::ok;
}

}  // namespace

void open_folders(const std::vector<std::string>& paths, Replacement& replacement) {
    abandon_replacement(replacement);
    replacement.files.clear();
    replacement.reason.clear();
    std::vector<ReplacedFolder> folders;
    std::vector<std::pair<dev_t, ino_t>> identities;  // each file's folder
    for (const std::string& path : paths) {
        ReplacedFile file;
        file.path = path;
        std::string folder;
        struct stat final;
        // Whether the path takes a new file is decided on what it finally names, however it
        // is spelled: /dev/stdout or /dev/fd/1 on a pipe is the pipe.
        file.device = !path.empty() && stat(path.c_str(), &final) == 0 && !S_ISREG(final.st_mode) &&
                      !S_ISDIR(final.st_mode);
        if (file.device) {
            replacement.files.push_back(file);
            identities.emplace_back();
            continue;
        }
        if (path.empty()) errno = ENOENT;
        if (path.empty() || !final_name(path, folder, file.name)) {
            file.folder_reason = system_reason();
            replacement.files.push_back(file);
            identities.emplace_back();
            continue;
        }
        int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat info;
        if (fd < 0 || fstat(fd, &info) != 0) {
            file.folder_reason = system_reason();
            if (fd >= 0) close(fd);
            replacement.files.push_back(file);
            identities.emplace_back();
            continue;
        }
        auto same = std::find_if(folders.begin(), folders.end(), [&](const ReplacedFolder& held) {
            return held.volume == info.st_dev && held.index == info.st_ino;
        });
        if (same != folders.end()) {
            close(fd);
        } else {
            ReplacedFolder held;
            held.handle = fd;
            held.path = folder;
            held.volume = info.st_dev;
            held.index = info.st_ino;
            held.devices = holds_devices(fd, info);
            folders.push_back(held);
        }
        file.folder = 0;  // its place in the sorted list is set below
        replacement.files.push_back(file);
        identities.emplace_back(info.st_dev, info.st_ino);
    }
    // Always taken in one order, so that two runs never wait for each other.
    std::sort(folders.begin(), folders.end(), [](const ReplacedFolder& a, const ReplacedFolder& b) {
        return a.volume != b.volume ? a.volume < b.volume : a.index < b.index;
    });
    for (std::size_t at = 0; at < replacement.files.size(); ++at) {
        ReplacedFile& file = replacement.files[at];
        if (file.folder < 0) continue;
        for (std::size_t held = 0; held < folders.size(); ++held)
            if (folders[held].volume == identities[at].first &&
                folders[held].index == identities[at].second)
                file.folder = static_cast<int>(held);
    }
    replacement.folders = folders;
}

bool lock_folder(ReplacedFolder& folder) {
    int locked;
    while ((locked = flock(descriptor(folder), LOCK_EX)) != 0 && errno == EINTR) {
    }
    return locked == 0;
}

ReplaceStatus start_file(Replacement& replacement, std::size_t at,
                         const std::vector<std::string>& inputs) {
    ReplacedFile& entry = replacement.files[at];
    PendingFile& file = entry.file;
    file = PendingFile{};
    if (entry.device) return start_device(entry, inputs);
    if (entry.folder < 0) {
        fail(file, entry.folder_reason);
        return ReplaceStatus::cannot_create;
    }
    const ReplacedFolder& folder = replacement.folders[static_cast<std::size_t>(entry.folder)];
    const int fd = descriptor(folder);
    // The path is followed again now that the lock is held: a link put at it while the
    // run waited is seen. What it names now may be none of the run's inputs nor an
    // earlier file of this replacement, and it must still lead into the locked folder.
    struct stat now;
    if (stat(entry.path.c_str(), &now) == 0) {
        std::string refused = input_reason(now, inputs);
        for (std::size_t before = 0; refused.empty() && before < at; ++before) {
            const ReplacedFile& earlier = replacement.files[before];
            struct stat info;
            if (earlier.folder >= 0 &&
                fstatat(descriptor(replacement.folders[static_cast<std::size_t>(earlier.folder)]),
                        earlier.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                info.st_dev == now.st_dev && info.st_ino == now.st_ino)
                refused = "the same file as " + earlier.path + "; nothing was written";
        }
        if (!refused.empty()) {
            fail(file, refused);
            return ReplaceStatus::cannot_create;
        }
    }
    std::string folder_now, name_now;
    struct stat folder_info;
    if (!final_name(entry.path, folder_now, name_now)) {
        fail(file, system_reason());
        return ReplaceStatus::cannot_create;
    }
    if (stat(folder_now.empty() ? "." : folder_now.c_str(), &folder_info) != 0 ||
        folder_info.st_dev != folder.volume || folder_info.st_ino != folder.index ||
        name_now != entry.name) {
        fail(file, "it changed while the run waited for the folder's lock; nothing was written");
        return ReplaceStatus::cannot_create;
    }
    // Two names that lead to one file not made yet.
    for (std::size_t before = 0; before < at; ++before) {
        const ReplacedFile& earlier = replacement.files[before];
        if (earlier.folder == entry.folder && earlier.name == entry.name) {
            fail(file, "the same file as " + earlier.path + "; nothing was written");
            return ReplaceStatus::cannot_create;
        }
    }
    file.target = folder.path + entry.name;
    struct stat old;
    bool exists = fstatat(fd, entry.name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT) {
        fail(file, system_reason());
        return ReplaceStatus::cannot_create;
    }
    if (exists && S_ISDIR(old.st_mode)) {
        fail(file, std::strerror(EISDIR));
        return ReplaceStatus::cannot_create;
    }
    if (exists && !S_ISREG(old.st_mode)) {  // a link or a device put there while it waited
        fail(file, "it changed while the run waited for the folder's lock; nothing was written");
        return ReplaceStatus::cannot_create;
    }
    if (folder.devices) {
        fail(file, "its folder holds devices; no new file is made there");
        return ReplaceStatus::cannot_create;
    }
    std::size_t name_max = name_limit(fd);
    int made = -1;
    for (int attempt = 0; attempt < 100 && made < 0; ++attempt) {
        file.made = temporary_name(entry.name, static_cast<unsigned long>(getpid()), attempt,
                                   name_max);
        made = openat(fd, file.made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (made < 0 && errno != EEXIST) break;
    }
    if (made < 0) {
        fail(file, system_reason());
        return ReplaceStatus::cannot_create;
    }
    file.handle = made;
    note_unfinished(folder.handle, folder.path, file.made);
    if (exists) {
        // The replacement keeps the old file's owner where we may, then its permissions:
        // in that order, since giving a file away clears its setuid and setgid bits.
        if (fchown(made, old.st_uid, old.st_gid) != 0) {
            // Only a privileged run may give a file away; the permissions still hold.
        }
        fchmod(made, old.st_mode & 07777);
    }
    return ReplaceStatus::ok;
}

ReplaceStatus finish_file(Replacement& replacement, std::size_t at) {
    ReplacedFile& entry = replacement.files[at];
    PendingFile& file = entry.file;
    int fd = static_cast<int>(file.handle);
    file.handle = -1;
    if (!file.made.empty()) {
        // A write by a run without privilege clears the setuid and setgid bits the new
        // file was given: they are given again once the bytes are in.
        const ReplacedFolder& folder = replacement.folders[static_cast<std::size_t>(entry.folder)];
        struct stat old;
        if (fstatat(descriptor(folder), entry.name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(old.st_mode) && (old.st_mode & (S_ISUID | S_ISGID)) != 0)
            fchmod(fd, old.st_mode & 07777);
    }
    bool ok = (file.made.empty() || fsync(fd) == 0);
    if (!ok) file.reason = system_reason();
    if (close(fd) != 0 && ok) {
        ok = false;
        file.reason = system_reason();
    }
    if (ok) return ReplaceStatus::ok;
    if (!file.made.empty()) {
        const ReplacedFolder& folder = replacement.folders[static_cast<std::size_t>(entry.folder)];
        unlinkat(descriptor(folder), file.made.c_str(), 0);
        forget_unfinished(folder.handle, folder.path, file.made);
        file.made.clear();
    }
    return ReplaceStatus::write_failed;
}

namespace {

// Copies the bytes of the old file `from`, opened, to the new file `to`, and gives it the
// old file's owner where it may, its permissions and its times, then flushes it.
bool copy_old(int from, int to, const struct stat& old) {
    char buffer[65536];
    for (;;) {
        ssize_t got = read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;
        PendingFile copy;  // written as a new file is, whole or not at all
        copy.handle = to;
        if (!write_pending(copy, std::string_view(buffer, static_cast<std::size_t>(got))))
            return false;
    }
    if (fchown(to, old.st_uid, old.st_gid) != 0) {
        // Only a privileged run may give a file away; the bytes and permissions still hold.
    }
    // After the bytes and the owner, either of which clears the setuid and setgid bits.
    if (fchmod(to, old.st_mode & 07777) != 0) return false;
#if defined(__APPLE__)
    const struct timespec times[2] = {old.st_atimespec, old.st_mtimespec};
#else
    const struct timespec times[2] = {old.st_atim, old.st_mtim};
#endif
    futimens(to, times);  // the old menu's times come back with it
    return fsync(to) == 0;
}

// Keeps the old file `name` as a copy under the new name `kept`, made only if no file has
// that name yet; false on a failure, which errno says, and no copy is left. EEXIST when
// `kept` is taken.
bool keep_copy(int fd, const std::string& name, const std::string& kept, bool& unreadable) {
    int from = openat(fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    unreadable = from < 0 && (errno == EACCES || errno == EPERM);
    if (from < 0) return false;
    struct stat old;
    int reason = fstat(from, &old) != 0 ? errno : 0;
    if (reason == 0 && !S_ISREG(old.st_mode)) reason = EINVAL;  // a device or a pipe put there
    if (reason != 0) {
        close(from);
        errno = reason;
        return false;
    }
    int to = openat(fd, kept.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (to < 0) {
        reason = errno;
        close(from);
        errno = reason;
        return false;
    }
    bool ok = copy_old(from, to, old);
    reason = errno;
    close(from);
    if (close(to) != 0 && ok) {
        ok = false;
        reason = errno;
    }
    if (!ok) {
        unlinkat(fd, kept.c_str(), 0);
        errno = reason;
    }
    return ok;
}

// True when a refused hard link says that the folder itself failed, so that a copy would
// fail as well: it cannot be read or written, or has no room.
bool folder_failed(int reason) {
    return reason == EIO || reason == ENOSPC || reason == EDQUOT || reason == EROFS ||
           reason == ENOMEM;
}

}  // namespace

bool keep_old(const ReplacedFolder& folder, const std::string& name, std::string& kept,
              bool& moved) {
    const int fd = descriptor(folder);
    moved = false;
    std::size_t name_max = name_limit(fd);
    bool copy = false;  // a link was refused: the names after it are tried by a copy
    for (int attempt = 0; attempt < 100; ++attempt) {
        kept = temporary_name(name, static_cast<unsigned long>(getpid()), attempt, name_max);
        kept.replace(kept.size() - 4, 4, ".kept");
        if (!copy) {
            if (linkat(fd, name.c_str(), fd, kept.c_str(), 0) == 0) return true;
            if (errno == EEXIST) continue;
            if (errno == ENOENT) {
                kept.clear();
                return true;  // nothing to keep
            }
            if (folder_failed(errno)) break;
            // No hard link here (none on this file system, one to another user's file
            // refused, too many links, a file mounted over the name): the old file keeps
            // its name and a copy of its bytes takes the second one.
            copy = true;
        }
        bool unreadable = false;
        if (keep_copy(fd, name, kept, unreadable)) return true;
        if (errno == EEXIST) continue;
        if (errno == ENOENT) {
            kept.clear();
            return true;  // nothing to keep: the link was refused before the name was looked up
        }
        if (!unreadable) break;
        // Another user's menu that may be neither linked nor read, in a folder the run may
        // write in: it is moved aside, as runs did before copies, and put back if the commit
        // fails. For the two renames its name is missing; a run killed then leaves it under
        // the second name, where the next run's sweep gives it its name back.
        struct stat info;
        if (fstatat(fd, kept.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) continue;
        if (renameat(fd, name.c_str(), fd, kept.c_str()) == 0) {
            moved = true;
            return true;
        }
        break;
    }
    int reason = errno;
    kept.clear();
    errno = reason;
    return false;
}

bool rename_in(const ReplacedFolder& folder, const std::string& from, const std::string& to) {
    return renameat(descriptor(folder), from.c_str(), descriptor(folder), to.c_str()) == 0;
}

void remove_name(const ReplacedFolder& folder, const std::string& name) {
    unlinkat(descriptor(folder), name.c_str(), 0);
}

bool flush_names(const ReplacedFolder& folder) {
    // A file system that cannot flush a folder (EINVAL) has nothing to flush.
    return fsync(descriptor(folder)) == 0 || errno == EINVAL;
}

void close_pending(PendingFile& file) {
    if (file.handle >= 0) close(static_cast<int>(file.handle));
    file.handle = -1;
}

void release_folder(ReplacedFolder& folder) {
    if (folder.handle >= 0) close(descriptor(folder));  // and its lock with it
    folder.handle = -1;
}
