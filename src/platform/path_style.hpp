// How the host spells paths and text: on POSIX "/" separates the names, a backslash can
// be part of one, and lines end with LF; on Windows "\" separates them too, is never part
// of a name, and text files end their lines with CR LF.
#pragma once

#include <string_view>

enum class PathStyle { posix, windows };

// Whether `path` starts as a DOS or Windows path does, with a drive and a backslash
// ("C:\VP\VPDAT.CNF"): on POSIX one name in the current folder, backslashes and all.
constexpr bool dos_path(std::string_view path) {
    return path.size() >= 3 &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
           path[1] == ':' && path[2] == '\\';
}

#ifdef _WIN32
constexpr PathStyle host_path_style = PathStyle::windows;
#else
constexpr PathStyle host_path_style = PathStyle::posix;
#endif
