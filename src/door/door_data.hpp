// The parts of the door's VPDAT.CNF and FORUM.DAT that the menus need.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct ForumLink {
    std::uint8_t network = 0;  // 0-based index into the network table; may name no network
};

struct NetworkRecord {
    std::string name;  // up to the first zero byte, at most 86 bytes
};

struct ForumRecord {
    std::uint32_t name_at = 0;   // where the name starts in DoorData::forum_names
    std::uint8_t name_size = 0;  // up to the first zero byte, at most 213 bytes
    char p_field = 0;            // byte 158: "N" shows the P marker in the boxed layout
    std::uint16_t f_field = 0;   // bytes 203-204: not 0 shows the F marker in the boxed layout
};

struct DoorData {
    std::uint8_t first_table_count = 0;   // 132-byte records read past
    std::uint8_t second_table_count = 0;  // 132-byte records read past
    std::uint16_t link_count = 0;         // forum-link entries; forums are link_count - 1
    std::uint8_t network_count = 0;
    std::vector<ForumLink> links;         // link_count entries; entry k is forum k, entry 0 unused
    std::vector<NetworkRecord> networks;  // network_count records, network 0 first
    std::vector<ForumRecord> forums;      // forums[k - 1] is forum k
    // Every forum's name, one after another, in room for a whole record per forum so
    // that it never grows; room no name takes is never touched and so takes no memory.
    std::unique_ptr<char[]> forum_names;
    std::size_t forum_names_size = 0;   // bytes of forum_names in use
    std::uint64_t forum_file_size = 0;  // FORUM.DAT's bytes as the system gave them on opening
    bool forum_file_sized = false;      // the system gave them
};

// Forums on the board: one fewer than the link entries, none when there are no entries.
inline std::size_t forum_count(const DoorData& door) {
    return door.link_count == 0 ? 0 : door.link_count - 1u;
}

// Every forum's name, one after another.
inline std::string_view name_pool(const DoorData& door) {
    return std::string_view(door.forum_names.get(), door.forum_names_size);
}

// The boxed layout's two markers after a forum's name.
inline bool shows_p_marker(const ForumRecord& forum) { return forum.p_field == 'N'; }
inline bool shows_f_marker(const ForumRecord& forum) { return forum.f_field != 0; }

// The name of forum `number`, counted from 1.
inline std::string_view forum_name(const DoorData& door, std::size_t number) {
    const ForumRecord& forum = door.forums[number - 1];
    return std::string_view(door.forum_names.get() + forum.name_at, forum.name_size);
}
