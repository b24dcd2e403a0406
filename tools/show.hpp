// Shows a menu file as a caller's terminal would: CP437 as characters, the host's
// codes acted on.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct ShowOptions {
    bool colour = true;     // "@X" codes become ANSI colours; false drops them
    bool terminal = false;  // output is a terminal: "@CLS" clears the screen
    bool pause = false;     // "@MORE" stops the showing until the caller answers
};

// How far through a menu file the showing has come.
struct ShowPosition {
    std::size_t at = 0;     // next byte to show
    bool coloured = false;  // a colour was set and must be reset at the end
};

enum class ShowStop { end, more };

// Appends to `out` what the file shows from `position` on, up to the end or, when
// pausing, up to and including the next "@MORE".
ShowStop show_until_pause(std::string_view menu, ShowPosition& position, const ShowOptions& options,
                          std::string& out);

// The whole file shown without pausing.
std::string show_menu(std::string_view menu, const ShowOptions& options);

// What stands in for "@CLS" when the output is not a terminal, and for "@MORE" when
// nobody is asked.
extern const std::string_view clear_marker;
extern const std::string_view more_marker;
