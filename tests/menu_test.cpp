// Whole menu texts, built in memory, compared with reviewed golden files.
#include <gtest/gtest.h>

#include "door/load_door.hpp"
#include "menu/frame.hpp"
#include "settings/read_settings.hpp"
#include "support/golden.hpp"
#include "support/menu_file.hpp"
#include "support/support.hpp"
#include "tools/door/door_builder.hpp"

namespace {

struct MenuCase {
    const char* name;  // golden files: <layout>-<name>.txt and <layout>-<name>-colour.txt
    std::string title;
    DoorPlan door;
};

DoorPlan one_network(const std::string& network, std::size_t forums) {
    DoorPlan door;
    door.networks = {network};
    door.forums = numbered_forums(forums, 0);
    return door;
}

MenuSettings settings_for(const std::string& title, bool compact) {
    MenuSettings settings = parse_settings("\n\n" + title + "\nV\nF\nM\n\n" +
                                           (compact ? "C" : "B") + "\n0102030405060708\n");
    EXPECT_EQ(settings.title, title);
    return settings;
}

DoorData door_data(const DoorPlan& plan) {
    DoorData door;
    EXPECT_EQ(decode_door_config(build_door_config(plan), door), DoorStatus::ok);
    EXPECT_EQ(decode_forum_file(build_forum_file(plan), door), DoorStatus::ok);
    return door;
}

std::string menu_text(bool compact, Variant variant, const MenuSettings& settings,
                      const DoorPlan& plan) {
    const DoorData door = door_data(plan);
    const MenuSource source{settings, door};
    Layout layout = compact ? compact_layout(variant, settings) : boxed_layout(variant, settings);
    return menu_text(layout, source.door);
}

void expect_cases(bool compact, const std::vector<MenuCase>& cases) {
    const std::string layout = compact ? "compact-" : "boxed-";
    for (const MenuCase& c : cases) {
        SCOPED_TRACE(c.name);
        const MenuSettings settings = settings_for(c.title, compact);
        expect_golden(layout + c.name, menu_text(compact, Variant::plain, settings, c.door));
        expect_golden(layout + c.name + "-colour",
                      menu_text(compact, Variant::colour, settings, c.door));
    }
}

DoorPlan two_networks_and_an_empty_one() {
    DoorPlan door;
    door.networks = {"Alpha", "Empty", "Beta"};
    door.forums = {
        {"Alpha one", 0}, {"Beta one", 2}, {"Alpha two", 0}, {"Beta two", 2}, {"Beta three", 2}};
    return door;
}

DoorPlan all_markers() {
    DoorPlan door;
    door.networks = {"Marks"};
    door.forums = {{"Neither", 0, ' ', 0}, {"P only", 0, 'N', 0},  {"F only", 0, ' ', 2},
                   {"P and F", 0, 'N', 2}, {"Small n", 0, 'n', 0}, {"F high byte", 0, 'Y', 0x100}};
    return door;
}

DoorPlan long_forum_name() {
    DoorPlan door = one_network("Local", 3);
    door.forums[0].name = "Twenty-five characters ok";  // 25
    door.forums[2].name = "100% %s %d left as is";
    return door;
}

DoorPlan missing_network() {
    DoorPlan door = one_network("Local", 4);
    door.forums[1].network = 7;  // names no network: never listed, its number not reused
    door.link_zero_network = 0;
    door.forums.push_back({"Just past the end", 1});  // the network count: no network either
    return door;
}

// A name of 33 bytes, one that fills its whole 213-byte record, and one after them.
DoorPlan names_past_32() {
    DoorPlan door = one_network("Local", 3);
    door.forums[0].name = "Thirty-three bytes of forum name!";
    std::string whole;
    for (std::size_t i = 0; whole.size() < 213; ++i)
        whole += std::string(1, static_cast<char>('a' + i % 26));
    // The P and F fields lie inside such a name: they are its bytes 158 and 203 to 204.
    door.forums[1].name = whole;
    door.forums[1].p_field = whole[158];
    door.forums[1].f_field = static_cast<std::uint16_t>(whole[203] | whole[204] << 8);
    return door;
}

// Forums numbered past 9,999 where most link entries name no network.
DoorPlan five_digit_numbers() {
    DoorPlan door = one_network("Local", 10001);
    for (ForumPlan& forum : door.forums) forum.network = 1;
    for (std::size_t number : {1, 9999, 10000, 10001}) door.forums[number - 1].network = 0;
    return door;
}

std::vector<MenuCase> shared_cases() {
    return {
        {"title-6-network-5-empty", "Harbor", one_network("Local", 0)},
        {"title-32", std::string("Thirty-two characters of title..").substr(0, 32),
         one_network("Local", 1)},
        {"network-85", "Test", one_network(std::string(85, 'W'), 1)},
        {"two-networks", "Test", two_networks_and_an_empty_one()},
        {"markers", "Test", all_markers()},
        {"long-name", "Test", long_forum_name()},
        {"missing-network", "Test", missing_network()},
        {"names-past-32", "Test", names_past_32()},
        {"five-digit-numbers", "Test", five_digit_numbers()},
    };
}

TEST(BoxedMenu, MatchesReviewedFiles) {
    std::vector<MenuCase> cases = shared_cases();
    cases.push_back({"three-forums", "Test", one_network("Local", 3)});
    cases.push_back({"36-forums", "Test", one_network("Local", 36)});
    cases.push_back({"37-forums", "Test", one_network("Local", 37)});
    cases.push_back({"network-14", "Test", one_network("Fourteen chars", 2)});
    expect_cases(false, cases);
}

TEST(CompactMenu, MatchesReviewedFiles) {
    std::vector<MenuCase> cases = shared_cases();
    cases.push_back({"three-forums", "Test", one_network("Local", 3)});
    cases.push_back({"four-forums", "Test", one_network("Local", 4)});
    cases.push_back({"five-forums", "Test", one_network("Local", 5)});
    cases.push_back({"54-forums", "Test", one_network("Local", 54)});
    cases.push_back({"55-forums", "Test", one_network("Local", 55)});
    cases.push_back({"title-27", std::string(27, 'T'), one_network("Local", 1)});
    cases.push_back({"title-28", std::string(28, 'T'), one_network("Local", 1)});
    cases.push_back({"network-12", "Test", one_network("Twelve chars", 1)});
    cases.push_back({"network-19", "Test", one_network("Nineteen characters", 1)});
    expect_cases(true, cases);
}

TEST(MenuText, NoNetworksGiveNoText) {
    DoorPlan door;
    door.forums = numbered_forums(3, 0);
    for (bool compact : {false, true})
        for (Variant variant : {Variant::plain, Variant::colour})
            EXPECT_EQ(menu_text(compact, variant, settings_for("Test", compact), door), "");
}

TEST(MenuText, ColourSlotsAreWrittenAsTheyStand) {
    // C1 "%s" and C2 "%d" are never used as formats; C3 holds the line feed of the short
    // colour line, written as CR LF like every other; C4 to C8 are empty.
    MenuSettings settings = parse_settings("\n\nT\nV\nF\nM\n\nB\n%s%d\n");
    DoorPlan door = one_network("N", 1);
    std::string title_fill;
    for (int i = 0; i < 37; ++i) title_fill += "═";
    const std::string expected = cp437_menu(
        "@X%s@CLS @X%d╔═[@X T Forums @X%d]" + title_fill +
        "═══════════════[@X Network: N @X%d]═╗\n"
        "@X%s @X%d║    @X   1@X\n) @XForum 1             @X\n  "
        "     │    " +
        std::string(34, ' ') +
        "@X%d║\n"
        "@X%s @X%d╚═════════════════════════════[@X <Enter> for more or <N>o to select a "
        "forum @X%d]═╝\n@MORE\n");
    EXPECT_EQ(menu_text(false, Variant::colour, settings, door), expected);
}

TEST(MenuText, FileHoldsTheTextWhenEveryEntryIsAtItsLongest) {
    // Names of 213 line feeds (the P and F fields among them) take 426 bytes each, and C3
    // holds the short colour line's line feed: the menus fill the writer's buffer many
    // times over, a page at a time.
    MenuSettings settings = parse_settings("\n\nT\nV\nF\nM\n\nB\n%s%d\n");
    DoorPlan plan;
    plan.networks = {"Long", "Empty", "Short"};
    for (std::size_t n = 1; n <= 1500; ++n) {
        if (n % 3 == 2) plan.forums.push_back({"Twenty bytes exactly", 2, 'N', 1});
        else plan.forums.push_back({std::string(213, '\n'), 0, '\n', 0x0A0A});
    }
    const DoorData door = door_data(plan);
    const MenuSource source{settings, door};
    std::string lines;
    for (int i = 0; i < 213; ++i) lines += "\r\n";
    TempFolder folder;
    for (bool compact : {false, true}) {
        for (Variant variant : {Variant::plain, Variant::colour}) {
            SCOPED_TRACE(std::string(compact ? "compact " : "boxed ") +
                         (variant == Variant::colour ? "colour" : "plain"));
            const Layout layout = menu_layout(compact, variant, settings);
            const std::string text = menu_text(layout, door);
            EXPECT_NE(text.find(lines), std::string::npos);
            ASSERT_EQ(write_menu(layout, "", folder / "MENU", source), MenuStatus::ok);
            EXPECT_EQ(read_bytes(folder / "MENU"), text);
        }
    }
}

TEST(MenuText, WiderPiecesNeedNoOtherChange) {
    // Every piece of a row made 300 bytes longer: the room made for a page follows the
    // pieces, so the file, filled many times over, still holds the text exactly.
    MenuSettings settings = settings_for("Wide", false);
    DoorPlan plan = one_network("Net", 1500);
    const DoorData door = door_data(plan);
    const MenuSource source{settings, door};
    const std::string wide(300, 'w');
    Layout layout = boxed_layout(Variant::plain, settings);
    for (std::string* piece :
         {&layout.row_start, &layout.number_lead, &layout.after_number, &layout.after_name,
          &layout.p_marker, &layout.f_marker, &layout.no_marker, &layout.after_entry[0],
          &layout.after_entry[1], &layout.filler[1]})
        *piece += wide;
    const std::string text = menu_text(layout, door);
    // The row's start, the number's lead, the number, the name padded to 20, no markers.
    const std::string first_entry = " \xBA    " + wide + wide + "   1) " + wide + "Forum 1" +
                                    std::string(13, ' ') + "  " + wide + " " + wide + " " + wide +
                                    "   \xB3    " + wide;
    EXPECT_NE(text.find("]\xCD\xBB\r\n" + first_entry), std::string::npos);
    TempFolder folder;
    ASSERT_EQ(write_menu(layout, "", folder / "MENU", source), MenuStatus::ok);
    EXPECT_EQ(read_bytes(folder / "MENU"), text);
}

}  // namespace
