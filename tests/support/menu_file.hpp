// One menu file written whole through the replacement, as a run writes each of its pair.
#pragma once

#include <string>

#include "menu/write_menu.hpp"

// Writes one menu file at `path`: the header's bytes, then the menu text, into a new file
// that replaces the old one whole once everything was written.
MenuStatus write_menu(const Layout& layout, const std::string& header_path, const std::string& path,
                      const MenuSource& source);
