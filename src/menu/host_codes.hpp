// The one reader of what a menu file holds for the host: its display codes ("@X" and two
// hex digits, "@CLS", "@MORE"), line ends and characters. `show`, `html` and the tests
// all read menu files through it.
#pragma once

#include <cstddef>
#include <string_view>

enum class HostCodeKind {
    character,        // one CP437 byte shown as its character
    line_end,         // CR LF, or a lone LF
    carriage_return,  // a lone CR: back to the line's first column
    escape,           // an ANSI control sequence already in the file (ESC [ ... final)
    colour,           // "@X" and two hex digits: background, then foreground
    clear,            // "@CLS": a new screen
    more,             // "@MORE": the host pauses with its more-prompt
};

struct HostCode {
    HostCodeKind kind = HostCodeKind::character;
    std::size_t length = 1;  // bytes of the file it takes, from where it starts
    unsigned attribute = 0;  // colour: the PC text attribute, background in the high nibble
};

// The code, line end or character that starts at `at` (< menu.size()).
HostCode read_host_code(std::string_view menu, std::size_t at);

// An attribute as a screen shows it: a background of 8 or more blinks on the background
// less 8 by default, as the host shows it, or is a bright background in iCE mode.
struct CellColour {
    unsigned foreground = 7;  // 0 to 15, the PC's order (black, blue, green, cyan, red, ...)
    unsigned background = 0;  // 0 to 15; 8 and up only in iCE mode
    bool blink = false;       // the character blinks
};

CellColour cell_colour(unsigned attribute, bool ice);

// The attribute a caller's screen starts with and every reset returns to: grey on black.
constexpr unsigned default_attribute = 0x07;
