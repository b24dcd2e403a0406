// The Windows forms: files are opened sharing reading, writing and deleting with every
// other program.
#include "platform/files_windows.hpp"
#include "platform/files.hpp"

#include <windows.h>

#include <string>
#include <utility>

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

void read_names_in_oem_code_page() { SetFileApisToOEM(); }

namespace {

// `ansi` in the OEM code page, or as it is when it cannot be; a character that page lacks
// is its '?', never a look-alike that might name another file.
std::string in_oem_code_page(const char* ansi) {
    const int length = MultiByteToWideChar(CP_ACP, 0, ansi, -1, nullptr, 0);
    if (length <= 0) return ansi;
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, ansi, -1, wide.data(), length);
    const int size = WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, nullptr,
                                         0, nullptr, nullptr);
    if (size <= 0) return ansi;
    std::string oem(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, oem.data(), size, nullptr,
                        nullptr);
    oem.pop_back();  // the terminating zero
    return oem;
}

}  // namespace

// The C library's argv is in the ANSI code page, which the file functions no longer read.
std::vector<std::string> path_arguments(int argc, char* argv[]) {
    std::vector<std::string> arguments(argv, argv + argc);
    if (!AreFileApisANSI())
        for (std::string& argument : arguments) argument = in_oem_code_page(argument.c_str());
    return arguments;
}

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

namespace {

// An error of a read, taken from the call that failed.
HostError read_error(HostFault fault, DWORD code) { return {fault, static_cast<long>(code)}; }

// What a failed open of an input means to its reader.
HostError open_error(DWORD code) {
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ||
        code == ERROR_INVALID_NAME || code == ERROR_BAD_NETPATH)
        return read_error(HostFault::missing, code);
    if (code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION)
        return read_error(HostFault::refused, code);
    return read_error(HostFault::failed, code);
}

// A folder is refused in the words opening it as a file gives.
bool names_folder(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

HostError open_input(const std::string& path, InputFile& file) {
    if (names_folder(path)) return read_error(HostFault::folder, ERROR_ACCESS_DENIED);
    HostHandle opened(as_number(CreateFileA(path.c_str(), GENERIC_READ, share_all, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)));
    if (!opened.open()) return open_error(GetLastError());
    file.handle = std::move(opened);
    return {};
}

HostError read_input(InputFile& file, char* buffer, std::size_t count, std::size_t& got) {
    got = 0;
    while (got < count) {
        std::size_t left = count - got;
        DWORD part = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
        DWORD read = 0;
        if (!ReadFile(as_handle(file.handle.value), buffer + got, part, &read, nullptr)) {
            const DWORD code = GetLastError();
            if (code == ERROR_BROKEN_PIPE) break;  // a pipe's writer has finished
            return read_error(HostFault::failed, code);
        }
        if (read == 0) break;
        got += read;
    }
    return {};
}

HostError open_regular(const std::string& path, InputFile& file) {
    if (names_folder(path)) return read_error(HostFault::folder, ERROR_ACCESS_DENIED);
    if (is_device(path)) return read_error(HostFault::not_regular, 0);
    HostHandle opened(as_number(CreateFileA(path.c_str(), GENERIC_READ, share_all, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)));
    if (!opened.open()) return open_error(GetLastError());
    if (GetFileType(as_handle(opened.value)) != FILE_TYPE_DISK)
        return read_error(HostFault::not_regular, 0);
    file.handle = std::move(opened);
    return {};
}

// A pipe on Windows is read as it comes; nothing is held.
HostError hold_pipe(const std::string&, InputFile&) { return {}; }

bool input_size(const InputFile& file, std::uint64_t& size) {
    LARGE_INTEGER bytes;
    if (!GetFileSizeEx(as_handle(file.handle.value), &bytes) || bytes.QuadPart < 0) return false;
    size = static_cast<std::uint64_t>(bytes.QuadPart);
    return true;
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

HostError make_folder(const std::string& path) {
    if (CreateDirectoryA(path.c_str(), nullptr)) return {};
    const DWORD code = GetLastError();  // why it could not be made, which looking must keep
    if (names_folder(path)) return {};
    return open_error(code);
}
