// The host's steps of a replacement, one system call or a few each, on names inside a
// folder held open; the rules that order them live in replacement.cpp. Every step returns
// the error of its failing call, taken there.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_types.hpp"

// What a name is, its links not followed.
enum class HostKind { missing, regular, folder, link, other };

// A file's identity: its volume and its index there. Two names lead to one file when
// their identities are equal; folders are locked in their identities' order.
struct FileId {
    std::uint64_t volume = 0;  // the device or volume serial number
    std::uint64_t index = 0;   // the inode or file index
    friend auto operator<=>(const FileId&, const FileId&) = default;
};

struct HostIdentity {
    HostKind kind = HostKind::missing;
    FileId id;
    std::uint32_t owner = 0;  // the user and group (0 on Windows)
    std::uint32_t group = 0;
    std::uint32_t mode = 0;    // permission bits (07777) on POSIX
    std::int64_t written = 0;  // when its bytes were last written, in the host's ticks
};

// Where a step that waits for another program says so at once, as the rules say their
// notes ("qdx: FILE: ..."); nothing is said without a stream.
struct HostNotes {
    std::string program;
    std::ostream* stream = nullptr;
};

// A folder held open, so that its identity cannot change under the run, and its lock.
struct HostFolder {
    HostHandle handle;             // the open folder
    HostHandle lock;               // on Windows the lock held for it
    std::string path;              // as the paths spell it, with its separator; empty for "."
    FileId id;                     // its identity
    bool devices = false;          // its file system is one of devices or of the kernel's own files
    std::size_t name_limit = 255;  // the longest name its file system takes
    bool shared = false;           // sticky and writable by everyone (/tmp)
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
    bool gives_group = false;  // setgid: every file made in it takes its group
    HostNotes notes;           // where its steps say they wait (on Windows, for a menu held open)
};

// The folder `folder` (as the paths spell it) as a path the system opens: "." for the
// working folder, which the paths spell as nothing.
inline std::string openable_folder(const std::string& folder) {
    return folder.empty() ? std::string(".") : folder;
}

// Follows links from `path` as the host does when it makes a file there, to the folder
// (with its separator) and the name finally named, which may not exist yet. A link in a
// shared folder that belongs to neither the run's user nor the folder's owner is not
// followed (protected_symlinks), whether it is the last part of the path, a folder of it
// or a folder a link leads through.
HostError host_final_name(const std::string& path, std::string& folder, std::string& name);
// What the path names, links followed; missing on any failure.
HostIdentity host_path_identity(const std::string& path);
// True when `path` names a device, a pipe or a console rather than a file or a folder.
bool host_is_device(const std::string& path);
// Opens the folder `path` (empty for the working folder) and learns its identity.
HostError host_open_folder(const std::string& path, HostFolder& folder);
// Learns what the folder's file system is: whether one of devices or of the kernel's own
// files (`devices`), and the longest name it takes (`name_limit`).
void host_learn_file_system(HostFolder& folder);
// Takes the folder's lock: without waiting (busy when another run holds it), or waiting.
HostError host_try_lock(HostFolder& folder);
HostError host_wait_lock(HostFolder& folder);
// Lets the lock go and closes the folder.
void host_release_folder(HostFolder& folder);
// Lets the lock go, the folder still held open, so that host_try_lock may take it again.
void host_unlock(HostFolder& folder);
// Marks the new file `name` in the folder as a live run's for as long as `mark` is held:
// another run's sweep leaves it (host_marked).
HostError host_mark_live(const HostFolder& folder, const std::string& name, HostHandle& mark);
// True when `name` in the folder is a new file that a live run holds marked.
bool host_marked(const HostFolder& folder, const std::string& name);
// The names in the folder.
HostError host_list(const HostFolder& folder, std::vector<std::string>& names);
// What `name` in the folder is.
HostError host_identity(const HostFolder& folder, const std::string& name, HostIdentity& identity);
// Whether the run may read, write and list the folder `path`, as the sweep and the commit must.
HostError host_may_use_folder(const std::string& path);
// What every write to the device at `path` fails with, where it is known without
// writing (Linux's /dev/full); none for any other.
HostError host_device_refusal(const std::string& path);
// True when the run may give a new file the owner of `old`, and its group, in the folder:
// a group of the run's own, or the one a setgid folder gives every new file.
bool host_may_keep_user(const HostIdentity& old);
bool host_may_keep_group(const HostFolder& folder, const HostIdentity& old);
// True when the run may replace `old` in the folder: in a shared folder only the file's
// owner, the folder's or a privileged run may.
bool host_may_replace(const HostFolder& folder, const HostIdentity& old);
// True when the run may take the file `old` in the folder for a menu of its own: in a shared
// folder not when it is another user's, neither the run's nor the folder owner's
// (protected_regular), the rule every folder of the path is held to (host_final_name).
bool host_may_adopt(const HostFolder& folder, const HostIdentity& old);
// True when `identity` belongs to the run's user.
bool host_owns(const HostIdentity& identity);
// The error of a folder where a file is to be made.
HostError host_folder_in_the_way();
// The name `name` as the folder's file system compares names (in lower case on Windows).
std::string host_compared_name(const std::string& name);
// This process's number.
unsigned long host_process();
// True when `name` may not be changed: immutable or append-only, the file or its folder.
bool host_unchangeable(const HostFolder& folder, const std::string& name);
// The error a rename onto `name` meets when a file or folder is mounted over it (a
// container's single-file mount); none when nothing is.
HostError host_mounted_over(const HostFolder& folder, const std::string& name);

// Makes the new file `name`, only if no file has that name, open to the run's user alone
// whatever the umask; it may be removed while open.
HostError host_create(const HostFolder& folder, const std::string& name, HostHandle& file);
// Gives the new file the owner, group, permissions, ACLs and extended attributes of the old
// file `old_name`, owner first (giving a file away clears its setuid and setgid bits); `old`
// is what the name was when the new file was made (missing: there was none, and the file
// takes the mode a file made now would have).
HostError host_take_old_attributes(const HostFolder& folder, const std::string& old_name,
                                   const HostIdentity& old, const HostHandle& file,
                                   const std::string& made);
// Opens the device or pipe at `path` to be written as it stands; a pipe with no reader
// is refused, never waited for.
HostError host_open_device(const std::string& path, HostHandle& file);
// Takes the lock of the pipe written in place through `file`, so that two runs' bytes
// never mix in it: without waiting (busy when another run holds it), or waiting. None for
// anything but a pipe that other programs may open too.
HostError host_try_lock_pipe(const HostHandle& file);
HostError host_wait_lock_pipe(const HostHandle& file);
// Appends `bytes`; flushes the file's bytes to the disk.
HostError host_write(const HostHandle& file, std::string_view bytes);
// Appends of `bytes` what a pipe written in place takes within `milliseconds`, counting it
// in `written`: busy when the pipe's reader has taken no more by then. Anything else takes
// them all, as host_write does.
HostError host_write_within(const HostHandle& file, std::string_view bytes, int milliseconds,
                            std::size_t& written);
HostError host_flush(const HostHandle& file);
// Gives the file `name` a second name `to` (a hard link). On Windows this step and the
// renames wait up to 10 seconds for a file that another program holds open without sharing
// its deletion, saying so at once in the folder's notes, and say that program if it keeps it.
HostError host_link(const HostFolder& folder, const std::string& name, const std::string& to);
// Copies the file `name` to the new name `to` with its owner, permissions, attributes and
// times, flushed; nothing is left where it fails. refused: it may not be read.
HostError host_copy(const HostFolder& folder, const std::string& name, const std::string& to);
// Renames `from` to `to`: over a file there (rename_over), or only where none is (put_back).
HostError host_rename_over(const HostFolder& folder, const std::string& from,
                           const std::string& to);
HostError host_put_back(const HostFolder& folder, const std::string& from, const std::string& to);
// Removes the name `name`.
HostError host_remove(const HostFolder& folder, const std::string& name);
// Makes the folder's renames last.
HostError host_flush_folder(const HostFolder& folder);

// The step a test host may refuse; the product's host refuses none.
enum class HostStep { create, write, flush, link, copy, rename_over, put_back, remove, lock };
// The fault the test host chose for the `step` on `name`; none in the product.
HostError host_refusal(HostStep step, const std::string& name);
