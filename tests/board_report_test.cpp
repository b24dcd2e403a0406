// qdxtool inspect: the report on what qdx reads.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/board.hpp"
#include "tools/commands/sample.hpp"

namespace {

// One board carries all the oddities, and the whole report is compared as one text, so a change to
// a heading, a column width or a count fails here.
TEST(Inspect, ReportsSettingsNetworksAndUnlistedForums) {
    TempFolder folder;
    BoardConfig config;
    // The control byte and the last blank are easy to lose in a report: the first must come out as
    // \x01, and the closing quote and the count of 16 bytes give the second away.
    config.title = "Harbour \x01Lights ";
    config.layout = "compact";
    // Four bytes fill C1 and C2 only. The line feed belongs to the line as read, so it lands in
    // C3, and C4 to C8 stay empty.
    config.colours = "0F09";
    DoorPlan door;
    // Byte C4 is a line-drawing character in code page 437, and the report gives it as U+2500. The
    // third network gets no forum, yet still counts one page.
    door.networks = {"Local", "Fido\xC4Net", "Empty"};
    // All 56 start on network 0; the three moved below leave it 53, which fit on one page of 54.
    door.forums = numbered_forums(56, 0);
    door.forums[1] = {"Lost one", 7};
    // With three networks the indexes run from 0 to 2, so 3 is the first one out of range. The
    // quotes in the name must come out escaped.
    door.forums[3] = {"Lost \"two\"", 3};
    door.forums[4].network = 1;
    // Two records here against none in the second table show that the report keeps the two counts
    // apart.
    door.first_table_count = 2;
    write_board(folder, config, door);
    RunResult result = run_program(qdxtool_program(), {"inspect", "QDX.CFG"},
                                   in_folder(folder.path));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(
        result.output,
        "Configuration \"QDX.CFG\"\n"
        "  title (3)               \"Harbour \\x01Lights \" (16 bytes)\n"
        "  door configuration (4)  \"VPDAT.CNF\" (9 bytes)\n"
        "  forum file (5)          \"FORUM.DAT\" (9 bytes)\n"
        "  plain menu (6)          \"FORUMS\" (6 bytes)\n"
        "  colour menu             \"FORUMSG\"\n"
        "  header file (7)         none\n"
        "  colour menu header      none\n"
        "  layout (8)              compact\n"
        "  colours (9)             C1=\"0F\" C2=\"09\" C3=\"\\n\" C4=\"\" C5=\"\" C6=\"\" C7=\"\" C8=\"\"\n"
        "\n"
        "Door configuration \"VPDAT.CNF\"\n"
        "  first table             2 records of 132 bytes\n"
        "  second table            0 records of 132 bytes\n"
        "  link entries            57, so 56 forums\n"
        "  networks                3\n"
        "  forum file              \"FORUM.DAT\", 56 records read\n"
        "\n"
        "Networks (pages of 54 forums)\n"
        "  index  forums  pages  name\n"
        "      0      53      1  \"Local\"\n"
        "      1       1      1  \"Fido\u2500Net\"\n"
        "      2       0      1  \"Empty\"\n"
        "\n"
        "Forums no menu lists, their network index being out of range (2)\n"
        "  number  network  name\n"
        "       2        7  \"Lost one\"\n"
        "       4        3  \"Lost \\\"two\\\"\"\n");
}

// On Windows a backslash in a path is its separator: inspect and check show the paths of a
// Windows sample board as the configuration holds them, not with each backslash doubled.
TEST(Inspect, WindowsPathsAreShownAsTheConfigurationHoldsThem) {
    if (!testing_windows_build()) GTEST_SKIP() << "a backslash is a separator only on Windows";
    TempFolder folder;
    const RunOptions here = in_folder(folder.path);
    ASSERT_TRUE(ended_well(run_program(qdxtool_program(), {"sample", "wb"}, here)));
    // The missing header gives check something to report with a path in it; inspect must still end
    // well and name that path.
    std::filesystem::remove(folder / "wb/HEADER.BBSG");
    const RunResult inspected = run_program(qdxtool_program(), {"inspect", "wb\\QDX.CFG"}, here);
    ASSERT_TRUE(ended_well(inspected));
    // The doubled backslashes are C++ escapes: each expected line holds a single one.
    const char* const lines[] = {
        "Configuration \"wb\\QDX.CFG\"\n",
        "  door configuration (4)  \"wb\\VPDAT.CNF\" (12 bytes)\n",
        "  colour menu             \"wb\\FORUMS.BBSG\"\n",
        "  colour menu header      \"wb\\HEADER.BBSG\"\n",
        "\nDoor configuration \"wb\\VPDAT.CNF\"\n",
    };
    for (const char* line : lines)
        EXPECT_NE(inspected.output.find(line), std::string::npos) << line << inspected.output;
    // The system's reason is Windows' own words, or Wine's.
    const RunResult checked = run_program(qdxtool_program(), {"check", "wb\\QDX.CFG"}, here);
    EXPECT_EQ(checked.status, 1);
    EXPECT_TRUE(checked.output.starts_with(
        "wb\\QDX.CFG:14: cannot read the colour menu's header \"wb\\HEADER.BBSG\": "))
        << checked.output;
}

// Both rows exit with 1 but stop at different points: without a configuration nothing is printed,
// while a short forum file still leaves the report up to that file.
TEST(Inspect, FailsWhereQdxWould) {
    TempFolder folder;
    write_board(folder, {}, two_forums());
    // A forum record takes 213 bytes, so 300 hold one and 87 bytes of the second, fewer than the
    // two that the door configuration calls for.
    write_bytes(folder / "FORUM.DAT", std::string(300, 'x'));
    // The report goes as far as the board could be read.
    const CommandRow rows[] = {
        {"no configuration",
         {"inspect", "NONE.CFG"},
         1,
         "",
         "qdxtool inspect: cannot read NONE.CFG: No such file or directory\n"},
        {"a forum file cut short",
         {"inspect", "QDX.CFG"},
         1,
         inspected_up_to_the_forum_file(),
         "qdxtool inspect: cannot read FORUM.DAT: the file holds fewer than 2 forum records; the door may be writing it, or it belongs with another VPDAT.CNF: run qdx again once the door is done\n"},
    };
    for (const CommandRow& row : rows) expect_row(qdxtool_program(), row, in_folder(folder.path));
}

}  // namespace
