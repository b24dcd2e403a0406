// The sample board that `qdxtool sample` writes.
#pragma once

#include <ostream>
#include <string>

#include "platform/path_style.hpp"
#include "tools/command_line.hpp"
#include "tools/door/door_builder.hpp"

// The door data of the sample board: networks of several sizes, one of them empty.
DoorPlan sample_door();

// The path of the file `name` in `folder` as the configuration holds it: a relative
// folder whose name starts with ";" is written after "./", so that qdx does not take
// the line for a comment.
std::string sample_path(const std::string& folder, const std::string& name,
                        PathStyle style = host_path_style);

// Why `folder` cannot be named in a configuration line (a line feed or a Ctrl-Z in it,
// or paths longer than 78 bytes), or nothing when it can.
std::string sample_folder_refusal(const std::string& folder, PathStyle style = host_path_style);

// The commented configuration file whose paths point into `folder`.
std::string sample_configuration(const std::string& folder, PathStyle style = host_path_style);

// `qdxtool sample [--force] DIR`: writes QDX.CFG, VPDAT.CNF, FORUM.DAT, HEADER.BBS and
// HEADER.BBSG into DIR; without --force, writes nothing when any of them is already
// there. Returns the exit status, after saying what went wrong on `err`.
int run_sample(const CommandLine& line, std::ostream& out, std::ostream& err);
