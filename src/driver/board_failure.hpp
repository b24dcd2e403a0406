// qdx's historic console message and exit status for a board that cannot be read.
#pragma once

#include <ostream>

#include "board/load_board.hpp"

// Prints the message qdx has always printed for `error` on `out` ("Error reading
// FORUM.DAT"), the file and why on `errors`; returns the exit status.
int report_board_error(const BoardError& error, std::ostream& out, std::ostream& errors);
