// What qdx says wherever in the run it says it: the numbered errors, each with the message
// it has always printed on standard output, and a line on standard error.
#pragma once

#include <ostream>
#include <string>

// Prints the message of a numbered error; returns the code as exit status.
// `path` fills in the message of code 3.
int report_error(int code, const std::string& path, std::ostream& out);

// One line on standard error, "qdx: " and `text`, its control bytes shown as \x07 is, so
// that a BEL or a backspace in a configured path is read rather than acted on.
void say_line(std::ostream& errors, const std::string& text);
