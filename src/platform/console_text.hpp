// What a Windows console is handed of the programs' text, which they write as UTF-8 with
// ANSI sequences: runs of wide characters, the bytes that are no part of UTF-8 (a path
// in the OEM code page), and, for a console that does not act on the sequences itself
// (every one before Windows 10), the sequences as the console's own steps. No system
// call is made here, so both hosts' tests run it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

enum class ConsoleStep {
    text,          // `text`, UTF-16
    byte,          // `value`: a byte that is not UTF-8 (a name's), shown in the names' code page
    attribute,     // `value`: the console's text attribute from here on
    move_to,       // to `row`, `column` of the window, counted from 0
    move_by,       // `row` lines down and `column` columns right (negative: up, left)
    clear_screen,  // `value` 0 from the cursor to the end, 1 up to the cursor, 2 all
    clear_line,    // `value` as for clear_screen, within the cursor's line
};

struct ConsolePiece {
    ConsoleStep step = ConsoleStep::text;
    std::u16string text;
    unsigned value = 0;
    int row = 0;
    int column = 0;
};

// One output stream's state between writes.
struct ConsoleText {
    bool sequences = true;    // the receiver takes the sequences as text; false: they are steps
    bool line_ends = false;   // "\n" becomes CR LF, as a text-mode stream writes it
    unsigned normal = 0x07;   // the console's attribute before the program wrote (ESC[0m)
    unsigned colours = 0x07;  // foreground and background as the sequences set them
    bool bold = false;        // ESC[1m: bright foreground
    bool blink = false;       // ESC[5m: bright background, as a console has no blinking
    bool reverse = false;     // ESC[7m: foreground and background swapped
    std::string pending;      // a character or sequence cut off at the end of a write
};

// The pieces of `bytes`, after what is pending from the write before. Without `whole`, a
// character or sequence that may go on in the next write is kept; with it, such a start
// is shown as bytes (a sequence as text, or dropped where sequences are steps).
std::vector<ConsolePiece> console_pieces(ConsoleText& state, std::string_view bytes, bool whole);

// The console attribute that the state's colours make.
unsigned console_attribute(const ConsoleText& state);
