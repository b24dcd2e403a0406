/*
 * Builds a small board on disk, runs qdx on it and supplies the text its output should match. A
 * DoorPlan and a BoardConfig go to write_board, which must fill the folder before run_qdx is
 * called on it. The expected texts are literals, so they change together with the program's
 * wording and the BoardConfig defaults.
 */
#include "board.hpp"

std::string configuration_text(const BoardConfig& config) {
    // Values count by position, as the inspect report numbers them: "one" and "two" are 1 and 2,
    // the title 3, the colours 9, and the ";" lines do not count. An empty header still leaves its
    // own empty line, which keeps the layout at 8.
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

void write_board(const TempFolder& folder, const BoardConfig& config, const DoorPlan& door) {
    // These names are fixed, not taken from `config`: with door_config set to "OTHER.CNF",
    // VPDAT.CNF is still the file written.
    write_bytes(folder / "QDX.CFG", configuration_text(config));
    write_bytes(folder / "VPDAT.CNF", build_door_config(door));
    write_bytes(folder / "FORUM.DAT", build_forum_file(door));
}

RunResult run_qdx(const TempFolder& folder, const RunOptions& options) {
    RunOptions there = options;
    // Replaces any folder the caller set, because QDX.CFG is passed as a relative name; the other
    // options stand.
    there.folder = folder.path;
    return run_program(qdx_program(), {"QDX.CFG"}, there);
}

std::string banner_text() {
    // The box is 42 columns wide between its side borders, so longer wording must take blanks from
    // the padding. A border character is three bytes here and one in banner_in_cp437, and the two
    // texts must be edited together.
    return "                    \xE2\x95\x94\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90"
           "\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90"
           "\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90"
           "\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90"
           "\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90"
           "\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90"
           "\xE2\x95\x90\xE2\x95\x90\xE2\x95\x97\n"
           "                    \xE2\x95\x91       Quorvindelbrasko (QDX) v1.0        \xE2\x95\x91\n"
           "                    \xE2\x95\x91        Especially for Gap BBSes          \xE2\x95\x91\n"
           "                    \xE2\x95\x91        running the VeldoPax door         \xE2\x95\x91\n"
           "                    \xE2\x95\x9A\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90"
           "\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90"
           "\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90"
           "\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90"
           "\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90"
           "\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90"
           "\xE2\x95\x90\xE2\x95\x90\xE2\x95\x9D\n"
           "\n";
}

std::string banner_in_cp437() {
    return "                    \xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
           "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
           "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB\n"
           "                    \xBA       Quorvindelbrasko (QDX) v1.0        \xBA\n"
           "                    \xBA        Especially for Gap BBSes          \xBA\n"
           "                    \xBA        running the VeldoPax door         \xBA\n"
           "                    \xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
           "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
           "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC\n"
           "\n";
}

std::string complete_run_output(const std::string& menu) {
    return banner_text() + "\nWriting to " + menu + "\n\nWriting to " + menu + "G\n";
}

std::string inspected_up_to_the_forum_file() {
    // Matches two_forums() with the default BoardConfig only: "Test" gives the 4 bytes, and the
    // default colour digits are cut into pairs. Link entries are one more than the forums, here 3
    // for 2.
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
