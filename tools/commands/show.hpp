// Shows a menu file as a caller's terminal would: CP437 as characters, the host's
// codes acted on, and a full row drawn as the DOS console draws it, which moves the cursor
// to the next row as the row fills, on terminals that wait for the next character too.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

#include "tools/command_line.hpp"

struct ShowOptions {
    bool colour = true;  // "@X" codes become ANSI colours; false drops them
    bool pause = false;  // on a terminal: "@MORE" waits for the caller, "@CLS" clears the screen
    bool ice = false;    // a background of 8 or more is bright instead of blinking
};

// How far through a menu file the showing has come.
struct ShowPosition {
    std::size_t at = 0;      // next byte to show
    bool coloured = false;   // a colour was set and must be reset at the end
    std::size_t column = 0;  // the caller's cursor in its row, screen_columns once a character
                             // filled the row: the DOS console is on the next row already
};

enum class ShowStop { end, more };

// Appends to `out` what the file shows from `position` on, up to the end or, when
// pausing, up to and including the next "@MORE".
ShowStop show_until_pause(std::string_view menu, ShowPosition& position, const ShowOptions& options,
                          std::string& out);

// The whole file shown without pausing.
std::string show_menu(std::string_view menu, const ShowOptions& options);

// What stands in for "@CLS" and "@MORE" when nobody is asked, so that every screen
// stays in sight.
extern const std::string_view clear_marker;
extern const std::string_view more_marker;

// Whether the key read at "@MORE" stops the showing: N, Q, Escape, Ctrl-C, Ctrl-D or
// the end of the input; Enter, space and every other key go on.
bool key_stops_showing(int key);

// `qdxtool show`: the files on `out`, pausing at "@MORE" on a terminal; returns the
// exit status.
int run_show(const CommandLine& line, std::ostream& out, std::ostream& err);
