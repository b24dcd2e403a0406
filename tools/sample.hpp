// The sample board that `qdxtool sample` writes.
#pragma once

#include <ostream>
#include <string>

#include "door/door_builder.hpp"

// The door data of the sample board: networks of several sizes, one of them empty.
DoorPlan sample_door();

// The commented configuration file whose paths point into `folder`.
std::string sample_configuration(const std::string& folder);

// Writes QDX.CFG, VPDAT.CNF, FORUM.DAT, HEADER.BBS and HEADER.BBSG into `folder`;
// unless `force`, writes nothing when any of them is already there. Returns the exit
// status, after saying what went wrong on `err`.
int write_sample(const std::string& folder, bool force, std::ostream& out, std::ostream& err);
