// The new file a replacement writes beside the one it replaces, and the names such files
// are given in the target's folder.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/host_types.hpp"

enum class ReplaceStatus {
    ok,
    cannot_create,  // the new file could not be made (missing folder, no permission, a folder in
                    // the way)
    write_failed,   // a write, the flush, the close, the lock or the final rename failed
};

// A new file being written to replace the one at `target`: it is
// written beside it and put in place in one step, so readers see the old file or the
// new one. A device or a pipe is written in place.
struct PendingFile {
    HostHandle handle;   // the new file, or the device written in place
    std::string target;  // the file finally replaced, links followed
    std::string made;    // the new file's name in the target's folder; empty when in place
    std::string reason;  // the words for the last failure, or empty
    // Where a pipe written in place whose reader reads nothing is said after a second
    // (as "PROGRAM: TARGET: ..."), once; none for a file made beside its target.
    std::ostream* notes = nullptr;
    std::string program;
    bool wait_said = false;
};

// The name of the new file written beside the file named `base`: a leading dot, the
// base, whose it is and ".new"; the base is cut (and marked by a hash of it) so that the
// name fits `name_max` bytes. `attempt` tells apart names one process makes for one base.
std::string temporary_name(const std::string& base, unsigned long pid, int attempt,
                           std::size_t name_max);

// True when `name` is a new file that some run made beside the file named `base`
// under a name limit of `name_max`, as temporary_name makes them, or the old file's
// second name that a commit keeps until it ends (".kept" for ".new").
bool is_temporary_of(const std::string& name, const std::string& base, std::size_t name_max);

// Appends `bytes` to the new file; false when the write failed.
bool write_pending(PendingFile& file, std::string_view bytes);
