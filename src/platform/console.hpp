// The console: whether a stream is a terminal, and what it needs first.
#pragma once

// Makes the console show the UTF-8 and act on the ANSI sequences that the programs
// write (a Windows console does neither unless told). On POSIX it sees that standard
// input, output and error are open, each one that was closed opened on /dev/null: a file
// the run opens must never take one of their numbers, or what the program says would go
// into it. Called first, before anything is opened.
void prepare_console();

bool input_is_terminal();
bool output_is_terminal();

// What read_key_raw gives besides a key's byte.
constexpr int key_none = -1;    // the input ended or could not be read
constexpr int key_other = 256;  // a key that sends several bytes: an arrow, a function key

// Reads one key from the terminal on standard input as it is pressed: no echo, no
// waiting for Enter (which gives '\n'). The terminal's mode is changed only while
// waiting and is put back before returning, or before the program ends when a signal
// ends it meanwhile.
int read_key_raw();
// Writes standard output byte for byte: a Windows program's standard output otherwise
// turns every line feed into CR LF. Elsewhere there is nothing to do.
void binary_standard_output();
// True when the last write to standard output failed because its reader has gone (a
// pipe into `head`, or `more` left early): nothing more is wanted, so nothing to report.
bool output_reader_gone();
