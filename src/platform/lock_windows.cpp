#include "platform/lock.hpp"

#include <windows.h>

#include <cstdio>

#include "platform/files.hpp"

namespace {

struct HeldFolder {
    std::string name;                // the mutex's name
    std::string folder;              // as the menus' paths spell it, with its separator
    std::vector<std::string> bases;  // the files replaced in it
};

// A mutex name for the folder: a hash of its full path, case folded, since a name may
// not hold the path's backslashes and the file system ignores case.
bool mutex_name(const std::string& folder, std::string& name) {
    char full[MAX_PATH];
    DWORD length = GetFullPathNameA(folder.empty() ? "." : folder.c_str(), sizeof full, full, nullptr);
    if (length == 0 || length >= sizeof full) return false;
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (DWORD i = 0; i < length; ++i) {
        char c = full[i] == '/' ? '\\' : full[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c == '\\' && i + 1 == length) break;  // "C:\x\" and "C:\x" are one folder
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    char text[64];
    std::snprintf(text, sizeof text, "Local\\qdx-menus-%016llx", static_cast<unsigned long long>(hash));
    name = text;
    return true;
}

void remove_leftovers(const HeldFolder& held) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((held.folder + ".*.new").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    std::vector<std::string> leftovers;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        for (const std::string& base : held.bases)
            if (is_temporary_of(found.cFileName, base, 255)) leftovers.push_back(found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    for (const std::string& name : leftovers) DeleteFileA((held.folder + name).c_str());
}

}  // namespace

void lock_menus(const std::vector<std::string>& paths, MenuLock& lock) {
    std::vector<HeldFolder> folders;
    for (const std::string& path : paths) {
        std::string target;
        if (!replaced_beside(path, target)) continue;
        auto cut = target.find_last_of("/\\:");
        std::string folder = cut == std::string::npos ? std::string() : target.substr(0, cut + 1);
        std::string name;
        if (!mutex_name(folder, name)) continue;
        bool seen = false;
        for (HeldFolder& held : folders) {
            if (held.name != name) continue;
            held.bases.push_back(target.substr(folder.size()));
            seen = true;
        }
        if (!seen) folders.push_back({name, folder, {target.substr(folder.size())}});
    }
    // Always taken in one order, so that two runs never wait for each other.
    for (std::size_t i = 1; i < folders.size(); ++i)
        if (folders[i].name < folders[0].name) std::swap(folders[i], folders[0]);
    for (const HeldFolder& held : folders) {
        HANDLE mutex = CreateMutexA(nullptr, FALSE, held.name.c_str());
        if (mutex == nullptr) continue;
        // A mutex left by a run that was killed is abandoned, and ours now.
        WaitForSingleObject(mutex, INFINITE);
        lock.handles.push_back(reinterpret_cast<std::intptr_t>(mutex));
        remove_leftovers(held);
    }
}

void unlock_menus(MenuLock& lock) {
    for (std::intptr_t handle : lock.handles) {
        ReleaseMutex(reinterpret_cast<HANDLE>(handle));
        CloseHandle(reinterpret_cast<HANDLE>(handle));
    }
    lock.handles.clear();
}
