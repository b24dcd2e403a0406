// The door readers on bytes in memory.
#include <gtest/gtest.h>

#include "door/load_door.hpp"
#include "support/support.hpp"
#include "tools/door/door_builder.hpp"

namespace {

using namespace std::string_literals;

// The first `size` bytes of the buffer load_door_config took, for load_forum_file.
std::span<char> first_bytes(const LargeBlock& buffer, std::size_t size = largest_door_config) {
    return {buffer.bytes, size};
}

// Forum `number`'s record, wherever the menu order put it.
const ForumRecord& forum_numbered(const DoorData& door, std::size_t number) {
    // door.forums stands in menu order, grouped by network, so a forum's number is not its index.
    // forum_places maps the number, counted from 1, to that index.
    return door.forums[forum_places(door).at(number)];
}

std::string_view name_of(const DoorData& door, std::size_t number) {
    return forum_name(door, forum_numbered(door, number));
}

// A VPDAT.CNF written byte by byte, so the builder is checked too.
std::string hand_made_config() {
    // The filler 0x55 makes a count read at a wrong offset come out as 85 instead of a believable
    // small number. The first table starts at 337, the links at 469, the networks at 478, and the
    // last network ends at 650.
    std::string bytes(337, '\x55');
    bytes[2] = 1;     // one record in the first table
    bytes[3] = 0;     // none in the second
    bytes[4] = 0x03;  // link_count 0x0003, little-endian
    bytes[5] = 0x00;
    bytes[6] = 2;  // two networks
    bytes += std::string(132, '\x07');
    // A link entry is three bytes, the first being its network. The s suffix makes a std::string
    // that keeps the zero byte of the last entry; from a plain literal the append would stop there
    // and lose three bytes.
    bytes += "\x09\xAA\xBB"    // entry 0: any network, never consulted
             "\x01\xAA\xBB"    // forum 1 on network 1
             "\x00\xAA\xBB"s;  // forum 2 on network 0
    std::string first = "Fido";
    first.push_back('\0');
    // 4 letters, a zero and 81 filler bytes make the 86-byte record. The filler is not zero, to
    // show that the name ends at its first zero byte and not at the record's end.
    first.resize(86, '\x66');
    bytes += first;
    bytes += std::string(86, 'N');  // a name that fills its record
    bytes += "trailing bytes are not read";
    return bytes;
}

TEST(DoorConfig, DecodesHandMadeBytes) {
    DoorData door;
    ASSERT_EQ(decode_door_config(hand_made_config(), door), DoorStatus::ok);
    EXPECT_EQ(door.first_table_count, 1);
    EXPECT_EQ(door.second_table_count, 0);
    EXPECT_EQ(door.link_count, 3);
    EXPECT_EQ(door.network_count, 2);
    ASSERT_EQ(door.links.size(), 3u);
    EXPECT_EQ(door.links[0].network, 9);
    EXPECT_EQ(door.links[1].network, 1);
    EXPECT_EQ(door.links[2].network, 0);
    ASSERT_EQ(door.networks.size(), 2u);
    EXPECT_EQ(door.networks[0].name, "Fido");
    EXPECT_EQ(door.networks[1].name, std::string(86, 'N'));
}

TEST(DoorConfig, LinkCountIsLittleEndian) {
    DoorPlan plan;
    plan.networks = {"A"};
    // The two bytes differ, so a swapped read would give 0x0201, and neither is zero, so a plain
    // literal can stand for both below. Entry 0 is no forum: 258 links give 257 forums, 0x0101.
    plan.link_count = 0x0102;
    std::string bytes = build_door_config(plan);
    EXPECT_EQ(bytes.substr(4, 2), "\x02\x01");
    DoorData door;
    ASSERT_EQ(decode_door_config(bytes, door), DoorStatus::ok);
    EXPECT_EQ(door.link_count, 0x0102);
    EXPECT_EQ(forum_count(door), 0x0101u);
}

TEST(DoorConfig, SkipsBothTablesBeforeTheLinks) {
    DoorPlan plan;
    plan.networks = {"Zero", "One", "Two"};
    plan.forums = {{"a", 2}, {"b", 1}, {"c", 7}};
    // 255 is the most this one-byte count holds; read as a signed char it would become -1. The 200
    // given to entry 0 tests the network byte in the same way.
    plan.first_table_count = 255;
    plan.second_table_count = 3;
    plan.link_zero_network = 200;
    DoorData door;
    ASSERT_EQ(decode_door_config(build_door_config(plan), door), DoorStatus::ok);
    ASSERT_EQ(door.links.size(), 4u);
    EXPECT_EQ(door.links[0].network, 200);
    EXPECT_EQ(door.links[1].network, 2);
    EXPECT_EQ(door.links[2].network, 1);
    EXPECT_EQ(door.links[3].network, 7);  // kept as read; the menus leave the forum out
    EXPECT_EQ(door.networks[2].name, "Two");
}

TEST(DoorConfig, RefusesEveryCutShortOfTheNetworkTable) {
    DoorPlan plan;
    plan.networks = {"Zero", "One"};
    plan.forums = numbered_forums(4, 1);
    plan.first_table_count = 1;
    plan.second_table_count = 1;
    const std::string whole = build_door_config(plan);
    // Trying each length from 0 up to one byte less than the whole puts cuts inside the parts as
    // well as on their borders. This relies on the builder ending the file with the last network's
    // record.
    for (std::size_t length = 0; length < whole.size(); ++length) {
        DoorData door;
        EXPECT_EQ(decode_door_config(whole.substr(0, length), door), DoorStatus::short_file)
            << "cut at " << length;
    }
    DoorData door;
    EXPECT_EQ(decode_door_config(whole, door), DoorStatus::ok);
}

TEST(ForumFile, DecodesNamesAndBothFields) {
    DoorPlan plan;
    plan.networks = {"Net"};
    // A record is 213 bytes and holds the two fields as well as the name. The second name runs
    // across both fields, so 'n' and 0x4142 were picked to have no zero byte: one there would end
    // the name before 213.
    plan.forums = {
        {"Sysops", 0, 'N', 0},
        {std::string(213, 'L'), 0, 'n', 0x4142},  // no zero byte: the name ends with its record
        {"", 0, ' ', 0x0100},
    };
    DoorData door;
    ASSERT_EQ(decode_door_config(build_door_config(plan), door), DoorStatus::ok);
    std::string bytes = build_forum_file(plan);
    ASSERT_EQ(bytes.size(), 3u * 213);
    // The third record starts at 2 * 213 = 426, and the field lies 203 bytes into it, low byte
    // first, so 0x0100 is stored as 00 01. The s suffix keeps the leading zero in the comparison.
    EXPECT_EQ(bytes.substr(2 * 213 + 203, 2), "\x00\x01"s);
    ASSERT_EQ(decode_forum_file(bytes, door), DoorStatus::ok);
    ASSERT_EQ(door.forums_read, 3u);
    EXPECT_EQ(name_of(door, 1), "Sysops");
    EXPECT_TRUE(shows_p_marker(forum_numbered(door, 1)));
    EXPECT_FALSE(shows_f_marker(forum_numbered(door, 1)));
    EXPECT_EQ(name_of(door, 2).size(), 213u);
    EXPECT_FALSE(shows_p_marker(forum_numbered(door, 2)));  // "n": only "N" shows it
    EXPECT_TRUE(shows_f_marker(forum_numbered(door, 2)));
    EXPECT_EQ(name_of(door, 3), "");
    EXPECT_FALSE(shows_p_marker(forum_numbered(door, 3)));
    EXPECT_TRUE(shows_f_marker(forum_numbered(door, 3)));  // its high byte alone
}

TEST(ForumFile, NumberFieldsHoldEachNumberAsTheRowsShowIt) {
    // The largest board: every number the formats allow, each field counted up from the
    // one before it, across every carry.
    DoorPlan plan;
    plan.networks = {"Net"};
    // link_count has 16 bits, so it reaches 65535 entries; without entry 0 that leaves 65534
    // forums.
    plan.forums = numbered_forums(65534, 0);
    DoorData door;
    ASSERT_EQ(decode_door_config(build_door_config(plan), door), DoorStatus::ok);
    ASSERT_EQ(decode_forum_file(build_forum_file(plan), door), DoorStatus::ok);
    const struct {
        std::size_t number;
        std::string_view field;
    } cases[] = {{1, "    1"},     {9, "    9"},     {10, "   10"},    {99, "   99"},
                 {100, "  100"},   {999, "  999"},   {1000, " 1000"},  {9999, " 9999"},
                 {10000, "10000"}, {10009, "10009"}, {19999, "19999"}, {65534, "65534"}};
    for (const auto& c : cases) {
        const ForumRecord& forum = forum_numbered(door, c.number);
        EXPECT_EQ(std::string_view(forum.number_field, 5), c.field) << "forum " << c.number;
        EXPECT_EQ(forum_number(forum), c.number);
    }
}

TEST(ForumFile, ReadsOnlyTheRecordsTheLinksAnnounce) {
    DoorPlan plan;
    plan.networks = {"Net"};
    plan.forums = numbered_forums(5, 0);
    DoorData door;
    door.link_count = 3;  // two forums
    ASSERT_EQ(decode_forum_file(build_forum_file(plan), door), DoorStatus::ok);
    ASSERT_EQ(door.forums_read, 2u);
    EXPECT_EQ(name_of(door, 2), "Forum 2");

    DoorData none;
    // A count of 0 lacks even entry 0 and has to mean no forums. If subtracting entry 0 wrapped
    // round to a huge count, the empty file below would be refused as short.
    none.link_count = 0;
    EXPECT_EQ(decode_forum_file("", none), DoorStatus::ok);
    EXPECT_TRUE(forum_records(none).empty());
}

TEST(ForumFile, RefusesFewerWholeRecords) {
    DoorData door;
    door.link_count = 4;  // three forums
    // Three records need 639 bytes. Tried are no bytes, one byte less than a record, two whole
    // records, and one byte less than all three.
    for (std::size_t length :
         {std::size_t{0}, std::size_t{212}, std::size_t{2 * 213}, std::size_t{3 * 213 - 1}})
        EXPECT_EQ(decode_forum_file(std::string(length, 'x'), door), DoorStatus::short_file)
            << length << " bytes";
}

TEST(DoorFiles, LoadFromFiles) {
    TempFolder folder;
    DoorPlan plan;
    plan.networks = {"Net"};
    plan.forums = numbered_forums(2, 0);
    write_bytes(folder / "VPDAT.CNF", build_door_config(plan) + "more");
    write_bytes(folder / "FORUM.DAT", build_forum_file(plan) + "more");
    DoorData door;
    LargeBlock buffer;
    HostError error;
    // The configuration goes first: it takes the buffer that first_bytes then hands on, and it
    // gives the link count and networks by which the forum file is read and ordered.
    ASSERT_EQ(load_door_config(folder / "VPDAT.CNF", door, buffer, largest_door_config, error),
              DoorStatus::ok);
    ASSERT_EQ(load_forum_file(folder / "FORUM.DAT", door, first_bytes(buffer), error),
              DoorStatus::ok);
    EXPECT_EQ(name_of(door, 2), "Forum 2");
    EXPECT_EQ(load_door_config(folder / "NONE", door, buffer, largest_door_config, error),
              DoorStatus::cannot_open);
    EXPECT_EQ(error.fault, HostFault::missing);
    // On Linux a folder can be opened for reading and the read is what fails, so a loader must
    // tell folders apart to answer cannot_open here and not read_failed.
    EXPECT_EQ(load_forum_file(folder.path, door, first_bytes(buffer), error),
              DoorStatus::cannot_open);
    EXPECT_EQ(error.fault, HostFault::folder);
}

TEST(DoorFiles, AReadThatFailsIsNotAShortFile) {
    // /proc/self/mem opens, and reading its first page (never mapped) fails.
    if (!exists("/proc/self/mem")) GTEST_SKIP() << "needs Linux's /proc/self/mem";
    TempFolder folder;
    DoorPlan plan;
    plan.networks = {"Net"};
    plan.forums = numbered_forums(2, 0);
    write_bytes(folder / "VPDAT.CNF", build_door_config(plan));
    write_bytes(folder / "SHORT.DAT", "short");
    DoorData door;
    LargeBlock buffer;
    HostError error;
    EXPECT_EQ(load_door_config("/proc/self/mem", door, buffer, largest_door_config, error),
              DoorStatus::read_failed);
    EXPECT_EQ(host_words(error), "Input/output error");
    // A good configuration is loaded in between so that door announces two forums; with none
    // announced, the forum load below would have no records to ask for.
    ASSERT_EQ(load_door_config(folder / "VPDAT.CNF", door, buffer, largest_door_config, error),
              DoorStatus::ok);
    EXPECT_EQ(load_forum_file("/proc/self/mem", door, first_bytes(buffer), error),
              DoorStatus::read_failed);
    EXPECT_EQ(forum_records(door).size(), 0u);
    EXPECT_EQ(load_forum_file(folder / "SHORT.DAT", door, first_bytes(buffer), error),
              DoorStatus::short_file);
}

TEST(DoorFiles, LoadsAForumFileOfManyRuns) {
    // The forum file is read as many records at a time as the buffer holds, here 100
    // and a part: every forum past the first run is the file's own, not one of the first
    // run's again, nor empty, and goes to its place in menu order among the others of its
    // network, whichever run it came in.
    TempFolder folder;
    DoorPlan plan;
    plan.networks = {"Zero", "One", "Two"};
    plan.forums = numbered_forums(1100, 0);
    for (std::size_t k = 0; k < plan.forums.size(); ++k) {
        // Over seven forums the networks run 0, 1, 2, 3, 0, 1, 2, so neighbours in the file belong
        // to different networks and each network draws its forums from many runs.
        plan.forums[k].network = static_cast<std::uint8_t>(k % 7 % 4);  // 3: no such network
        plan.forums[k].name = std::string(k % 30, 'x') + std::to_string(k + 1);
        plan.forums[k].p_field = static_cast<char>('A' + k % 26);
        // Zero for forum 1 alone, so that one shows no marker. For k = 256 the value is 1792,
        // 0x0700, whose low byte is zero, so both bytes must be looked at.
        plan.forums[k].f_field = static_cast<std::uint16_t>(k * 7);
    }
    write_bytes(folder / "VPDAT.CNF", build_door_config(plan));
    write_bytes(folder / "FORUM.DAT", build_forum_file(plan));
    DoorData door;
    LargeBlock buffer;
    HostError error;
    ASSERT_EQ(load_door_config(folder / "VPDAT.CNF", door, buffer, largest_door_config, error),
              DoorStatus::ok);
    // A run of 100 records takes 21300 bytes and leaves 50 over, so the buffer's end does not fall
    // on the end of a record.
    ASSERT_EQ(
        load_forum_file(folder / "FORUM.DAT", door, first_bytes(buffer, 100 * 213 + 50), error),
        DoorStatus::ok);
    ASSERT_EQ(door.forums_read, 1100u);
    for (std::size_t k = 0; k < plan.forums.size(); ++k) {
        const unsigned number = static_cast<unsigned>(k + 1);
        const ForumRecord& forum = forum_numbered(door, number);
        ASSERT_EQ(forum_number(forum), number);
        ASSERT_EQ(forum_name(door, forum), plan.forums[k].name) << "forum " << number;
        ASSERT_EQ(shows_p_marker(forum), plan.forums[k].p_field == 'N') << "forum " << number;
        ASSERT_EQ(shows_f_marker(forum), plan.forums[k].f_field != 0) << "forum " << number;
    }
    // Networks in ascending order, and within a network the forums by number: 1, 5, 8, 12 and so
    // on for network 0, then 2, 6, 9 for network 1. Forums on network 3, which the configuration
    // does not name, still have records and come last.
    std::vector<std::uint16_t> expected;
    for (std::uint8_t network : {0, 1, 2, 3})
        for (std::size_t k = 0; k < plan.forums.size(); ++k)
            if (plan.forums[k].network == network)
                expected.push_back(static_cast<std::uint16_t>(k + 1));
    std::vector<std::uint16_t> numbers;
    for (const ForumRecord& forum : forum_records(door))
        numbers.push_back(static_cast<std::uint16_t>(forum_number(forum)));
    EXPECT_EQ(numbers, expected);
}

}  // namespace
