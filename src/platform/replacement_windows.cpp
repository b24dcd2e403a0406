// The Windows forms. Each folder is held open without sharing deletion, so it cannot be
// renamed or removed while the run holds it, and is locked by a named mutex made from its
// identity (volume serial number and file index), so that every spelling of one folder
// (a relative path, "\\?\", UNC, a subst drive) takes the same lock. The mutex lives in
// the Global\ namespace, so that a scheduled task and a desktop run exclude each other;
// where a run may not make a global one, it falls back to Local\. Files are put in place
// with MoveFileEx, one step in which readers see either file whole; the old file is kept
// first by a hard link (or a copy where none can be made), as on POSIX.
#include "platform/replacement.hpp"

#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "platform/files_windows.hpp"
#include "platform/interrupts.hpp"
#include "platform/replacement_host.hpp"

namespace {

// How long a menu that another program holds open is waited for, in all.
constexpr DWORD held_open_wait_ms = 10000;

// The longest name a folder takes: 255 characters on NTFS, FAT's long names, exFAT and
// ReFS alike; bytes of the ANSI code page are never fewer than characters.
constexpr std::size_t name_limit = 255;

HANDLE as_handle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

std::string folder_part(const std::string& path) {
    auto cut = path.find_last_of("/\\:");
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

std::string in_folder(const ReplacedFolder& folder, const std::string& name) {
    return folder.path + name;
}

// The volume and file index of the file or folder `path` names; false when it cannot be opened.
bool identity_of(const std::string& path, std::uint64_t& volume, std::uint64_t& index) {
    HANDLE handle = CreateFileA(path.empty() ? "." : path.c_str(), 0, share_all, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    bool ok = GetFileInformationByHandle(handle, &info) != 0;
    CloseHandle(handle);
    volume = info.dwVolumeSerialNumber;
    index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return ok;
}

// A caller's node may hold a menu open for a moment: true, after a pause a little longer
// each time, while a step refused for that is still worth trying again.
bool wait_for_holder(DWORD code, DWORD& waited, DWORD& delay) {
    if ((code != ERROR_SHARING_VIOLATION && code != ERROR_ACCESS_DENIED) ||
        waited >= held_open_wait_ms)
        return false;
    DWORD step = delay < held_open_wait_ms - waited ? delay : held_open_wait_ms - waited;
    Sleep(step);
    waited += step;
    delay *= 2;
    return true;
}

// True when a refused hard link says that the folder itself failed, so that a copy would
// fail as well: it cannot be read or written, or has no room.
bool folder_failed(DWORD code) {
    return code == ERROR_WRITE_PROTECT || code == ERROR_DISK_FULL ||
           code == ERROR_HANDLE_DISK_FULL || code == ERROR_NOT_READY || code == ERROR_CRC ||
           code == ERROR_GEN_FAILURE || code == ERROR_IO_DEVICE ||
           code == ERROR_NOT_ENOUGH_MEMORY || code == ERROR_OUTOFMEMORY;
}

// Flushes the copy at `path` to the disk; false on a failure, which GetLastError says. A
// copy that took the old file's read-only attribute is opened for writing without it.
bool flush_copy(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    const bool read_only = attributes != INVALID_FILE_ATTRIBUTES &&
                           (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    if (read_only) {
        const DWORD writable = attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
        SetFileAttributesA(path.c_str(), writable != 0 ? writable : FILE_ATTRIBUTE_NORMAL);
    }
    HANDLE copy = CreateFileA(path.c_str(), GENERIC_WRITE, share_all, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    const bool flushed = copy != INVALID_HANDLE_VALUE && FlushFileBuffers(copy);
    const DWORD code = GetLastError();
    if (copy != INVALID_HANDLE_VALUE) CloseHandle(copy);
    if (read_only) SetFileAttributesA(path.c_str(), attributes);
    SetLastError(code);
    return flushed;
}

// The new file `made` takes the read-only, hidden and system attributes of the old file
// `old`, if there is one. Its archive attribute stays set, as every write sets it: the
// new bytes are not yet backed up.
bool take_attributes(const std::string& old, const std::string& made) {
    constexpr DWORD taken = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    const DWORD attributes = GetFileAttributesA(old.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return true;
    const DWORD own = GetFileAttributesA(made.c_str());
    if (own == INVALID_FILE_ATTRIBUTES) return false;
    const DWORD wanted = (own & ~taken) | (attributes & taken) | FILE_ATTRIBUTE_ARCHIVE;
    return wanted == own || set_attributes(made, wanted);
}

void fail(PendingFile& file, const std::string& reason) {
    file.reason = reason;
    file.handle = -1;
    file.made.clear();
}

// Takes the folder's named mutex, waiting for another run that holds it.
bool take_mutex(ReplacedFolder& folder) {
    char name[96];
    for (const char* space : {"Global", "Local"}) {
        std::snprintf(name, sizeof name, "%s\\qdx-menus-%016llx-%016llx", space,
                      static_cast<unsigned long long>(folder.volume),
                      static_cast<unsigned long long>(folder.index));
        HANDLE mutex = CreateMutexA(nullptr, FALSE, name);
        if (mutex == nullptr) {
            if (GetLastError() == ERROR_ACCESS_DENIED) continue;  // no right to a global one
            return false;
        }
        // A mutex left by a run that was killed is abandoned, and ours now.
        DWORD waited = WaitForSingleObject(mutex, INFINITE);
        if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
            DWORD code = GetLastError();
            CloseHandle(mutex);
            SetLastError(code);
            return false;
        }
        folder.mutex = reinterpret_cast<std::intptr_t>(mutex);
        return true;
    }
    return false;
}

// A new or kept file an earlier run left, and when its bytes were last written.
struct Leftover {
    std::string name;
    ULONGLONG written = 0;
};

bool is_kept(const std::string& name) {
    return name.size() > 5 && name.compare(name.size() - 5, 5, ".kept") == 0;
}

}  // namespace

std::string replace_refusal(const std::string& path) {
    if (path.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return system_reason();
    }
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return system_reason();
    }
    auto cut = path.find_last_of("/\\:");
    std::string folder = cut == std::string::npos ? std::string(".") : path.substr(0, cut + 1);
    DWORD folder_attributes = GetFileAttributesA(folder.c_str());
    if (folder_attributes == INVALID_FILE_ATTRIBUTES) return system_reason();
    if (!(folder_attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        SetLastError(ERROR_DIRECTORY);
        return system_reason();
    }
    return std::string();
}

bool same_replaced_file(const std::string& a, const std::string& b) {
    if (same_file(a, b)) return true;
    std::string names[2] = {a.substr(folder_part(a).size()), b.substr(folder_part(b).size())};
    for (std::string& name : names)
        for (char& c : name)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    std::uint64_t volumes[2] = {}, indexes[2] = {};
    return !names[0].empty() && names[0] == names[1] &&
           identity_of(folder_part(a), volumes[0], indexes[0]) &&
           identity_of(folder_part(b), volumes[1], indexes[1]) && volumes[0] == volumes[1] &&
           indexes[0] == indexes[1];
}

void sweep_leftovers(const ReplacedFolder& folder, const std::vector<std::string>& bases) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(in_folder(folder, ".*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    std::vector<std::vector<Leftover>> leftovers(bases.size());  // each base's
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        const ULONGLONG written = (static_cast<ULONGLONG>(found.ftLastWriteTime.dwHighDateTime)
                                   << 32) |
                                  found.ftLastWriteTime.dwLowDateTime;
        for (std::size_t at = 0; at < bases.size(); ++at)
            if (is_temporary_of(found.cFileName, bases[at], name_limit))
                leftovers[at].push_back({found.cFileName, written});
    } while (FindNextFileA(search, &found));
    FindClose(search);
    for (std::size_t at = 0; at < bases.size(); ++at) {
        const std::string& base = bases[at];
        // A run killed while its commit ran may have left an old file only under its
        // second name: the newest such file gets its name back, and the rest go.
        const bool missing = GetFileAttributesA(in_folder(folder, base).c_str()) ==
                                 INVALID_FILE_ATTRIBUTES &&
                             GetLastError() == ERROR_FILE_NOT_FOUND;
        std::string newest;
        ULONGLONG newest_time = 0;
        for (const Leftover& leftover : leftovers[at]) {
            if (!missing || !is_kept(leftover.name)) continue;
            if (newest.empty() || leftover.written > newest_time) {
                newest = leftover.name;
                newest_time = leftover.written;
            }
        }
        // Never over a file put there meanwhile; where it cannot get its name back, no old
        // file is taken away.
        const bool keep_all = !newest.empty() &&
                              !MoveFileExA(in_folder(folder, newest).c_str(),
                                           in_folder(folder, base).c_str(), MOVEFILE_WRITE_THROUGH);
        for (const Leftover& leftover : leftovers[at])
            if (leftover.name != newest && !(keep_all && is_kept(leftover.name)))
                delete_name(in_folder(folder, leftover.name));
    }
}

void open_folders(const std::vector<std::string>& paths, Replacement& replacement) {
    abandon_replacement(replacement);
    replacement.files.clear();
    replacement.reason.clear();
    std::vector<ReplacedFolder> folders;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> identities;  // each file's folder
    for (const std::string& path : paths) {
        ReplacedFile file;
        file.path = path;
        identities.emplace_back();
        file.device = !path.empty() && is_device(path);
        if (file.device) {
            replacement.files.push_back(file);
            continue;
        }
        const std::string folder = folder_part(path);
        file.name = path.substr(folder.size());
        if (path.empty() || file.name.empty() || file.name == "." || file.name == "..") {
            SetLastError(path.empty() ? ERROR_PATH_NOT_FOUND : ERROR_DIRECTORY);
            file.folder_reason = system_reason();
            replacement.files.push_back(file);
            continue;
        }
        // Held without sharing deletion: the folder cannot be renamed or removed meanwhile.
        HANDLE handle = CreateFileA(folder.empty() ? "." : folder.c_str(), FILE_LIST_DIRECTORY,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        BY_HANDLE_FILE_INFORMATION info;
        if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info)) {
            file.folder_reason = system_reason();
            if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
            replacement.files.push_back(file);
            continue;
        }
        std::uint64_t volume = info.dwVolumeSerialNumber;
        std::uint64_t index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) |
                              info.nFileIndexLow;
        auto same = std::find_if(folders.begin(), folders.end(), [&](const ReplacedFolder& held) {
            return held.volume == volume && held.index == index;
        });
        if (same != folders.end()) {
            CloseHandle(handle);
        } else {
            ReplacedFolder held;
            held.handle = reinterpret_cast<std::intptr_t>(handle);
            held.path = folder;
            held.volume = volume;
            held.index = index;
            folders.push_back(held);
        }
        file.folder = 0;  // its place in the sorted list is set below
        identities.back() = {volume, index};
        replacement.files.push_back(file);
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

bool lock_folder(ReplacedFolder& folder) { return take_mutex(folder); }

ReplaceStatus start_file(Replacement& replacement, std::size_t at,
                         const std::vector<std::string>& inputs) {
    ReplacedFile& entry = replacement.files[at];
    PendingFile& file = entry.file;
    file = PendingFile{};
    file.target = entry.path;
    for (const std::string& input : inputs) {
        if (!input.empty() && same_file(entry.path, input)) {
            fail(file, "the same file as the input " + input + "; nothing was written");
            return ReplaceStatus::cannot_create;
        }
    }
    if (entry.device) {
        // A device cannot be replaced; it is written as it stands.
        HANDLE device = CreateFileA(entry.path.c_str(), GENERIC_WRITE, share_all, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (device == INVALID_HANDLE_VALUE) {
            fail(file, system_reason());
            return ReplaceStatus::cannot_create;
        }
        file.handle = reinterpret_cast<std::intptr_t>(device);
        return ReplaceStatus::ok;
    }
    if (entry.folder < 0) {
        fail(file, entry.folder_reason);
        return ReplaceStatus::cannot_create;
    }
    const ReplacedFolder& folder = replacement.folders[static_cast<std::size_t>(entry.folder)];
    const std::string target = in_folder(folder, entry.name);
    DWORD attributes = GetFileAttributesA(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        SetLastError(ERROR_DIRECTORY);
        fail(file, system_reason());
        return ReplaceStatus::cannot_create;
    }
    for (std::size_t before = 0; before < at; ++before) {
        const ReplacedFile& earlier = replacement.files[before];
        if (earlier.folder < 0) continue;
        std::string one = earlier.name, other = entry.name;
        for (std::string* name : {&one, &other})
            for (char& c : *name)
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        std::uint64_t volume = 0, index = 0, earlier_volume = 0, earlier_index = 0;
        bool same = earlier.folder == entry.folder && one == other;
        same = same ||
               (identity_of(target, volume, index) &&
                identity_of(in_folder(replacement.folders[static_cast<std::size_t>(earlier.folder)],
                                      earlier.name),
                            earlier_volume, earlier_index) &&
                volume == earlier_volume && index == earlier_index);
        if (same) {
            fail(file, "the same file as " + earlier.path + "; nothing was written");
            return ReplaceStatus::cannot_create;
        }
    }
    // It may be deleted while open, so that an interrupted run can remove it.
    HANDLE made = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && made == INVALID_HANDLE_VALUE; ++attempt) {
        file.made = temporary_name(entry.name, GetCurrentProcessId(), attempt, name_limit);
        made = CreateFileA(in_folder(folder, file.made).c_str(), GENERIC_WRITE, FILE_SHARE_DELETE,
                           nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (made == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (made == INVALID_HANDLE_VALUE) {
        fail(file, system_reason());
        return ReplaceStatus::cannot_create;
    }
    file.handle = reinterpret_cast<std::intptr_t>(made);
    note_unfinished(folder.handle, folder.path, file.made);
    return ReplaceStatus::ok;
}

ReplaceStatus finish_file(Replacement& replacement, std::size_t at) {
    ReplacedFile& entry = replacement.files[at];
    PendingFile& file = entry.file;
    HANDLE handle = as_handle(file.handle);
    file.handle = -1;
    bool ok = file.made.empty() || FlushFileBuffers(handle);
    if (!ok) file.reason = system_reason();
    if (!CloseHandle(handle) && ok) {
        ok = false;
        file.reason = system_reason();
    }
    if (ok && !file.made.empty()) {
        const ReplacedFolder& folder = replacement.folders[static_cast<std::size_t>(entry.folder)];
        ok = take_attributes(in_folder(folder, entry.name), in_folder(folder, file.made));
        if (!ok) file.reason = system_reason();
    }
    if (ok) return ReplaceStatus::ok;
    if (!file.made.empty()) {
        const ReplacedFolder& folder = replacement.folders[static_cast<std::size_t>(entry.folder)];
        delete_name(in_folder(folder, file.made));
        forget_unfinished(folder.handle, folder.path, file.made);
        file.made.clear();
    }
    return ReplaceStatus::write_failed;
}

bool keep_old(const ReplacedFolder& folder, const std::string& name, std::string& kept,
              bool& moved) {
    moved = false;  // a file the run may not read is not kept here: the commit fails
    const std::string old = in_folder(folder, name);
    if (GetFileAttributesA(old.c_str()) == INVALID_FILE_ATTRIBUTES) {
        DWORD code = GetLastError();
        kept.clear();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return true;
        SetLastError(code);
        return false;
    }
    // A second name of a file that another program holds open, without letting it be
    // deleted, could not be taken away again: wait until the file may be deleted.
    DWORD waited = 0;
    DWORD delay = 50;
    for (;;) {
        HANDLE probe = CreateFileA(old.c_str(), DELETE, share_all, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (probe != INVALID_HANDLE_VALUE) {
            CloseHandle(probe);
            break;
        }
        DWORD code = GetLastError();
        if (!wait_for_holder(code, waited, delay)) {
            kept.clear();
            SetLastError(code);
            return false;
        }
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        kept = temporary_name(name, GetCurrentProcessId(), attempt, name_limit);
        kept.replace(kept.size() - 4, 4, ".kept");
        const std::string second = in_folder(folder, kept);
        if (CreateHardLinkA(second.c_str(), old.c_str(), nullptr)) return true;
        DWORD code = GetLastError();
        if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) continue;
        if (folder_failed(code)) {
            kept.clear();
            SetLastError(code);
            return false;
        }
        // No hard link here (FAT, a share without them, too many links): the old file
        // keeps its name and a copy of it, made only where no file has the name, the other.
        if (CopyFileA(old.c_str(), second.c_str(), TRUE) && flush_copy(second)) return true;
        code = GetLastError();
        if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) continue;
        if (code == ERROR_FILE_NOT_FOUND) {
            kept.clear();
            return true;  // nothing to keep: the old file went before it was copied
        }
        // What a copy that failed made goes; it may have the old file's read-only attribute.
        SetFileAttributesA(second.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(second.c_str());
        kept.clear();
        SetLastError(code);
        return false;
    }
    kept.clear();
    return false;
}

bool rename_in(const ReplacedFolder& folder, const std::string& from, const std::string& to) {
    const std::string source = in_folder(folder, from);
    const std::string target = in_folder(folder, to);
    // A read-only file refuses to be replaced: the old file (and with it a second name
    // linked to it) loses the attribute for the rename, and the name keeps it.
    const DWORD attributes = GetFileAttributesA(target.c_str());
    const bool read_only = attributes != INVALID_FILE_ATTRIBUTES &&
                           (attributes & FILE_ATTRIBUTE_READONLY) &&
                           !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    if (read_only && !set_attributes(target, attributes & ~FILE_ATTRIBUTE_READONLY)) return false;
    DWORD waited = 0;
    DWORD delay = 50;
    while (!MoveFileExA(source.c_str(), target.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DWORD code = GetLastError();
        if (!wait_for_holder(code, waited, delay)) {
            if (read_only) set_attributes(target, attributes);
            SetLastError(code);
            return false;
        }
    }
    if (read_only) {
        const DWORD now = GetFileAttributesA(target.c_str());
        if (now != INVALID_FILE_ATTRIBUTES && !(now & FILE_ATTRIBUTE_READONLY))
            set_attributes(target, now | FILE_ATTRIBUTE_READONLY);
    }
    return true;
}

void remove_name(const ReplacedFolder& folder, const std::string& name) {
    delete_name(in_folder(folder, name));
}

bool flush_names(const ReplacedFolder&) {
    // MOVEFILE_WRITE_THROUGH has made each rename last already.
    return true;
}

void close_pending(PendingFile& file) {
    if (file.handle != -1) CloseHandle(as_handle(file.handle));
    file.handle = -1;
}

void release_folder(ReplacedFolder& folder) {
    if (folder.mutex != 0) {
        ReleaseMutex(reinterpret_cast<HANDLE>(folder.mutex));
        CloseHandle(reinterpret_cast<HANDLE>(folder.mutex));
    }
    folder.mutex = 0;
    if (folder.handle != -1) CloseHandle(as_handle(folder.handle));
    folder.handle = -1;
}
