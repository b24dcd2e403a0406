// qdxtool inspect: a report on what qdx reads from a configuration file and the door's files.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "tools/command_line.hpp"

// `qdxtool inspect CONFIGFILE`: writes the report on `out`; returns 0, or 1 after saying
// on `err` what qdx would also have refused.
int run_inspect(const CommandLine& line, std::ostream& out, std::ostream& err);
