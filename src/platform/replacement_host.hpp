// The steps of a replacement whose form differs between hosts, each on a name inside a
// folder held open; the commit is made of them once for every host.
#pragma once

#include <string>

#include "platform/replacement.hpp"

// Gives the old file `name` a second, hidden name beside it, set in `kept`: a hard link,
// or where the file system has none a rename (then `moved`). True with `kept` empty when
// there is no old file; false on a failure, which system_reason words.
bool keep_old(const ReplacedFolder& folder, const std::string& name, std::string& kept,
              bool& moved);

// Renames `from` over `to` in one step; false on a failure, which system_reason words.
bool rename_in(const ReplacedFolder& folder, const std::string& from, const std::string& to);

// Removes the name `name`.
void remove_name(const ReplacedFolder& folder, const std::string& name);

// Makes the renames in the folder last.
void flush_names(const ReplacedFolder& folder);

// Closes the file `file` holds open, if any.
void close_pending(PendingFile& file);

// Takes the folder's lock and handle away.
void release_folder(ReplacedFolder& folder);
