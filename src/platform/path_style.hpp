// How the host spells paths and text: on POSIX "/" separates the names, a backslash can
// be part of one, and lines end with LF; on Windows "\" separates them too, is never part
// of a name, and text files end their lines with CR LF.
#pragma once

enum class PathStyle { posix, windows };

#ifdef _WIN32
constexpr PathStyle host_path_style = PathStyle::windows;
#else
constexpr PathStyle host_path_style = PathStyle::posix;
#endif
