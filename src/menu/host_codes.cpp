/*
 * Splits a menu file into host codes, line ends and single characters, one per call. The caller
 * moves on by the returned length, which is at least 1, so a walk always advances. Anything
 * malformed or cut short falls through to a plain character. A colour code's attribute can then go
 * to cell_colour, which splits it into what a screen shows.
 */
#include "menu/host_codes.hpp"

namespace {

constexpr char escape_byte = '\x1B';

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// A word cut off by the end of the text does not match; `at` must not lie past the end, or compare
// throws.
bool starts(std::string_view text, std::size_t at, std::string_view word) {
    return text.compare(at, word.size(), word) == 0;
}

// Length of the ANSI control sequence at `at` (ESC [ parameters intermediates final),
// or 0 when what follows the ESC is not one.
std::size_t control_sequence_length(std::string_view text, std::size_t at) {
    // For ESC "[1;31m" the scan starts at the "1", stops at the final "m" and gives a length of 7.
    if (at + 1 >= text.size() || text[at + 1] != '[') return 0;
    std::size_t end = at + 2;
    while (end < text.size() && text[end] >= 0x30 && text[end] <= 0x3F) ++end;
    while (end < text.size() && text[end] >= 0x20 && text[end] <= 0x2F) ++end;
    if (end >= text.size() || text[end] < 0x40 || text[end] > 0x7E) return 0;
    return end + 1 - at;
}

}  // namespace

HostCode read_host_code(std::string_view menu, std::size_t at) {
    char byte = menu[at];
    // Tested before the lone CR, or one line end would be read as two codes.
    if (byte == '\r' && at + 1 < menu.size() && menu[at + 1] == '\n')
        return {HostCodeKind::line_end, 2, 0};
    if (byte == '\n') return {HostCodeKind::line_end, 1, 0};
    if (byte == '\r') return {HostCodeKind::carriage_return, 1, 0};
    if (byte == escape_byte) {
        std::size_t length = control_sequence_length(menu, at);
        if (length > 0) return {HostCodeKind::escape, length, 0};
    }
    if (byte == '@') {
        // "@X1F" gives 1 * 16 + 15 = 31. With a bad or missing digit the "@" is read as a
        // character.
        if (starts(menu, at, "@X") && at + 3 < menu.size()) {
            int background = hex_digit(menu[at + 2]);
            int foreground = hex_digit(menu[at + 3]);
            if (background >= 0 && foreground >= 0)
                return {HostCodeKind::colour, 4,
                        static_cast<unsigned>(background * 16 + foreground)};
        }
        if (starts(menu, at, "@CLS")) return {HostCodeKind::clear, 4, 0};
        if (starts(menu, at, "@MORE")) return {HostCodeKind::more, 5, 0};
    }
    return {HostCodeKind::character, 1, 0};
}

CellColour cell_colour(unsigned attribute, bool ice) {
    CellColour colour;
    colour.foreground = attribute & 0x0F;
    colour.background = attribute >> 4 & 0x0F;
    // 0x9E has background 9: it becomes 1 with blink, or stays 9 in iCE mode.
    if (!ice && colour.background >= 8) {
        colour.background -= 8;
        colour.blink = true;
    }
    return colour;
}
