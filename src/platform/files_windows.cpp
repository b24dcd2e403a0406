// The Windows forms: files are opened sharing reading, writing and deleting with every
// other program.
#include "platform/files_windows.hpp"
#include "platform/files.hpp"

#include <windows.h>

#include <string>

namespace {

// The shared header keeps a handle as a plain number, so that it needs no windows.h; this and
// as_number turn one into the other.
HANDLE as_handle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// The attributes a program may set on a file.
constexpr DWORD settable_attributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                      FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                      FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE |
                                      FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// An invalid handle becomes -1, the mark of a closed InputFile that close_input tests for.
std::intptr_t as_number(HANDLE handle) {
    return handle == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<std::intptr_t>(handle);
}

}  // namespace

// True when `path` names a device (NUL, a console, a pipe) rather than a file on disk.
bool is_device(const std::string& path) {
    // Access 0 asks for neither reading nor writing, which is enough to query the type.
    HANDLE handle = CreateFileA(path.c_str(), 0, share_all, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    // A path that cannot be opened counts as no device, so open_regular goes on to its own open
    // and takes the reason from that.
    if (handle == INVALID_HANDLE_VALUE) return false;
    bool device = GetFileType(handle) != FILE_TYPE_DISK;
    CloseHandle(handle);
    return device;
}

bool open_input(const std::string& path, InputFile& file) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        SetLastError(ERROR_ACCESS_DENIED);  // what opening a folder as a file says
        return false;
    }
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, share_all, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    // `size` is not set here: input_size asks the handle each time.
    file.handle = as_number(handle);
    return true;
}

ReadStatus read_input(InputFile& file, char* buffer, std::size_t count, std::size_t& got) {
    got = 0;
    while (got < count) {
        std::size_t left = count - got;
        // ReadFile counts in a DWORD, so one call asks for at most 1 GiB; 2.5 GiB is read as 1, 1
        // and 0.5.
        DWORD part = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
        DWORD read = 0;
        if (!ReadFile(as_handle(file.handle), buffer + got, part, &read, nullptr)) {
            if (GetLastError() == ERROR_BROKEN_PIPE) break;  // a pipe's writer has finished
            return ReadStatus::failed;
        }
        // Success with no bytes is the end of the file.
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
    // The name is tested before it is opened for reading, so a device found here is not opened
    // with read access.
    if (is_device(path)) return OpenStatus::not_regular;
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, share_all, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
            error == ERROR_INVALID_NAME || error == ERROR_BAD_NETPATH)
            return OpenStatus::missing;
        // A sharing violation, where another program holds the file without sharing it, counts as
        // refused.
        return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION
                   ? OpenStatus::refused
                   : OpenStatus::failed;
    }
    // Asked again of the handle itself, as the name may have come to mean something else since
    // is_device looked.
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
    // With the mark back at -1, a second close does nothing.
    file.handle = -1;
}

namespace {

// The volume and file index of the file `path` finally names; false when it cannot be opened.
bool file_identity(const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
    // The backup flag lets a folder be opened too, so two spellings of one folder also compare as
    // the same.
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
    // A file index is unique only within its volume, so the serial number has to match as well as
    // both halves of the index.
    return first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh &&
           first.nFileIndexLow == second.nFileIndexLow;
}

std::string system_reason() {
    // Read before anything else, since a later system call may replace the code. Callers must
    // likewise ask before making other calls.
    DWORD code = GetLastError();
    char text[512];
    // No arguments are passed, so inserts such as %1 have to be left unexpanded.
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text,
                                  sizeof text, nullptr);
    // System messages end in a full stop and a line break: "Access is denied." becomes "Access is
    // denied", ready to stand inside a sentence.
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' ||
                          text[length - 1] == ' ' || text[length - 1] == '.'))
        --length;
    // A code without a message, or one too long for `text`, is given by its number.
    if (length == 0) return "system error " + std::to_string(code);
    return std::string(text, length);
}

bool set_attributes(const std::string& path, DWORD attributes) {
    attributes &= settable_attributes;
    // Zero would mean no attributes at all, which Windows writes as FILE_ATTRIBUTE_NORMAL. A file
    // that was read-only and nothing else comes to this when delete_name clears that bit.
    return SetFileAttributesA(path.c_str(), attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes) !=
           0;
}

bool delete_name(const std::string& path) {
    if (DeleteFileA(path.c_str())) return true;
    DWORD code = GetLastError();
    const DWORD attributes = GetFileAttributesA(path.c_str());
    // Only a read-only file that was refused access is worth a second try. Otherwise the first
    // failure's code is put back, as the attribute query may have replaced it.
    if (code != ERROR_ACCESS_DENIED || attributes == INVALID_FILE_ATTRIBUTES ||
        !(attributes & FILE_ATTRIBUTE_READONLY) || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        SetLastError(code);
        return false;
    }
    // The attribute belongs to the file, not the name: a file that keeps another name (a
    // hard link) gets it back through a handle held across the delete.
    HANDLE file = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, share_all,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    BY_HANDLE_FILE_INFORMATION info;
    // Without the handle and the link count the attribute could not be restored reliably, so it
    // gives up before changing anything.
    if (file == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(file, &info)) {
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        SetLastError(code);
        return false;
    }
    if (!set_attributes(path, attributes & ~FILE_ATTRIBUTE_READONLY)) {
        CloseHandle(file);
        SetLastError(code);
        return false;
    }
    // The handle held open does not block this, as share_all includes sharing for deletion.
    const bool deleted = DeleteFileA(path.c_str()) != 0;
    // Taken at once, because the restoring calls below may change it.
    code = GetLastError();
    // The link count was read before the delete and includes this name: at 2, one other name still
    // leads to the file.
    if (!deleted || info.nNumberOfLinks > 1) {
        FILE_BASIC_INFO basic = {};  // times of zero are left as they are
        basic.FileAttributes = attributes & settable_attributes;
        // The path serves as a second way only while the delete has failed; after a delete it no
        // longer names this file.
        if (!SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic) && !deleted)
            set_attributes(path, attributes);
    }
    CloseHandle(file);
    SetLastError(code);
    return deleted;
}

bool make_folder(const std::string& path) {
    if (CreateDirectoryA(path.c_str(), nullptr)) return true;
    const DWORD reason = GetLastError();  // why it could not be made, which looking must keep
    DWORD attributes = GetFileAttributesA(path.c_str());
    // A folder already there counts as made, but a file of that name does not, and the reason from
    // CreateDirectoryA is put back for system_reason.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return true;
    SetLastError(reason);
    return false;
}
