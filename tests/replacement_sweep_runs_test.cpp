// The replacement's sweep, seen by runs of qdx: what a killed run left is finished by the
// next, and only beside its own menu. The rows that run in process are in
// replacement_sweep_test.cpp; these need the suite's process starter, which the Windows
// build's own test binary has not.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "replace/replacement.hpp"
#include "support/board.hpp"
#include "support/faults.hpp"
#include "support/golden.hpp"
#include "support/replaced_menus.hpp"
#include "support/replacement_rows.hpp"
#include "support/watched_run.hpp"

namespace {

TEST(ReplacementSweep, TheSweepPutsBackAnOldMenuAKilledRunLeftUnderItsSecondName) {
    const Menus made = new_menus();
    const std::string run = complete_run_output("FORUMS");
    struct Left {
        const char* name;
        std::string bytes;
        int age;  // seconds since its bytes were written
    };
    struct Case {
        const char* name;
        std::vector<Left> left;  // what killed runs left, menus among them
        std::string fault;       // strace's -e inject=...; empty: none
        int status;
        std::string output, errors;
        Contents menus;              // the menus afterwards, and nothing else beside the board
        bool colour_folder = false;  // a folder at the colour menu's path: refused at its start
    };
    const Contents new_pair = {{"FORUMS", made.plain}, {"FORUMSG", made.colour}};
    const Contents old_pair = {{"FORUMS", old_plain}, {"FORUMSG", old_colour}};
    const Case cases[] = {
        {"both menus only under their second names, the run fails",
         {{".FORUMS.qdx-99999.kept", old_plain, 0}, {".FORUMSG.qdx-99999.kept", old_colour, 0}},
         "inject=renameat:error=EIO:when=2",
         255,
         run + error_line("FORUMSG"),
         "qdx: FORUMSG: Input/output error\n",
         old_pair},
        {"both menus only under their second names, the run succeeds",
         {{".FORUMS.qdx-99999.kept", old_plain, 0},
          {".FORUMSG.qdx-99999.kept", old_colour, 0},
          {".FORUMSG.qdx-99999.new", "half a colour me", 0}},
         "",
         0,
         run,
         "",
         new_pair},
        // Refused before anything is written: the sweep alone has given the name back.
        {"the plain menu only under its second name, the colour menu refused",
         {{".FORUMS.qdx-99999.kept", old_plain, 0}},
         "",
         3,
         banner_text() + "\nWriting to FORUMS\n\nWriting to FORUMSG\n" + refused_line("FORUMSG"),
         "qdx: FORUMSG: Is a directory\n",
         {{"FORUMS", old_plain}, {"FORUMSG", "folder"}},
         true},
        {"the newest of several second names comes back",
         {{".FORUMS.qdx-99998.kept", "older plain menu", 600},
          {".FORUMS.qdx-99999.kept", old_plain, 0},
          {".FORUMS.qdx-99997.kept", "oldest plain menu", 1200},
          {".FORUMSG.qdx-99999.kept", old_colour, 0}},
         "inject=renameat:error=EIO:when=2",
         255,
         run + error_line("FORUMSG"),
         "qdx: FORUMSG: Input/output error\n",
         old_pair},
        // The sweep puts the old pair back before the run fails: never one of each.
        {"killed between the renames, the next run fails after its sweep",
         {{"FORUMS", made.plain, 0},
          {"FORUMSG", old_colour, 0},
          {".FORUMS.qdx-99999.kept", old_plain, 0},
          {".FORUMSG.qdx-99999.kept", old_colour, 0},
          {".FORUMSG.qdx-99999.new", made.colour, 0}},
         "inject=fsync:error=EIO:when=2",
         255,
         run + error_line("FORUMSG"),
         "qdx: FORUMSG: Input/output error\n",
         old_pair},
        {"killed once both menus were in place, the next run fails after its sweep",
         {{"FORUMS", made.plain, 0},
          {"FORUMSG", made.colour, 0},
          {".FORUMS.qdx-99999.kept", old_plain, 0},
          {".FORUMSG.qdx-99999.kept", old_colour, 0}},
         "inject=fsync:error=EIO:when=2",
         255,
         run + error_line("FORUMSG"),
         "qdx: FORUMSG: Input/output error\n",
         new_pair},
        {"a second name beside its menu goes",
         {{"FORUMS", old_plain, 0},
          {"FORUMSG", old_colour, 0},
          {".FORUMS.qdx-99999.kept", "a plain menu before it", 0},
          {".FORUMSG.qdx-99999.kept", "a colour menu before it", 0}},
         "inject=renameat:error=EIO:when=2",
         255,
         run + error_line("FORUMSG"),
         "qdx: FORUMSG: Input/output error\n",
         old_pair},
        // As on every host: no fault is needed to see the sweep remove them.
        {"a second name beside its menu goes, the run succeeds",
         {{"FORUMS", old_plain, 0},
          {"FORUMSG", old_colour, 0},
          {".FORUMS.qdx-99999.kept", "a plain menu before it", 0},
          {".FORUMSG.qdx-99999.kept", "a colour menu before it", 0}},
         "",
         0,
         run,
         "",
         new_pair},
    };
    const std::string why = strace_unavailable();
    std::string skipped;  // the rows that need strace
    for (const Case& c : cases) {
        if (!c.fault.empty() && !why.empty()) {
            skipped += std::string(skipped.empty() ? "" : "; ") + c.name;
            continue;
        }
        TempFolder folder;
        write_board(folder, {}, three_forums());
        Contents after = board_files(folder);
        const auto now = std::chrono::system_clock::now();
        for (const Left& left : c.left) {
            write_bytes(folder / left.name, left.bytes);
            const std::time_t written =
                std::chrono::system_clock::to_time_t(now - std::chrono::seconds(left.age));
            const struct timespec times[2] = {{written, 0}, {written, 0}};
            ASSERT_EQ(utimensat(AT_FDCWD, (folder / left.name).c_str(), times, 0), 0) << c.name;
        }
        if (c.colour_folder) {
            ASSERT_EQ(mkdir((folder / "FORUMSG").c_str(), 0755), 0) << c.name;
        }
        RunResult result = c.fault.empty() ? run_qdx(folder)
                                           : run_with_faults({"-e", c.fault}, qdx_program(),
                                                             {"QDX.CFG"}, folder.path);
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(result.output, c.output) << c.name;
        EXPECT_EQ(result.errors, with_system_reason(c.errors, result.errors)) << c.name;
        after.insert(c.menus.begin(), c.menus.end());
        EXPECT_EQ(folder_contents(folder.path), after) << c.name;
    }
    if (!skipped.empty()) GTEST_SKIP() << why << "; rows not run: " << skipped;
}

TEST(ReplacementSweep, NextRunRemovesWhatAKilledRunLeft) {
    if (testing_windows_build()) GTEST_SKIP() << "POSIX signals";
    StoppedRun run;
    ASSERT_NO_FATAL_FAILURE(start_stopped_run(run));
    kill(run.child.pid, SIGKILL);
    EXPECT_EQ(finish(run.child).status, 128 + SIGKILL);
    close(run.reader);
    const std::string left = ".FORUMS.qdx-" + std::to_string(run.child.pid) + ".new";
    ASSERT_EQ(temporaries(run.folder.path), std::vector<std::string>{left});

    // Leftovers of these menus go; files that only look alike, or belong to other
    // menus, stay.
    // A run killed while it committed leaves the old menu's second name (".kept").
    ASSERT_EQ(unlink((run.folder / "FORUMSG").c_str()), 0);
    for (const char* name : {".FORUMSG.qdx-7-3.new", ".FORUMS.qdx-12.new", ".FORUMS.qdx-12.kept"})
        write_bytes(run.folder / name, "left by a killed run");
    const std::vector<std::string> kept = {".FORUMS.BBS.qdx-12.new", ".FORUMS.qdx-12.old",
                                           ".FORUMS.qdx-x.new", ".OTHER.qdx-12.new",
                                           "FORUMS.qdx-12.new"};
    for (const std::string& name : kept) write_bytes(run.folder / name, "not ours");
    // Only a regular file is a leftover: a link, a FIFO or a folder named like one is
    // the operator's, and so is what a link leads to.
    ASSERT_EQ(mkdir((run.folder / "precious").c_str(), 0755), 0);
    write_bytes(run.folder / "precious/MENU", "the operator's own menu");
    ASSERT_EQ(symlink("precious/MENU", (run.folder / ".FORUMS.qdx-13.new").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", (run.folder / ".FORUMSG.qdx-14.kept").c_str()), 0);
    ASSERT_EQ(mkfifo((run.folder / ".FORUMS.qdx-15.new").c_str(), 0644), 0);
    ASSERT_EQ(mkdir((run.folder / ".FORUMSG.qdx-16.new").c_str(), 0755), 0);
    auto expected = folder_contents(run.folder.path);
    for (const std::string& name :
         {left, std::string(".FORUMSG.qdx-7-3.new"), std::string(".FORUMS.qdx-12.new"),
          std::string(".FORUMS.qdx-12.kept")})
        expected.erase(name);
    TempFolder reference;
    write_board(reference, {}, large_door());
    ASSERT_TRUE(ended_well(run_qdx(reference)));
    expected["FORUMS"] = read_bytes(reference / "FORUMS");
    expected["FORUMSG"] = read_bytes(reference / "FORUMSG");
    RunResult result = run_qdx(run.folder);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, complete_run_output("FORUMS"));
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(folder_contents(run.folder.path), expected)
        << names_of(folder_contents(run.folder.path));
    EXPECT_EQ(folder_contents(run.folder / "precious"),
              (std::map<std::string, std::string>{{"MENU", "the operator's own menu"}}));
    EXPECT_EQ(folder_names(run.folder / ".FORUMSG.qdx-16.new"), std::vector<std::string>{});
}

TEST(ReplacementSweep, LeftoversAreSweptOnlyBesideTheirOwnMenu) {
    if (testing_windows_build()) GTEST_SKIP() << "links are POSIX ones here";
    // The colour menu is a link into a folder of its own: its new file is made there,
    // beside MENUG, and the plain menu's beside FORUMS.
    struct Case {
        const char* path;
        bool swept;
    };
    const Case cases[] = {
        {".FORUMS.qdx-12.new", true},        {".MENUG.qdx-12.new", false},
        {"colour/.MENUG.qdx-12.new", true},  {"colour/.FORUMS.qdx-12.new", false},
        {"colour/.MENUG.qdx-12.kept", true}, {".FORUMSG.qdx-12.new", false},
    };
    TempFolder folder;
    write_board(folder, {}, three_forums());
    ASSERT_EQ(mkdir((folder / "colour").c_str(), 0755), 0);
    ASSERT_EQ(symlink("colour/MENUG", (folder / "FORUMSG").c_str()), 0);
    for (const Case& c : cases) write_bytes(folder / c.path, "left by a killed run");
    auto board = folder_contents(folder.path);
    auto colour = folder_contents(folder / "colour");
    for (const Case& c : cases) {
        if (!c.swept) continue;
        const std::string path = c.path;
        if (path.compare(0, 7, "colour/") == 0) colour.erase(path.substr(7));
        else board.erase(path);
    }
    board["FORUMS"] = golden_bytes("boxed-three-forums");
    colour["MENUG"] = golden_bytes("boxed-three-forums-colour");
    RunResult result = run_qdx(folder);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, complete_run_output("FORUMS"));
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(folder_contents(folder.path), board) << names_of(folder_contents(folder.path));
    EXPECT_EQ(folder_contents(folder / "colour"), colour)
        << names_of(folder_contents(folder / "colour"));
}

}  // namespace
