/*
 * Builds the boards that the rows about replaced menus start from, and what they expect
 * afterwards. The reference menus come from a run of qdx in a folder of its own, so a row is held
 * against the program's own output.
 */
#include "replaced_menus.hpp"

#include <algorithm>

Contents board_files(const TempFolder& folder) {
    Contents files;
    for (const char* name : {"QDX.CFG", "VPDAT.CNF", "FORUM.DAT"})
        files[name] = read_bytes(folder / name);
    return files;
}

std::vector<std::string> plus(std::vector<std::string> names, std::vector<std::string> more) {
    names.insert(names.end(), more.begin(), more.end());
    std::sort(names.begin(), names.end());
    return names;
}

std::string names_of(const std::map<std::string, std::string>& files) {
    std::string names;
    for (const auto& [name, bytes] : files) names += name + " ";
    return names;
}

Menus new_menus(const BoardConfig& config) {
    TempFolder reference;
    BoardConfig plain = config;
    // Whatever menu name `config` carries, the reference run writes under this one, so the two
    // reads below know their files.
    plain.menu = "FORUMS";
    write_board(reference, plain, three_forums());
    // A header named in `config` is made as an empty file, so it adds no bytes to the reference
    // menus.
    if (!config.header.empty()) write_bytes(reference / config.header, "");
    EXPECT_TRUE(ended_well(run_qdx(reference)));
    return {read_bytes(reference / "FORUMS"), read_bytes(reference / "FORUMSG")};
}

void write_old_pair(const TempFolder& folder) {
    write_board(folder, {}, three_forums());
    write_bytes(folder / "FORUMS", old_plain);
    write_bytes(folder / "FORUMSG", old_colour);
}

std::string error_line(const std::string& menu) { return "\nError writing " + menu + ".\n"; }

std::string refused_line(const std::string& menu) {
    return "\nUnable to open " + menu + " for writing.\n";
}

DoorPlan paged_door() {
    DoorPlan door;
    door.networks = {"Local", "Fido"};
    door.forums = numbered_forums(40, 0);
    for (ForumPlan& forum : numbered_forums(3, 1, "Echo")) door.forums.push_back(forum);
    door.first_table_count = 1;
    door.second_table_count = 1;
    return door;
}

DoorPlan large_door() {
    // With the 2000 added below, the board holds 5000 forums.
    DoorPlan door;
    door.networks = {"Local", "Fido"};
    door.forums = numbered_forums(3000, 0);
    for (ForumPlan& forum : numbered_forums(2000, 1, "Echo")) door.forums.push_back(forum);
    return door;
}
