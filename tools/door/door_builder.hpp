// Writes door files from a readable description: for tests, samples and benchmarks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct ForumPlan {
    std::string name;
    std::uint8_t network = 0;   // index into DoorPlan::networks, or past it
    char p_field = ' ';         // "N" gives the P marker
    std::uint16_t f_field = 0;  // not 0 gives the F marker
};

struct DoorPlan {
    std::vector<std::string> networks;
    std::vector<ForumPlan> forums;       // forum 1 first
    std::uint8_t first_table_count = 0;  // 132-byte records before the links
    std::uint8_t second_table_count = 0;
    std::uint8_t link_zero_network = 0;       // the unused entry 0 of the link table
    std::optional<std::uint16_t> link_count;  // default: one more than the forums
    std::optional<std::size_t> config_cut;    // keep only this many bytes of VPDAT.CNF
    std::optional<std::size_t> forum_cut;     // keep only this many bytes of FORUM.DAT
};

// The bytes of VPDAT.CNF. Bytes the door keeps for itself hold a filler, not zeros,
// so that a reader looking at the wrong offset shows it.
std::string build_door_config(const DoorPlan& plan);

// The bytes of FORUM.DAT, one 213-byte record per forum.
std::string build_forum_file(const DoorPlan& plan);

// A list of forum plans: `count` forums named "<stem> <n>" on `network`.
std::vector<ForumPlan> numbered_forums(std::size_t count, std::uint8_t network,
                                       const std::string& stem = "Forum");
