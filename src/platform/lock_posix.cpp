/*
 * Turns a list of output paths into one exclusive flock per distinct folder. Paths are first
 * grouped by the folder they resolve to, then the folders are sorted, locked and cleared of
 * leftovers one at a time. The open descriptors pass to the MenuLock, and the locks last until
 * unlock_menus closes them.
 */
#include "platform/lock.hpp"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.hpp"

namespace {

struct HeldFolder {
    int fd;
    dev_t device;
    ino_t inode;
    std::vector<std::string> bases;  // the files replaced in it
};

void remove_leftovers(const HeldFolder& folder) {
    long limit = fpathconf(folder.fd, _PC_NAME_MAX);
    std::size_t name_max = limit > 0 ? static_cast<std::size_t>(limit) : 255;
    // closedir closes the descriptor it reads from, so it gets a duplicate; folder.fd must stay
    // open to keep the lock.
    int listing = dup(folder.fd);
    if (listing < 0) return;
    DIR* dir = fdopendir(listing);
    if (dir == nullptr) {
        close(listing);
        return;
    }
    std::vector<std::string> leftovers;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        for (const std::string& base : folder.bases)
            if (is_temporary_of(name, base, name_max)) leftovers.push_back(name);
    }
    closedir(dir);
    // Deleted only once the listing is closed, so that the folder does not change while it is
    // read. A link or folder with a matching name is kept.
    for (const std::string& name : leftovers) {
        struct stat info;
        if (fstatat(folder.fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
            unlinkat(folder.fd, name.c_str(), 0);
    }
}

}  // namespace

void lock_menus(const std::vector<std::string>& paths, MenuLock& lock) {
    std::vector<HeldFolder> folders;
    for (const std::string& path : paths) {
        std::string target;
        if (!replaced_beside(path, target)) continue;
        auto slash = target.rfind('/');
        // "out/a.html" gives "out/" and "a.html"; "a.html" alone gives "." and "a.html".
        std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
        std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
        int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat info;
        if (fd < 0) continue;  // making the file there fails and says why
        if (fstat(fd, &info) != 0) {
            close(fd);
            continue;
        }
        // Compared by device and inode, as "out/a" and "./out/b" share a folder: a second flock
        // through another open of it would wait for this run's own lock forever.
        auto same = std::find_if(folders.begin(), folders.end(), [&](const HeldFolder& held) {
            return held.device == info.st_dev && held.inode == info.st_ino;
        });
        if (same != folders.end()) {
            close(fd);
            same->bases.push_back(base);
        } else {
            folders.push_back({fd, info.st_dev, info.st_ino, {base}});
        }
    }
    // Always taken in one order, so that two runs never wait for each other.
    std::sort(folders.begin(), folders.end(), [](const HeldFolder& a, const HeldFolder& b) {
        return a.device != b.device ? a.device < b.device : a.inode < b.inode;
    });
    for (const HeldFolder& folder : folders) {
        while (flock(folder.fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        lock.handles.push_back(folder.fd);
        // Comes after the wait, since until then a matching file may belong to a run still writing
        // it.
        remove_leftovers(folder);
    }
}

void unlock_menus(MenuLock& lock) {
    for (std::intptr_t handle : lock.handles) close(static_cast<int>(handle));  // and the lock with it
    lock.handles.clear();
}
