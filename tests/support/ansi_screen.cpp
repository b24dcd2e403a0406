#include "tests/support/ansi_screen.hpp"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "menu/host_codes.hpp"

namespace {

// The model reads the art its own way, not through convert's reader, and draws it on a
// grid of its own, not on qdxtool's screen, so that the two are held against each other.
// Only the menu files are read through the host's codes: that reader is the one there is.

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

// The VGA's text colours in ANSI's order (red before blue), bright ones after the eight.
constexpr unsigned vga_rgb[16] = {0x000000, 0xAA0000, 0x00AA00, 0xAA5500, 0x0000AA, 0xAA00AA,
                                  0x00AAAA, 0xAAAAAA, 0x555555, 0xFF5555, 0x55FF55, 0xFFFF55,
                                  0x5555FF, 0xFF55FF, 0x55FFFF, 0xFFFFFF};

// Colour N of xterm's 256 as 0xRRGGBB.
unsigned xterm_rgb(unsigned n) {
    if (n < 16) return vga_rgb[n];
    if (n >= 232) return (8 + 10 * (std::min(n, 255u) - 232)) * 0x010101;
    const auto level = [](unsigned v) { return v == 0 ? 0u : 55 + 40 * v; };
    const unsigned cube = n - 16;
    return level(cube / 36) << 16 | level(cube / 6 % 6) << 8 | level(cube % 6);
}

// The ANSI colour (0 to 15, or 0 to 7 for `dark_only`) nearest to `rgb`; of two as near, the
// one first in the PC's order (blue before red), as the PC's tables run.
unsigned nearest_ansi(unsigned rgb, bool dark_only) {
    unsigned best = 0;
    long best_distance = -1;
    for (unsigned pc = 0; pc < (dark_only ? 8u : 16u); ++pc) {
        const unsigned ansi = pc_colour(pc);  // the swap goes both ways
        long distance = 0;
        for (int shift : {16, 8, 0}) {
            const long d = static_cast<long>(rgb >> shift & 0xFF) -
                           static_cast<long>(vga_rgb[ansi] >> shift & 0xFF);
            distance += d * d;
        }
        if (best_distance < 0 || distance < best_distance) {
            best = ansi;
            best_distance = distance;
        }
    }
    return best;
}

// Sets the pen from the numbers of ESC [ ... m; false for one the model does not know.
bool set_pen(Pen& pen, const std::vector<unsigned>& numbers) {
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const unsigned n = numbers[i];
        if (n == 38 || n == 48) {
            unsigned rgb = 0;
            if (i + 2 < numbers.size() && numbers[i + 1] == 5) {
                rgb = xterm_rgb(numbers[i + 2]);
                i += 2;
            } else if (i + 4 < numbers.size() && numbers[i + 1] == 2) {
                for (std::size_t k = 2; k <= 4; ++k)
                    rgb = rgb << 8 | std::min(numbers[i + k], 255u);
                i += 4;
            } else {
                return false;
            }
            (n == 38 ? pen.foreground : pen.background) = nearest_ansi(rgb, n == 48);
            continue;
        }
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

constexpr std::size_t last_column = terminal_columns - 1;

// The row `row` to draw on, made of blanks if nothing drew on it yet.
TerminalRow& drawn_row(Terminal& terminal, std::size_t row) {
    const auto [found, made] = terminal.rows.try_emplace(row);
    if (made) found->second.fill(terminal.blank);
    return found->second;
}

// A character at the cursor. A waiting terminal leaves the cursor on the last column once
// it drew there, and wraps only when the next character comes; the other kind goes on to
// the next row at once.
void draw(Terminal& terminal, unsigned char character) {
    if (terminal.wrap_pending) {
        ++terminal.row;
        terminal.column = 0;
        terminal.wrap_pending = false;
    }
    drawn_row(terminal, terminal.row)[terminal.column] = {character, terminal.attribute};
    if (terminal.column < last_column) {
        ++terminal.column;
    } else if (terminal.wrap == Wrap::at_once) {
        ++terminal.row;
        terminal.column = 0;
    } else {
        terminal.wrap_pending = true;
    }
}

// A terminal starts with a tab stop every 8 columns, from the first; a tab goes to the
// next one to the right, or to the last column when there is none. It never wraps.
void tab(Terminal& terminal) {
    std::size_t column = terminal.column + 1;
    while (column < last_column && column % 8 != 0) ++column;
    terminal.column = std::min(column, last_column);
}

void new_line(Terminal& terminal) {
    ++terminal.row;
    terminal.column = 0;
    terminal.wrap_pending = false;
}

void carriage_return(Terminal& terminal) {
    terminal.column = 0;
    terminal.wrap_pending = false;
}

// The cursor to `row` and `column` (< terminal_columns).
void move_to(Terminal& terminal, std::size_t row, std::size_t column) {
    terminal.row = row;
    terminal.column = column;
    terminal.wrap_pending = false;
}

// Every cell becomes a blank of the present colour, and the cursor goes home.
void clear(Terminal& terminal) {
    terminal.rows.clear();
    terminal.blank = {' ', terminal.attribute};
    move_to(terminal, 0, 0);
}

// The cells of `row` from `first` to `last` (both < terminal_columns) become blanks of
// the present colour.
void erase(Terminal& terminal, std::size_t row, std::size_t first, std::size_t last) {
    TerminalRow& cells = drawn_row(terminal, row);
    for (std::size_t column = first; column <= last; ++column)
        cells[column] = {' ', terminal.attribute};
}

// ESC [ part K.
void erase_in_line(Terminal& terminal, unsigned part) {
    if (part == 0 && !terminal.wrap_pending)
        erase(terminal, terminal.row, terminal.column, last_column);
    if (part == 1) erase(terminal, terminal.row, 0, terminal.column);
    if (part == 2) erase(terminal, terminal.row, 0, last_column);
}

// ESC [ part J: the rows below the cursor's, or above it, and its own part of the row, or
// the whole screen. Rows nothing drew on are blanks already.
void erase_in_screen(Terminal& terminal, unsigned part) {
    if (part == 2) {
        clear(terminal);
        return;
    }
    for (auto& [row, cells] : terminal.rows)
        if (part == 0 ? row > terminal.row : row < terminal.row)
            cells.fill({' ', terminal.attribute});
    erase_in_line(terminal, part);
}

// One ESC [ ... final.
struct Control {
    std::string_view parameters;
    char final = 0;
};

// The saved cursor of ESC[s, the top left until then; a pending wrap is saved with it.
struct Saved {
    std::size_t row = 0;
    std::size_t column = 0;
    bool wrap_pending = false;
};

// Acts on one ESC [ ... final; false when the model does not draw it.
bool control(Terminal& terminal, Pen& pen, Saved& saved, const Control& code) {
    // Modes that change nothing drawn: wrapping on, the cursor hidden or shown, ESC[?33h.
    const std::string_view mode = code.parameters;
    if ((code.final == 'h' && (mode == "?7" || mode == "=7" || mode == "?25" || mode == "?33")) ||
        (code.final == 'l' && mode == "?25"))
        return true;
    std::vector<unsigned> numbers;
    if (!numbers_of(code.parameters, numbers)) return false;
    const std::size_t count = std::max(numbers[0], 1u);
    const bool one = numbers.size() == 1;
    switch (code.final) {
    case 'A':
        move_to(terminal, terminal.row - std::min(terminal.row, count), terminal.column);
        return one;
    case 'B': move_to(terminal, terminal.row + count, terminal.column); return one;
    case 'C':
        // Forward within the row, to its last column at most; a pending wrap stays pending.
        if (!terminal.wrap_pending)
            terminal.column = std::min(terminal.column + count, last_column);
        return one;
    case 'D':
        move_to(terminal, terminal.row, terminal.column - std::min(terminal.column, count));
        return one;
    case 'H':
    case 'f': {
        const std::size_t column = numbers.size() > 1 ? std::max(numbers[1], 1u) : 1;
        move_to(terminal, count - 1, std::min(column - 1, last_column));
        return numbers.size() <= 2;
    }
    case 's':
        saved = {terminal.row, terminal.column, terminal.wrap_pending};
        return code.parameters.empty();
    case 'u':
        terminal.row = saved.row;
        terminal.column = saved.column;
        terminal.wrap_pending = saved.wrap_pending;
        return code.parameters.empty();
    case 'm':
        if (!set_pen(pen, numbers)) return false;
        terminal.attribute = attribute_of(pen);
        return true;
    case 'J':
        if (!one || numbers[0] > 2) return false;
        erase_in_screen(terminal, numbers[0]);
        return true;
    case 'K':
        if (!one || numbers[0] > 2) return false;
        erase_in_line(terminal, numbers[0]);
        return true;
    default: return false;
    }
}

// What a person reads in a cell drawn without colours: nothing where the character is
// black on black. Without iCE the background's top bit blinks and is no colour.
bool reads_as_blank(unsigned attribute, bool ice) {
    const unsigned foreground = attribute & 0x0F;
    const unsigned background = attribute >> 4 & (ice ? 0x0F : 0x07);
    return foreground == 0 && background == 0;
}

std::string cell_difference(std::size_t row, std::size_t column, TerminalCell first,
                            TerminalCell second) {
    char where[96];
    std::snprintf(where, sizeof where, "row %zu column %zu: 0x%02X on %02X, then 0x%02X on %02X",
                  row, column, first.character, first.attribute, second.character,
                  second.attribute);
    return where;
}

}  // namespace

TerminalCell terminal_cell(const Terminal& terminal, std::size_t row, std::size_t column) {
    const auto found = terminal.rows.find(row);
    return found == terminal.rows.end() ? terminal.blank : found->second[column];
}

std::size_t terminal_rows(const Terminal& terminal) {
    for (auto row = terminal.rows.rbegin(); row != terminal.rows.rend(); ++row)
        for (const TerminalCell& cell : row->second)
            if (cell.character != terminal.blank.character ||
                cell.attribute != terminal.blank.attribute)
                return row->first + 1;
    return 0;
}

std::string screen_difference(const Terminal& a, const Terminal& b) {
    const std::size_t rows = std::max(terminal_rows(a), terminal_rows(b));
    for (std::size_t row = 0; row < rows; ++row) {
        for (std::size_t column = 0; column < terminal_columns; ++column) {
            const TerminalCell first = terminal_cell(a, row, column);
            const TerminalCell second = terminal_cell(b, row, column);
            const bool same = first.character == ' ' && second.character == ' '
                                  ? first.attribute >> 4 == second.attribute >> 4
                                  : first.character == second.character &&
                                        first.attribute == second.attribute;
            if (!same) return cell_difference(row, column, first, second);
        }
    }
    return {};
}

std::string character_difference(const Terminal& art, const Terminal& plain, bool ice) {
    const std::size_t rows = std::max(terminal_rows(art), terminal_rows(plain));
    for (std::size_t row = 0; row < rows; ++row) {
        for (std::size_t column = 0; column < terminal_columns; ++column) {
            const TerminalCell drawn = terminal_cell(art, row, column);
            const TerminalCell shown = terminal_cell(plain, row, column);
            const unsigned char read = reads_as_blank(drawn.attribute, ice) ? ' ' : drawn.character;
            if (read != shown.character) return cell_difference(row, column, drawn, shown);
        }
    }
    return {};
}

Terminal art_screen(std::string_view file, Wrap wrap) {
    const std::string_view art = file.substr(0, art_end(file));
    Terminal terminal;
    terminal.wrap = wrap;
    Pen pen;
    Saved saved;
    // Bytes below 0x20 that terminals act on rather than draw, which the model does not.
    constexpr std::string_view acted_on = "\x05\x07\x0B\x0C\x0E\x0F\x11\x13\x18\b";
    for (std::size_t at = 0; at < art.size() && terminal.complete;) {
        const char byte = art[at];
        if (byte == '\r' || byte == '\n') {
            // CRs before a line feed are one line end, as art editors save them.
            std::size_t end = at;
            while (end < art.size() && art[end] == '\r') ++end;
            if (end < art.size() && art[end] == '\n') {
                new_line(terminal);
                at = end + 1;
            } else {
                carriage_return(terminal);
                ++at;
            }
        } else if (byte == '\t') {
            tab(terminal);
            ++at;
        } else if (acted_on.find(byte) != std::string_view::npos) {
            terminal.complete = false;
        } else if (byte == '\x1B') {
            // ESC [, parameter bytes 0x30-0x3F, intermediate bytes 0x20-0x2F, a final byte.
            std::size_t end = at + 2;
            if (at + 1 >= art.size() || art[at + 1] != '[') {
                terminal.complete = false;
                break;
            }
            while (end < art.size() && art[end] >= 0x30 && art[end] <= 0x3F) ++end;
            while (end < art.size() && art[end] >= 0x20 && art[end] <= 0x2F) ++end;
            if (end >= art.size() || art[end] < 0x40 || art[end] > 0x7E) {
                terminal.complete = false;
                break;
            }
            terminal.complete = control(terminal, pen, saved,
                                        {art.substr(at + 2, end - at - 2), art[end]});
            at = end + 1;
        } else {
            draw(terminal, byte == '\0' ? ' ' : static_cast<unsigned char>(byte));
            ++at;
        }
    }
    return terminal;
}

Terminal menu_screen(std::string_view menu, Wrap wrap) {
    Terminal terminal;
    terminal.wrap = wrap;
    for (std::size_t at = 0; at < menu.size();) {
        const HostCode code = read_host_code(menu, at);
        const auto byte = static_cast<unsigned char>(menu[at]);
        switch (code.kind) {
        case HostCodeKind::character:
            if (byte == '\t') tab(terminal);
            else if (byte != '\a') draw(terminal, byte);
            break;
        case HostCodeKind::line_end: new_line(terminal); break;
        case HostCodeKind::carriage_return: carriage_return(terminal); break;
        case HostCodeKind::colour: terminal.attribute = code.attribute; break;
        case HostCodeKind::clear: clear(terminal); break;
        case HostCodeKind::more: break;
        case HostCodeKind::escape: terminal.complete = false; break;
        }
        at += code.length;
    }
    return terminal;
}
