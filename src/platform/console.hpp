// The console: whether a stream is a terminal, and what it needs first.
#pragma once

// Makes the console show the UTF-8 and act on the ANSI sequences that the programs
// write (a Windows console does neither unless told); elsewhere there is nothing to do.
void prepare_console();

bool input_is_terminal();
bool output_is_terminal();

// Writes standard output byte for byte: a Windows program's standard output otherwise
// turns every line feed into CR LF. Elsewhere there is nothing to do.
void binary_standard_output();
