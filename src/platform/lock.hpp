// Runs that write the same menus take turns: each holds a lock on the folders its menus
// are replaced in, which leaves no file behind (an advisory lock on the folder itself;
// on Windows a named mutex made from the folder's full path).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct MenuLock {
    std::vector<std::intptr_t> handles;  // one a folder, in the order they were taken
};

// Waits for the lock of every folder in which a file at one of `paths` is replaced, then
// removes the new files that earlier runs left there for those files (a run that was
// killed). Paths that are written in place, or cannot name a file, take no lock.
void lock_menus(const std::vector<std::string>& paths, MenuLock& lock);

void unlock_menus(MenuLock& lock);
