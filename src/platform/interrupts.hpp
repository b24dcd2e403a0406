// Interrupted runs: the new files a run is still writing are removed when it is stopped
// by a signal or the console, and the run then ends as the signal would have ended it.
#pragma once

#include <string>

// Catches SIGINT, SIGTERM, SIGHUP and SIGQUIT (those not ignored already) and ignores
// SIGPIPE and SIGXFSZ, so that a reader gone or a file-size limit is a failed write;
// on Windows, Ctrl-C, Ctrl-Break and closing the console.
void catch_interrupts();

// Keeps the signals above waiting while files are renamed, so that an interruption
// comes after the renames rather than between them.
void hold_interrupts();
void release_interrupts();

// The new files not yet put in place, which an interruption removes; a few at a time.
void note_unfinished(const std::string& made);
void forget_unfinished(const std::string& made);

// Removes every new file not yet put in place (on a fatal error).
void remove_unfinished();
