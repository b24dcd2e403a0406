// Files replaced together, as one step: the new files are made whole beside the old ones
// while their folders are locked, and only then put in place, all or none. The rules live
// here once for every host; host_files.hpp holds each host's steps.
#pragma once

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.hpp"
#include "platform/interrupts.hpp"
#include "replace/pending_file.hpp"

struct ReplacementState;  // the folders, the files and what the commit did, kept inside

// One replacement, from its lock to its commit; what is not committed goes with it.
struct Replacement {
    std::unique_ptr<ReplacementState> state;
    Replacement();
    ~Replacement();
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;
};

// What failed and why: the path as the caller spelled it, and the reason in the words the
// rules or the system give.
struct ReplaceFailure {
    std::string path;
    std::string reason;
};

// The most files one replacement holds: as many as an interruption knows of.
constexpr std::size_t most_replaced_files = most_unfinished_files;

// Opens and locks the folder of every file that one of `paths` finally names, in one
// order, waiting for other runs (after a second it says so, as "PROGRAM: FOLDER: ..." on
// `notes`), then finishes what killed runs left there. False when a lock is refused;
// `failure` then says why and nothing is swept. What the replacement has to say that is no
// failure (a leftover it may not touch, a folder not flushed) goes to `notes` too. From
// then on SIGINT, SIGTERM, SIGHUP and SIGQUIT (on Windows the console's interruptions)
// remove the new files before the process ends by them, whoever called.
bool lock_replacement(Replacement& replacement, const std::vector<std::string>& paths,
                      std::string_view program, std::ostream& notes, ReplaceFailure& failure);

// Checks file `at` again now that the lock is held, on the names the commit will use, and
// makes its new file; refused (cannot_create) for any reason replace_refusal gives, or
// when it names one of `inputs` or an earlier file, or changed while the run waited.
ReplaceStatus start_file(Replacement& replacement, std::size_t at,
                         const std::vector<std::string>& inputs);

// The new file `at`, to be written; its `reason` says why a write failed.
PendingFile& replaced_file(Replacement& replacement, std::size_t at);

// Flushes and closes the new file `at`; on failure it is removed and `reason` says why.
ReplaceStatus finish_file(Replacement& replacement, std::size_t at);

// Puts every finished new file in place as one step: each old file is first kept under a
// second name while it keeps its own, then the new files are renamed in, then the folders
// flushed. When a rename fails, the old files come back and `failure` says which and why;
// where even that fails, `notes` says which file is new, which old, and where the old one
// is kept, and it stays kept until a later run puts it back. Signals wait meanwhile.
ReplaceStatus commit_replacement(Replacement& replacement, ReplaceFailure& failure);

// Why a replacement could not write a file at `path` if it ran now, in the words start_file
// uses; empty when it could. Nothing is locked, made or changed.
std::string replace_refusal(const std::string& path);

// The files beside the one at `path` that are named like a run's new or kept files but
// belong to another user, in a folder everyone may write: every run leaves them as they
// are and says nothing of them, so check names them. Nothing is locked or changed.
std::vector<std::string> foreign_leftovers(const std::string& path);

// Whether `a` and `b` lead to one file, there already or not made yet, as a replacement
// tells them apart (the same final name in the same folder), links followed.
bool same_replaced_file(const std::string& a, const std::string& b);

// A file whose whole bytes are at hand.
struct WholeFile {
    std::string path;
    std::string_view bytes;
};

// Replaces every one of `files` as one replacement; `inputs` may not be written. On a
// failure `failure` says which file and why, and the old files stand.
ReplaceStatus replace_files(const std::vector<WholeFile>& files,
                            const std::vector<std::string>& inputs, std::string_view program,
                            std::ostream& notes, ReplaceFailure& failure);
