// The Windows forms: files are opened sharing reading, writing and deleting with every
// other program, and a menu is put in place by renaming the new file over the old one
// with MoveFileEx, one step in which readers see either file whole. (ReplaceFile, which
// would also carry the old file's access rights over, takes several steps, between
// which the menu is missing.)
#include "platform/files.hpp"
#include "platform/interrupts.hpp"

#include <windows.h>

#include <string>

namespace {

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE as_handle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

std::intptr_t as_number(HANDLE handle) {
    return handle == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<std::intptr_t>(handle);
}

bool write_all(HANDLE handle, std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD part = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!WriteFile(handle, bytes.data(), part, &written, nullptr) || written == 0) return false;
        bytes.remove_prefix(written);
    }
    return true;
}

std::string folder_of(const std::string& target) {
    auto cut = target.find_last_of("/\\:");
    return cut == std::string::npos ? std::string() : target.substr(0, cut + 1);
}

// The longest name a folder takes: 255 characters on NTFS, FAT's long names, exFAT and
// ReFS alike; bytes of the ANSI code page are never fewer than characters.
constexpr std::size_t name_limit = 255;

// Creates a new, empty file beside `target` that no other program made first; its
// name says which process made it, so a later run can tell a leftover from a killed run.
// It may be deleted while open, so that an interrupted run can remove it.
HANDLE create_beside(const std::string& target, std::string& made) {
    std::string folder = folder_of(target);
    std::string base = target.substr(folder.size());
    for (int attempt = 0; attempt < 100; ++attempt) {
        made = folder + temporary_name(base, GetCurrentProcessId(), attempt, name_limit);
        HANDLE handle = CreateFileA(made.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) note_unfinished(made);
        if (handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return handle;
    }
    return INVALID_HANDLE_VALUE;
}

// Records the system's reason for the failure that just happened, then removes the new file.
void fail_with_reason(PendingFile& file) {
    file.reason = system_reason();
    if (file.handle != -1) CloseHandle(as_handle(file.handle));
    file.handle = -1;
    if (!file.made.empty()) {
        DeleteFileA(file.made.c_str());
        forget_unfinished(file.made);
    }
}

// How long a menu that another program holds open is waited for, in all.
constexpr DWORD held_open_wait_ms = 10000;

// True when `path` names a device (NUL, a console, a pipe) rather than a file on disk.
bool is_device(const std::string& path) {
    HANDLE handle = CreateFileA(path.c_str(), 0, share_all, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    bool device = GetFileType(handle) != FILE_TYPE_DISK;
    CloseHandle(handle);
    return device;
}

}  // namespace

bool open_input(const std::string& path, InputFile& file) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        SetLastError(ERROR_ACCESS_DENIED);  // what opening a folder as a file says
        return false;
    }
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, share_all, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    file.handle = as_number(handle);
    return true;
}

ReadStatus read_input(InputFile& file, char* buffer, std::size_t count, std::size_t& got) {
    got = 0;
    while (got < count) {
        std::size_t left = count - got;
        DWORD part = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
        DWORD read = 0;
        if (!ReadFile(as_handle(file.handle), buffer + got, part, &read, nullptr)) {
            if (GetLastError() == ERROR_BROKEN_PIPE) break;  // a pipe's writer has finished
            return ReadStatus::failed;
        }
        if (read == 0) break;
        got += read;
    }
    return ReadStatus::ok;
}

OpenStatus open_regular(const std::string& path, InputFile& file) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        SetLastError(ERROR_ACCESS_DENIED);  // what opening a folder as a file says
        return OpenStatus::folder;
    }
    if (is_device(path)) return OpenStatus::not_regular;
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, share_all, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
            error == ERROR_INVALID_NAME || error == ERROR_BAD_NETPATH)
            return OpenStatus::missing;
        return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION
                   ? OpenStatus::refused
                   : OpenStatus::failed;
    }
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        return OpenStatus::not_regular;
    }
    file.handle = as_number(handle);
    return OpenStatus::ok;
}

bool input_size(const InputFile& file, std::uint64_t& size) {
    LARGE_INTEGER bytes;
    if (!GetFileSizeEx(as_handle(file.handle), &bytes) || bytes.QuadPart < 0) return false;
    size = static_cast<std::uint64_t>(bytes.QuadPart);
    return true;
}

void close_input(InputFile& file) {
    if (file.handle != -1) CloseHandle(as_handle(file.handle));
    file.handle = -1;
}

bool replaced_beside(const std::string& path, std::string& target) {
    target.clear();
    if (path.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        SetLastError(ERROR_DIRECTORY);
        return false;
    }
    if (is_device(path)) return false;
    target = path;
    return true;
}

ReplaceStatus begin_replace(const std::string& path, PendingFile& file) {
    file = PendingFile{};
    if (!replaced_beside(path, file.target)) {
        DWORD reason = GetLastError();
        if (path.empty() || !is_device(path)) {
            SetLastError(reason);
            fail_with_reason(file);
            return ReplaceStatus::cannot_create;
        }
        // A device cannot be replaced; it is written as it stands.
        file.target = path;
        file.handle = as_number(CreateFileA(path.c_str(), GENERIC_WRITE, share_all, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file.handle != -1) return ReplaceStatus::ok;
        fail_with_reason(file);
        return ReplaceStatus::cannot_create;
    }
    file.handle = as_number(create_beside(file.target, file.made));
    if (file.handle != -1) return ReplaceStatus::ok;
    file.made.clear();
    fail_with_reason(file);
    return ReplaceStatus::cannot_create;
}

bool write_pending(PendingFile& file, std::string_view bytes) {
    if (write_all(as_handle(file.handle), bytes)) return true;
    file.reason = system_reason();
    return false;
}

bool rewind_pending(PendingFile& file) {
    if (file.made.empty()) return true;
    HANDLE handle = as_handle(file.handle);
    if (SetFilePointer(handle, 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
        SetEndOfFile(handle))
        return true;
    file.reason = system_reason();
    return false;
}

ReplaceStatus finish_pending(PendingFile& file) {
    HANDLE handle = as_handle(file.handle);
    if (!file.made.empty() && !FlushFileBuffers(handle)) {
        fail_with_reason(file);
        return ReplaceStatus::write_failed;
    }
    file.handle = -1;
    if (!CloseHandle(handle)) {
        fail_with_reason(file);
        return ReplaceStatus::write_failed;
    }
    return ReplaceStatus::ok;
}

ReplaceStatus put_in_place(PendingFile& file) {
    if (file.made.empty()) return ReplaceStatus::ok;
    // A caller's node may hold the menu open for a moment: wait for it, a little longer
    // each time.
    DWORD waited = 0;
    DWORD delay = 50;
    while (!MoveFileExA(file.made.c_str(), file.target.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DWORD code = GetLastError();
        if ((code != ERROR_SHARING_VIOLATION && code != ERROR_ACCESS_DENIED) ||
            waited >= held_open_wait_ms) {
            SetLastError(code);
            fail_with_reason(file);
            return ReplaceStatus::write_failed;
        }
        DWORD step = delay < held_open_wait_ms - waited ? delay : held_open_wait_ms - waited;
        Sleep(step);
        waited += step;
        delay *= 2;
    }
    forget_unfinished(file.made);
    return ReplaceStatus::ok;
}

void flush_folder(const PendingFile&) {
    // MOVEFILE_WRITE_THROUGH has made the rename last already.
}

void abandon_replace(PendingFile& file) {
    if (file.handle != -1) CloseHandle(as_handle(file.handle));
    file.handle = -1;
    if (!file.made.empty()) {
        DeleteFileA(file.made.c_str());
        forget_unfinished(file.made);
    }
}

namespace {

// The volume and file index of the file `path` finally names; false when it cannot be opened.
bool file_identity(const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
    HANDLE handle = CreateFileA(path.c_str(), 0, share_all, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    bool ok = GetFileInformationByHandle(handle, &info) != 0;
    CloseHandle(handle);
    return ok;
}

}  // namespace

bool same_file(const std::string& a, const std::string& b) {
    BY_HANDLE_FILE_INFORMATION first, second;
    if (!file_identity(a, first) || !file_identity(b, second)) return false;
    return first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh &&
           first.nFileIndexLow == second.nFileIndexLow;
}

std::string system_reason() {
    DWORD code = GetLastError();
    char text[512];
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text,
                                  sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' ||
                          text[length - 1] == ' ' || text[length - 1] == '.'))
        --length;
    if (length == 0) return "system error " + std::to_string(code);
    return std::string(text, length);
}

bool may_replace(const std::string& path) {
    if (path.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    auto cut = path.find_last_of("/\\:");
    std::string folder = cut == std::string::npos ? std::string(".") : path.substr(0, cut + 1);
    DWORD folder_attributes = GetFileAttributesA(folder.c_str());
    if (folder_attributes == INVALID_FILE_ATTRIBUTES) return false;
    if (!(folder_attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        SetLastError(ERROR_DIRECTORY);
        return false;
    }
    return true;
}

bool make_folder(const std::string& path) {
    if (CreateDirectoryA(path.c_str(), nullptr)) return true;
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}
