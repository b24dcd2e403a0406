/*
 * Walks a menu byte by byte and appends what a terminal would show: colour codes and ANSI
 * sequences are passed on, translated or dropped, line ends become LF, and other bytes turn into
 * UTF-8 through cp437_glyph. ShowPosition carries the place and the colour state between calls, so
 * a caller can stop at "@MORE" and go on with the same position. show_menu is one run without
 * stops.
 */
#include "tools/show.hpp"

#include "tools/cp437.hpp"

namespace {

constexpr char escape = '\x1B';

// The ANSI colour numbers of the PC's eight colours, in the PC's order
// (black, blue, green, cyan, red, magenta, brown, light grey).
constexpr unsigned ansi_of_pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool starts(std::string_view text, std::size_t at, std::string_view word) {
    // compare clips at the end of the text, so a cut-off word simply does not match. `at` must not
    // lie beyond the end, or compare throws.
    return text.compare(at, word.size(), word) == 0;
}

// Length of the ANSI control sequence at `at` (ESC [ parameters intermediates final),
// or 0 when what follows the ESC is not one.
std::size_t control_sequence_length(std::string_view text, std::size_t at) {
    if (at + 1 >= text.size() || text[at + 1] != '[') return 0;
    // For ESC[0;31m at 0, `end` runs from 2 over the parameters to the "m" at 6, and the length is
    // 7.
    std::size_t end = at + 2;
    while (end < text.size() && text[end] >= 0x30 && text[end] <= 0x3F) ++end;
    while (end < text.size() && text[end] >= 0x20 && text[end] <= 0x2F) ++end;
    if (end >= text.size() || text[end] < 0x40 || text[end] > 0x7E) return 0;
    return end + 1 - at;
}

// The ANSI sequence for a PC text attribute (background in the high digit).
std::string ansi_colour(unsigned attribute) {
    unsigned foreground = attribute & 0x0F;
    unsigned background = attribute >> 4 & 0x0F;
    // Bit 8 of a digit selects the bright range. Attribute 0x1E has foreground 14, so 90 + 3 = 93,
    // and background 1, so 40 + 4 = 44: ESC[0;93;44m. The leading 0 clears earlier attributes.
    unsigned fg = (foreground & 8 ? 90 : 30) + ansi_of_pc[foreground & 7];
    unsigned bg = (background & 8 ? 100 : 40) + ansi_of_pc[background & 7];
    return "\x1B[0;" + std::to_string(fg) + ";" + std::to_string(bg) + "m";
}

}  // namespace

const std::string_view clear_marker =
    "\u2500\u2500\u2500\u2500 new screen \u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500"
    "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500"
    "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500"
    "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500"
    "\u2500\u2500\u2500\u2500\u2500\n";
const std::string_view more_marker = "\u2500\u2500\u2500\u2500 more \u2500\u2500\u2500\u2500";

ShowStop show_until_pause(std::string_view menu, ShowPosition& position, const ShowOptions& options,
                          std::string& out) {
    std::size_t& at = position.at;
    while (at < menu.size()) {
        char byte = menu[at];
        if (byte == '\r' && at + 1 < menu.size() && menu[at + 1] == '\n') {
            out.push_back('\n');
            at += 2;
        } else if (byte == '\n' || byte == '\r') {
            out.push_back(byte);
            ++at;
        } else if (byte == escape && control_sequence_length(menu, at) > 0) {
            std::size_t length = control_sequence_length(menu, at);
            bool sets_colour = menu[at + length - 1] == 'm';
            // Without colour only sequences ending in "m" are dropped; others, such as cursor
            // moves, still go out.
            if (options.colour || !sets_colour) out.append(menu.substr(at, length));
            if (options.colour && sets_colour) position.coloured = true;
            at += length;
        } else if (starts(menu, at, "@X") && at + 3 < menu.size() && hex_digit(menu[at + 2]) >= 0 &&
                   hex_digit(menu[at + 3]) >= 0) {
            // "@X" without two hex digits does not get here: its "@" is shown as an ordinary
            // character. "@X1E" gives 1 * 16 + 14 = 0x1E.
            if (options.colour) {
                out += ansi_colour(static_cast<unsigned>(hex_digit(menu[at + 2]) * 16 +
                                                         hex_digit(menu[at + 3])));
                position.coloured = true;
            }
            at += 4;
        } else if (starts(menu, at, "@CLS")) {
            out += options.terminal ? std::string_view("\x1B[H\x1B[2J") : clear_marker;
            at += 4;
        } else if (starts(menu, at, "@MORE")) {
            at += 5;
            // `at` is already past the code, so the next call goes on behind it. No colour reset
            // is sent here; position.coloured keeps it due for the end.
            if (options.pause) return ShowStop::more;
            out += more_marker;
        } else {
            out += cp437_glyph(static_cast<unsigned char>(byte));
            ++at;
        }
    }
    if (position.coloured) {
        out += "\x1B[0m";
        // Cleared so that another call at the end does not send a second reset.
        position.coloured = false;
    }
    return ShowStop::end;
}

std::string show_menu(std::string_view menu, const ShowOptions& options) {
    ShowOptions once = options;
    // With pause off the only possible result is ShowStop::end, so it is not looked at below.
    once.pause = false;
    ShowPosition position;
    std::string out;
    show_until_pause(menu, position, once, out);
    return out;
}
