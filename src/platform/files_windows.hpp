// What the Windows forms of the file operations share among themselves.
#pragma once

#include <windows.h>

#include <string>

// Other programs may read, write and delete a file while it is open here.
constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// True when `path` names a device (NUL, a console, a pipe) rather than a file on disk.
bool is_device(const std::string& path);

// Gives the file `path` the attributes of `attributes` that a program may set (read-only,
// hidden, system, archive and the like), and no others. False on a failure.
bool set_attributes(const std::string& path, DWORD attributes);

// Deletes the file `path`; a read-only one, which refuses to be deleted, has that
// attribute cleared first, and set back if it still cannot be or keeps another name.
// False on a failure, which system_reason words.
bool delete_name(const std::string& path);
