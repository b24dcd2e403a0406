// The door readers on arbitrary VPDAT.CNF and FORUM.DAT bytes.
#include <cstdlib>

#include "door/load_door.hpp"
#include "fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TwoParts parts = split_input(data, size);
    DoorData door;
    if (decode_door_config(parts.first, door) != DoorStatus::ok) return 0;
    if (door.links.size() != door.link_count || door.networks.size() != door.network_count)
        std::abort();
    for (const NetworkRecord& network : door.networks)
        if (network.name.size() > network_record_size) std::abort();
    if (decode_forum_file(parts.second, door) != DoorStatus::ok) return 0;
    if (door.forums.size() != forum_count(door)) std::abort();
    for (std::size_t k = 1; k <= forum_count(door); ++k)
        if (forum_name(door, k).size() > forum_record_size) std::abort();
    return 0;
}
