#include "tests/support/ansi_screen.hpp"

#include <algorithm>
#include <cstdio>

#include "tools/art/ansi_art.hpp"
#include "tools/art/sauce.hpp"

namespace {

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
bool control(Screen& screen, AnsiPen& pen, Saved& saved, const AnsiCode& code) {
    std::vector<unsigned> numbers;
    if (!ansi_numbers(code.parameters, numbers)) return false;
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
        unsigned unknown = 0;
        if (!apply_sgr(pen, numbers, unknown)) return false;
        screen.attribute = pen_attribute(pen);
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
    const std::string_view art = file.substr(0, read_sauce(file).art_end);
    Screen screen;
    AnsiPen pen;
    Saved saved;
    for (std::size_t at = 0; at < art.size() && screen.complete;) {
        const AnsiCode code = read_ansi_code(art, at);
        switch (code.kind) {
        case AnsiKind::character:
            put_character(screen, art[at] == '\0' ? ' ' : static_cast<unsigned char>(art[at]));
            break;
        case AnsiKind::line_end: next_line(screen); break;
        case AnsiKind::carriage_return: screen.column = 0; break;
        case AnsiKind::tab: screen.column = tab_stop(screen.column); break;
        case AnsiKind::control: screen.complete = control(screen, pen, saved, code); break;
        case AnsiKind::backspace:
        case AnsiKind::terminal_control:
        case AnsiKind::bad_escape: screen.complete = false; break;
        }
        at += code.length;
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
