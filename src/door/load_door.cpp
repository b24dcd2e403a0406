// VPDAT.CNF, the door's configuration, in file order with no gaps; all numbers are
// unsigned little-endian:
//
//   header           337 bytes: offset 2, u8, records in the first table;
//                    offset 3, u8, records in the second table; offset 4, u16,
//                    link_count; offset 6, u8, network_count; the rest is the door's.
//   first table      (offset 2) x 132 bytes, read past
//   second table     (offset 3) x 132 bytes, read past
//   forum links      link_count x 3 bytes: offset 0, u8, the forum's network index;
//                    entry k belongs to forum k, entry 0 to none
//   networks         network_count x 86 bytes: offset 0, the name, ended by a zero
//                    byte or by the end of the record
//   anything after the network table is not read.
//
// FORUM.DAT is a plain run of 213-byte records, forum 1 first: offset 0, the name,
// ended by a zero byte or by the end of the record; offset 158, one byte, the P
// field; offset 203, u16, the F field. Only the first link_count - 1 are read.
//
// The largest VPDAT.CNF is 337 + 510 x 132 + 65535 x 3 + 255 x 86 bytes and the
// largest FORUM.DAT 65534 x 213, so no size computed here overflows.
#include "door/load_door.hpp"

#include "platform/files.hpp"

namespace {

constexpr std::size_t first_count_at = 2;
constexpr std::size_t second_count_at = 3;
constexpr std::size_t link_count_at = 4;
constexpr std::size_t network_count_at = 6;
constexpr std::size_t p_field_at = 158;
constexpr std::size_t f_field_at = 203;

std::uint8_t decode_u8(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint8_t>(bytes[at]);
}

std::uint16_t decode_u16_le(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint16_t>(decode_u8(bytes, at) | decode_u8(bytes, at + 1) << 8);
}

// A name fills its record up to the first zero byte, or the whole record.
std::string decode_name(std::string_view record) {
    return std::string(record.substr(0, record.find('\0')));
}

std::size_t skipped_tables_size(std::string_view header) {
    return (std::size_t{decode_u8(header, first_count_at)} + decode_u8(header, second_count_at)) *
           skipped_record_size;
}

}  // namespace

std::size_t door_config_size(std::string_view header) {
    return door_header_size + skipped_tables_size(header) +
           std::size_t{decode_u16_le(header, link_count_at)} * forum_link_size +
           std::size_t{decode_u8(header, network_count_at)} * network_record_size;
}

DoorStatus decode_door_config(std::string_view bytes, DoorData& door) {
    if (bytes.size() < door_header_size || bytes.size() < door_config_size(bytes))
        return DoorStatus::short_file;
    door.first_table_count = decode_u8(bytes, first_count_at);
    door.second_table_count = decode_u8(bytes, second_count_at);
    door.link_count = decode_u16_le(bytes, link_count_at);
    door.network_count = decode_u8(bytes, network_count_at);

    std::size_t at = door_header_size + skipped_tables_size(bytes);
    door.links.assign(door.link_count, ForumLink{});
    for (ForumLink& link : door.links) {
        link.network = decode_u8(bytes, at);
        at += forum_link_size;
    }
    door.networks.assign(door.network_count, NetworkRecord{});
    for (NetworkRecord& network : door.networks) {
        network.name = decode_name(bytes.substr(at, network_record_size));
        at += network_record_size;
    }
    return DoorStatus::ok;
}

DoorStatus decode_forum_file(std::string_view bytes, DoorData& door) {
    std::size_t count = forum_count(door);
    if (bytes.size() / forum_record_size < count) return DoorStatus::short_file;
    door.forums.assign(count, ForumRecord{});
    for (std::size_t i = 0; i < count; ++i) {
        std::string_view record = bytes.substr(i * forum_record_size, forum_record_size);
        ForumRecord& forum = door.forums[i];
        forum.name = decode_name(record);
        forum.p_field = record[p_field_at];
        forum.f_field = decode_u16_le(record, f_field_at);
    }
    return DoorStatus::ok;
}

DoorStatus load_door_config(const std::string& path, DoorData& door) {
    InputFile file;
    if (!open_input(path, file)) return DoorStatus::cannot_open;
    std::string bytes;
    bool read = read_input(file, door_header_size, bytes) == ReadStatus::ok &&
                bytes.size() == door_header_size &&
                read_input(file, door_config_size(bytes) - door_header_size, bytes) ==
                    ReadStatus::ok;
    close_input(file);
    if (!read) return DoorStatus::short_file;
    return decode_door_config(bytes, door);
}

DoorStatus load_forum_file(const std::string& path, DoorData& door) {
    InputFile file;
    if (!open_input(path, file)) return DoorStatus::cannot_open;
    std::string bytes;
    bool read = read_input(file, forum_count(door) * forum_record_size, bytes) == ReadStatus::ok;
    close_input(file);
    if (!read) return DoorStatus::short_file;
    return decode_forum_file(bytes, door);
}
