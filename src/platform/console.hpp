// The console: whether a stream is a terminal, and what it needs first.
#pragma once

// Makes the console show the UTF-8 that the programs write (a Windows console shows
// its own code page otherwise); elsewhere there is nothing to do.
void prepare_console();

bool input_is_terminal();
bool output_is_terminal();
