// Menu files as one web page: every screen a caller sees as an 80-column grid of the PC's
// colours, read through the host-code reader.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tools/command_line.hpp"

struct HtmlOptions {
    bool ice = false;              // a background of 8 or more is bright instead of blinking
    std::string title = "Forums";  // the page's title and heading, UTF-8
};

// The style sheet of the menu page: the palette, blinking, the screen grid and its font.
extern const std::string_view menu_style;

// One menu file's screens: a section of grids, a rule after each screen that "@MORE" ends.
std::string menu_section(std::string_view menu, bool ice);

// The page showing `menus` (each a file's bytes), in order.
std::string menu_page(const std::vector<std::string>& menus, const HtmlOptions& options);

// `qdxtool html [--ice] [--title TEXT] MENUFILE...`: the page on `out`; returns the exit status.
int run_html(const CommandLine& line, std::ostream& out, std::ostream& err);
