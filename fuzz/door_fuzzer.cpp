// The door readers on arbitrary VPDAT.CNF and FORUM.DAT bytes.
#include <cstdlib>
#include <vector>

#include "door/load_door.hpp"
#include "fuzz_input.hpp"

// Both decoders fill the same `door`, the configuration first, and input that either one refuses
// ends the run quietly; only a broken promise about accepted data aborts.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TwoParts parts = split_input(data, size);
    DoorData door;
    if (decode_door_config(parts.first, door) != DoorStatus::ok) return 0;
    if (door.links.size() != door.link_count || door.networks.size() != door.network_count)
        std::abort();
    for (const NetworkRecord& network : door.networks)
        if (network.name.size() > 86) std::abort();  // a network record's bytes
    if (decode_forum_file(parts.second, door) != DoorStatus::ok) return 0;
    if (forum_records(door).size() != forum_count(door)) std::abort();
    // Every forum once, in menu order: each network's in ascending number.
    std::vector<bool> seen(forum_count(door) + 1, false);
    std::size_t listed = 0;
    // The extra pass, with j equal to network_count, takes the group after the last network: its
    // forums are still checked for order and repeats, but not against a network, nor counted in
    // `listed`.
    for (std::size_t j = 0; j <= door.network_count; ++j) {
        std::size_t last = 0;
        for (const ForumRecord& forum : network_forums(door, j)) {
            const std::size_t number = forum_number(forum);
            // Since `last` starts at 0, a forum numbered 0 aborts too. The upper bound must be
            // tested before `seen[number]`, whose last index is forum_count.
            if (number <= last || number > forum_count(door) || seen[number]) std::abort();
            seen[number] = true;
            last = number;
            if (forum_name(door, forum).size() > 213) std::abort();  // a forum record's bytes
            if (j < door.network_count && door.links[number].network != j) std::abort();
            if (j < door.network_count) ++listed;
        }
    }
    if (listed != listed_count(door)) std::abort();
    return 0;
}
