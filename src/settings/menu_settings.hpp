// What the configuration file says about a run; filled once, then only read.
#pragma once

#include <array>
#include <string>

// The eight colour codes C1 to C8, each the pair of bytes written after "@X".
// A pair that the colour line did not reach holds one byte or none.
struct ColourSlots {
    std::array<std::string, 8> pair;  // pair[0] is C1; bytes as read, never checked
};

struct MenuSettings {
    std::string title;             // value line 3, at most 32 bytes
    std::string door_config_path;  // value line 4: the door's VPDAT.CNF
    std::string forum_file_path;   // value line 5: the door's FORUM.DAT
    std::string menu_path;         // value line 6: the plain menu; the colour one adds "G"
    std::string header_path;       // value line 7: copied to the front of each menu; empty for none
    bool compact_layout = false;   // value line 8 starts with "C" or "c"
    ColourSlots colours;           // value line 9, its first 16 bytes in pairs
};

// The slot numbered 1 to 8, as the layouts name them.
inline const std::string& colour(const MenuSettings& settings, int slot) {
    return settings.colours.pair[static_cast<std::size_t>(slot - 1)];
}
