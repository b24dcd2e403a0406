/*
 * Puts a small board on disk, runs qdx in it and gives the texts a run should print. A test takes
 * a door plan, write_board turns it and a BoardConfig into three files, and run_qdx starts the
 * program among them. The expected texts are spelled out in full, so new wording in qdx must be
 * matched here.
 */
#include "board.hpp"

#include "version.hpp"

// Values go by position, and the ";" lines do not count: the title is value 3, the layout value 8.
// An empty header still takes its line, which keeps the layout eighth.
std::string configuration_text(const BoardConfig& config) {
    return "; test board\n"
           "one\n"
           "two\n"
           "; the title\n" +
           config.title + "\n" + config.door_config + "\n" + config.forum_file + "\n" +
           config.menu + "\n" + config.header + "\n" + config.layout + "\n" + config.colours + "\n";
}

DoorPlan three_forums() {
    DoorPlan door;
    door.networks = {"Local"};
    door.forums = numbered_forums(3, 0);
    return door;
}

// The file names are fixed, whatever names `config` gives; both door files come from one plan, so
// they agree.
void write_board(const TempFolder& folder, const BoardConfig& config, const DoorPlan& door) {
    write_bytes(folder / "QDX.CFG", configuration_text(config));
    write_bytes(folder / "VPDAT.CNF", build_door_config(door));
    write_bytes(folder / "FORUM.DAT", build_forum_file(door));
}

RunResult run_qdx(const TempFolder& folder, const RunOptions& options) {
    RunOptions there = options;
    there.folder = folder.path;
    return run_program(qdx_program(), {"QDX.CFG"}, there);
}

std::string banner_text() {
    const std::string indent(20, ' ');
    std::string rule;
    // As wide as the text between the sides: the version line is 39 columns plus the version, so
    // 42 with three characters.
    for (int i = 0; i < 42; ++i) rule += "\u2550";
    return indent + "\u2554" + rule + "\u2557\n" + indent +
           "\u2551       Quorvindelbrasko (QDX) v" + std::string(qdx_version) + "        \u2551\n" +
           indent + "\u2551        Especially for Gap BBSes          \u2551\n" + indent +
           "\u2551        running the VeldoPax door         \u2551\n" + indent + "\u255A" + rule +
           "\u255D\n\n";
}

std::string complete_run_output(const std::string& menu) {
    return banner_text() + "\nWriting to " + menu + "\n\nWriting to " + menu + "G\n";
}

// Fits only the default BoardConfig, whose values and lengths are written out here.
std::string inspected_up_to_the_forum_file() {
    return "Configuration \"QDX.CFG\"\n"
           "  title (3)               \"Test\" (4 bytes)\n"
           "  door configuration (4)  \"VPDAT.CNF\" (9 bytes)\n"
           "  forum file (5)          \"FORUM.DAT\" (9 bytes)\n"
           "  plain menu (6)          \"FORUMS\" (6 bytes)\n"
           "  colour menu             \"FORUMSG\"\n"
           "  header file (7)         none\n"
           "  colour menu header      none\n"
           "  layout (8)              boxed\n"
           "  colours (9)             C1=\"01\" C2=\"02\" C3=\"03\" C4=\"04\" C5=\"05\" C6=\"06\" "
           "C7=\"07\" C8=\"08\"\n"
           "\n"
           "Door configuration \"VPDAT.CNF\"\n"
           "  first table             0 records of 132 bytes\n"
           "  second table            0 records of 132 bytes\n"
           "  link entries            3, so 2 forums\n"
           "  networks                1\n";
}

DoorPlan two_forums() {
    DoorPlan door;
    door.networks = {"Net"};
    door.forums = numbered_forums(2, 0);
    return door;
}
