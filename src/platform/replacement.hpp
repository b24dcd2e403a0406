// Files replaced together, as one step: the new files are made whole beside the old ones
// while the folders are locked, and only then put in place, all or none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.hpp"

// A folder in which files are replaced, held open and locked until the replacement ends.
struct ReplacedFolder {
    std::intptr_t handle = -1;  // the open folder; -1 when closed
    std::intptr_t mutex = 0;    // on Windows the named mutex held for it
    std::string path;           // as the paths spell it, with its separator; empty for "."
    std::uint64_t volume = 0;   // its identity: the device or volume serial number,
    std::uint64_t index = 0;    // and the inode or file index
    bool devices = false;       // its file system is one of devices: no new file is made in it
};

// One file of a replacement.
struct ReplacedFile {
    std::string path;             // as the caller spelled it
    int folder = -1;              // its folder in the replacement's list; -1 when not opened
    std::string name;             // the name in that folder the path finally names, links followed
    std::string folder_reason;    // why the folder could not be opened
    PendingFile file;             // the new file (`made` a name in the folder), or a device
    std::string kept;             // the old file's second name while the commit runs
    bool kept_by_rename = false;  // the old file was moved to `kept`, not linked or copied
    bool in_place = false;        // the new file has been renamed over the old one
    bool device = false;          // a device or a pipe, written as it stands: it takes no lock
};

struct Replacement;
void abandon_replacement(Replacement& replacement);

struct Replacement {
    std::vector<ReplacedFolder> folders;  // in the order their locks were taken
    std::vector<ReplacedFile> files;
    std::string reason;      // why locking or committing failed
    std::size_t failed = 0;  // the file the commit failed on
    std::string unflushed;   // after a commit that succeeded, "FOLDER: REASON" when a folder
                             // could not be flushed; empty when every one was
    Replacement() = default;
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;
    ~Replacement() { abandon_replacement(*this); }
};

// Why a replacement could not write a file at `path` if it ran now, in the words its own
// checks use; empty when it could. Nothing is locked, made or changed: the answer is what
// the path, its folder and their permissions say at this moment.
std::string replace_refusal(const std::string& path);

// Whether `a` and `b` lead to one file, there already or not made yet, as a replacement
// tells them apart: one file, or the same final name in the same folder (known by its
// identity, however spelled), links followed.
bool same_replaced_file(const std::string& a, const std::string& b);

// Opens and locks the folder of every file that one of `paths` finally names, waiting for
// other runs, then removes what runs that were killed left there for those files. False
// when a lock is refused (`reason` says why); nothing is then swept. A folder that cannot
// be opened takes no lock: starting its file fails and says why.
bool lock_replacement(const std::vector<std::string>& paths, Replacement& replacement);

// Checks file `at` again now that the lock is held, on the names the commit will use, and
// makes its new file: refused when it names one of `inputs` or an earlier file of the
// replacement, is a folder or a loop of links, would need a new file in a folder of
// devices, or its folder changed while the run waited. A device or a pipe is opened to be
// written in place. On failure the file's `reason` says why.
ReplaceStatus start_file(Replacement& replacement, std::size_t at,
                         const std::vector<std::string>& inputs);

// Flushes and closes the new file `at`; on failure it is removed and `reason` says why.
ReplaceStatus finish_file(Replacement& replacement, std::size_t at);

// Puts every finished new file in place as one step: each old file is first kept under a
// second name (a hard link, or a copy where none can be made) while it keeps its own, then
// the new files are renamed in, each over its old file in one step, then the folders
// flushed (a folder that cannot be flushed leaves the files in place and is said in
// `unflushed`). When a rename fails, every file already renamed gets its old content back
// (or is removed where there was none), nothing new is left, and `failed` and `reason` say
// which and why. Signals wait meanwhile; one that came during a commit that succeeded is
// let go.
ReplaceStatus commit_replacement(Replacement& replacement);

// Closes and removes every new file not put in place, and lets the locks go.
void abandon_replacement(Replacement& replacement);
