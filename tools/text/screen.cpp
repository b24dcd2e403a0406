/*
 * Draws bytes onto a grid that grows only as far as it is written. Characters go from draw_byte
 * through put_character, which advances the cursor kept in Screen, to cell_at. Unwritten cells
 * read as the blank, which growing a row copies in, so set it before drawing.
 */
#include "tools/text/screen.hpp"

Cell& cell_at(Screen& screen, std::size_t row, std::size_t column) {
    if (screen.rows.size() <= row) screen.rows.resize(row + 1);
    std::vector<Cell>& cells = screen.rows[row];
    if (cells.size() <= column) cells.resize(column + 1, screen.blank);
    return cells[column];
}

Cell screen_cell(const Screen& screen, std::size_t row, std::size_t column) {
    if (row >= screen.rows.size() || column >= screen.rows[row].size()) return screen.blank;
    return screen.rows[row][column];
}

void put_character(Screen& screen, unsigned char character) {
    if (screen.column == screen_columns) next_line(screen);
    cell_at(screen, screen.row, screen.column++) = {character, screen.attribute};
    if (screen.wraps_at_once && screen.column == screen_columns) next_line(screen);
}

std::size_t tab_stop(std::size_t column) {
    constexpr std::size_t tab_width = 8;
    if (column >= screen_columns) return column;
    // Column 5 gives 8; column 75 gives 80, which would mean a full row, so 79 is returned.
    const std::size_t next = (column / tab_width + 1) * tab_width;
    return next < screen_columns ? next : screen_columns - 1;
}

void draw_byte(Screen& screen, unsigned char byte) {
    if (byte == '\t') screen.column = tab_stop(screen.column);
    else if (byte != '\a') put_character(screen, byte);
}

void next_line(Screen& screen) {
    // No row is stored here, so the cursor can stand below the last stored row.
    ++screen.row;
    screen.column = 0;
}

std::size_t screen_rows(const Screen& screen) {
    std::size_t rows = screen.rows.size();
    while (rows > 0) {
        bool empty = true;
        // A space in another attribute counts as drawn, so a row of coloured spaces is kept.
        for (const Cell& cell : screen.rows[rows - 1])
            empty = empty && cell.character == screen.blank.character &&
                    cell.attribute == screen.blank.attribute;
        if (!empty) break;
        --rows;
    }
    return rows;
}
