// The walk shared by every layout: networks, their pages, rows and entries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "door/door_data.hpp"
#include "menu/layout.hpp"
#include "menu/menu_sink.hpp"

// The forums of each network, found in one pass over the link table.
struct ForumGroups {
    std::vector<std::uint32_t> start;    // network j's forums are numbers[start[j], start[j + 1])
    std::vector<std::uint16_t> numbers;  // forum numbers, ascending within each network
};

// Groups the forums by network; a forum whose network does not exist is left out.
ForumGroups group_forums(const DoorData& door);

// Writes the menu text of every network block, line ends as CR LF.
void append_menu(MenuSink& sink, const Layout& layout, const DoorData& door,
                 const ForumGroups& groups);

// The whole menu text, in memory.
std::string menu_text(const Layout& layout, const DoorData& door, const ForumGroups& groups);
