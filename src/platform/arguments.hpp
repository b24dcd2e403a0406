// The command line's arguments as text.
#pragma once

#include <string>
#include <vector>

// The arguments as UTF-8, argv[0] first. A Windows program's argv holds them in the ANSI
// code page, so there they come from the wide command line instead (argv itself when the
// two do not split alike); elsewhere they are argv's own bytes.
std::vector<std::string> utf8_arguments(int argc, char* argv[]);
