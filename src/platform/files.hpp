// The few file operations whose form differs between hosts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/host_files.hpp"

// An input file opened for reading only, without keeping other programs from
// reading or writing it at the same time (the door may be writing its files).
struct InputFile {
    std::intptr_t handle = -1;  // the host's file handle; -1 when closed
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

// The same, true only when it is open.
bool open_regular_input(const std::string& path, InputFile& file);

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

enum class ReplaceStatus {
    ok,
    cannot_create,  // the new file could not be made (missing folder, no permission, a folder in
                    // the way)
    write_failed,   // a write, the flush, the close, the lock or the final rename failed
};

// A new file being written to replace the one at `target` (see replacement.hpp): it is
// written beside it and put in place in one step, so readers see the old file or the
// new one. A device or a pipe is written in place.
struct PendingFile {
    HostHandle handle;   // the new file, or the device written in place
    std::string target;  // the file finally replaced, links followed
    std::string made;    // the new file's name in the target's folder; empty when in place
    std::string reason;  // the words for the last failure, or empty
};

// The name of the new file written beside the file named `base`: a leading dot, the
// base, whose it is and ".new"; the base is cut (and marked by a hash of it) so that the
// name fits `name_max` bytes. `attempt` tells apart names one process makes for one base.
std::string temporary_name(const std::string& base, unsigned long pid, int attempt,
                           std::size_t name_max);

// True when `name` is a new file that some run made beside the file named `base`
// under a name limit of `name_max`, as temporary_name makes them, or the old file's
// second name that a commit keeps until it ends (".kept" for ".new").
bool is_temporary_of(const std::string& name, const std::string& base, std::size_t name_max);

// Appends `bytes` to the new file; false when the write failed.
bool write_pending(PendingFile& file, std::string_view bytes);

// Empties the new file, to write it again from its start; a device written in place
// keeps what it was given. False when that fails.
bool rewind_pending(PendingFile& file);

// Makes a folder; true when it was made or is there already.
bool make_folder(const std::string& path);
