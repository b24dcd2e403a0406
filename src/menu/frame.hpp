// The walk shared by every layout: networks, their pages, rows and entries.
#pragma once

#include <string>

#include "door/door_data.hpp"
#include "menu/layout.hpp"
#include "menu/menu_sink.hpp"

// Writes the menu text of every network block, line ends as CR LF.
void append_menu(MenuSink& sink, const Layout& layout, const DoorData& door);

// The whole menu text, in memory.
std::string menu_text(const Layout& layout, const DoorData& door);
