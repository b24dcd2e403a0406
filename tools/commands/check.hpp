// The check an operator runs before the nightly job: everything in a configuration and
// the files it names that will make the menus differ from what was probably meant.
#pragma once

#include <ostream>

#include "tools/command_line.hpp"

// `qdxtool check CONFIGFILE`: writes one line a finding on `out`, each starting with the
// file and, for the configuration, the line. Returns 0 when there is none and 1 when there
// are, or after saying on `err` why the configuration cannot be read.
int run_check(const CommandLine& line, std::ostream& out, std::ostream& err);
