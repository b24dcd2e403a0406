// The command line's arguments as text.
#pragma once

#include <string>
#include <vector>

// The arguments as UTF-8, argv[0] first. A Windows program's argv holds them in the ANSI
// code page, so there they come from the wide command line instead (argv itself when the
// two do not split alike); elsewhere they are argv's own bytes.
std::vector<std::string> utf8_arguments(int argc, char* argv[]);

// The arguments as the file functions read names, argv[0] first: on Windows taken from the
// wide command line in the code page that the file functions read names in (the OEM one,
// after read_names_in_oem_code_page), or argv itself where the two do not split alike;
// elsewhere argv's own bytes. A character that code page lacks is a '?', which names no file.
std::vector<std::string> path_arguments(int argc, char* argv[]);
