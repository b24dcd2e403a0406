// The Windows steps. Each folder is held open without sharing deletion, so it cannot be
// renamed or removed while the run holds it, and is locked by a lock on a file in the
// folder itself, which excludes runs under every logon and on every machine that shares
// the folder. Files are put in place with MoveFileEx, one step in which readers see
// either file whole. Names are compared as the file system does, without regard to case.
#include "platform/host_files.hpp"

#include <windows.h>

#include <ostream>

#include "platform/files_windows.hpp"

namespace {

// How long a menu that another program holds open is waited for, in all.
constexpr DWORD held_open_wait_ms = 10000;

HANDLE as_handle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

HostFault fault_of(DWORD code) {
    switch (code) {
    case ERROR_SUCCESS: return HostFault::none;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return HostFault::missing;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: return HostFault::taken;
    case ERROR_ACCESS_DENIED: return HostFault::refused;
    case WAIT_TIMEOUT: return HostFault::busy;
    case ERROR_WRITE_PROTECT:
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_NOT_READY:
    case ERROR_CRC:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return HostFault::failed;
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED:
    case ERROR_NOT_SAME_DEVICE:
    case ERROR_TOO_MANY_LINKS: return HostFault::no_link;
    default: return HostFault::other;
    }
}

// The error of the call that just failed, taken at once.
HostError failure() {
    const DWORD code = GetLastError();
    return {fault_of(code), static_cast<long>(code)};
}
HostError error_of(DWORD code) { return {fault_of(code), static_cast<long>(code)}; }
HostError result(bool ok) { return ok ? HostError{} : failure(); }

std::string folder_part(const std::string& path) {
    auto cut = path.find_last_of("/\\:");
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

std::string in_folder(const HostFolder& folder, const std::string& name) {
    return folder.path + name;
}

std::int64_t ticks(const FILETIME& time) {
    return static_cast<std::int64_t>((static_cast<ULONGLONG>(time.dwHighDateTime) << 32) |
                                     time.dwLowDateTime);
}

// What a step that gives up on a file held open says; the line names the file before it.
const char* const held_open_words =
    "another program kept it open for 10 seconds, without letting it be replaced; close that "
    "program and run again";

// True when another program holds the file `path` open without sharing its deletion, so
// that it can be neither renamed over nor given a second name that can be taken away.
bool held_open(const std::string& path) {
    HANDLE probe = CreateFileA(path.c_str(), DELETE, share_all, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (probe == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
    CloseHandle(probe);
    return false;
}

// A wait for a file that another program holds open.
struct HolderWait {
    DWORD waited = 0;   // milliseconds so far
    DWORD delay = 50;   // the next pause
    bool said = false;  // the wait was said, and the file found held
};

// A caller's node may hold a menu open for a moment: true, after a pause a little longer
// each time, while a step refused for that is still worth trying again. The first time
// the refusal is another program's hold on `name` in the folder (held: it is known to be),
// the folder's notes say so before the first pause.
bool wait_for_holder(const HostFolder& folder, const std::string& name, bool held, DWORD code,
                     HolderWait& wait) {
    if ((code != ERROR_SHARING_VIOLATION && code != ERROR_ACCESS_DENIED) ||
        wait.waited >= held_open_wait_ms)
        return false;
    if (!wait.said && held) {
        wait.said = true;
        if (folder.notes.stream != nullptr)
            *folder.notes.stream << folder.notes.program << ": " << in_folder(folder, name)
                                 << ": another program has " << name
                                 << " open; waiting up to 10 seconds for it to close the file"
                                 << std::endl;
    }
    const DWORD left = held_open_wait_ms - wait.waited;
    const DWORD step = wait.delay < left ? wait.delay : left;
    Sleep(step);
    wait.waited += step;
    wait.delay *= 2;
    return true;
}

// The error of a step that gave up: in words, where it waited all the while for another
// program's hold on the file.
HostError given_up(HostError error, const HolderWait& wait) {
    if (wait.said && wait.waited >= held_open_wait_ms) error.why = held_open_words;
    return error;
}

// Flushes the copy at `path` to the disk. A copy that took the old file's read-only
// attribute is opened for writing without it.
HostError flush_copy(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    const bool read_only = attributes != INVALID_FILE_ATTRIBUTES &&
                           (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    if (read_only) {
        const DWORD writable = attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
        SetFileAttributesA(path.c_str(), writable != 0 ? writable : FILE_ATTRIBUTE_NORMAL);
    }
    HostHandle copy(reinterpret_cast<std::intptr_t>(CreateFileA(path.c_str(), GENERIC_WRITE,
                                                                share_all, nullptr, OPEN_EXISTING,
                                                                FILE_ATTRIBUTE_NORMAL, nullptr)));
    HostError error;
    if (as_handle(copy.value) == INVALID_HANDLE_VALUE) {
        error = failure();
        copy.value = -1;
    } else if (!FlushFileBuffers(as_handle(copy.value))) {
        error = failure();
    }
    host_close(copy);
    if (read_only) SetFileAttributesA(path.c_str(), attributes);
    return error;
}

// Opens `path` for no access but its identity; -1 when it cannot be.
HostHandle open_for_identity(const std::string& path) {
    HANDLE handle = CreateFileA(path.empty() ? "." : path.c_str(), 0, share_all, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    return HostHandle(handle == INVALID_HANDLE_VALUE ? -1
                                                     : reinterpret_cast<std::intptr_t>(handle));
}

void fill_identity(const BY_HANDLE_FILE_INFORMATION& info, HostIdentity& identity) {
    identity.id = {info.dwVolumeSerialNumber,
                   (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    identity.written = ticks(info.ftLastWriteTime);
}

// The lock: a byte of the file ".qdx.lock" in the folder itself, locked, which every run
// on the folder opens, from this machine or another that shares it, under any logon. No
// run shares deleting it, so that its name cannot be removed while a run has it open (as a
// delete with POSIX semantics would, leaving the next run to make a lock of its own); the
// last run to close it removes it.
constexpr const char* lock_name = ".qdx.lock";

HostError open_lock_file(HostFolder& folder) {
    const std::string path = folder.path + lock_name;
    // A lock file that its last run is removing refuses to be opened for that moment: as
    // delete pending (access denied) once removed, or, while the removal has it open to
    // delete, as a sharing violation, since no run shares deleting it.
    for (DWORD waited = 0;; waited += 10) {
        HANDLE lock = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (lock != INVALID_HANDLE_VALUE) {
            folder.lock = HostHandle(reinterpret_cast<std::intptr_t>(lock));
            return {};
        }
        const HostError error = failure();
        const bool removing = error.code == ERROR_ACCESS_DENIED ||
                              error.code == ERROR_SHARING_VIOLATION;
        if (!removing || waited >= 2000) return error;
        Sleep(10);
    }
}

}  // namespace

std::string host_words(const HostError& error) {
    if (error.why != nullptr) return error.why;
    char text[512];
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, static_cast<DWORD>(error.code),
                                  MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, sizeof text,
                                  nullptr);
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' ||
                          text[length - 1] == ' ' || text[length - 1] == '.'))
        --length;
    if (length == 0) return "error " + std::to_string(error.code);
    return std::string(text, length);
}

HostError host_close(HostHandle& handle) {
    if (handle.value == -1) return {};
    HANDLE held = as_handle(handle.value);
    handle.value = -1;
    return result(CloseHandle(held) != 0);
}

HostError host_final_name(const std::string& path, std::string& folder, std::string& name) {
    if (path.empty()) return error_of(ERROR_PATH_NOT_FOUND);
    folder = folder_part(path);
    name = path.substr(folder.size());
    if (name.empty() || name == "." || name == "..") return error_of(ERROR_DIRECTORY);
    return {};
}

HostIdentity host_path_identity(const std::string& path) {
    HostIdentity identity;
    if (path.empty()) return identity;
    HostHandle handle = open_for_identity(path);
    BY_HANDLE_FILE_INFORMATION info;
    if (!handle.open() || !GetFileInformationByHandle(as_handle(handle.value), &info))
        return identity;
    fill_identity(info, identity);
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) identity.kind = HostKind::folder;
    else if (GetFileType(as_handle(handle.value)) != FILE_TYPE_DISK)
        identity.kind = HostKind::other;
    else identity.kind = HostKind::regular;
    return identity;
}

bool host_is_device(const std::string& path) { return !path.empty() && is_device(path); }

HostError host_open_folder(const std::string& path, HostFolder& folder) {
    // Held without sharing deletion: the folder cannot be renamed or removed meanwhile.
    HANDLE handle = CreateFileA(path.empty() ? "." : path.c_str(), FILE_LIST_DIRECTORY,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return failure();
    HostHandle held(reinterpret_cast<std::intptr_t>(handle));
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info)) return failure();
    folder.path = path;
    folder.id = {info.dwVolumeSerialNumber,
                 (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    folder.handle = std::move(held);
    return {};
}

// No folder of devices takes a file name here. The longest name: 255 characters on NTFS,
// FAT's long names, exFAT and ReFS alike; bytes of the ANSI code page are never fewer than
// characters.
void host_learn_file_system(HostFolder& folder) {
    folder.devices = false;
    folder.name_limit = 255;
}

HostError host_try_lock(HostFolder& folder) {
    if (!folder.lock.open()) {
        if (HostError error = open_lock_file(folder)) return error;
    }
    OVERLAPPED at = {};
    if (LockFileEx(as_handle(folder.lock.value),
                   LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
        return {};
    const HostError error = failure();
    return error.code == ERROR_LOCK_VIOLATION || error.code == ERROR_IO_PENDING
               ? error_of(WAIT_TIMEOUT)
               : error;
}

HostError host_wait_lock(HostFolder& folder) {
    OVERLAPPED at = {};
    return result(LockFileEx(as_handle(folder.lock.value), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at) !=
                  0);
}

void host_release_folder(HostFolder& folder) {
    if (folder.lock.open()) {
        host_close(folder.lock);  // and the lock with it
        // Removed only when no other run has it open, which none shares: the last one's.
        DeleteFileA((folder.path + lock_name).c_str());
    }
    host_close(folder.handle);
}

void host_unlock(HostFolder& folder) {
    OVERLAPPED at = {};
    UnlockFileEx(as_handle(folder.lock.value), 0, 1, 0, &at);
}

// The mark: a byte far past the new file's end locked on a handle of its own, which the
// system lets go when the run ends however it ends; its bytes stay free to read.
HostError host_mark_live(const HostFolder& folder, const std::string& name, HostHandle& mark) {
    HANDLE file = CreateFileA(in_folder(folder, name).c_str(), GENERIC_READ, share_all, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return failure();
    mark = HostHandle(reinterpret_cast<std::intptr_t>(file));
    OVERLAPPED at = {};
    at.OffsetHigh = 0x7fffffff;
    if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
        return {};
    const HostError error = failure();
    host_close(mark);
    return error.code == ERROR_LOCK_VIOLATION || error.code == ERROR_IO_PENDING
               ? error_of(WAIT_TIMEOUT)
               : error;
}

bool host_marked(const HostFolder& folder, const std::string& name) {
    HostHandle look;
    const HostError error = host_mark_live(folder, name, look);
    // A new file still open to be written, without sharing, is a live run's as well.
    return error.fault == HostFault::busy || error.code == ERROR_SHARING_VIOLATION;
}

// Every program that opens a named pipe has an instance of its own: no bytes mix.
HostError host_try_lock_pipe(const HostHandle&) { return {}; }
HostError host_wait_lock_pipe(const HostHandle&) { return {}; }

HostError host_list(const HostFolder& folder, std::vector<std::string>& names) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(in_folder(folder, "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return failure();
    do names.emplace_back(found.cFileName);
    while (FindNextFileA(search, &found));
    FindClose(search);
    return {};
}

HostError host_identity(const HostFolder& folder, const std::string& name, HostIdentity& identity) {
    identity = HostIdentity{};
    WIN32_FILE_ATTRIBUTE_DATA data;
    const std::string path = in_folder(folder, name);
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) {
        const HostError error = failure();
        return error.fault == HostFault::missing ? HostError{} : error;
    }
    identity.kind = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? HostKind::folder
                                                                       : HostKind::regular;
    identity.written = ticks(data.ftLastWriteTime);
    HostHandle handle = open_for_identity(path);
    BY_HANDLE_FILE_INFORMATION info;
    if (handle.open() && GetFileInformationByHandle(as_handle(handle.value), &info))
        fill_identity(info, identity);
    return {};
}

HostError host_may_use_folder(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.empty() ? "." : path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return failure();
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? HostError{} : error_of(ERROR_DIRECTORY);
}

HostError host_device_refusal(const std::string&) { return {}; }
bool host_may_keep_user(const HostIdentity&) { return true; }

bool host_may_keep_group(const HostFolder&, const HostIdentity&) { return true; }
bool host_may_replace(const HostFolder&, const HostIdentity&) { return true; }

bool host_may_adopt(const HostFolder&, const HostIdentity&) { return true; }

HostError host_mounted_over(const HostFolder&, const std::string&) { return {}; }
bool host_owns(const HostIdentity&) { return true; }
// What Windows says of a folder opened as a file.
HostError host_folder_in_the_way() { return error_of(ERROR_ACCESS_DENIED); }

std::string host_compared_name(const std::string& name) {
    std::string folded = name;
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

unsigned long host_process() { return GetCurrentProcessId(); }

bool host_unchangeable(const HostFolder&, const std::string&) { return false; }

HostError host_create(const HostFolder& folder, const std::string& name, HostHandle& file) {
    // It may be deleted while open, so that an interrupted run can remove it.
    HANDLE made = CreateFileA(in_folder(folder, name).c_str(), GENERIC_WRITE, FILE_SHARE_DELETE,
                              nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (made == INVALID_HANDLE_VALUE) return failure();
    file = HostHandle(reinterpret_cast<std::intptr_t>(made));
    return {};
}

HostError host_take_old_attributes(const HostFolder& folder, const std::string& old_name,
                                   const HostIdentity&, const HostHandle& file,
                                   const std::string&) {
    // The read-only, hidden and system attributes of the old file; the archive attribute
    // stays set, as every write sets it: the new bytes are not yet backed up.
    constexpr DWORD taken = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    const DWORD attributes = GetFileAttributesA(in_folder(folder, old_name).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (attributes & taken) == 0)
        return {};
    FILE_BASIC_INFO basic = {};  // times of zero are left as they are
    basic.FileAttributes = (attributes & taken) | FILE_ATTRIBUTE_ARCHIVE;
    return result(SetFileInformationByHandle(as_handle(file.value), FileBasicInfo, &basic,
                                             sizeof basic) != 0);
}

HostError host_open_device(const std::string& path, HostHandle& file) {
    HANDLE device = CreateFileA(path.c_str(), GENERIC_WRITE, share_all, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (device == INVALID_HANDLE_VALUE) return failure();
    file = HostHandle(reinterpret_cast<std::intptr_t>(device));
    return {};
}

HostError host_write(const HostHandle& file, std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD part = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!WriteFile(as_handle(file.value), bytes.data(), part, &written, nullptr))
            return failure();
        if (written == 0) return error_of(ERROR_DISK_FULL);
        bytes.remove_prefix(written);
    }
    return {};
}

HostError host_write_within(const HostHandle& file, std::string_view bytes, int,
                            std::size_t& written) {
    written = 0;
    const HostError error = host_write(file, bytes);
    if (!error) written = bytes.size();
    return error;
}

HostError host_flush(const HostHandle& file) {
    return result(FlushFileBuffers(as_handle(file.value)) != 0);
}

HostError host_link(const HostFolder& folder, const std::string& name, const std::string& to) {
    const std::string old = in_folder(folder, name);
    // A second name of a file that another program holds open, without letting it be
    // deleted, could not be taken away again: wait until the file may be deleted.
    HolderWait wait;
    for (;;) {
        HANDLE probe = CreateFileA(old.c_str(), DELETE, share_all, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (probe != INVALID_HANDLE_VALUE) {
            CloseHandle(probe);
            break;
        }
        const HostError error = failure();
        const DWORD code = static_cast<DWORD>(error.code);
        if (!wait_for_holder(folder, name, code == ERROR_SHARING_VIOLATION, code, wait)) {
            // A file held open this long is not copied instead: the commit fails.
            return error.fault == HostFault::missing
                       ? error
                       : given_up(HostError{HostFault::failed, error.code}, wait);
        }
    }
    return result(CreateHardLinkA(in_folder(folder, to).c_str(), old.c_str(), nullptr) != 0);
}

HostError host_copy(const HostFolder& folder, const std::string& name, const std::string& to) {
    const std::string old = in_folder(folder, name);
    const std::string second = in_folder(folder, to);
    HostError error = result(CopyFileA(old.c_str(), second.c_str(), TRUE) != 0);
    if (!error) error = flush_copy(second);
    if (!error || error.fault == HostFault::taken) return error;
    // What a copy that failed made goes; it may have the old file's read-only attribute.
    SetFileAttributesA(second.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(second.c_str());
    // The old file may not be read: on Windows it is not moved aside, and the commit fails.
    return error.fault == HostFault::refused ? HostError{HostFault::other, error.code} : error;
}

HostError host_rename_over(const HostFolder& folder, const std::string& from,
                           const std::string& to) {
    const std::string source = in_folder(folder, from);
    const std::string target = in_folder(folder, to);
    // A read-only file refuses to be replaced: the old file (and with it a second name
    // linked to it) loses the attribute for the rename, and the name keeps it.
    const DWORD attributes = GetFileAttributesA(target.c_str());
    const bool read_only = attributes != INVALID_FILE_ATTRIBUTES &&
                           (attributes & FILE_ATTRIBUTE_READONLY) &&
                           !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    if (read_only && !set_attributes(target, attributes & ~FILE_ATTRIBUTE_READONLY))
        return failure();
    HolderWait wait;
    while (!MoveFileExA(source.c_str(), target.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const HostError error = failure();
        // Windows refuses the rename as access denied, or as a sharing violation, when
        // another program holds the old file (or the one renamed) open: which is held?
        const bool old_held = !wait.said && held_open(target);
        const bool new_held = !wait.said && !old_held && held_open(source);
        if (!wait_for_holder(folder, new_held ? from : to, old_held || new_held,
                             static_cast<DWORD>(error.code), wait)) {
            if (read_only) set_attributes(target, attributes);
            return given_up(error, wait);
        }
    }
    if (read_only) {
        const DWORD now = GetFileAttributesA(target.c_str());
        if (now != INVALID_FILE_ATTRIBUTES && !(now & FILE_ATTRIBUTE_READONLY))
            set_attributes(target, now | FILE_ATTRIBUTE_READONLY);
    }
    return {};
}

HostError host_put_back(const HostFolder& folder, const std::string& from, const std::string& to) {
    // Without MOVEFILE_REPLACE_EXISTING: never over a file put there meanwhile.
    return result(MoveFileExA(in_folder(folder, from).c_str(), in_folder(folder, to).c_str(),
                              MOVEFILE_WRITE_THROUGH) != 0);
}

HostError host_remove(const HostFolder& folder, const std::string& name) {
    return result(delete_name(in_folder(folder, name)));
}

HostError host_flush_folder(const HostFolder&) {
    // MOVEFILE_WRITE_THROUGH has made each rename last already.
    return {};
}
