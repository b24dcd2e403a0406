#include "tests/support/ansi_screen.hpp"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The model reads the art its own way, not through convert's reader, so that the two
// are held against each other.

// Where the art ends: at the first Ctrl-Z, or where a SAUCE record of 128 bytes (and the
// "COMNT" block of 64-byte lines its byte 104 counts) begins.
std::size_t art_end(std::string_view file) {
    std::size_t end = file.size();
    if (file.size() >= 128 && file.substr(file.size() - 128, 5) == "SAUCE") {
        end = file.size() - 128;
        const std::size_t lines = static_cast<unsigned char>(file[end + 104]);
        const std::size_t block = 5 + 64 * lines;
        if (lines > 0 && end >= block && file.substr(end - block, 5) == "COMNT") end -= block;
    }
    return std::min(end, file.find('\x1A'));
}

// The pen of ESC [ ... m: the colours in ANSI's order, bold and blink.
struct Pen {
    unsigned foreground = 7;  // 0 to 7, or 8 to 15 from 90-97
    unsigned background = 0;  // 0 to 7, or 8 to 15 from 100-107
    bool bold = false;
    bool blink = false;
};

// ANSI's colour order (red before blue) as the PC's (blue before red), and back.
unsigned pc_colour(unsigned ansi) {
    constexpr unsigned pc[] = {0, 4, 2, 6, 1, 5, 3, 7};
    return pc[ansi & 7] | (ansi & 8);
}

// The PC attribute the pen draws with: the background in the high nibble.
unsigned attribute_of(const Pen& pen) {
    return (pc_colour(pen.background) | (pen.blink ? 8u : 0u)) << 4 | pc_colour(pen.foreground) |
           (pen.bold ? 8u : 0u);
}

// Sets the pen from the numbers of ESC [ ... m; false for one the model does not know.
bool set_pen(Pen& pen, const std::vector<unsigned>& numbers) {
    for (unsigned n : numbers) {
        if (n == 0) pen = Pen{};
        else if (n == 1) pen.bold = true;
        else if (n == 5) pen.blink = true;
        else if (n == 22) pen.bold = false;
        else if (n == 25) pen.blink = false;
        else if (n >= 30 && n <= 37) pen.foreground = n - 30;
        else if (n == 39) pen.foreground = 7;
        else if (n >= 40 && n <= 47) pen.background = n - 40;
        else if (n == 49) pen.background = 0;
        else if (n >= 90 && n <= 97) pen.foreground = n - 90 + 8;
        else if (n >= 100 && n <= 107) pen.background = n - 100 + 8;
        else return false;
    }
    return true;
}

// The numbers of a control's parameters, each at most 9999 ("" is one 0); false when
// they hold more than digits and ';'.
bool numbers_of(std::string_view parameters, std::vector<unsigned>& numbers) {
    numbers.assign(1, 0);
    for (char c : parameters) {
        if (c == ';') {
            numbers.push_back(0);
        } else if (c >= '0' && c <= '9') {
            numbers.back() = std::min(numbers.back() * 10 + static_cast<unsigned>(c - '0'), 9999u);
        } else {
            return false;
        }
    }
    return true;
}

// One ESC [ ... final.
struct Control {
    std::string_view parameters;
    char final = 0;
};

constexpr std::size_t last_column = screen_columns - 1;

// Forward within the row; a full row stays where it is.
void forward(Screen& screen, std::size_t count) {
    if (screen.column < screen_columns)
        screen.column = std::min(screen.column + count, last_column);
}

// Every cell becomes a blank of the present colour, and the cursor goes home.
void clear(Screen& screen) {
    screen.blank = {' ', screen.attribute};
    screen.rows.clear();
    screen.row = 0;
    screen.column = 0;
}

// The cells of `row` from `first` to `last` (both < screen_columns) become blanks of the
// present colour.
void blank_out(Screen& screen, std::size_t row, std::size_t first, std::size_t last) {
    for (std::size_t column = first; column <= last; ++column)
        cell_at(screen, row, column) = {' ', screen.attribute};
}

// Where a move starts: the cursor of a full row stands on its last column.
std::size_t column_of(const Screen& screen) { return std::min(screen.column, last_column); }

// The saved cursor of ESC[s, the top left until then.
struct Saved {
    std::size_t row = 0;
    std::size_t column = 0;
};

// Acts on one ESC [ ... final; false when the model does not draw it.
bool control(Screen& screen, Pen& pen, Saved& saved, const Control& code) {
    std::vector<unsigned> numbers;
    if (!numbers_of(code.parameters, numbers)) return false;
    const std::size_t count = std::max(numbers[0], 1u);
    switch (code.final) {
    case 'A':
        screen.row = screen.row > count ? screen.row - count : 0;
        screen.column = column_of(screen);
        return numbers.size() == 1;
    case 'B':
        screen.row += count;
        screen.column = column_of(screen);
        return numbers.size() == 1;
    case 'D':
        screen.column = column_of(screen) > count ? column_of(screen) - count : 0;
        return numbers.size() == 1;
    case 's': saved = {screen.row, screen.column}; return code.parameters.empty();
    case 'u':
        screen.row = saved.row;
        screen.column = saved.column;
        return code.parameters.empty();
    case 'm': {
        if (!set_pen(pen, numbers)) return false;
        screen.attribute = attribute_of(pen);
        return true;
    }
    case 'C': forward(screen, std::max(numbers[0], 1u)); return numbers.size() == 1;
    case 'H':
    case 'f':
        screen.row = std::max(numbers[0], 1u) - 1;
        screen.column = std::min<std::size_t>(std::max(numbers.size() > 1 ? numbers[1] : 0, 1u) - 1,
                                              last_column);
        return numbers.size() <= 2;
    case 'J':
        if (numbers.size() != 1 || numbers[0] > 2) return false;
        if (numbers[0] == 2) {
            clear(screen);
            return true;
        }
        for (std::size_t row = 0; row < screen.rows.size(); ++row)
            if (numbers[0] == 0 ? row > screen.row : row < screen.row)
                blank_out(screen, row, 0, last_column);
        [[fallthrough]];
    case 'K':
        if (numbers.size() != 1 || numbers[0] > 2) return false;
        // A full row keeps its last character: the art meant the cursor to be past it.
        if (numbers[0] == 0 && screen.column < screen_columns)
            blank_out(screen, screen.row, screen.column, last_column);
        if (numbers[0] == 1) blank_out(screen, screen.row, 0, column_of(screen));
        if (numbers[0] == 2) blank_out(screen, screen.row, 0, last_column);
        return true;
    default: return false;
    }
}

std::string cell_difference(std::size_t row, std::size_t column, Cell first, Cell second) {
    char where[96];
    std::snprintf(where, sizeof where, "row %zu column %zu: 0x%02X on %02X, then 0x%02X on %02X",
                  row, column, first.character, first.attribute, second.character,
                  second.attribute);
    return where;
}

}  // namespace

std::string screen_difference(const Screen& a, const Screen& b) {
    const std::size_t rows = std::max(screen_rows(a), screen_rows(b));
    for (std::size_t row = 0; row < rows; ++row) {
        for (std::size_t column = 0; column < screen_columns; ++column) {
            const Cell first = screen_cell(a, row, column);
            const Cell second = screen_cell(b, row, column);
            const bool same = first.character == ' ' && second.character == ' '
                                  ? first.attribute >> 4 == second.attribute >> 4
                                  : first.character == second.character &&
                                        first.attribute == second.attribute;
            if (!same) return cell_difference(row, column, first, second);
        }
    }
    return {};
}

std::string character_difference(const Screen& art, const Screen& plain, bool ice) {
    const std::size_t rows = std::max(screen_rows(art), screen_rows(plain));
    for (std::size_t row = 0; row < rows; ++row) {
        for (std::size_t column = 0; column < screen_columns; ++column) {
            const Cell drawn = screen_cell(art, row, column);
            const Cell shown = screen_cell(plain, row, column);
            const CellColour seen = cell_colour(drawn.attribute, ice);
            const bool invisible = seen.foreground == 0 && seen.background == 0;
            if ((invisible ? ' ' : drawn.character) != shown.character)
                return cell_difference(row, column, drawn, shown);
        }
    }
    return {};
}

Screen art_screen(std::string_view file) {
    const std::string_view art = file.substr(0, art_end(file));
    Screen screen;
    Pen pen;
    Saved saved;
    // Bytes below 0x20 that terminals act on rather than draw, which the model does not.
    constexpr std::string_view acted_on = "\x05\x07\x0B\x0C\x0E\x0F\x11\x13\x18\b";
    for (std::size_t at = 0; at < art.size() && screen.complete;) {
        const char byte = art[at];
        if (byte == '\r' || byte == '\n') {
            std::size_t end = at;
            while (end < art.size() && art[end] == '\r') ++end;
            if (end < art.size() && art[end] == '\n') {
                next_line(screen);
                at = end + 1;
            } else {
                screen.column = 0;
                ++at;
            }
        } else if (byte == '\t') {
            screen.column = tab_stop(screen.column);
            ++at;
        } else if (acted_on.find(byte) != std::string_view::npos) {
            screen.complete = false;
        } else if (byte == '\x1B') {
            // ESC [, parameter bytes 0x30-0x3F, intermediate bytes 0x20-0x2F, a final byte.
            std::size_t end = at + 2;
            if (at + 1 >= art.size() || art[at + 1] != '[') {
                screen.complete = false;
                break;
            }
            while (end < art.size() && art[end] >= 0x30 && art[end] <= 0x3F) ++end;
            while (end < art.size() && art[end] >= 0x20 && art[end] <= 0x2F) ++end;
            if (end >= art.size() || art[end] < 0x40 || art[end] > 0x7E) {
                screen.complete = false;
                break;
            }
            screen.complete = control(screen, pen, saved,
                                      {art.substr(at + 2, end - at - 2), art[end]});
            at = end + 1;
        } else {
            put_character(screen, byte == '\0' ? ' ' : static_cast<unsigned char>(byte));
            ++at;
        }
    }
    return screen;
}

Screen menu_screen(std::string_view menu) {
    Screen screen;
    for (std::size_t at = 0; at < menu.size();) {
        const HostCode code = read_host_code(menu, at);
        switch (code.kind) {
        case HostCodeKind::character:
            draw_byte(screen, static_cast<unsigned char>(menu[at]));
            break;
        case HostCodeKind::line_end: next_line(screen); break;
        case HostCodeKind::carriage_return: screen.column = 0; break;
        case HostCodeKind::colour: screen.attribute = code.attribute; break;
        case HostCodeKind::clear: clear(screen); break;
        case HostCodeKind::more: break;
        case HostCodeKind::escape: screen.complete = false; break;
        }
        at += code.length;
    }
    return screen;
}
