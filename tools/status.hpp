// The exit statuses every qdxtool command ends with.
#pragma once

namespace tool_status {
constexpr int done = 0;
constexpr int file_failed = 1;  // a file could not be read or written
constexpr int findings = 1;     // check reported what it found
constexpr int usage = 2;        // the command line is wrong
}  // namespace tool_status
