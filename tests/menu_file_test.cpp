// Menu files as qdx leaves them on disk: header copies, replacement, failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

#include "board.hpp"
#include "golden.hpp"

namespace {

DoorPlan three_forums() {
    DoorPlan door;
    door.networks = {"Local"};
    door.forums = numbered_forums(3, 0);
    return door;
}

BoardConfig with_layout(const std::string& layout) {
    BoardConfig config;
    config.layout = layout;
    return config;
}

const std::vector<std::string> board_files = {"FORUM.DAT", "QDX.CFG", "VPDAT.CNF"};

std::vector<std::string> plus(std::vector<std::string> names, std::vector<std::string> more) {
    names.insert(names.end(), more.begin(), more.end());
    std::sort(names.begin(), names.end());
    return names;
}

mode_t mode_of(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// A header of exactly 100 bytes: a lone line feed stays as it is, and it ends in Ctrl-Z.
const std::string header_bytes = [] {
    std::string bytes = "\x1B[1;33mWelcome\nto the board\r\n\xC9\xCD\xBB";
    bytes.resize(99, '.');
    return bytes + "\x1A";
}();
const std::string colour_header_bytes = "@X0EColour header\r\n";

TEST(MenuFile, HeaderOpensEachMenu) {
    struct Case {
        const char* layout;
        const char* golden;
        std::string colour_header;  // what the colour menu starts with
    };
    const Case cases[] = {
        {"Boxed", "boxed-three-forums", colour_header_bytes},  // the header path with "G"
        {"Compact", "compact-three-forums", header_bytes},     // the header path itself
    };
    for (const Case& c : cases) {
        TempFolder folder;
        BoardConfig config = with_layout(c.layout);
        config.header = "HEADER";
        write_board(folder, config, three_forums());
        write_bytes(folder / "HEADER", header_bytes);
        write_bytes(folder / "HEADERG", colour_header_bytes);
        RunResult result = run_qdx(folder);
        ASSERT_EQ(result.status, 0) << c.layout;
        EXPECT_EQ(result.output, complete_run_output("FORUMS")) << c.layout;
        ASSERT_EQ(header_bytes.size(), 100u);
        EXPECT_EQ(read_bytes(folder / "FORUMS"), header_bytes + golden_bytes(c.golden)) << c.layout;
        EXPECT_EQ(read_bytes(folder / "FORUMSG"),
                  c.colour_header + golden_bytes(std::string(c.golden) + "-colour"))
            << c.layout;
    }
}

TEST(MenuFile, UnreadableHeaderLeavesOnlyTheMenu) {
    for (const char* header : {"MISSING", "."}) {
        TempFolder folder;
        BoardConfig config;
        config.header = header;
        write_board(folder, config, three_forums());
        write_bytes(folder / "FORUMS", "what the file held before the run");
        RunResult result = run_qdx(folder);
        ASSERT_EQ(result.status, 0) << header;
        EXPECT_EQ(read_bytes(folder / "FORUMS"), golden_bytes("boxed-three-forums")) << header;
        EXPECT_EQ(read_bytes(folder / "FORUMSG"), golden_bytes("boxed-three-forums-colour"))
            << header;
    }
}

TEST(MenuFile, NoNetworksLeaveExactlyTheHeader) {
    TempFolder folder;
    BoardConfig config;
    config.header = "HEADER";
    DoorPlan door;
    door.forums = numbered_forums(2, 0);
    write_board(folder, config, door);
    write_bytes(folder / "HEADER", header_bytes);
    RunResult result = run_qdx(folder);
    ASSERT_EQ(result.status, 0);
    EXPECT_EQ(read_bytes(folder / "FORUMS"), header_bytes);
    EXPECT_EQ(read_bytes(folder / "FORUMSG"), "");  // HEADERG is missing
}

TEST(MenuFile, ReplacesAnOldMenuWholeAndLeavesNothingBehind) {
    TempFolder folder;
    write_board(folder, {}, three_forums());
    write_bytes(folder / "FORUMS", std::string(5000, 'o'));
    write_bytes(folder / "FORUMSG", std::string(5000, 'o'));
    ASSERT_EQ(run_qdx(folder).status, 0);
    EXPECT_EQ(read_bytes(folder / "FORUMS"), golden_bytes("boxed-three-forums"));
    EXPECT_EQ(read_bytes(folder / "FORUMSG"), golden_bytes("boxed-three-forums-colour"));
    EXPECT_EQ(folder_names(folder.path), plus(board_files, {"FORUMS", "FORUMSG"}));
}

TEST(MenuFile, MenuPathThatTakesNoFile) {
    struct Case {
        const char* menu;
        bool posix_only;   // names what only a POSIX host has
        bool unprivileged; // holds only for a user who is not root
        int status;
        const char* message;  // after the "Writing to" line
    };
    const Case cases[] = {
        {"NOWHERE/FORUMS", false, false, 3, "\nUnable to open NOWHERE/FORUMS for writing.\n"},
        {"/proc/qdx-menu", true, false, 3,  // /proc takes no new files, whoever asks
         "\nUnable to open /proc/qdx-menu for writing.\n"},
        {"locked/FORUMS", false, true, 3, "\nUnable to open locked/FORUMS for writing.\n"},
        {"/dev/full", true, false, 255, "\nError writing /dev/full.\n"},  // written in place
    };
    for (const Case& c : cases) {
        if (c.posix_only && testing_windows_build()) continue;
        if (c.unprivileged && geteuid() == 0) continue;
        TempFolder folder;
        BoardConfig config;
        config.menu = c.menu;
        write_board(folder, config, three_forums());
        ASSERT_EQ(mkdir((folder / "locked").c_str(), 0555), 0);
        RunResult result = run_qdx(folder);
        EXPECT_EQ(result.status, c.status) << c.menu;
        EXPECT_EQ(result.output, banner_text() + "\nWriting to " + c.menu + "\n" + c.message)
            << c.menu;
        EXPECT_EQ(folder_names(folder.path), plus(board_files, {"locked"})) << c.menu;
        EXPECT_EQ(folder_names(folder / "locked"), std::vector<std::string>{}) << c.menu;
    }
}

TEST(MenuFile, FolderAtTheColourPathKeepsTheOldPlainMenu) {
    TempFolder folder;
    write_board(folder, {}, three_forums());
    write_bytes(folder / "FORUMS", "old plain menu");
    ASSERT_EQ(mkdir((folder / "FORUMSG").c_str(), 0755), 0);
    RunResult result = run_qdx(folder);
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.output, banner_text() + "\nWriting to FORUMS\n\nWriting to FORUMSG\n"
                                             "\nUnable to open FORUMSG for writing.\n");
    EXPECT_EQ(read_bytes(folder / "FORUMS"), "old plain menu");
    EXPECT_EQ(folder_names(folder.path), plus(board_files, {"FORUMS", "FORUMSG"}));
    EXPECT_EQ(folder_names(folder / "FORUMSG"), std::vector<std::string>{});
}

TEST(MenuFile, FailedWriteKeepsTheOldMenu) {
    if (testing_windows_build()) GTEST_SKIP() << "a file-size limit is a POSIX resource limit";
    const std::size_t plain_size = golden_bytes("boxed-three-forums").size();
    struct Case {
        const char* name;
        long long limit;          // bytes any file may grow to
        const char* failing;      // the menu whose write fails
        bool plain_written;       // the plain menu was written whole (and then not put in place)
    };
    const Case cases[] = {
        {"plain menu, at its start", 0, "FORUMS", false},
        {"plain menu, part way", 200, "FORUMS", false},
        {"plain menu, its last byte", static_cast<long long>(plain_size) - 1, "FORUMS", false},
        {"colour menu, part way", static_cast<long long>(plain_size), "FORUMSG", true},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        write_board(folder, {}, three_forums());
        write_bytes(folder / "FORUMS", "old plain menu");
        write_bytes(folder / "FORUMSG", "old colour menu");
        RunOptions options;
        options.file_size_limit = c.limit;
        RunResult result = run_qdx(folder, options);
        EXPECT_EQ(result.status, 255) << c.name;
        std::string expected = banner_text() + "\nWriting to FORUMS\n";
        if (c.plain_written) expected += "\nWriting to FORUMSG\n";
        expected += "\nError writing " + std::string(c.failing) + ".\n";
        EXPECT_EQ(result.output, expected) << c.name;
        EXPECT_EQ(read_bytes(folder / "FORUMS"), "old plain menu") << c.name;
        EXPECT_EQ(read_bytes(folder / "FORUMSG"), "old colour menu") << c.name;
        EXPECT_EQ(folder_names(folder.path), plus(board_files, {"FORUMS", "FORUMSG"})) << c.name;
    }
}

TEST(MenuFile, SymbolicLinkKeepsPointingAtTheNewMenu) {
    if (testing_windows_build()) GTEST_SKIP() << "symbolic links are POSIX ones here";
    TempFolder folder;
    write_board(folder, {}, three_forums());
    ASSERT_EQ(mkdir((folder / "real").c_str(), 0755), 0);
    write_bytes(folder / "real/MENU", "old menu");
    ASSERT_EQ(symlink("real/MENU", (folder / "FORUMS").c_str()), 0);
    ASSERT_EQ(symlink("real/NEW", (folder / "FORUMSG").c_str()), 0);  // dangling: made there
    ASSERT_EQ(run_qdx(folder).status, 0);
    char target[64] = {};
    ASSERT_GT(readlink((folder / "FORUMS").c_str(), target, sizeof target - 1), 0);
    EXPECT_STREQ(target, "real/MENU");
    EXPECT_EQ(read_bytes(folder / "real/MENU"), golden_bytes("boxed-three-forums"));
    EXPECT_EQ(read_bytes(folder / "real/NEW"), golden_bytes("boxed-three-forums-colour"));
    EXPECT_EQ(folder_names(folder / "real"), (std::vector<std::string>{"MENU", "NEW"}));
}

TEST(MenuFile, NewMenuTakesTheUmaskAndAReplacedOneKeepsItsMode) {
    if (testing_windows_build()) GTEST_SKIP() << "modes and the umask are POSIX";
    TempFolder folder;
    write_board(folder, {}, three_forums());
    write_bytes(folder / "FORUMS", "old");
    ASSERT_EQ(chmod((folder / "FORUMS").c_str(), 0604), 0);
    RunOptions options;
    options.umask = 027;
    ASSERT_EQ(run_qdx(folder, options).status, 0);
    EXPECT_EQ(mode_of(folder / "FORUMS"), 0604u);   // replaced: its own mode
    EXPECT_EQ(mode_of(folder / "FORUMSG"), 0640u);  // new: 0666 less the umask
}

}  // namespace
