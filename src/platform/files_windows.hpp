// What the Windows forms of the file operations share among themselves.
#pragma once

#include <windows.h>

#include <string>

// Other programs may read, write and delete a file while it is open here.
constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// True when `path` names a device (NUL, a console, a pipe) rather than a file on disk.
bool is_device(const std::string& path);
