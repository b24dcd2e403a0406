// The walk shared by every layout: networks, their pages, rows and entries.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "door/door_data.hpp"
#include "menu/layout.hpp"
#include "platform/files.hpp"

// The forums of each network, found in one pass over the link table.
struct ForumGroups {
    std::vector<std::uint32_t> start;     // network j's forums are numbers[start[j], start[j + 1])
    std::vector<std::uint16_t> numbers;   // forum numbers, ascending within each network
};

// Groups the forums by network; a forum whose network does not exist is left out.
ForumGroups group_forums(const DoorData& door);

// Where menu text goes: gathered in a buffer that is handed on to the file each time it
// fills, so a large menu never sits in memory whole; with no file it all stays there.
struct MenuSink {
    std::unique_ptr<char[]> buffer;  // bytes [0, used) are text not yet handed on; the rest is room
    std::size_t capacity = 0;        // bytes the buffer holds
    std::size_t used = 0;
    PendingFile* file = nullptr;  // the new menu file, or none
    bool failed = false;          // a write to the file failed; nothing more is written
};

// Writes the menu text of every network block, line ends as CR LF.
void append_menu(MenuSink& sink, const Layout& layout, const DoorData& door,
                 const ForumGroups& groups);

// Hands what is left to the file; false when any write failed.
bool finish_menu(MenuSink& sink);

// The whole menu text, in memory.
std::string menu_text(const Layout& layout, const DoorData& door, const ForumGroups& groups);
