// The steps of a replacement whose form differs between hosts, each on a name inside a
// folder held open; the commit is made of them once for every host.
#pragma once

#include <string>
#include <vector>

#include "platform/replacement.hpp"

// Starts a replacement of the files at `paths`: each file's folder opened once, in the
// order their locks are to be taken, and whether it is a device written in place. A
// folder that cannot be opened is noted on its file, for start_file to say.
void open_folders(const std::vector<std::string>& paths, Replacement& replacement);

// Waits for the folder's lock; false on a failure, which system_reason words.
bool lock_folder(ReplacedFolder& folder);

// Removes the new and kept files that earlier runs left in the folder for the files
// named `bases`; anything else, links named like them included, stays. A kept file whose
// file is missing is the old file of a run killed while it committed: it gets its name
// back (the newest, if several), and is never removed.
void sweep_leftovers(const ReplacedFolder& folder, const std::vector<std::string>& bases);

// Gives the old file `name` a second, hidden name beside it, set in `kept`: a hard link,
// or where none can be made a copy of its bytes, flushed; either way the old file keeps
// its own name. Only an old file that may be neither linked nor read is moved to `kept`
// instead (then `moved`). True with `kept` empty when there is no old file; false on a
// failure, which system_reason words, and nothing is left.
bool keep_old(const ReplacedFolder& folder, const std::string& name, std::string& kept,
              bool& moved);

// Renames `from` over `to` in one step; false on a failure, which system_reason words.
bool rename_in(const ReplacedFolder& folder, const std::string& from, const std::string& to);

// Removes the name `name`.
void remove_name(const ReplacedFolder& folder, const std::string& name);

// Makes the renames in the folder last; false on a failure, which system_reason words.
bool flush_names(const ReplacedFolder& folder);

// Closes the file `file` holds open, if any.
void close_pending(PendingFile& file);

// Takes the folder's lock and handle away.
void release_folder(ReplacedFolder& folder);
