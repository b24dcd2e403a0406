// The statuses a run of qdx ends with.
#pragma once

namespace exit_status {
constexpr int ok = 0;           // both menu files written
constexpr int cannot_open = 1;  // the configuration or a door file cannot be opened or read
constexpr int cannot_read_configuration = 2;  // the configuration file failed part way
constexpr int cannot_write_menu = 3;          // a menu file cannot be made
constexpr int usage = 99;                     // the command line is not exactly one argument
constexpr int write_failed = 255;             // writing a menu file failed; the old one stands
}  // namespace exit_status
