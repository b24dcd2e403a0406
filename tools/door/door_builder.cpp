/*
 * Turns a DoorPlan into the raw bytes of the two door files. Each builder lays fixed-size records
 * over a filler, sets only the fields the plan describes and joins the records in order. The
 * plan's cuts come last, on the finished bytes, so a cut can end a file in the middle of a record.
 */
#include "tools/door/door_builder.hpp"

#include <algorithm>

#include "door/load_door.hpp"

namespace {

constexpr char door_filler = '\xEE';

void put_u16_le(std::string& bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8);
}

// A record of `size` bytes holding `name` and its zero byte (when it fits), then filler.
std::string name_record(const std::string& name, std::size_t size) {
    std::string record(size, door_filler);
    // A name of `size` bytes or more fills the record and has no zero byte after it.
    record.replace(0, std::min(name.size(), size), name, 0, std::min(name.size(), size));
    if (name.size() < size) record[name.size()] = '\0';
    return record;
}

std::string cut(std::string bytes, const std::optional<std::size_t>& length) {
    // A cut only shortens: a length past the end adds nothing.
    if (length && *length < bytes.size()) bytes.resize(*length);
    return bytes;
}

}  // namespace

std::string build_door_config(const DoorPlan& plan) {
    // The default counts entry 0 too, so 3 forums give 4 links. The count has 16 bits, which 65534
    // forums fill.
    std::uint16_t link_count =
        plan.link_count.value_or(static_cast<std::uint16_t>(plan.forums.size() + 1));
    std::string bytes(door_header_size, door_filler);
    bytes[2] = static_cast<char>(plan.first_table_count);
    bytes[3] = static_cast<char>(plan.second_table_count);
    put_u16_le(bytes, 4, link_count);
    bytes[6] = static_cast<char>(plan.networks.size());
    bytes.append((std::size_t{plan.first_table_count} + plan.second_table_count) *
                     skipped_record_size,
                 '\x11');
    for (std::size_t k = 0; k < link_count; ++k) {
        // Links past the last forum get network 0; a smaller link_count leaves the last forums
        // without a link.
        std::uint8_t network = k == 0                    ? plan.link_zero_network
                               : k <= plan.forums.size() ? plan.forums[k - 1].network
                                                         : 0;
        bytes.push_back(static_cast<char>(network));
        bytes.append(forum_link_size - 1, door_filler);
    }
    for (const std::string& name : plan.networks) bytes += name_record(name, network_record_size);
    return cut(std::move(bytes), plan.config_cut);
}

std::string build_forum_file(const DoorPlan& plan) {
    std::string bytes;
    bytes.reserve(plan.forums.size() * forum_record_size);
    for (const ForumPlan& forum : plan.forums) {
        std::string record = name_record(forum.name, forum_record_size);
        // Set after the name, so these fields win over a name that reaches them.
        record[158] = forum.p_field;
        put_u16_le(record, 203, forum.f_field);
        bytes += record;
    }
    return cut(std::move(bytes), plan.forum_cut);
}

std::vector<ForumPlan> numbered_forums(std::size_t count, std::uint8_t network,
                                       const std::string& stem) {
    std::vector<ForumPlan> forums;
    for (std::size_t n = 1; n <= count; ++n)
        forums.push_back({stem + " " + std::to_string(n), network, ' ', 0});
    return forums;
}
