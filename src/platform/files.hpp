// The few file operations whose form differs between hosts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// An input file opened for reading only, without keeping other programs from
// reading or writing it at the same time (the door may be writing its files).
struct InputFile {
    std::intptr_t handle = -1;  // the host's file handle; -1 when closed
    std::int64_t size = -1;     // its size as the open found it; -1 when the host did not say
};

enum class ReadStatus { ok, failed };

// Opens `path` for reading, shared. A directory is refused like a missing file.
bool open_input(const std::string& path, InputFile& file);

// Reads up to `count` bytes into `buffer`, setting `got`; stops early only at the end
// of the file. Returns failed on a read error.
ReadStatus read_input(InputFile& file, char* buffer, std::size_t count, std::size_t& got);

// Appends up to `count` bytes to `out`, as above.
ReadStatus read_input(InputFile& file, std::size_t count, std::string& out);

void close_input(InputFile& file);

// Why a file was or was not opened as a regular input.
enum class OpenStatus {
    ok,
    missing,      // no such file, or a part of its path is missing
    folder,       // a folder
    not_regular,  // a device, a pipe or a console
    refused,      // no permission
    failed,       // any other reason (too many open files, a link loop, an I/O error)
};

// Opens `path` for reading, shared, only when it is a regular file; a pipe with no
// writer is not waited for. When not ok, system_reason says why (a folder too), but for
// not_regular.
OpenStatus open_regular(const std::string& path, InputFile& file);

// The size of an open input in bytes; false when the system cannot say.
bool input_size(const InputFile& file, std::uint64_t& size);

enum class FileReadStatus { ok, missing, folder, not_regular, too_big, refused, failed };

// Reads the whole regular file at `path` into `out`, as long as it holds at most
// `limit` bytes: a device, a pipe or a huge file is refused unread. When missing,
// a folder, refused or failed, system_reason says why.
FileReadStatus read_regular_file(const std::string& path, std::size_t limit, std::string& out);

// True when `a` and `b` both name an existing file and it is the same one, however each
// is spelled (links followed; on POSIX the same device and inode, on Windows the same
// volume serial number and file index).
bool same_file(const std::string& a, const std::string& b);

// The system's own words for why the last failed file operation failed
// ("No space left on device"); on Windows the system message.
std::string system_reason();

// Makes a folder; true when it was made or is there already.
bool make_folder(const std::string& path);

// Where the folder part of `path` ends: after its last separator ("/", and on Windows
// "\\" too), or 0 for a name alone.
std::size_t name_start(const std::string& path);

// "the folder b/NEW does not exist" when the folder `path` names its file in is not
// there, said in place of the system's "No such file or directory"; or nothing.
std::string missing_folder_text(const std::string& path);
