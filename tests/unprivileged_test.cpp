// What a user whom file modes bind sees: rows that a suite run as root runs as nobody, so
// that they hold whoever runs the suite.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "support/board.hpp"
#include "tools/commands/show.hpp"

namespace {

// A colour header that qdx may not read is left out of the menu shown, as qdx leaves it out.
TEST(Unprivileged, ShowLeavesOutAConfigurationsHeaderItMayNotRead) {
    if (testing_windows_build()) GTEST_SKIP() << "file modes are POSIX ones";
    std::string why;
    const std::string qdx = unprivileged(qdx_program(), why);
    const std::string qdxtool = unprivileged(qdxtool_program(), why);
    if (qdx.empty() || qdxtool.empty()) GTEST_SKIP() << why;
    TempFolder folder;
    BoardConfig config;
    config.header = "HEADER.BBS";
    write_board(folder, config, three_forums());
    write_bytes(folder / "HEADER.BBS", "Hi\r\n@MORE\r\n");
    write_bytes(folder / "HEADER.BBSG", "Hi\r\n@MORE\r\n");
    open_to_everyone(folder, 0777);  // qdx writes its menus here
    ASSERT_EQ(chmod((folder / "HEADER.BBSG").c_str(), 0), 0);
    const RunResult shown = run_program(qdxtool, {"show", "--color=always", "QDX.CFG"},
                                        in_folder(folder.path));
    ASSERT_TRUE(ended_well(run_program(qdx, {"QDX.CFG"}, in_folder(folder.path))));
    const std::string menu = read_bytes(folder / "FORUMSG");
    ASSERT_EQ(menu.find("Hi\r\n"), std::string::npos) << "qdx wrote the header it may not read";
    EXPECT_EQ(shown.output, show_menu(menu, ShowOptions{true, false, false}));
    EXPECT_EQ(shown.errors,
              "qdxtool show: HEADER.BBSG: Permission denied; the menu goes without it\n");
    EXPECT_EQ(shown.status, 0);
}

}  // namespace
