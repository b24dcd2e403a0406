// A report on what qdx reads from a configuration file and the door's files.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

// `bytes` in double quotes with every odd byte made visible: control bytes as C escapes
// or \xHH, CP437 bytes from 0x80 as the characters they stand for.
std::string visible(std::string_view bytes);

// Writes the report on `out`; returns 0, or 1 after saying on `err` what qdx would
// also have refused.
int inspect(const std::string& config_path, std::ostream& out, std::ostream& err);
