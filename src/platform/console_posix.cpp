#include "platform/console.hpp"

#include <unistd.h>

void prepare_console() {}

bool input_is_terminal() { return isatty(STDIN_FILENO) != 0; }

bool output_is_terminal() { return isatty(STDOUT_FILENO) != 0; }

void binary_standard_output() {}
