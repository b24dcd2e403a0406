// A small model of a terminal on the 80-column grid: ANSI art, or a menu file through
// the host's codes, drawn on it as a caller would see it. The tests and fuzz targets hold
// the two side by side.
#pragma once

#include <string>
#include <string_view>

#include "tools/text/screen.hpp"

// Where two screens first differ: the character and its attribute, or for a blank only
// its background, compared exactly (a background of 8 blinks on black on one terminal and
// is grey on another). Empty when they match.
std::string screen_difference(const Screen& a, const Screen& b);

// Where the characters of `plain`, drawn without colours, first differ from those a person
// reads on `art`: a character drawn black on black (read as `cell_colour` reads it with
// `ice`) reads as a blank. Empty when they match.
std::string character_difference(const Screen& art, const Screen& plain, bool ice);

// ANSI art as a terminal shows it: the art before the first Ctrl-Z or any SAUCE record,
// drawn from the top left. It draws characters (NUL as a blank), line ends, CR, tabs,
// colours, the cursor's moves up, down, forward, back and to a position, saving and
// restoring it, and erasing in the line and the screen; anything else stops it.
Screen art_screen(std::string_view file);

// A menu file as a caller sees it, read through the host's codes.
Screen menu_screen(std::string_view menu);
