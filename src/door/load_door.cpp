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

#include <algorithm>
#include <cstring>
#include <memory>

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

// Makes room for the board's forum records and their names.
void start_forums(DoorData& door, std::size_t count) {
    door.forums.clear();
    door.forums.reserve(count);
    door.forum_names = std::make_unique_for_overwrite<char[]>(count * forum_record_size);
    door.forum_names_size = 0;
}

// Decodes whole forum records from `bytes`, adding them to door.forums and their names
// to the pool; start_forums made room for them.
void decode_forum_records(std::string_view bytes, DoorData& door) {
    // A name of up to name_block bytes is moved as one whole block where the pool has
    // room behind it, a few moves instead of a call; the next name overwrites the rest.
    constexpr std::size_t name_block = 32;
    const std::size_t pool_room = forum_count(door) * forum_record_size;
    char* const pool = door.forum_names.get();
    std::size_t used = door.forum_names_size;
    for (std::size_t at = 0; at + forum_record_size <= bytes.size(); at += forum_record_size) {
        const char* record = bytes.data() + at;
        const void* zero = std::memchr(record, '\0', forum_record_size);
        const std::size_t size = zero == nullptr ? forum_record_size
                                                 : static_cast<const char*>(zero) - record;
        if (size <= name_block && used + name_block <= pool_room)
            std::memcpy(pool + used, record, name_block);
        else std::memcpy(pool + used, record, size);
        door.forums.push_back(
            {static_cast<std::uint32_t>(used), static_cast<std::uint8_t>(size), record[p_field_at],
             decode_u16_le(std::string_view(record, forum_record_size), f_field_at)});
        used += size;
    }
    door.forum_names_size = used;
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
    start_forums(door, count);
    decode_forum_records(bytes.substr(0, count * forum_record_size), door);
    return DoorStatus::ok;
}

DoorStatus load_door_config(const std::string& path, DoorData& door) {
    InputFile file;
    if (!open_input(path, file)) return DoorStatus::cannot_open;
    char header[door_header_size];
    std::size_t got = 0;
    DoorStatus status = DoorStatus::short_file;
    if (read_input(file, header, door_header_size, got) != ReadStatus::ok) {
        status = DoorStatus::read_failed;
    } else if (got == door_header_size) {
        const std::size_t size = door_config_size(std::string_view(header, door_header_size));
        auto bytes = std::make_unique_for_overwrite<char[]>(size);
        std::memcpy(bytes.get(), header, door_header_size);
        std::size_t rest = size - door_header_size;
        if (read_input(file, bytes.get() + door_header_size, rest, got) != ReadStatus::ok)
            status = DoorStatus::read_failed;
        else if (got == rest)
            status = decode_door_config(std::string_view(bytes.get(), size), door);
    }
    close_input(file);
    return status;
}

DoorStatus load_forum_file(const std::string& path, DoorData& door) {
    // Runs of records small enough to stay in cache are read and decoded in turn, so
    // the file's bytes are never all held at once.
    constexpr std::size_t records_per_read = 1024;
    InputFile file;
    if (!open_input(path, file)) return DoorStatus::cannot_open;
    door.forum_file_sized = input_size(file, door.forum_file_size);
    const std::size_t count = forum_count(door);
    start_forums(door, count);
    const std::size_t buffer_size = std::min(count, records_per_read) * forum_record_size;
    auto buffer = std::make_unique_for_overwrite<char[]>(buffer_size);
    DoorStatus status = DoorStatus::ok;
    for (std::size_t done = 0; done < count;) {
        std::size_t want = std::min(count - done, records_per_read) * forum_record_size;
        std::size_t got = 0;
        if (read_input(file, buffer.get(), want, got) != ReadStatus::ok) {
            status = DoorStatus::read_failed;
            break;
        }
        if (got < want) {
            status = DoorStatus::short_file;
            break;
        }
        decode_forum_records(std::string_view(buffer.get(), want), door);
        done += want / forum_record_size;
    }
    close_input(file);
    if (status != DoorStatus::ok) {
        door.forums.clear();
        door.forum_names.reset();
        door.forum_names_size = 0;
    }
    return status;
}
