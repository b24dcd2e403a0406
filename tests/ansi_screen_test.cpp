// The terminal model the art and the headers are held against: how it wraps, tabs, moves
// and erases, and how it tells two screens apart.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/ansi_screen.hpp"

namespace {

const std::string escape = "\x1B";
// Eighty characters fill columns 0 to 79, so whatever follows this row in a case shows what the
// model does at the right edge.
const std::string full_row(80, 'x');

// Puts ESC and "[" before the parameters and the final letter: csi("5C") moves five columns
// forward.
std::string csi(const std::string& rest) { return escape + "[" + rest; }

// The characters of every row down to the last that holds anything, one a line, trailing
// blanks left out.
std::string picture(const Terminal& terminal) {
    std::string text;
    for (std::size_t row = 0; row < terminal_rows(terminal); ++row) {
        std::string line;
        for (std::size_t column = 0; column < terminal_columns; ++column)
            line += static_cast<char>(terminal_cell(terminal, row, column).character);
        // A row of blanks has no last non-blank: npos + 1 wraps round to 0 and the row becomes an
        // empty line. Drawn trailing blanks are lost in the same way, and colours never enter the
        // text, so a picture cannot tell an untouched cell from a drawn blank.
        text += line.substr(0, line.find_last_not_of(' ') + 1) + "\n";
    }
    return text;
}

// Where the cursor is left, and whether the model drew all it was given.
std::string cursor(const Terminal& terminal) {
    // Rows and columns count from 0. In "0,79 wrap pending" the cursor is still on the last column
    // of the top row, and the next character will move it down first.
    return std::to_string(terminal.row) + "," + std::to_string(terminal.column) +
           (terminal.wrap_pending ? " wrap pending" : "") +
           (terminal.complete ? "" : " incomplete");
}

// Picture and cursor are both compared because either alone can hide a difference: a full row
// gives the same picture under both wraps, but leaves the cursor at "0,79 wrap pending" when the
// wrap waits and at "1,0" when it comes at once.
TEST(AnsiScreen, DrawsAsATerminalDoes) {
    struct Case {
        const char* name;
        bool menu;  // a menu file through the host's codes, else ANSI art
        std::string bytes;
        std::string picture;
        std::string cursor;
        Wrap wrap = Wrap::waiting;
    };
    // The picture of a full row: its line feed is the one picture() ends each row with, not a byte
    // to be drawn.
    const std::string x = full_row + "\n";
    // Column 75 lies past the last tab stop, 72, so a tab from there has only the last column to
    // go to: the blanks take 75 to 78 and "y" lands on 79.
    const std::string a75(75, 'a');
    // Positions in a sequence count from 1, the cursor from 0: "3;80H" is row 2, column 79, and a
    // "z" drawn there at once moves on to "3,0". Relative moves from a waiting full row start at
    // column 79, so one step back puts "y" on 78 and leaves the last "x" standing.
    const Case cases[] = {
        {"a character in the last column leaves a wrap pending", false, full_row, x,
         "0,79 wrap pending"},
        {"the next character wraps to the next row", false, full_row + "y", x + "y\n", "1,1"},
        {"a line end after a full row is the only move down", false, full_row + "\r\ny", x + "y\n",
         "1,1"},
        {"a CR on a full row goes back to its start", false, full_row + "\ry",
         "y" + full_row.substr(1) + "\n", "0,1"},
        {"a tab goes to the next stop", false, "ab\tc", "ab      c\n", "0,9"},
        {"a tab on a stop goes to the one after", false, "\t\tc", std::string(16, ' ') + "c\n",
         "0,17"},
        {"a tab past the last stop goes to the last column", false, a75 + "\ty", a75 + "    y\n",
         "0,79 wrap pending"},
        {"a tab on the last column stays there", false, std::string(79, 'a') + "\t\ty",
         std::string(79, 'a') + "y\n", "0,79 wrap pending"},
        {"a tab on a full row leaves the wrap pending", false, full_row + "\ty", x + "y\n", "1,1"},
        {"forward on a full row leaves the wrap pending", false, full_row + csi("5C") + "y",
         x + "y\n", "1,1"},
        {"forward stops at the last column", false, "a" + csi("200C") + "y",
         "a" + std::string(78, ' ') + "y\n", "0,79 wrap pending"},
        {"back from a full row starts at its last column", false, full_row + csi("D") + "y",
         full_row.substr(0, 78) + "yx\n", "0,79"},
        {"up from a full row ends the wrap", false, "\r\n" + full_row + csi("A") + "y",
         std::string(79, ' ') + "y\n" + x, "0,79 wrap pending"},
        {"the cursor saved on a full row keeps its pending wrap", false,
         full_row + csi("s") + csi("H") + csi("u") + "y", x + "y\n", "1,1"},
        {"erasing the rest of a full row keeps its last character", false, full_row + csi("K"), x,
         "0,79 wrap pending"},
        {"erasing the start of a full row takes its last character", false, full_row + csi("1K"),
         "", "0,79 wrap pending"},
        {"a position past the last column is the last", false, csi("2;200H") + "x",
         "\n" + std::string(79, ' ') + "x\n", "1,79 wrap pending"},
        {"going down passes rows without drawing on them", false, "a" + csi("3B") + "b",
         "a\n\n\n b\n", "3,2"},
        {"a byte terminals act on stops the drawing", false, std::string("a\x0C") + "b", "a\n",
         "0,1 incomplete"},
        {"an escape that starts no control sequence stops it", false, "a" + escape + "7b", "a\n",
         "0,1 incomplete"},
        {"a menu wraps as the art does", true, full_row + "y", x + "y\n", "1,1"},
        {"a menu's tab past the last stop goes to the last column", true, a75 + "\ty",
         a75 + "    y\n", "0,79 wrap pending"},
        {"a menu's bell shows nothing", true, "a\ab", "ab\n", "0,2"},
        {"a menu's @CLS clears the screen and goes home", true, "ab\r\ncd@CLSx", "x\n", "0,1"},
        {"a menu's ANSI sequence takes no cell and leaves the drawing incomplete", true,
         "a" + csi("2J") + "b", "ab\n", "0,2 incomplete"},
        {"at once, a character in the last column moves the cursor to the next row", false,
         full_row, x, "1,0", Wrap::at_once},
        {"at once, the next character goes on the next row", false, full_row + "y", x + "y\n",
         "1,1", Wrap::at_once},
        {"at once, a line end after a full row leaves a blank row", false, full_row + "\r\ny",
         x + "\ny\n", "2,1", Wrap::at_once},
        {"at once, a CR after a full row stays on the next row", false, full_row + "\ry", x + "y\n",
         "1,1", Wrap::at_once},
        {"at once, down from a full row starts from the next row", false, full_row + csi("B") + "y",
         x + "\ny\n", "2,1", Wrap::at_once},
        {"at once, a position ignores how the row filled", false,
         full_row + csi("2;1H") + "y" + csi("3;80H") + "z",
         x + "y\n" + std::string(79, ' ') + "z\n", "3,0", Wrap::at_once},
        {"at once, a menu's full row and line end leave a blank row", true, full_row + "\r\ny",
         x + "\ny\n", "2,1", Wrap::at_once},
    };
    for (const Case& c : cases) {
        // The two readers treat the same bytes differently: art obeys cursor sequences, while a
        // menu is drawn through the host's codes, and an ANSI sequence in it only marks the screen
        // incomplete.
        const Terminal terminal = c.menu ? menu_screen(c.bytes, c.wrap)
                                         : art_screen(c.bytes, c.wrap);
        // EXPECT lets the remaining cases run after a mismatch; the name says which one failed.
        EXPECT_EQ(picture(terminal), c.picture) << c.name;
        EXPECT_EQ(cursor(terminal), c.cursor) << c.name;
    }
}

// In "@X17" the first digit is the background and the second the foreground. A blank shows no
// foreground, so 17 and 1E look alike, while 97 differs from 17 in the background digit. An empty
// difference means that the screens match.
TEST(AnsiScreen, DifferenceCountsOnlyTheBackgroundOfABlankExactly) {
    struct Case {
        const char* name;
        std::string first;  // menu files, drawn through the host's codes
        std::string second;
        std::string difference;
    };
    // Cells are compared, not bytes: 81 characters fill the same cells as 80, a line end and one
    // more. Text without a code stands on 07, which is why a bare blank differs from one on 17.
    const Case cases[] = {
        {"a blank's foreground does not count", "@X17 ", "@X1E ", ""},
        {"the blink bit of a blank's background counts", "@X17 ", "@X97 ",
         "row 0 column 0: 0x20 on 17, then 0x20 on 97"},
        {"a blank's background counts", "a@X17 ", "a ",
         "row 0 column 1: 0x20 on 17, then 0x20 on 07"},
        {"a character's foreground counts", "@X1Ea", "@X1Fa",
         "row 0 column 0: 0x61 on 1E, then 0x61 on 1F"},
        {"a character's blink counts", "@X1Ea", "@X9Ea",
         "row 0 column 0: 0x61 on 1E, then 0x61 on 9E"},
        {"characters count", "ab", "ac", "row 0 column 1: 0x62 on 07, then 0x63 on 07"},
        {"rows below are blank", "a\r\n\r\n", "a", ""},
        {"a line wraps after 80 columns", std::string(81, 'x'), std::string(80, 'x') + "\r\nx", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(screen_difference(menu_screen(c.first), menu_screen(c.second)), c.difference)
            << c.name;
}

// The first screen keeps its colours and the second is plain, so only what can be seen counts. A
// letter in black on black must match a blank, not itself. Attribute 80 is blinking black on
// black, equally unseen, unless iCE mode turns the blink bit into a bright background: the letter
// then shows on dark grey.
TEST(AnsiScreen, PlainCharactersReadBlackOnBlackAsBlanks) {
    struct Case {
        const char* name;
        std::string art;    // a menu file with colours, as the art drew it
        std::string plain;  // the plain header's characters
        bool ice;
        std::string difference;
    };
    const Case cases[] = {
        {"colours do not count", "@X1Ea", "a", false, ""},
        {"black on black reads as a blank", "@X00a", " ", false, ""},
        {"black on black is not its character", "@X00a", "a", false,
         "row 0 column 0: 0x61 on 00, then 0x61 on 07"},
        {"blinking black on black reads as a blank", "@X80a", " ", false, ""},
        {"black on dark grey shows in iCE mode", "@X80a", " ", true,
         "row 0 column 0: 0x61 on 80, then 0x20 on 07"},
        {"characters count", "ab", "ac", false, "row 0 column 1: 0x62 on 07, then 0x63 on 07"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(character_difference(menu_screen(c.art), menu_screen(c.plain), c.ice),
                  c.difference)
            << c.name;
}

}  // namespace
