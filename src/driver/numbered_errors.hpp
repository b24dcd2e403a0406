// The numbered errors of qdx, each with the message it has always printed.
#pragma once

#include <ostream>
#include <string>

// Prints the message of a numbered error; returns the code as exit status.
// `path` fills in the message of code 3.
int report_error(int code, const std::string& path, std::ostream& out);
