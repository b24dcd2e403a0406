// The parts of the door's VPDAT.CNF and FORUM.DAT that the menus need.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/large_block.hpp"

struct ForumLink {
    std::uint8_t network = 0;  // 0-based index into the network table; may name no network
};

struct NetworkRecord {
    std::string name;  // up to the first zero byte, at most 86 bytes
};

// Every layout shows a forum's name in a field of this many bytes, blanks after a shorter
// name; a longer one is shown whole.
constexpr std::size_t name_field_width = 20;

// A forum number shows in a field of four columns; a fifth digit widens it.
constexpr std::size_t number_field_width = 5;

// One forum as a menu row shows it, 27 bytes. Read as the board is loaded and kept in
// menu order, so that each menu is written from one run of memory, front to back, and
// nothing a row shows of a forum is worked out again for the second menu.
struct ForumRecord {
    char name_field[name_field_width];  // the name's first 20 bytes, blanks after a shorter name
    char number_field[number_field_width];  // its place in FORUM.DAT, from 1, in decimal
                                            // digits after blanks: "   12", "12345"
    std::uint8_t name_size;                 // up to the first zero byte, at most 213 bytes
    bool p_marker : 1;       // the P field, byte 158, is "N": the boxed layout shows "P"
    bool f_marker : 1;       // the F field, bytes 203-204, is not 0: the boxed layout shows "F"
    bool field_is_name : 1;  // the field is the name as shown: 20 bytes at most, no line feed
};

// Where a name of more than 20 bytes is kept.
struct LongName {
    std::uint16_t number;  // the forum's
    std::uint32_t at;      // where its bytes start in DoorData::long_name_bytes
};

// The records of each network, and of the forums that name none, in menu order.
struct ForumGroups {
    // network j's forums are forums[start[j], start[j + 1]) for j < network_count; those
    // whose network does not exist follow, from start[network_count] to the end
    std::vector<std::uint32_t> start;
};

struct DoorData {
    std::uint8_t first_table_count = 0;   // 132-byte records read past
    std::uint8_t second_table_count = 0;  // 132-byte records read past
    std::uint16_t link_count = 0;         // forum-link entries; forums are link_count - 1
    std::uint8_t network_count = 0;
    std::vector<ForumLink> links;         // link_count entries; entry k is forum k, entry 0 unused
    std::vector<NetworkRecord> networks;  // network_count records, network 0 first
    ForumGroups groups;                   // where each network's forums are in `forums`
    // Every forum, network by network as the menus list them, each network's in ascending
    // number; the forums that name no network last, in number order. Made with room for
    // them all in `forum_block` and never grown; a record is written once, as FORUM.DAT
    // is read.
    ForumRecord* forums = nullptr;
    LargeBlock forum_block;
    std::size_t forums_read = 0;        // forum_count once FORUM.DAT is read, 0 before
    std::vector<LongName> long_names;   // the names of more than 20 bytes, by ascending number
    std::string long_name_bytes;        // those names, one after another
    std::uint64_t forum_file_size = 0;  // FORUM.DAT's bytes as the system gave them on opening
    bool forum_file_sized = false;      // the system gave them
};

// Forums on the board: one fewer than the link entries, none when there are no entries.
inline std::size_t forum_count(const DoorData& door) {
    return door.link_count == 0 ? 0 : door.link_count - 1u;
}

// The forums read from FORUM.DAT, in menu order.
inline std::span<const ForumRecord> forum_records(const DoorData& door) {
    return {door.forums, door.forums_read};
}

// The forums of network `network`, or past the last network those that name none;
// none before FORUM.DAT is read.
inline std::span<const ForumRecord> network_forums(const DoorData& door, std::size_t network) {
    const std::vector<std::uint32_t>& start = door.groups.start;
    if (door.forums_read == 0 || network >= start.size()) return {};
    const std::size_t end = network + 1 < start.size() ? start[network + 1] : door.forums_read;
    return forum_records(door).subspan(start[network], end - start[network]);
}

// The forums that name a network that does not exist, in number order.
inline std::span<const ForumRecord> unlisted_forums(const DoorData& door) {
    return network_forums(door, door.network_count);
}

// The forums the menus list.
inline std::size_t listed_count(const DoorData& door) {
    return door.forums_read - unlisted_forums(door).size();
}

// The boxed layout's two markers after a forum's name.
inline bool shows_p_marker(const ForumRecord& forum) { return forum.p_marker; }
inline bool shows_f_marker(const ForumRecord& forum) { return forum.f_marker; }

// The forum's number, the menus' and FORUM.DAT's, from 1.
inline std::size_t forum_number(const ForumRecord& forum) {
    std::size_t number = 0;
    for (char digit : forum.number_field)
        if (digit != ' ') number = number * 10 + static_cast<std::size_t>(digit - '0');
    return number;
}

// A forum's name, whole.
std::string_view forum_name(const DoorData& door, const ForumRecord& forum);

// Where each forum's record is in door.forums, by number (entry 0 unused): for readers
// that take the forums in number order. The menus take them in their own and need none.
std::vector<std::uint32_t> forum_places(const DoorData& door);
