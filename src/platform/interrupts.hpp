// Interrupted runs: the new files a run is still writing are removed when it is stopped
// by a signal or the console, and the run then ends as the signal would have ended it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Catches SIGINT, SIGTERM, SIGHUP and SIGQUIT (those not ignored already) and ignores
// SIGPIPE and SIGXFSZ, so that a reader gone or a file-size limit is a failed write;
// on Windows, Ctrl-C, Ctrl-Break and closing the console.
void catch_interrupts();

// Keeps the signals above waiting while files are renamed, so that an interruption
// comes after the renames rather than between them.
void hold_interrupts();
// Lets the signals that waited through failed renames through: the run then ends by them.
void release_interrupts();
// Drops the signals that waited through renames that all succeeded, so that the run ends
// with the status that tells what it did; signals that come later are caught again.
void settle_interrupts();

// The most new files the list below holds at once; a replacement holds no more.
constexpr std::size_t most_unfinished_files = 16;

// The new files not yet put in place, which an interruption removes, up to the most above.
// `name` is a name in the open folder `folder` (POSIX), whose path is `folder_path`.
void note_unfinished(std::intptr_t folder, const std::string& folder_path, const std::string& name);
void forget_unfinished(std::intptr_t folder, const std::string& folder_path,
                       const std::string& name);

// Removes every new file not yet put in place (on a fatal error).
void remove_unfinished();
