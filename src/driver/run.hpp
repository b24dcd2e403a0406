// The run of qdx from its command line to its exit status.
#pragma once

#include <ostream>
#include <string>

// Prints the five-line banner and an empty line.
void show_banner(std::ostream& out);

// Prints the usage text; returns the usage exit status.
int show_usage(std::ostream& out);

// The whole run; returns the exit status. The console texts go to `out`; the reason for
// a failure, one line naming the file, goes to `errors`.
int run(int argc, const char* const argv[], std::ostream& out, std::ostream& errors);
