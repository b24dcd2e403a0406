// An 80-column screen as a grid of cells: the character and attribute of each cell once
// something has been drawn on it. convert plays ANSI art onto it and writes the headers
// from it; html draws menu files on it. The tests' screen model keeps a grid of its own,
// so that what these draw is held against a drawing that is not theirs.
#pragma once

#include <cstddef>
#include <vector>

#include "menu/host_codes.hpp"

constexpr std::size_t screen_columns = 80;

struct Cell {
    unsigned char character = ' ';           // the CP437 byte shown
    unsigned attribute = default_attribute;  // PC text attribute, background in the high nibble
};

struct Screen {
    std::vector<std::vector<Cell>> rows;  // each row as far as it was written; none past the last
    Cell blank;                           // what every cell not written holds
    std::size_t row = 0;                  // the cursor
    std::size_t column = 0;      // screen_columns once a row is full: the next character wraps
    bool wraps_at_once = false;  // a full row moves the cursor to the next row at once, as the
                                 // DOS console does, not at the next character
    unsigned attribute = default_attribute;  // what the next character is drawn with
    bool complete = true;                    // false when the input held what the drawing left out
};

// The cell at `row` and `column` (< screen_columns), the rows up to it written out blank.
Cell& cell_at(Screen& screen, std::size_t row, std::size_t column);

// The cell at `row` and `column` (< screen_columns): blank where nothing was written.
Cell screen_cell(const Screen& screen, std::size_t row, std::size_t column);

// Draws `character` at the cursor with the screen's attribute, wrapping a full row first;
// on a screen that wraps at once, the cursor goes on to the next row as the row fills.
void put_character(Screen& screen, unsigned char character);

// Where a tab moves the cursor from `column` (0 to screen_columns): to the next stop, every
// 8 columns, and from the last stop to the last column, never wrapping; a full row stays.
std::size_t tab_stop(std::size_t column);

// Draws a menu's byte as a caller's terminal does: a tab moves the cursor to the next stop
// (tab_stop), a bell shows nothing, and every other byte is put_character.
void draw_byte(Screen& screen, unsigned char byte);

// The cursor to the first column of the next row.
void next_line(Screen& screen);

// The rows that hold anything but blanks; the rows below them are blank.
std::size_t screen_rows(const Screen& screen);
