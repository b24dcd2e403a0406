// A small model of a terminal on the 80-column grid: ANSI art, or a menu file through
// the host's codes, drawn on it as a caller would see it. The tests and fuzz targets hold
// the two side by side, and hold qdxtool's pictures against them. The model draws on a
// grid of its own and reads the art its own way, so that a fault in qdxtool's screen or
// art reader shows as a difference instead of being drawn the same on both sides.
#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>

constexpr std::size_t terminal_columns = 80;

// Grey on black, as a terminal starts and as every reset leaves it.
constexpr unsigned terminal_grey = 0x07;

struct TerminalCell {
    unsigned char character = ' ';       // the CP437 byte shown
    unsigned attribute = terminal_grey;  // PC text attribute, background in the high nibble
};

using TerminalRow = std::array<TerminalCell, terminal_columns>;

// What a terminal does once a character fills the last column: wait, with the cursor
// there, and wrap when the next character comes (xterm and its kin), or move the cursor
// to the start of the next row at once (the DOS console, and the BBS terminals and ANSI
// renderers that follow it).
enum class Wrap { waiting, at_once };

// The terminal as the bytes left it. The cursor may go down as far as the bytes take it:
// there is no bottom to scroll at.
struct Terminal {
    // The rows drawn on, by their number from the top, each made of blanks when first drawn
    // on; every other row is blank.
    std::map<std::size_t, TerminalRow> rows;
    TerminalCell blank;         // what every cell not drawn on since the last clear shows
    std::size_t row = 0;        // the cursor
    std::size_t column = 0;     // < terminal_columns
    bool wrap_pending = false;  // a character went in the last column: the next one wraps first
    Wrap wrap = Wrap::waiting;  // how this terminal wraps
    unsigned attribute = terminal_grey;  // what the next character is drawn with
    bool complete = true;                // false when the input held what the model leaves out
};

// The cell at `row` and `column` (< terminal_columns): the blank where nothing was drawn.
TerminalCell terminal_cell(const Terminal& terminal, std::size_t row, std::size_t column);

// The rows down to the last that holds anything but blanks.
std::size_t terminal_rows(const Terminal& terminal);

// Where two screens first differ: the character and its attribute, or for a blank only
// its background, compared exactly (a background of 8 blinks on black on one terminal and
// is grey on another). Empty when they match.
std::string screen_difference(const Terminal& a, const Terminal& b);

// Where the characters of `plain`, drawn without colours, first differ from those a person
// reads on `art`: a character drawn black on black reads as a blank (with `ice` a
// background of 8 and up is bright, so only 0 is black; without it the top bit blinks and
// the background is the low three). Empty when they match.
std::string character_difference(const Terminal& art, const Terminal& plain, bool ice);

// ANSI art as a terminal shows it: the art before the first Ctrl-Z or any SAUCE record,
// drawn from the top left. It draws characters (NUL as a blank), line ends, CR, tabs,
// colours, the cursor's moves up, down, forward, back and to a position, saving and
// restoring it, and erasing in the line and the screen; anything else stops it.
//
// Waiting, a character in the last column leaves the cursor there with a wrap pending, and
// the next character goes to the start of the next row; a line end, CR or any move but
// forward ends the pending wrap. At once, it moves the cursor to the start of the next row,
// where every line end, CR and move then starts from. A tab goes to the next stop (every 8 columns)
// or the last column, and neither a tab nor a move forward wraps. Erasing to the end of the line
// while a wrap is pending keeps the last character: the art meant the cursor to be past it.
Terminal art_screen(std::string_view file, Wrap wrap = Wrap::waiting);

// A menu file as a caller sees it, read through the host's codes, drawn as the art is;
// a bell shows nothing and "@CLS" clears the screen.
Terminal menu_screen(std::string_view menu, Wrap wrap = Wrap::waiting);
