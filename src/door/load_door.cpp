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
#include <array>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/files.hpp"

namespace {

constexpr std::size_t first_count_at = 2;
constexpr std::size_t second_count_at = 3;
constexpr std::size_t link_count_at = 4;
constexpr std::size_t network_count_at = 6;
constexpr std::size_t p_field_at = 158;
constexpr std::size_t f_field_at = 203;
static_assert(forum_record_size > name_field_width, "a record holds a whole name field");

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

// The network index past the last network: every forum whose network does not exist.
constexpr std::size_t no_network_slots = 1;

// The forum's network as its link entry names it, or none past the last network; a
// link table shorter than the forums (a door read in part) names none for the rest.
std::size_t network_of(const DoorData& door, std::size_t number) {
    const std::size_t network = number < door.links.size() ? door.links[number].network : 256;
    return network < door.network_count ? network : door.network_count;
}

// How far the reading of FORUM.DAT has got.
struct ForumReading {
    // where each network's next record goes: a network index, or network_count for the
    // forums that name none
    std::array<std::uint32_t, 256 + no_network_slots> next{};
    std::size_t number = 0;                               // the last forum read
    char number_field[number_field_width + 1] = "    0";  // its number as the rows show it
};

// Groups the forums by network in one pass over the link table and makes room for
// their records, so that each record read goes straight to its place in menu order.
ForumReading start_forums(DoorData& door) {
    const std::size_t count = forum_count(door);
    ForumReading reading;
    for (std::size_t k = 1; k <= count; ++k) ++reading.next[network_of(door, k)];
    door.groups.start.assign(door.network_count + 1u, 0);
    std::uint32_t at = 0;
    for (std::size_t j = 0; j <= door.network_count; ++j) {
        door.groups.start[j] = at;
        at += std::exchange(reading.next[j], at);
    }
    door.forum_block = take_block(count * sizeof(ForumRecord), count * sizeof(ForumRecord));
    ForumRecord* const rows = reinterpret_cast<ForumRecord*>(door.forum_block.bytes);
    std::uninitialized_default_construct_n(rows, count);  // their lives begin; nothing is set
    door.forums = rows;
    door.forums_read = 0;
    door.long_names.clear();
    door.long_name_bytes.clear();
    return reading;
}

// Counts the number in `field` up by one, in decimal, a blank before the digits counting
// as 0. The records come in number order, so each one's number is the one before it
// counted up, never worked out from nothing.
void count_up(char* field) {
    for (std::size_t at = number_field_width; at-- > 0;) {
        if (field[at] == '9') {
            field[at] = '0';
            continue;
        }
        field[at] = field[at] == ' ' ? '1' : static_cast<char>(field[at] + 1);
        return;
    }
}

// Decodes the whole forum records in `bytes`, the next ones of the file, each into its
// place in menu order.
void decode_forum_records(std::string_view bytes, DoorData& door, ForumReading& reading) {
    for (std::size_t at = 0; at + forum_record_size <= bytes.size(); at += forum_record_size) {
        const char* record = bytes.data() + at;
        const void* zero = std::memchr(record, '\0', forum_record_size);
        const std::size_t size = zero == nullptr ? forum_record_size
                                                 : static_cast<const char*>(zero) - record;
        const std::size_t number = ++reading.number;
        count_up(reading.number_field);
        ForumRecord& forum = door.forums[reading.next[network_of(door, number)]++];
        // A record is longer than a field: the field is copied whole, then blanked after
        // a shorter name.
        std::memcpy(forum.name_field, record, name_field_width);
        if (size < name_field_width)
            std::memset(forum.name_field + size, ' ', name_field_width - size);
        if (size > name_field_width) {
            door.long_names.push_back({static_cast<std::uint16_t>(number),
                                       static_cast<std::uint32_t>(door.long_name_bytes.size())});
            door.long_name_bytes.append(record, size);
        }
        std::memcpy(forum.number_field, reading.number_field, number_field_width);
        forum.name_size = static_cast<std::uint8_t>(size);
        forum.p_marker = record[p_field_at] == 'N';
        forum.f_marker = decode_u16_le(std::string_view(record, forum_record_size), f_field_at) !=
                         0;
        forum.field_is_name = size <= name_field_width &&
                              std::memchr(record, '\n', size) == nullptr;
    }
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
    ForumReading reading = start_forums(door);
    decode_forum_records(bytes.substr(0, count * forum_record_size), door, reading);
    door.forums_read = count;
    return DoorStatus::ok;
}

std::string_view forum_name(const DoorData& door, const ForumRecord& forum) {
    if (forum.name_size <= name_field_width) return {forum.name_field, forum.name_size};
    const auto found = std::lower_bound(
        door.long_names.begin(), door.long_names.end(), forum_number(forum),
        [](const LongName& name, std::size_t number) { return name.number < number; });
    return std::string_view(door.long_name_bytes).substr(found->at, forum.name_size);
}

std::vector<std::uint32_t> forum_places(const DoorData& door) {
    std::vector<std::uint32_t> places(door.forums_read + 1, 0);
    for (std::size_t at = 0; at < door.forums_read; ++at)
        places[forum_number(door.forums[at])] = static_cast<std::uint32_t>(at);
    return places;
}

DoorStatus load_door_config(const std::string& path, DoorData& door, LargeBlock& buffer,
                            std::size_t buffer_size, HostError& error) {
    InputFile file;
    if ((error = open_input(path, file))) return DoorStatus::cannot_open;
    char header[door_header_size];
    std::size_t got = 0;
    DoorStatus status = DoorStatus::short_file;
    if ((error = read_input(file, header, door_header_size, got))) {
        status = DoorStatus::read_failed;
    } else if (got == door_header_size) {
        const std::string_view head(header, door_header_size);
        const std::size_t size = door_config_size(head);
        // What will be written of the buffer: this file, or FORUM.DAT a buffer's worth at
        // a time, whichever is larger.
        const std::size_t forum_bytes =
            (std::max<std::size_t>(decode_u16_le(head, link_count_at), 1) - 1) * forum_record_size;
        if (buffer.bytes == nullptr)
            buffer = take_block(buffer_size, std::min(buffer_size, std::max(size, forum_bytes)));
        std::memcpy(buffer.bytes, header, door_header_size);
        const std::size_t rest = size - door_header_size;
        if ((error = read_input(file, buffer.bytes + door_header_size, rest, got)))
            status = DoorStatus::read_failed;
        else if (got == rest)
            status = decode_door_config(std::string_view(buffer.bytes, size), door);
    }
    return status;
}

DoorStatus load_forum_file(const std::string& path, DoorData& door, std::span<char> buffer,
                           HostError& error) {
    InputFile file;
    if ((error = open_input(path, file))) return DoorStatus::cannot_open;
    door.forum_file_sized = input_size(file, door.forum_file_size);
    const std::size_t count = forum_count(door);
    // As many records a read as the buffer holds: the fewest reads the file can take.
    const std::size_t records_per_read = buffer.size() / forum_record_size;
    ForumReading reading = start_forums(door);
    DoorStatus status = DoorStatus::ok;
    for (std::size_t done = 0; done < count;) {
        std::size_t want = std::min(count - done, records_per_read) * forum_record_size;
        std::size_t got = 0;
        if ((error = read_input(file, buffer.data(), want, got))) {
            status = DoorStatus::read_failed;
            break;
        }
        if (got < want) {
            status = DoorStatus::short_file;
            break;
        }
        decode_forum_records(std::string_view(buffer.data(), want), door, reading);
        done += want / forum_record_size;
    }
    if (status == DoorStatus::ok) door.forums_read = count;
    else {
        give_back(door.forum_block);
        door.forums = nullptr;
        door.long_names.clear();
        door.long_name_bytes.clear();
    }
    return status;
}
