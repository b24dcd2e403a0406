// A small model of an 80-column screen: the character and attribute of every cell once
// ANSI art, or a menu file through the host's codes, has been drawn on it. The tests
// hold the two side by side.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "menu/host_codes.hpp"

constexpr std::size_t screen_columns = 80;

struct Cell {
    unsigned char character = ' ';           // the CP437 byte shown
    unsigned attribute = default_attribute;  // PC text attribute, background in the high nibble
};

struct Screen {
    std::vector<Cell> cells;  // row after row, screen_columns cells a row
    Cell blank;               // what the cells of rows not yet reached hold
    std::size_t row = 0;      // the cursor
    std::size_t column = 0;   // screen_columns once a row is full: the next character wraps
    unsigned attribute = default_attribute;  // what the next character is drawn with
    bool complete = true;  // false when the input held what the model does not draw
};

// The rows that hold anything; the rows below them are blank.
std::size_t screen_rows(const Screen& screen);

// The cell at `row` and `column` (< screen_columns), blank below the rows drawn.
Cell screen_cell(const Screen& screen, std::size_t row, std::size_t column);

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
// colours, cursor forward and position, clearing the screen and the rest of a line;
// anything else stops it.
Screen art_screen(std::string_view file);

// A menu file as a caller sees it, read through the host's codes.
Screen menu_screen(std::string_view menu);
