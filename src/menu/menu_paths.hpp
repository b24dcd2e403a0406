// Where a board's two menus go and where each one's header comes from: the one place
// that knows the colour files take the plain path with "G".
#pragma once

#include <string>

#include "menu/layout.hpp"
#include "settings/menu_settings.hpp"

struct MenuPaths {
    std::string plain;          // value line 6
    std::string colour;         // the plain path with "G"
    std::string plain_header;   // value line 7; empty for none
    std::string colour_header;  // the boxed layout's with "G"; the compact menus share one
};

MenuPaths menu_paths(const MenuSettings& settings);

// The colour file that goes with the plain file `plain`: its path with "G".
std::string colour_path(const std::string& plain);

// The header copied to the front of one variant's menu; empty for none.
inline const std::string& header_path(const MenuPaths& paths, Variant variant) {
    return variant == Variant::plain ? paths.plain_header : paths.colour_header;
}
