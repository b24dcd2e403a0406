// qdxtool html on arbitrary menu bytes (the first byte's low bit is --ice): the page is
// UTF-8 with nothing read taken as markup, and each screen is a grid of 80 columns whose
// cells are the menu's characters, no more. A menu of one screen (no "@CLS" or "@MORE")
// shows each character where the tests' terminal model draws it.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "menu/cp437.hpp"
#include "menu/host_codes.hpp"
#include "tests/support/ansi_screen.hpp"
#include "text_checks.hpp"
#include "tools/commands/html.hpp"

namespace {

constexpr std::string_view screen_start = "<pre class=\"screen\">\n";
constexpr std::string_view screen_end = "</pre>\n";

// The screen's text as shown: its colour elements left out, its references read.
std::string shown_text(std::string_view grid) {
    std::string text;
    for (std::size_t at = 0; at < grid.size();) {
        if (grid[at] == '<') {
            const std::size_t close = grid.find('>', at);
            if (close == std::string_view::npos) std::abort();
            const std::string_view tag = grid.substr(at, close + 1 - at);
            if (tag != "</span>" && tag.substr(0, 13) != "<span class=\"") std::abort();
            at = close + 1;
        } else if (grid[at] == '&') {
            const std::size_t end = grid.find(';', at);
            if (end == std::string_view::npos) std::abort();
            const std::string_view entity = grid.substr(at, end + 1 - at);
            text += entity == "&amp;" ? '&' : entity == "&lt;" ? '<' : entity == "&gt;" ? '>' : '"';
            at = end + 1;
        } else {
            text += grid[at++];
        }
    }
    return text;
}

// `text` with the blanks at the end of each line, and the empty lines at its end, left out.
std::string trimmed(std::string_view text) {
    std::string lines;
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
        lines.append(line).append("\n");
        start = end + 1;
    }
    while (!lines.empty() && lines.back() == '\n') lines.pop_back();
    return lines;
}

// A screen's lines as the terminal model draws the menu, wrapping a full row at once as
// the page does: each cell's glyph, trailing blanks and blank rows at the end left out, as
// `trimmed` leaves them out of a page's.
std::string model_text(std::string_view menu) {
    const Terminal terminal = menu_screen(menu, Wrap::at_once);
    std::string text;
    for (std::size_t row = 0; row < terminal_rows(terminal); ++row) {
        if (row > 0) text += '\n';
        for (std::size_t column = 0; column < terminal_columns; ++column)
            text += cp437_glyph(terminal_cell(terminal, row, column).character);
    }
    return trimmed(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view menu(reinterpret_cast<const char*>(data) + 1, size - 1);
    const bool ice = (data[0] & 1) != 0;
    std::size_t characters = 0, mores = 0, clears = 0;
    for (std::size_t at = 0; at < menu.size();) {
        const HostCode code = read_host_code(menu, at);
        // A tab passes up to 8 cells, which later characters may show; a bell takes none.
        if (code.kind == HostCodeKind::character)
            characters += menu[at] == '\t' ? 8 : menu[at] == '\a' ? 0 : 1;
        mores += code.kind == HostCodeKind::more;
        clears += code.kind == HostCodeKind::clear;
        at += code.length;
    }

    const std::string section = menu_section(menu, ice);
    if (!is_utf8(section) || !markup_is_escaped(section)) std::abort();
    if (occurrences(section, "<span") != occurrences(section, "</span>")) std::abort();
    if (occurrences(section, "<hr class=\"more\">") > mores) std::abort();
    std::size_t cells = 0, screens = 0;
    std::string shown;  // the last screen's text
    for (std::size_t at = section.find(screen_start); at != std::string::npos;
         at = section.find(screen_start, at + 1)) {
        const std::size_t start = at + screen_start.size();
        const std::size_t end = section.find(screen_end, start);
        if (end == std::string::npos) std::abort();
        const std::string text = shown_text(std::string_view(section).substr(start, end - start));
        ++screens;
        shown = text;
        std::size_t line_start = 0;
        for (;;) {
            const std::size_t line_end = text.find('\n', line_start);
            const std::string_view line = std::string_view(text).substr(
                line_start,
                line_end == std::string::npos ? std::string::npos : line_end - line_start);
            const std::size_t columns = utf8_length(line);
            if (columns > 80) std::abort();
            cells += columns;
            if (line_end == std::string::npos) break;
            line_start = line_end + 1;
        }
    }
    // A cell written again after a lone CR takes no new one; a tab's cells are counted above.
    if (cells > characters) std::abort();
    if (mores == 0 && clears == 0 && (screens > 1 || trimmed(shown) != model_text(menu)))
        std::abort();
    return 0;
}
