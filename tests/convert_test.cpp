// qdxtool convert: headers from ANSI art, the screens they draw, the command.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include "menu/host_codes.hpp"
#include "support/support.hpp"
#include "tests/support/ansi_screen.hpp"
#include "tools/art/sauce.hpp"
#include "tools/commands/convert.hpp"

namespace {

// Line end that the converted headers carry. Art holding a bare line feed is still expected to
// come out with these two bytes, so expected texts use this even where the art used "\n".
const std::string crlf = "\r\n";
// Ends the art: whatever follows the first one in a file, a SAUCE record included, must leave no
// trace in either header.
const std::string ctrl_z = "\x1A";
const std::string escape = "\x1B";
// Background 0 and foreground 7, light grey on black. It is expected around the art's own codes
// even when no colour changes, so the art "a" makes the colour header "@X07a@X07" before any
// pause.
const std::string start = "@X07";  // the colour header's first code, and its last
// The three CP437 bytes of a double-lined box's top edge. One moving piece cuts it after the
// second byte to put one more 0xCD in, which gives a box four cells wide.
const std::string box_top = "\xC9\xCD\xBB";
const std::string shade = "\xB0";
const std::string smiley = "\x01";
// The tests append this to the expected headers themselves, so the rows of the conversion table
// stay free of it.
const std::string pause = "@MORE";  // what both headers end with unless --no-pause
// Every byte below 0x20 that terminals draw as its CP437 glyph rather than act on.
const std::string glyph_bytes = std::string("\x01\x02\x03\x04\x06\x10\x12\x14\x15\x16\x17\x19") +
                                "\x1C\x1D\x1E\x1F";

// An ANSI control sequence: ESC [ and `rest`.
std::string csi(const std::string& rest) { return escape + "[" + rest; }

// Pads on the right to a fixed width, as the fields of a SAUCE record need. The text must not be
// longer than `width`: the subtraction is unsigned, so a longer text would ask for a huge string
// and std::string would throw. "Harbour Lights" has 14 characters, so a width of 35 adds 21
// blanks.
std::string padded(const std::string& text, std::size_t width, char fill = ' ') {
    return text + std::string(width - text.size(), fill);
}

// A SAUCE record for 80-column ANSI art with `flags` and `comments` comment lines.
std::string sauce(unsigned char flags, unsigned char comments = 0) {
    // The fields are joined by position, so their widths must add up exactly. These come to 7 + 35
    // + 20 + 20 + 8 = 90 bytes, and the finished record has 128.
    std::string record = "SAUCE00" + padded("Harbour Lights", 35) + padded("QDX", 20) +
                         padded("", 20) + "20261222";
    // Brings the record to offset 94, where the two type bytes begin.
    record += std::string(4, '\0');                // file size, not trusted
    // Offsets 94 and 95. The SAUCE test overwrites the first of them to turn the record into one
    // of another data type.
    record += "\x01\x01";                          // character art, ANSI
    // The length has to be given because the bytes contain NULs. Without it the string would stop
    // after 0x50, and each later field would stand three bytes too early.
    record += std::string("\x50\x00\x19\x00", 4);  // 80 columns, 25 lines
    record += std::string(4, '\0');
    // Offset 104. This is only the count: a caller that wants a comment block must put "COMNT" and
    // 64 bytes for each line in front of the record itself. One test leaves the block out to have
    // a count that does not match.
    record += static_cast<char>(comments);
    // Offset 105, where the iCE bit is looked for.
    record += static_cast<char>(flags);
    // Filled with NULs and not blanks: 7 letters and 15 zero bytes take the record from 106 to its
    // full 128 bytes.
    record += padded("IBM VGA", 22, '\0');
    return record;
}

// The lowest bit of the record's flags byte. It has the effect of --ice, but only in a record
// whose data type is character art.
const unsigned char ice_flag = 0x01;

// One row serves two tests: one compares the headers byte for byte, the other draws art and
// headers and compares the screens. A new row must therefore be art that converts, since both
// tests stop at a refusal, and its expected bytes must also show the same picture as the art.
struct ConvertCase {
    const char* name;
    std::string art;
    // Sets the option alone. A row whose SAUCE record carries the iCE flag gets the same mode with
    // this left false.
    bool ice;            // --ice
    // Holds the characters without codes, so text that the colours hide must become blanks here:
    // "Ann" in black on black between "by " and "!" is expected as three blanks, or a caller
    // without colours would read what the art did not show.
    std::string plain;   // the plain header
    // A code is expected only where the picture needs one. With "a" in 44;33, two blanks in 31 and
    // "b" in 32, the result is "@X16a  @X12b": the red never shows on a blank, so it gets no code.
    std::string colour;  // the colour header, between its first and last "@X07"
};                       // both then end with the pause, unless the art asks for none

// In a host code the background digit comes first and the foreground second, both in the PC's
// colour order, where ANSI's 1 and 4 change places, as do 3 and 6. So 0;1;33;44 is read as
// foreground 3, which is 6, plus 8 for bold, which is E, on background 4, which is 1: "@X1E". The
// forward move by 4294967296 is 2 to the power of 32, which a 32-bit count would wrap to 0; the
// rows expect it to stop at the last column instead.
std::vector<ConvertCase> convert_cases() {
    // Exactly one row. After it the next character goes to the following row by itself, so a CR LF
    // behind it must not appear in the header: `full_line`, CR LF and "z" are expected as 80 x's
    // directly followed by "z".
    const std::string full_line(80, 'x');
    return {
        {"CP437 bytes kept, line ends made CR LF", box_top + "\n" + shade + smiley + crlf, false,
         box_top + crlf + shade + smiley + crlf, box_top + crlf + shade + smiley + crlf},
        {"CRs before a line feed are one line end", "a\r\r\nb", false, "a" + crlf + "b",
         "a" + crlf + "b"},
        {"a colour, then a reset", csi("31m") + "R" + csi("0m") + "g", false, "Rg", "@X04R@X07g"},
        {"several parameters make one code", csi("0;1;33;44m") + "Hi", false, "Hi", "@X1EHi"},
        {"changes before a character make one code", csi("31m") + csi("32m") + "G", false, "G",
         "@X02G"},
        {"no code where the attribute did not change", csi("33m") + "a" + csi("33m") + "b", false,
         "ab", "@X06ab"},
        {"an empty parameter is a reset", csi("1;31m") + "a" + csi("m") + "b" + csi(";32m") + "c",
         false, "abc", "@X0Ca@X07b@X02c"},
        {"bold and blink add 8", csi("1;5;34;41m") + "x" + csi("22;25m") + "y", false, "xy",
         "@XC9x@X41y"},
        {"the eight foregrounds in the PC's order",
         csi("30m") + "0" + csi("31m") + "1" + csi("32m") + "2" + csi("33m") + "3" + csi("34m") +
             "4" + csi("35m") + "5" + csi("36m") + "6" + csi("37m") + "7",
         false, " 1234567", "@X000@X041@X022@X063@X014@X055@X036@X077"},
        {"the eight backgrounds in the PC's order",
         csi("40m") + "0" + csi("41m") + "1" + csi("42m") + "2" + csi("43m") + "3" + csi("44m") +
             "4" + csi("45m") + "5" + csi("46m") + "6" + csi("47m") + "7",
         false, "01234567", "0@X471@X272@X673@X174@X575@X376@X777"},
        {"bright forms", csi("91;104m") + "a" + csi("37;40m") + "b" + csi("107;90m") + "c", false,
         "abc", "@X9Ca@X07b@XF8c"},
        {"39 and 49 are the default colours",
         csi("31;44m") + "a" + csi("39m") + "b" + csi("49m") + "c", false, "abc",
         "@X14a@X17b@X07c"},
        {"blanks on the same background need no code",
         csi("44;33m") + "a" + csi("31m") + "  " + csi("32m") + "b", false, "a  b", "@X16a  @X12b"},
        {"a blank on a new background gets a code", csi("44m") + " " + csi("41m") + " ", false,
         "  ", "@X17 @X47 "},
        {"a blank keeps the blink bit of its background", csi("44m") + "a" + csi("5m") + " ", false,
         "a ", "@X17a@X97 "},
        {"with --ice the high bit is a bright background", csi("44m") + "a" + csi("5m") + " ", true,
         "a ", "@X17a@X97 "},
        {"cursor forward over a coloured background leaves default blanks",
         csi("44m") + "a" + csi("3C") + "b", false, "a   b", "@X17a@X07   @X17b"},
        {"cursor forward on black needs no code", csi("33m") + "a" + csi("C") + csi("0C") + "b",
         false, "a  b", "@X06a  b"},
        {"cursor forward stops at the last column", "x" + csi("200C") + "y", false,
         "x" + std::string(78, ' ') + "y", "x" + std::string(78, ' ') + "y"},
        {"cursor forward by more than a terminal counts stops at the last column",
         "x" + csi("4294967296C") + "y", false, "x" + std::string(78, ' ') + "y",
         "x" + std::string(78, ' ') + "y"},
        {"a tab goes on to the next stop", "ab\tc", false, "ab      c", "ab      c"},
        {"a tab past the last stop goes to the last column", std::string(75, 'a') + "\ty", false,
         std::string(75, 'a') + "    y", std::string(75, 'a') + "    y"},
        {"a tab on a full row does not wrap it", full_line + "\ty", false, full_line + "y",
         full_line + "y"},
        {"a full 80-column line followed by CR LF runs on without it", full_line + crlf + "z",
         false, full_line + "z", full_line + "z"},
        {"erasing after a full line keeps its last character", full_line + csi("K") + crlf, false,
         full_line, full_line},
        {"a move down from a full row does not keep its wrap", full_line + csi("B") + "y", false,
         full_line + std::string(79, ' ') + "y", full_line + std::string(79, ' ') + "y"},
        {"a move to the next row's first column after a full row", full_line + csi("2;1H") + "y",
         false, full_line + "y", full_line + "y"},
        {"a blank row after a full row is reached by a blank", full_line + csi("3;1H") + "y", false,
         full_line + " " + crlf + "y", full_line + " " + crlf + "y"},
        {"a blank row after a full coloured one takes its blank in the default colour",
         csi("44m") + std::string(80, ' ') + csi("0m") + csi("3;1H") + "y", false,
         std::string(80, ' ') + " " + crlf + "y",
         "@X17" + std::string(80, ' ') + "@X07 " + crlf + "y"},
        {"a box of full rows drawn with moves is its rows one after another",
         csi("1;1H") + "\xC9" + std::string(78, '\xCD') + "\xBB" + csi("2;1H") + "\xBA" +
             csi("2;80H") + "\xBA" + csi("3;1H") + "\xC8" + std::string(78, '\xCD') + "\xBC" +
             csi("4;1H"),
         false,
         "\xC9" + std::string(78, '\xCD') + "\xBB\xBA" + std::string(78, ' ') + "\xBA\xC8" +
             std::string(78, '\xCD') + "\xBC",
         "\xC9" + std::string(78, '\xCD') + "\xBB\xBA" + std::string(78, ' ') + "\xBA\xC8" +
             std::string(78, '\xCD') + "\xBC"},
        {"81 columns without a line end wrap as they stand", full_line + "z", false,
         full_line + "z", full_line + "z"},
        {"clearing the screen and going home at the very start are dropped",
         csi("0m") + csi("2J") + csi("1;1H") + csi("H") + "a", false, "a", "a"},
        {"erasing to the end of a line on black is dropped",
         "a" + csi("K") + crlf + "b" + csi("0K"), false, "a" + crlf + "b", "a" + crlf + "b"},
        {"an @ that starts no host code is text", "me@XYZ @CL @MOR", false, "me@XYZ @CL @MOR",
         "me@XYZ @CL @MOR"},
        {"an @ after a colour change is text", csi("31m") + "@home", false, "@home", "@X04@home"},
        {"everything from Ctrl-Z on is dropped", "Hi" + ctrl_z + "\x1B[2Ajunk", false, "Hi", "Hi"},
        {"SAUCE without iCE: a blank keeps the blink bit",
         csi("44m") + "a" + csi("5m") + " " + ctrl_z + sauce(0), false, "a ", "@X17a@X97 "},
        {"SAUCE with iCE: the high bit is a bright background",
         csi("44m") + "a" + csi("5m") + " " + ctrl_z + sauce(ice_flag), false, "a ", "@X17a@X97 "},
        {"SAUCE with a comment and no Ctrl-Z",
         "Hi" + crlf + "COMNT" + padded("drawn for the tests", 64) + sauce(0, 1), false,
         "Hi" + crlf, "Hi" + crlf},
        {"joined files end at the first Ctrl-Z, SAUCE and all after it",
         "Hi" + crlf + ctrl_z + sauce(0) + csi("31m") + "second" + crlf + ctrl_z + sauce(0), false,
         "Hi" + crlf, "Hi" + crlf},
        {"black on black is blanks in the plain header",
         "by " + csi("30m") + "Ann" + csi("0m") + "!", false, "by    !", "by @X00Ann@X07!"},
        {"blinking black on black is blanks too", csi("5;30m") + "x" + csi("0m") + "y", false, " y",
         "@X80x@X07y"},
        {"dark grey on black shows in the plain header", csi("1;30m") + "x", false, "x", "@X08x"},
        {"black on a bright background shows in iCE mode", csi("5;30m") + "x", true, "x", "@X80x"},
        {"NUL is a blank", std::string("a\0b", 3) + csi("44m") + std::string(1, '\0'), false,
         "a b ", "a b@X17 "},
        {"control bytes terminals draw are kept as glyphs", glyph_bytes + crlf, false,
         glyph_bytes + crlf, glyph_bytes + crlf},
        // The cursor's moves are drawn on the screen; the headers are its final picture.
        {"cursor up draws on the row above", "ab" + crlf + "cd" + csi("A") + "x", false,
         "abx" + crlf + "cd", "abx" + crlf + "cd"},
        {"cursor up stops at the top", "ab" + csi("5A") + "x", false, "abx", "abx"},
        {"cursor down makes the rows it passes", "ab" + csi("2B") + "x", false,
         "ab" + crlf + crlf + "  x", "ab" + crlf + crlf + "  x"},
        {"cursor down with nothing after ends the header on its row", "ab" + csi("B"), false,
         "ab" + crlf, "ab" + crlf},
        {"cursor back draws over what was there", "abc" + csi("2D") + "x", false, "axc", "axc"},
        {"cursor back stops at the first column", "abc" + csi("9D") + "x", false, "xbc", "xbc"},
        {"cursor back from a full row starts at its last column", full_line + csi("D") + "y", false,
         full_line.substr(0, 78) + "yx", full_line.substr(0, 78) + "yx"},
        {"cursor position by row and column", "ab" + csi("3;5H") + "x", false,
         "ab" + crlf + crlf + "    x", "ab" + crlf + crlf + "    x"},
        {"cursor position with f", "ab" + csi("2;2f") + "x", false, "ab" + crlf + " x",
         "ab" + crlf + " x"},
        {"cursor position without numbers is home", "ab" + crlf + "cd" + csi("H") + "x", false,
         "xb" + crlf + "cd", "xb" + crlf + "cd"},
        {"a column past the last is the last", csi("1;200H") + "x", false,
         std::string(79, ' ') + "x", std::string(79, ' ') + "x"},
        {"restoring the cursor goes back to where it was saved",
         "ab" + csi("s") + crlf + "cd" + csi("u") + "x", false, "abx" + crlf + "cd",
         "abx" + crlf + "cd"},
        {"restoring a cursor never saved goes home", "ab" + csi("u") + "X", false, "Xb", "Xb"},
        {"a move keeps the colour", csi("31m") + "ab" + csi("D") + csi("32m") + "x", false, "ax",
         "@X04a@X02x"},
        {"erasing the rest of a line", "abcdef" + csi("3D") + csi("K") + crlf + "z", false,
         "abc" + crlf + "z", "abc" + crlf + "z"},
        {"erasing the start of a line up to the cursor",
         "abcdef" + csi("3D") + csi("1K") + crlf + "z", false, "    ef" + crlf + "z",
         "    ef" + crlf + "z"},
        {"erasing a whole line", "abc" + crlf + "def" + csi("2K") + crlf + "z", false,
         "abc" + crlf + crlf + "z", "abc" + crlf + crlf + "z"},
        {"erasing the screen below the cursor",
         "abc" + crlf + "def" + crlf + "ghi" + csi("2A") + csi("1D") + csi("J"), false, "ab", "ab"},
        {"erasing the screen above the cursor",
         "abc" + crlf + "def" + crlf + "ghi" + csi("2D") + csi("1J"), false, crlf + crlf + "  i",
         crlf + crlf + "  i"},
        {"modes that change no picture draw nothing",
         csi("?7h") + csi("?25l") + csi("=7h") + "a" + csi("?33h") + csi("?25h") + "b", false, "ab",
         "ab"},
        {"colours of 24 bits and of 256 as the nearest PC colours",
         csi("38;2;255;255;0m") + "Y" + csi("48;5;196m") + "R" + csi("1;38;5;18m") + "B" +
             csi("48;2;200;200;200m") + "G",
         false, "YRBG", "@X0EY@X4ER@X49B@X79G"},
        {"clearing the screen after drawing starts again at home",
         "abc" + crlf + csi("31m") + "def" + csi("2J") + "z", false, "z", "@X04z"},
    };
}

// Compares exact bytes, which the screen comparison further down cannot replace: a needless colour
// code or a line end in another form could still draw the same picture.
TEST(Convert, WritesTheHeaderPairByTheRules) {
    for (const ConvertCase& c : convert_cases()) {
        // Both settings run over the same rows, so --no-pause is held to change nothing but the
        // end of the two headers.
        for (bool paused : {true, false}) {
            ConvertOptions options;
            options.ice = c.ice;
            options.pause = paused;
            // The suffix tells the two runs of a row apart when one of them fails.
            const std::string name = c.name + std::string(paused ? "" : ", --no-pause");
            const std::string end = paused ? pause : "";
            Converted converted = convert_art(c.art, options);
            // A refused conversion has no headers worth comparing. This leaves the whole test, so
            // the rows after a refused one are not run.
            ASSERT_FALSE(converted.refused) << name << ": " << converted.reason;
            EXPECT_EQ(converted.plain, c.plain + end) << name;
            // The closing code stands before the pause, so the prompt appears in light grey
            // whatever colour the art ended in. For the row with a red "R" and a reset the full
            // text is "@X07@X04R@X07g@X07@MORE".
            EXPECT_EQ(converted.colour, start + c.colour + start + end) << name;
        }
    }
}

// Checks that art which cannot be shown faithfully is turned down with its place and a reason, and
// not converted into something near it. The place is that of the sequence's first byte, not of the
// parameter that was at fault.
TEST(Convert, RefusesWhatAMenuScreenCannotKeep) {
    struct Case {
        const char* name;
        std::string art;
        // Counted in bytes from 0. In the row that erases a line's start on blue, ESC[44m takes 5
        // bytes and "ab" 2, so ESC[1K stands at 7.
        std::size_t offset;
        std::size_t line;
        // Holds neither the file's name nor the place. The command puts both in front, as its row
        // for BAD.ANS shows.
        std::string reason;
    };
    // The rendition 4294967327 is 2 to the power of 32 plus 31. Arithmetic that wrapped at 32 bits
    // would take it for 31 and draw red, while the reason expected here names 9999, where the
    // count stops. The "@" and "CLS" with a colour between them are refused because the plain
    // header carries no codes, so there the letters would meet as "@CLS".
    const Case cases[] = {
        {"a rendition past the largest number a terminal keeps", csi("4294967327m"), 0, 1,
         "rendition 9999 (ESC[4294967327m) cannot be kept on a menu screen"},
        {"a screen mode that stops the line wrapping", csi("?7l"), 0, 1,
         "a screen mode (ESC[?7l) cannot be kept on a menu screen"},
        {"a screen mode of 80 by 25 in colour", csi("=3h"), 0, 1,
         "a screen mode (ESC[=3h) cannot be kept on a menu screen"},
        {"a scroll region", "a" + csi("1;20r"), 1, 1,
         "a scroll region (ESC[1;20r) cannot be kept on a menu screen"},
        {"scrolling up", crlf + csi("2S"), 2, 2,
         "scrolling up (ESC[2S) cannot be kept on a menu screen"},
        {"cursor to a column, which renderers do not move", "a" + csi("5G"), 1, 1,
         "cursor to a column (ESC[5G) cannot be kept on a menu screen"},
        {"saving the cursor with a number", csi("1s"), 0, 1,
         "saving the cursor (ESC[1s) cannot be kept on a menu screen"},
        {"cursor up with two numbers", csi("1;2A"), 0, 1,
         "cursor up (ESC[1;2A) cannot be kept on a menu screen"},
        {"erasing the scrollback", csi("3J"), 0, 1,
         "erasing the screen (ESC[3J) cannot be kept on a menu screen"},
        {"erasing the start of a line with a background", csi("44m") + "ab" + csi("1K"), 7, 1,
         "erasing the line (ESC[1K) on a coloured background cannot be kept on a menu screen"},
        {"cursor forward with two numbers", csi("1;2C"), 0, 1,
         "cursor forward (ESC[1;2C) cannot be kept on a menu screen"},
        {"clearing the screen with a background", csi("44m") + csi("2J"), 5, 1,
         "erasing the screen (ESC[2J) on a coloured background cannot be kept on a menu screen"},
        {"erasing the line with a background", csi("41m") + "a" + csi("K") + crlf, 6, 1,
         "erasing the line (ESC[K) on a coloured background cannot be kept on a menu screen"},
        {"underline", "a" + csi("0;4m"), 1, 1,
         "underline (ESC[0;4m) cannot be kept on a menu screen"},
        {"reverse video", csi("7m"), 0, 1,
         "reverse video (ESC[7m) cannot be kept on a menu screen"},
        {"256 colours without the colour's number", csi("38;5m"), 0, 1,
         "an extended foreground colour (ESC[38;5m) cannot be kept on a menu screen"},
        {"24 bits without blue", csi("48;2;1;2m"), 0, 1,
         "an extended background colour (ESC[48;2;1;2m) cannot be kept on a menu screen"},
        {"a carriage return alone", "ab\rc", 2, 1,
         "a carriage return without a line feed moves the cursor back"},
        {"a backspace", "ab\bc", 2, 1, "a backspace moves the cursor back"},
        {"an escape that is no control sequence", "a\x1B(B", 1, 1,
         "an escape that starts no control sequence cannot be kept on a menu screen"},
        {"a control sequence cut off", "a" + csi("31"), 1, 1,
         "an escape that starts no control sequence cannot be kept on a menu screen"},
        {"a host colour code in the text", "x" + crlf + "y@X1Fz", 4, 2,
         "the text \"@X1F\" would be read as a code of the host's"},
        {"a host code split by a colour", "@" + csi("31m") + "CLS", 0, 1,
         "the text \"@CLS\" would be read as a code of the host's"},
        {"a host pause in the text", "press @MORE", 6, 1,
         "the text \"@MORE\" would be read as a code of the host's"},
        {"an enquiry", "a\x05", 1, 1, "an enquiry (0x05) cannot be kept on a menu screen"},
        {"a bell", "ab" + crlf + "c\x07", 5, 2, "a bell (0x07) cannot be kept on a menu screen"},
        {"a vertical tab", "\x0B", 0, 1, "a vertical tab (0x0B) cannot be kept on a menu screen"},
        {"a form feed", "a\x0C", 1, 1, "a form feed (0x0C) cannot be kept on a menu screen"},
        {"a shift out", "\x0E", 0, 1, "a shift out (0x0E) cannot be kept on a menu screen"},
        {"a shift in", "\x0F", 0, 1, "a shift in (0x0F) cannot be kept on a menu screen"},
        {"an XON", "\x11", 0, 1, "an XON (0x11) cannot be kept on a menu screen"},
        {"an XOFF", "\x13", 0, 1, "an XOFF (0x13) cannot be kept on a menu screen"},
        {"a cancel", "\x18", 0, 1, "a cancel (0x18) cannot be kept on a menu screen"},
        {"clearing the screen on a blinking black background", csi("5m") + csi("2J"), 4, 1,
         "erasing the screen (ESC[2J) on a coloured background cannot be kept on a menu screen"},
    };
    // The checks let the test run on after a mismatch, so one run reports all rows and all four
    // results of a row.
    for (const Case& c : cases) {
        Converted converted = convert_art(c.art, {});
        EXPECT_TRUE(converted.refused) << c.name;
        EXPECT_EQ(converted.offset, c.offset) << c.name;
        EXPECT_EQ(converted.line, c.line) << c.name;
        EXPECT_EQ(converted.reason, c.reason) << c.name;
    }
}

// Covers the reader alone, on whole files. Its `art_end` decides how many bytes the conversion
// gets to see, so a wrong value would either draw the record as text or cut the picture.
TEST(Sauce, FindsWhereTheArtEndsAndTheIceFlag) {
    struct Case {
        const char* name;
        std::string file;
        // Is about the record and not about Ctrl-Z: a file with a Ctrl-Z but no record still has
        // its art end there while this stays false.
        bool found;
        bool ice;
        // The number of art bytes before whatever ends them first: a Ctrl-Z, a comment block, the
        // record or the end of the file. It is 0 for a file that is nothing but a record.
        std::size_t art_end;
    };
    // The flag is set on purpose: only then does the row show that the data type keeps it from
    // counting as iCE.
    std::string bitmap = sauce(ice_flag);
    // 94 is the sum of the fields in front: 7 + 35 + 20 + 20 + 8 + 4. A change to the record's
    // layout in `sauce` has to be followed here.
    bitmap[94] = '\x02';  // data type: not character art, so the flag means something else
    // The row with a count of 3 but no block guards the way back from the record: 5 + 3 * 64 is
    // 197 bytes, and only the 2 of "Hi" stand in front, so going back by the count alone would
    // pass the start of the file.
    const Case cases[] = {
        {"no SAUCE", "Hi", false, false, 2},
        {"Ctrl-Z without SAUCE", "Hi" + ctrl_z + "more", false, false, 2},
        {"record after Ctrl-Z", "Hi" + ctrl_z + sauce(0), true, false, 2},
        {"iCE flag", "Hi" + ctrl_z + sauce(ice_flag), true, true, 2},
        {"record without Ctrl-Z", "Hi" + sauce(0), true, false, 2},
        {"comment block before the record",
         "Hi" + std::string("COMNT") + std::string(128, 'c') + sauce(0, 2), true, false, 2},
        {"comment count without its block", "Hi" + sauce(0, 3), true, false, 2},
        {"a comment block and a record alone",
         std::string("COMNT") + std::string(64, 'c') + sauce(0, 1), true, false, 0},
        {"the flag of other data types", "Hi" + bitmap, true, false, 2},
        {"a record alone", sauce(ice_flag), true, true, 0},
        {"too short for a record", "SAUCE00", false, false, 7},
        {"two Ctrl-Zs: the first ends the art", "Hi" + ctrl_z + "x" + ctrl_z + "y", false, false,
         2},
        {"two Ctrl-Zs before the record: the first ends the art",
         "Hi" + ctrl_z + "x" + ctrl_z + sauce(0), true, false, 2},
    };
    // Each file is handed over whole, since the record is found from the file's end while the
    // first Ctrl-Z is found from its start.
    for (const Case& c : cases) {
        Sauce read = read_sauce(c.file);
        EXPECT_EQ(read.found, c.found) << c.name;
        EXPECT_EQ(read.ice, c.ice) << c.name;
        EXPECT_EQ(read.art_end, c.art_end) << c.name;
    }
}

// The headers show the art's picture on both kinds of terminal: one that waits for the next
// character to wrap a full row, and one that wraps it at once.
void expect_same_screen(const std::string& name, const std::string& art,
                        const ConvertOptions& options) {
    // The fatal checks in this helper return from the helper alone. The caller goes on with its
    // next piece of art, so one bad piece does not hide the others.
    Converted converted = convert_art(art, options);
    ASSERT_FALSE(converted.refused) << name << ": " << converted.reason;
    // Drawn once from the art's own bytes, without the converter, and used as the measure for all
    // the drawings of the headers below.
    Terminal drawn = art_screen(art);
    ASSERT_TRUE(drawn.complete) << name;
    // The two kinds part after a full row: for 80 characters, CR LF and "z", a waiting terminal
    // puts "z" on the second row and one that wraps at once puts it on the third. A header has to
    // avoid such spots to match the one picture on both.
    for (const Wrap wrap : {Wrap::waiting, Wrap::at_once}) {
        const std::string kind = wrap == Wrap::waiting ? " (waiting wrap)" : " (wrap at once)";
        Terminal shown = menu_screen(converted.colour, wrap);
        Terminal plain = menu_screen(converted.plain, wrap);
        // Only the colour header's drawing is tested for completeness here; the plain one is
        // judged by its characters further down.
        ASSERT_TRUE(shown.complete) << name << kind;
        // The colour header must match in characters and colours, while the plain one below,
        // having no colours, can be held to its characters alone.
        EXPECT_EQ(screen_difference(drawn, shown), "") << name << kind;
        // The mode comes from the result and not from `options`, because a SAUCE flag can turn it
        // on while the option is off. It matters for black on a high background: in iCE mode that
        // is readable text, otherwise 5;30 is black blinking on black and must be blank.
        EXPECT_EQ(character_difference(drawn, plain, converted.ice), "") << name << kind;
    }
}

// Takes the byte test's table again and checks that the expected headers themselves are right: a
// mistake made both in the converter and in a row's expected text would pass there, but draws
// another picture here.
TEST(Convert, EveryRuleShowsTheArtAsATerminalDrewIt) {
    for (const ConvertCase& c : convert_cases()) {
        ConvertOptions options;
        options.ice = c.ice;
        expect_same_screen(c.name, c.art, options);
    }
}

// Runs a whole file through the same comparison, where features that the rows test one by one meet
// in a single picture.
TEST(Convert, DrawnPieceShowsCellForCellAsTheArt) {
    // The folder is a macro set from outside this source, so the test does not depend on the
    // directory it is started in.
    const std::string art = read_bytes(std::string(QDX_ART_DIR) + "/harbour.ans");
    // Makes sure that the file was read and still has its record before its picture is compared.
    // Without this check, art that lost its record would quietly test less.
    ASSERT_TRUE(read_sauce(art).found);
    expect_same_screen("harbour.ans", art, {});
    Terminal drawn = art_screen(art);
    // Guards the file itself: if its first line were shortened to 80 columns or less, the
    // comparison above would still pass but no longer cover wrapping.
    EXPECT_EQ(terminal_rows(drawn), 6u);  // five lines, the first wrapping after 80 columns
    // The braces fill the first field of ConvertOptions, so this relies on `ice` standing first.
    // Putting another field in front would change what is tested here without any compile error.
    expect_same_screen("harbour.ans in iCE mode", art, {true});
}

// Art saved as UTF-8 makes the headers that the same art saved as CP437 makes.
TEST(Convert, Utf8ArtMakesTheHeadersOfItsCp437Bytes) {
    // The same art in both encodings. The second is not an expected header but goes through the
    // converter as well.
    struct Case {
        const char* name;
        std::string utf8;
        std::string cp437;
    };
    // The UTF-8 texts stand in the source as plain characters, so this source has to stay UTF-8
    // itself. The "a\xFF" literal is split before "b" because a hex escape takes in all the hex
    // digits that follow, and "b" is one.
    const Case cases[] = {
        {"box characters", "╔═╗" + crlf + "╚═╝", box_top + crlf + "\xC8\xCD\xBC"},
        {"shades and blocks", "░▒▓█▀▄", "\xB0\xB1\xB2\xDB\xDF\xDC"},
        {"letters of other languages", "Café ñ", "Caf\x82 \xA4"},
        {"glyphs of the control bytes", "☺♥", "\x01\x03"},
        {"a no-break space is the last byte", "a\u00A0b",
         "a\xFF"
         "b"},
        {"colours and moves pass as they are", csi("1;33;44m") + "║" + csi("A") + csi("D") + "·",
         csi("1;33;44m") + "\xBA" + csi("A") + csi("D") + "\xFA"},
        {"a byte order mark at the start is dropped", "\xEF\xBB\xBF╔", "\xC9"},
        {"ASCII is the same in both", "plain" + crlf, "plain" + crlf},
    };
    // The expected headers are made by the converter from the CP437 bytes. That way only the
    // decoding is tested, and a change to the header rules does not need these rows rewritten.
    for (const Case& c : cases) {
        ConvertOptions utf8;
        utf8.utf8 = true;
        const Converted converted = convert_art(c.utf8, utf8);
        const Converted expected = convert_art(c.cp437, {});
        // Checked before the comparison, so that a character refused by the decoder is reported
        // with its reason and not as two differing texts.
        ASSERT_FALSE(converted.refused) << c.name << ": " << converted.reason;
        EXPECT_EQ(converted.plain, expected.plain) << c.name;
        EXPECT_EQ(converted.colour, expected.colour) << c.name;
    }
}

// Refusals must point into the file as the user has it, although the converter works on decoded
// bytes, which are fewer. An offset taken after decoding would be too small behind a character of
// several bytes.
TEST(Convert, Utf8ArtRefusesWhatCp437CannotHoldWhereItStandsInTheFile) {
    struct Case {
        const char* name;
        std::string art;
        // In bytes of the UTF-8 file. For "é═", CR LF and a scroll region that is 2 + 3 + 2 = 7,
        // where a count of decoded CP437 bytes would give 4.
        std::size_t offset;
        std::size_t line;
        std::string reason;
    };
    // Two kinds of character are turned down: those CP437 has no byte for, and those whose byte is
    // a control that terminals obey. The heart passes in the test above because terminals draw its
    // byte 0x03, while "◙" and "→" stand for the line feed and Ctrl-Z.
    const Case cases[] = {
        {"a character CP437 lacks", "ab" + crlf + "€", 4, 2,
         "the character \"€\" is not in CP437, so it cannot be kept on a menu screen"},
        {"a character whose byte terminals act on", "a◙", 1, 1,
         "the character \"◙\" is CP437's byte 0x0A, which terminals act on, so it cannot be kept "
         "on a menu screen"},
        {"a Ctrl-Z's character", "→", 0, 1,
         "the character \"→\" is CP437's byte 0x1A, which terminals act on, so it cannot be kept "
         "on a menu screen"},
        {"CP437 bytes that are not UTF-8", "a\xC9\xCD\xBB", 1, 1,
         "the byte 0xC9 is not UTF-8 text (art saved as CP437 needs no --utf8)"},
        {"a sequence cut by the end", "ab\xE2\x95", 2, 1,
         "the byte 0xE2 is not UTF-8 text (art saved as CP437 needs no --utf8)"},
        {"a refusal after decoding stands at its offset in the file", "é═" + crlf + csi("1;20r"), 7,
         2, "a scroll region (ESC[1;20r) cannot be kept on a menu screen"},
        {"a host code after a character of two bytes", "é@CLS", 2, 1,
         "the text \"@CLS\" would be read as a code of the host's"},
    };
    for (const Case& c : cases) {
        ConvertOptions utf8;
        // Without this the bytes would be read as CP437, in which the bytes of UTF-8 box
        // characters are ordinary glyphs, and the art would be converted and not refused.
        utf8.utf8 = true;
        const Converted converted = convert_art(c.art, utf8);
        EXPECT_TRUE(converted.refused) << c.name;
        EXPECT_EQ(converted.offset, c.offset) << c.name;
        EXPECT_EQ(converted.line, c.line) << c.name;
        EXPECT_EQ(converted.reason, c.reason) << c.name;
    }
}

// Where `name` is found on PATH, or empty.
std::string program_on_path(const std::string& name) {
    // The result is a null pointer when the variable is not set. The next line turns that into an
    // empty string, since a std::string must not be made from null.
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "";
    // Goes from colon to colon. For "/bin:/usr/bin", 13 characters long, `at` is 0, then 5, then
    // 14, which is past the size and ends the loop.
    for (std::size_t at = 0; at <= folders.size();) {
        std::size_t end = folders.find(':', at);
        // The last folder has no colon behind it. If `end` stayed npos, `end + 1` would wrap to 0
        // and the search would start over without end.
        if (end == std::string::npos) end = folders.size();
        const std::string candidate = folders.substr(at, end - at) + "/" + name;
        // An empty entry, as in "a::b", is passed over: joined with "/" it would name a program in
        // the root folder. The first match wins, as it does in a shell.
        if (end > at && access(candidate.c_str(), X_OK) == 0) return candidate;
        at = end + 1;
    }
    // The caller takes the empty string as "not installed" and skips its test, so a machine
    // without the program does not fail.
    return {};
}

// Pieces of art that use each cursor move the headers draw, with the picture each leaves.
struct MovingPiece {
    // Shown with each failed check, to tell which drawing went wrong.
    const char* name;
    // No expected header goes with it: the art is its own measure, drawn directly and then through
    // its headers.
    std::string art;
};

// In the second piece the cursor stands in column 5 of row 2 after the blocks; up and back 3 bring
// it to row 1, column 2, so "Hi" covers the second and third of four blue cells. These pieces also
// go to an outside renderer, so a new one must keep to sequences which that renderer knows, and
// leave out the bright colours 90-97 and 100-107.
std::vector<MovingPiece> moving_pieces() {
    return {
        {"a box drawn by positioning the cursor",
         csi("2J") + csi("1;1H") + box_top.substr(0, 2) + "\xCD" + box_top.substr(2) + csi("2;1H") +
             "\xBA" + csi("2;4H") + "\xBA" + csi("3;1H") + "\xC8\xCD\xCD\xBC" + csi("4;1H")},
        {"text put on coloured blocks by going up and back",
         csi("44m") + "    " + crlf + "    " + csi("0m") + csi("A") + csi("3D") + csi("1;33;44m") +
             "Hi" + csi("0m") + csi("B") + crlf},
        {"a mark put back where the cursor was saved", "Title" + csi("s") + crlf + csi("31m") +
                                                           "----" + csi("u") + csi("32m") + "!" +
                                                           csi("0m") + csi("2B")},
        {"positions with f and erasing at the ends of lines",
         csi("3;10f") + "x" + csi("K") + csi("1;1f") + "y" + csi("K") + csi("5;1H")},
        {"a screen cleared after drawing", "junk" + crlf + "more" + csi("2J") + "clean" + crlf},
        {"going down past the drawn rows", "ab" + csi("2B") + "x"},
        {"colours, blinking and bold under a move back up",
         csi("0;1;33;44m") + " Hi " + csi("5;31m") + " blink " + csi("0;36m") + shade + "\xB1\xB2" +
             csi("1;37;41m") + "*" + csi("0m") + csi("A") + csi("2D") + csi("1;32m") + "x" +
             csi("0m") + crlf},
    };
}

// The options are left at their defaults, so blinking stays blinking here; the renderer test takes
// the same pieces in iCE mode.
TEST(Convert, CursorMovesShowOnTheScreenAsTheArtDrawsThem) {
    for (const MovingPiece& piece : moving_pieces()) expect_same_screen(piece.name, piece.art, {});
}

// Art with full 80-column rows, each drawn alike by terminals that wrap at once and those
// that wait: its rows are placed by moves to a row's first column, or run on by wrapping.
std::vector<MovingPiece> full_row_pieces() {
    // Exactly as wide as the screen, like `b`. One character fewer and no row would be full, so
    // none of these pieces would test the wrap.
    const std::string a(80, 'a');
    const std::string b(80, 'b');
    // 78 cells, which with a corner at either end make a full row of 80.
    const std::string rule(78, '\xCD');
    return {
        {"full rows placed by moves", csi("1;1H") + a + csi("2;1H") + b + csi("3;1H") + "c"},
        {"full rows that wrap into each other", a + b + "c"},
        {"a blank row after a full row", csi("1;1H") + a + csi("3;1H") + "c" + csi("4;1H")},
        {"a blank row after a full coloured row",
         csi("1;44m") + a + csi("0m") + csi("3;1H") + csi("31m") + "c" + csi("0m") + csi("4;1H")},
        {"a box of full rows drawn with moves", csi("1;1H") + "\xC9" + rule + "\xBB" + csi("2;1H") +
                                                    "\xBA" + csi("2;80H") + "\xBA" + csi("3;1H") +
                                                    "\xBA" + csi("3;80H") + "\xBA" + csi("4;1H") +
                                                    "\xC8" + rule + "\xBC" + csi("5;1H")},
        {"a coloured box of full rows, the cursor left on its last row",
         csi("1;34m") + csi("1;1H") + "\xDA" + std::string(78, '\xC4') + "\xBF" + csi("2;1H") +
             "\xB3" + csi("2;80H") + "\xB3" + csi("3;1H") + "\xC0" + std::string(78, '\xC4') +
             "\xD9" + csi("0m")},
    };
}

// A header has one text for both kinds of terminal, so it can only be right for art that looks the
// same on both. That is established for each piece first, before its headers are judged.
TEST(Convert, FullRowsDrawAlikeOnTerminalsThatWrapAtOnceAndThoseThatWait) {
    for (const MovingPiece& piece : full_row_pieces()) {
        // The art itself draws alike on both, so its picture is the one picture to show.
        EXPECT_EQ(screen_difference(art_screen(piece.art, Wrap::waiting),
                                    art_screen(piece.art, Wrap::at_once)),
                  "")
            << piece.name;
        // Runs even if the check above failed, so that a piece unsuited to this test still shows
        // how its headers are drawn.
        expect_same_screen(piece.name, piece.art, {});
    }
}

// The colour header, drawn by an independent ANSI renderer as the host's codes, is the art's
// final picture pixel for pixel: the two PNG files it makes are the same bytes. Both are
// drawn with iCE colours, where the renderer shows a background of 8 and up as one colour
// in ANSI and in the host's codes alike. (harbour.ans is left to the grid: the renderer
// knows neither the bright colours 90-97 and 100-107 nor an empty first parameter.)
TEST(Convert, AnAnsiRendererDrawsTheColourHeaderAsTheArt) {
    // The other tests draw with this project's own screen model, and a mistake shared by that
    // model and the converter would not show there. A program from outside has no part in it.
    const std::string ansilove = program_on_path("ansilove");
    if (ansilove.empty())
        GTEST_SKIP() << "ansilove, the independent ANSI renderer, is not installed";
    std::vector<MovingPiece> pieces = moving_pieces();
    // The vector returned by the call lives until the loop ends, and nobody else uses it, so its
    // pieces can be moved out and not copied.
    for (MovingPiece& piece : full_row_pieces()) pieces.push_back(std::move(piece));
    for (const MovingPiece& piece : pieces) {
        ConvertOptions options;
        // Sets the converter to the same mode as the -i given to both runs of the renderer.
        options.ice = true;
        options.pause = false;  // the renderer does not know the host's pause
        const Converted converted = convert_art(piece.art, options);
        ASSERT_FALSE(converted.refused) << piece.name << ": " << converted.reason;
        // A new folder for each piece, so a picture left by the piece before cannot be taken for
        // this one's.
        TempFolder folder;
        write_bytes(folder / "ART.ANS", piece.art);
        write_bytes(folder / "HEADER", converted.colour);
        const RunResult art =
            run_program(ansilove, {"-q", "-i", "-o", folder / "ART.png", folder / "ART.ANS"});
        // HEADER has no extension to tell its kind, and its colours are host codes and not escape
        // sequences, so the type is named with -t.
        const RunResult header = run_program(
            ansilove, {"-q", "-i", "-t", "pcb", "-o", folder / "HEADER.png", folder / "HEADER"});
        // Both runs must have succeeded before the pictures count: two failed runs could leave
        // nothing behind, and nothing equals nothing.
        ASSERT_EQ(art.status, 0) << piece.name << ": " << art.errors;
        ASSERT_EQ(header.status, 0) << piece.name << ": " << header.errors;
        // Compared inside EXPECT_TRUE and not with EXPECT_EQ, which would print both PNG files'
        // bytes on a mismatch.
        EXPECT_TRUE(read_bytes(folder / "ART.png") == read_bytes(folder / "HEADER.png"))
            << piece.name;
    }
}

// One run of the program in a folder of its own: what it is given, what it must print and return,
// and what it must leave.
struct CommandCase {
    // The row's name, the arguments, the exit status, and the texts expected on standard output
    // and standard error, in that order.
    CommandRow run;
    // A content of "(folder)" asks for a directory with that name and not for a file.
    std::map<std::string, std::string> before;  // the folder's files before the run
    // The input files have to be listed as well, with their old bytes. This is how a changed input
    // or a leftover temporary file makes a case fail.
    std::map<std::string, std::string> after;   // every file in the folder after it
};

// Gives a folder in the form that the cases are written in, so the two maps can be compared
// directly. A directory has no bytes to read, so the marker stands for it, the same one that
// `before` uses.
std::map<std::string, std::string> folder_files(const TempFolder& folder) {
    std::map<std::string, std::string> files;
    for (const std::string& name : folder_names(folder.path))
        files[name] = std::filesystem::is_directory(folder / name) ? "(folder)"
                                                                   : read_bytes(folder / name);
    return files;
}

// Status 0 means that the headers were written, even when remarks went to standard error. Status 1
// is a refusal and 2 a wrong command line, and in these rows both leave the folder as it was, with
// old headers in place.
TEST(ConvertCommand, WritesThePairOrNothing) {
    // Ends with Ctrl-Z and a record without the iCE flag, as art files do, so the plain and colour
    // headers below also show that neither reaches them.
    const std::string art = csi("1;33;44m") + "Hi" + csi("0m") + crlf + ctrl_z + sauce(0);
    const std::string plain = "Hi" + crlf + pause;
    // The reset before the line end gets no code of its own, because no character follows it; the
    // "@X07" after the line end is the one that closes the header.
    const std::string colour = "@X07@X1EHi\r\n@X07" + pause;
    const std::string bad = "ab" + crlf + csi("1;20r");
    // Five modes, all of which must be named in the remark in the order they stand in the art. One
    // of them comes after the text, so reading only the start would miss it.
    const std::string modes = csi("?7h") + csi("?25l") + csi("?33h") + csi("=7h") + "Hi" +
                              csi("?25h") + crlf;
    // The red is a background and becomes 4, not a bright one, since 8 and up would blink on the
    // host. The yellow stays in force as foreground, so "R" gets "@X4E" and then "G" gets "@X42".
    const std::string rgb = csi("38;2;255;255;0m") + "Y" + csi("48;5;196m") + "R" +
                            csi("38;5;46m") + "G" + csi("0m") + crlf;
    // Blinking on blue is background 1 plus 8, which gives "@X97". Four cases use it and expect
    // that same header whichever way iCE is asked for, or not at all; what differs is whether the
    // remark about blinking is printed.
    const std::string ice = csi("5;44m") + "X" + csi("0m");
    // Each row has its line end, so the prompt goes to the row after the last: 25 rows need 26,
    // one more than the screen shows, and 24 rows need exactly 25.
    const auto rows = [](int count) {
        std::string text;
        for (int row = 1; row <= count; ++row) text += "row " + std::to_string(row) + "\r\n";
        return text;
    };
    // Goes to standard error after a message when the command line is wrong, and to standard
    // output as the start of the help.
    const std::string usage =
        "usage: qdxtool convert [--ice] [--utf8] [--colour-only] [--no-pause] [--force] ART.ANS OUT\n";
    const std::string help =
        usage +
        "  --ice          read the art in iCE mode, whatever its SAUCE record says\n"
        "  --utf8         read the art's text as UTF-8, as today's editors save it, not CP437\n"
        "  --colour-only  write only OUT, with the colour codes: the compact layout's header\n"
        "  --no-pause     end neither header with @MORE, for one followed by a pause of its own\n"
        "  --force        replace headers that exist\n";
    // The rows with an old HDR or HDRG show that both headers are looked at before either is
    // written: with only HDRG in the way, no HDR may appear. The row that names ART.ANS twice
    // shows that --force does not lift the protection of the input.
    const CommandCase cases[] = {
        {{"writes the pair", {"convert", "ART.ANS", "HDR"}, 0, "Wrote HDR and HDRG\n", ""},
         {{"ART.ANS", art}},
         {{"ART.ANS", art}, {"HDR", plain}, {"HDRG", colour}}},
        {{"--no-pause leaves the pause out",
          {"convert", "--no-pause", "ART.ANS", "HDR"},
          0,
          "Wrote HDR and HDRG\n",
          ""},
         {{"ART.ANS", art}},
         {{"ART.ANS", art}, {"HDR", "Hi" + crlf}, {"HDRG", "@X07@X1EHi\r\n@X07"}}},
        {{"--colour-only writes the colour header alone",
          {"convert", "--colour-only", "ART.ANS", "HDR"},
          0,
          "Wrote HDR\n",
          ""},
         {{"ART.ANS", art}},
         {{"ART.ANS", art}, {"HDR", colour}}},
        {{"--ice after the names",
          {"convert", "ART.ANS", "HDR", "--ice", "--colour-only"},
          0,
          "Wrote HDR\n",
          ""},
         {{"ART.ANS", art}},
         {{"ART.ANS", art}, {"HDR", colour}}},
        {{"an existing colour header is kept",
          {"convert", "ART.ANS", "HDR"},
          1,
          "",
          "qdxtool convert: HDRG: exists; --force replaces it, nothing was written\n"},
         {{"ART.ANS", art}, {"HDRG", "old"}},
         {{"ART.ANS", art}, {"HDRG", "old"}}},
        {{"an existing plain header is kept",
          {"convert", "ART.ANS", "HDR"},
          1,
          "",
          "qdxtool convert: HDR: exists; --force replaces it, nothing was written\n"},
         {{"ART.ANS", art}, {"HDR", "old"}},
         {{"ART.ANS", art}, {"HDR", "old"}}},
        {{"--force replaces both",
          {"convert", "--force", "ART.ANS", "HDR"},
          0,
          "Wrote HDR and HDRG\n",
          ""},
         {{"ART.ANS", art}, {"HDR", "old"}, {"HDRG", "old"}},
         {{"ART.ANS", art}, {"HDR", plain}, {"HDRG", colour}}},
        {{"--force never writes over the art",
          {"convert", "--force", "--colour-only", "ART.ANS", "ART.ANS"},
          1,
          "",
          "qdxtool convert: ART.ANS: is the art file itself; nothing was written\n"},
         {{"ART.ANS", art}},
         {{"ART.ANS", art}}},
        {{"--utf8 reads the art's text as UTF-8",
          {"convert", "--utf8", "U.ANS", "HDR"},
          0,
          "Wrote HDR and HDRG\n",
          ""},
         {{"U.ANS", "╔═╗ é"}},
         {{"U.ANS", "╔═╗ é"},
          {"HDR", "\xC9\xCD\xBB \x82" + pause},
          {"HDRG", start + "\xC9\xCD\xBB \x82" + start + pause}}},
        {{"refused art writes nothing",
          {"convert", "--force", "BAD.ANS", "HDR"},
          1,
          "",
          "qdxtool convert: BAD.ANS: offset 4, line 2: a scroll region (ESC[1;20r) cannot be kept on a "
          "menu screen\n"},
         {{"BAD.ANS", bad}, {"HDR", "old"}},
         {{"BAD.ANS", bad}, {"HDR", "old"}}},
        {{"a missing art file",
          {"convert", "NONE.ANS", "HDR"},
          1,
          "",
          "qdxtool convert: cannot read NONE.ANS: No such file or directory\n"},
         {},
         {}},
        {{"a folder that does not exist",
          {"convert", "ART.ANS", "NODIR/HDR"},
          1,
          "",
          "qdxtool convert: cannot write NODIR/HDR: the folder NODIR does not exist\n"},
         {{"ART.ANS", art}},
         {{"ART.ANS", art}}},
        {{"a folder where the colour header goes",
          {"convert", "--force", "ART.ANS", "HDR"},
          1,
          "",
          "qdxtool convert: HDRG: is a folder; nothing was written\n"},
         {{"ART.ANS", art}, {"HDRG", "(folder)"}},
         {{"ART.ANS", art}, {"HDRG", "(folder)"}}},
        {{"modes that change no picture are left out, and said",
          {"convert", "MODES.ANS", "HDR"},
          0,
          "Wrote HDR and HDRG\n",
          "qdxtool convert: MODES.ANS: left out the screen modes ESC[?7h, ESC[?25l, ESC[?33h, "
          "ESC[=7h and ESC[?25h, which change no picture; the headers hold none of them\n"},
         {{"MODES.ANS", modes}},
         {{"MODES.ANS", modes}, {"HDR", "Hi" + crlf + pause}, {"HDRG", "@X07Hi\r\n@X07" + pause}}},
        {{"colours of 24 bits and of 256 are drawn in the nearest PC colours, and counted",
          {"convert", "RGB.ANS", "HDR"},
          0,
          "Wrote HDR and HDRG\n",
          "qdxtool convert: RGB.ANS: drew 3 colours of 256 or of 24 bits (ESC[38;5;Nm, "
          "ESC[48;2;R;G;Bm) in the nearest of the sixteen PC colours, a background in the nearest "
          "of the eight that do not blink\n"},
         {{"RGB.ANS", rgb}},
         {{"RGB.ANS", rgb},
          {"HDR", "YRG" + crlf + pause},
          {"HDRG", "@X07@X0EY@X4ER@X42G\r\n@X07" + pause}}},
        {{"UTF-8 art without --utf8 is converted as CP437, and --utf8 is named",
          {"convert", "UTF8.ANS", "HDR"},
          0,
          "Wrote HDR and HDRG\n",
          "qdxtool convert: UTF8.ANS: the art's bytes read as UTF-8 text of box and block "
          "characters (\"\u2554\" at offset 0), which callers see as the CP437 characters "
          "\"\u0393\u00F2\u00F6\"; if it was saved as UTF-8, convert it with --utf8\n"},
         {{"UTF8.ANS", "\u2554\u2550\u2557" + crlf}},
         {{"UTF8.ANS", "\u2554\u2550\u2557" + crlf},
          {"HDR", "\u2554\u2550\u2557" + crlf + pause},
          {"HDRG", "@X07\u2554\u2550\u2557\r\n@X07" + pause}}},
        {{"art of 25 rows and a line end is a row taller than a caller's screen",
          {"convert", "TALL.ANS", "HDR"},
          0,
          "Wrote HDR and HDRG\n",
          "qdxtool convert: TALL.ANS: the header takes 26 rows with its pause's prompt, and a "
          "caller's screen shows 25: its first row scrolls away before a caller can read it; make "
          "it shorter (its row 25 ended without a line end takes the prompt), or put an @MORE in "
          "it\n"},
         {{"TALL.ANS", rows(25)}},
         {{"TALL.ANS", rows(25)},
          {"HDR", rows(25) + pause},
          {"HDRG", "@X07" + rows(25) + "@X07" + pause}}},
        {{"art of 24 rows and a line end fits a caller's screen",
          {"convert", "FITS.ANS", "HDR"},
          0,
          "Wrote HDR and HDRG\n",
          ""},
         {{"FITS.ANS", rows(24)}},
         {{"FITS.ANS", rows(24)},
          {"HDR", rows(24) + pause},
          {"HDRG", "@X07" + rows(24) + "@X07" + pause}}},
        {{"bright backgrounds by --ice are said to blink on the host",
          {"convert", "--ice", "--colour-only", "ICE.ANS", "HDR"},
          0,
          "Wrote HDR\n",
          "qdxtool convert: ICE.ANS: the art uses bright backgrounds (iCE colours), which the host "
          "shows as blinking text on a dark background\n"},
         {{"ICE.ANS", ice}},
         {{"ICE.ANS", ice}, {"HDR", "@X07@X97X@X07" + pause}}},
        {{"bright backgrounds by the SAUCE flag too",
          {"convert", "--colour-only", "ICE.ANS", "HDR"},
          0,
          "Wrote HDR\n",
          "qdxtool convert: ICE.ANS: the art uses bright backgrounds (iCE colours), which the host "
          "shows as blinking text on a dark background\n"},
         {{"ICE.ANS", ice + ctrl_z + sauce(1)}},
         {{"ICE.ANS", ice + ctrl_z + sauce(1)}, {"HDR", "@X07@X97X@X07" + pause}}},
        {{"bright backgrounds asked for by ESC[?33h",
          {"convert", "--colour-only", "ICE.ANS", "HDR"},
          0,
          "Wrote HDR\n",
          "qdxtool convert: ICE.ANS: left out the screen mode ESC[?33h, which changes no picture; "
          "the headers hold no trace of it\n"
          "qdxtool convert: ICE.ANS: the art uses bright backgrounds (iCE colours), which the host "
          "shows as blinking text on a dark background\n"},
         {{"ICE.ANS", csi("?33h") + ice}},
         {{"ICE.ANS", csi("?33h") + ice}, {"HDR", "@X07@X97X@X07" + pause}}},
        {{"blinking without iCE is what the art meant",
          {"convert", "--colour-only", "ICE.ANS", "HDR"},
          0,
          "Wrote HDR\n",
          ""},
         {{"ICE.ANS", ice}},
         {{"ICE.ANS", ice}, {"HDR", "@X07@X97X@X07" + pause}}},
        {{"--help", {"convert", "--help"}, 0, help, ""}, {}, {}},
        {{"one name",
          {"convert", "ART.ANS"},
          2,
          "",
          "qdxtool convert: takes exactly two names, ART.ANS and OUT\n" + usage},
         {{"ART.ANS", art}},
         {{"ART.ANS", art}}},
        {{"three names",
          {"convert", "ART.ANS", "HDR", "MORE"},
          2,
          "",
          "qdxtool convert: takes exactly two names, ART.ANS and OUT\n" + usage},
         {{"ART.ANS", art}},
         {{"ART.ANS", art}}},
        {{"an unknown option",
          {"convert", "--bright", "ART.ANS", "HDR"},
          2,
          "",
          "qdxtool convert: unknown option '--bright'\n" + usage},
         {{"ART.ANS", art}},
         {{"ART.ANS", art}}},
    };
    for (const CommandCase& c : cases) {
        TempFolder folder;
        for (const auto& [name, bytes] : c.before) {
            // The marker is told apart by its text alone, so no case can have a file whose bytes
            // are "(folder)".
            if (bytes == "(folder)") std::filesystem::create_directory(folder / name);
            else write_bytes(folder / name, bytes);
        }
        // Runs inside the folder, so the cases can use bare names and the messages can be compared
        // without a temporary path in them.
        expect_row(qdxtool_program(), c.run, in_folder(folder.path));
        std::map<std::string, std::string> after = folder_files(folder);
        // Compares the complete folder and not just the headers, after failed runs as well as
        // successful ones.
        EXPECT_EQ(after, c.after) << c.run.name;
    }
}

// A pipe (or a device) where a header goes would take the bytes and keep none that qdx
// reads back, and writing into a pipe waits for a reader: it is refused before anything is
// written, with or without --force, and a link is followed to what it names.
TEST(ConvertCommand, RefusesAHeaderThatIsNotARegularFile) {
    if (testing_windows_build()) GTEST_SKIP() << "named pipes in a folder are POSIX ones";
    const std::string art = "Hi" + crlf;
    // The end of the message shared by all the cases; the name of the header that is at fault goes
    // in front of it.
    const std::string why = ": not a regular file (qdx reads only regular files as headers); "
                            "nothing was written\n";
    // Has no map of what should be there afterwards, since each of these runs must leave the
    // folder unchanged.
    struct PipeCase {
        CommandRow run;
        std::map<std::string, std::string> before;  // "fifo", "link to NAME" or bytes
    };
    // In the case without --force the expected message is that of the kind of file and not
    // "exists; --force replaces it", because forcing would not help. With the pipe at HDRG, no HDR
    // may be left either.
    const PipeCase cases[] = {
        {{"a pipe at the plain header",
          {"convert", "--force", "ART.ANS", "HDR"},
          1,
          "",
          "qdxtool convert: HDR" + why},
         {{"HDR", "fifo"}}},
        {{"a pipe at the colour header",
          {"convert", "--force", "ART.ANS", "HDR"},
          1,
          "",
          "qdxtool convert: HDRG" + why},
         {{"HDRG", "fifo"}}},
        {{"a pipe without --force",
          {"convert", "ART.ANS", "HDR"},
          1,
          "",
          "qdxtool convert: HDR" + why},
         {{"HDR", "fifo"}}},
        {{"a pipe as the one colour-only header",
          {"convert", "--force", "--colour-only", "ART.ANS", "HDR"},
          1,
          "",
          "qdxtool convert: HDR" + why},
         {{"HDR", "fifo"}}},
        {{"a link to a pipe",
          {"convert", "--force", "ART.ANS", "HDR"},
          1,
          "",
          "qdxtool convert: HDRG" + why},
         {{"PIPE", "fifo"}, {"HDRG", "link to PIPE"}}},
    };
    for (const PipeCase& c : cases) {
        TempFolder folder;
        // A copy, because the cases are constant and each needs the art file added. It is also
        // what the folder is compared with after the run.
        std::map<std::string, std::string> before = c.before;
        before["ART.ANS"] = art;
        // The map hands out the names in sorted order, so the link HDRG is made before the PIPE it
        // names; a symbolic link can be made before its target exists. "link to " has 8
        // characters, so cutting those off "link to PIPE" leaves the target's name.
        for (const auto& [name, kind] : before) {
            const std::string path = folder / name;
            if (kind == "fifo") ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << c.run.name;
            else if (kind.starts_with("link to "))
                ASSERT_EQ(symlink(kind.substr(8).c_str(), path.c_str()), 0) << c.run.name;
            else write_bytes(path, kind);
        }
        expect_row(qdxtool_program(), c.run, in_folder(folder.path));
        // The contents must come back in the words used by the cases, "fifo" and "link to NAME".
        // `folder_files` does not fit here: it would follow the link and hand pipes to
        // `read_bytes`, and opening a pipe for reading normally waits for a writer.
        EXPECT_EQ(folder_contents(folder.path), before) << c.run.name;
    }
}

// The colour header's new file cannot be begun (it links into a folder that is not there)
// after the plain one's was: the plain one's new file goes too, and nothing is left.
TEST(ConvertCommand, AColourHeaderThatCannotBeBegunLeavesNoPlainOneBehind) {
    if (testing_windows_build()) GTEST_SKIP() << "symbolic links are POSIX ones here";
    TempFolder folder;
    write_bytes(folder / "ART.ANS", "Hi" + crlf);
    // The link itself can be made although its target's folder is missing, so HDRG lies in a
    // folder that does exist and the failure comes only when the target is to be opened. Hence the
    // system's own message, and not the one about a missing folder that NODIR/HDR gets.
    ASSERT_EQ(symlink("NODIR/HDRG", (folder / "HDRG").c_str()), 0);
    expect_row(qdxtool_program(),
               {"a colour header linking into a missing folder",
                {"convert", "--force", "ART.ANS", "HDR"},
                1,
                "",
                "qdxtool convert: cannot write HDRG: No such file or directory\n"},
               in_folder(folder.path));
    // Only the names count: the link must still be there, and neither HDR nor a temporary file
    // begun for it may remain.
    EXPECT_EQ(folder_names(folder.path), (std::vector<std::string>{"ART.ANS", "HDRG"}));
}

}  // namespace
