// The one reader of ANSI art (.ANS files): CP437 characters with ANSI control sequences
// (ESC [ parameters final) for colour and cursor movement. The converter and the ANSI
// screen model both read art through it.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

enum class AnsiKind {
    character,         // one CP437 byte shown as its character
    line_end,          // LF, with any CRs before it
    carriage_return,   // a CR no LF follows: back to the line's first column
    backspace,         // BS: one column back
    tab,               // HT: on to the next tab stop, every 8 columns
    terminal_control,  // a byte below 0x20 that terminals act on, not draw: BEL, VT, FF, ...
    control,           // ESC [ parameters intermediates final
    bad_escape,        // an ESC that starts no complete control sequence
};

struct AnsiCode {
    AnsiKind kind = AnsiKind::character;
    std::size_t length = 1;       // bytes of the art it takes, from where it starts
    std::string_view parameters;  // control: the bytes between "ESC [" and the final byte
    char final = 0;               // control: its final byte ('m' colour, 'C' forward, ...)
};

// The code or character that starts at `at` (< art.size()).
AnsiCode read_ansi_code(std::string_view art, std::size_t at);

// The name of a byte below 0x20 that terminals act on rather than draw as its CP437 glyph
// ("a bell"), or nullptr for a glyph. NUL, BS, HT, LF, CR, Ctrl-Z and ESC have kinds of
// their own and are not named here.
const char* terminal_control_name(unsigned char byte);

// The numbers of a control sequence, "1;;33" giving 1, 0, 33 and "" one 0; false when a
// parameter is not digits (a private form such as "?7"). Numbers stop at 9999.
bool ansi_numbers(std::string_view parameters, std::vector<unsigned>& numbers);

// The PC's eight colours (black, blue, green, cyan, red, magenta, brown, light grey) and
// ANSI's (black, red, green, yellow, blue, magenta, cyan, white) differ in that blue
// swaps with red and cyan with brown, so one table takes either order to the other.
constexpr unsigned pc_ansi_swap[8] = {0, 4, 2, 6, 1, 5, 3, 7};
static_assert([] {
    for (unsigned c = 0; c < 8; ++c)
        if (pc_ansi_swap[pc_ansi_swap[c]] != c) return false;
    return true;
}());

// The PC colour (0 to 7) of an ANSI colour number (0 to 7), and back.
constexpr unsigned pc_of_ansi(unsigned ansi) { return pc_ansi_swap[ansi & 7]; }
constexpr unsigned ansi_of_pc(unsigned pc) { return pc_ansi_swap[pc & 7]; }

// The colours Select Graphic Rendition (ESC [ ... m) sets.
struct AnsiPen {
    unsigned foreground = 7;  // 0 to 15 in the PC's order; 8 and up from 90-97
    unsigned background = 0;  // 0 to 15 in the PC's order; 8 and up from 100-107
    bool bold = false;        // 1: the foreground is bright
    bool blink = false;       // 5: the background's high bit
};

// The PC text attribute the pen draws with, background in the high nibble.
unsigned pen_attribute(const AnsiPen& pen);

// The PC colour nearest to red, green and blue (0 to 255 each) among the first `colours`
// (16, or the 8 dark ones a background shows without blinking), by the VGA's palette.
unsigned nearest_pc_colour(unsigned red, unsigned green, unsigned blue, unsigned colours);

// Applies one ESC [ ... m. A number it does not know stops it: false, with `unknown` set
// and the pen changed by the numbers before. A colour of 256 (38;5;N, 48;5;N) or of 24
// bits (38;2;R;G;B, 48;2;R;G;B) is taken as the nearest PC colour, a background as the
// nearest of the eight that do not blink, and counted in `mapped`.
bool apply_sgr(AnsiPen& pen, const std::vector<unsigned>& numbers, unsigned& unknown,
               unsigned& mapped);
