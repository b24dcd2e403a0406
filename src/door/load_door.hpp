// Reads the door's two binary files into DoorData.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "door/door_data.hpp"
#include "platform/host_types.hpp"
#include "platform/large_block.hpp"

constexpr std::size_t door_header_size = 337;
constexpr std::size_t skipped_record_size = 132;
constexpr std::size_t forum_link_size = 3;
constexpr std::size_t network_record_size = 86;
constexpr std::size_t forum_record_size = 213;

// short_file: the bytes end before what the header announces; read_failed: the system
// failed to read the file part way.
enum class DoorStatus { ok, cannot_open, short_file, read_failed };

// Bytes of VPDAT.CNF up to the end of its network table, as the header at the start of
// `header` (at least door_header_size bytes) announces.
std::size_t door_config_size(std::string_view header);

// Decodes VPDAT.CNF from memory; short_file when the bytes end before its network table does.
DoorStatus decode_door_config(std::string_view bytes, DoorData& door);

// Decodes the link_count - 1 forum records of FORUM.DAT into door.forums, in menu order;
// short_file when fewer are whole.
DoorStatus decode_forum_file(std::string_view bytes, DoorData& door);

// The largest VPDAT.CNF that is read, up to the end of its network table: the buffer
// that reads it must hold this many bytes.
constexpr std::size_t largest_door_config =
    door_header_size + std::size_t{2} * 255 * skipped_record_size +
    std::size_t{65535} * forum_link_size + std::size_t{255} * network_record_size;

// Reads VPDAT.CNF at `path`, shared with the door, through `buffer`. An empty buffer is
// taken here, `buffer_size` bytes (at least largest_door_config), once the file's header
// tells how much of it this file and FORUM.DAT will write, which decides what memory it
// is; one already taken is to hold at least largest_door_config bytes. When the file
// cannot be opened or read, `error` is the failing call's.
DoorStatus load_door_config(const std::string& path, DoorData& door, LargeBlock& buffer,
                            std::size_t buffer_size, HostError& error);

// Reads FORUM.DAT at `path`, sized from the door header already loaded, through
// `buffer` (at least one record), a run of records at a time; `error` as above.
DoorStatus load_forum_file(const std::string& path, DoorData& door, std::span<char> buffer,
                           HostError& error);
