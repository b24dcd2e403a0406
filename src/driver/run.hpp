// The run of qdx from its command line to its exit status.
#pragma once

#include <ostream>
#include <string>

// Prints the five-line banner and an empty line.
void show_banner(std::ostream& out);

// Prints the usage text; returns the usage exit status.
int show_usage(std::ostream& out);

// Prints the message of a numbered error; returns the code as exit status.
// `path` fills in the message of code 3.
int report_error(int code, const std::string& path, std::ostream& out);

// One line on standard error, "qdx: " and `text`, its control bytes shown as \x07 is, so
// that a BEL or a backspace in a configured path is read rather than acted on.
void say_line(std::ostream& errors, const std::string& text);

// The whole run; returns the exit status. The console texts go to `out`; the reason for
// a failure, one line naming the file, goes to `errors`.
int run(int argc, const char* const argv[], std::ostream& out, std::ostream& errors);
