// The replacement's commit, seen by runs of qdx, convert and sample with faults made by
// strace, the file system or another user: what a new menu keeps of the old one and what
// a reader meanwhile sees. The rows that run in process are in replacement_commit_test.cpp;
// these need the suite's process starter, which the Windows build's own test binary has
// not.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>
#ifdef __linux__
#include <cstring>
#include <grp.h>
#include <linux/fs.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/wait.h>
#endif

#include "replace/replacement.hpp"
#include "support/board.hpp"
#include "support/faults.hpp"
#include "support/golden.hpp"
#include "support/replaced_menus.hpp"
#include "support/replacement_rows.hpp"
#include "support/watched_run.hpp"

namespace {

// The number among qdx's writes of the one that copies the old colour menu where no hard
// link can be made, as a run over the old pair makes them.
std::string colour_copy_write() {
    // The number is measured on a trial run rather than fixed, because strace's when= counts the
    // process's write calls together, whatever file they go to. A change in what qdx prints or in
    // how it buffers a menu moves the number, and the trial moves with it. This holds as long as
    // the trial starts from the same board and old pair as the row that uses the number.
    TempFolder folder;
    write_old_pair(folder);
    TempFolder logs;
    run_with_faults(
        {"-o", logs / "trace", "-e", "trace=write,linkat", "-e", "inject=linkat:error=EPERM"},
        qdx_program(), {"QDX.CFG"}, folder.path);
    std::istringstream lines(read_bytes(logs / "trace"));
    int writes = 0, links = 0;
    for (std::string line; std::getline(lines, line);) {
        // With linkat refused throughout, the first attempt belongs to the old plain menu and the
        // second to the old colour menu. The first write after the second attempt is therefore the
        // colour copy's. For a log of five writes, a linkat, a write, a linkat and a write, the
        // counters stand at 7 and 2 on the last line, and "7" is returned.
        if (line.compare(0, 7, "linkat(") == 0) ++links;
        if (line.compare(0, 6, "write(") != 0) continue;
        ++writes;
        if (links == 2) return std::to_string(writes);
    }
    // ADD_FAILURE records the failure and goes on, which a function that returns a value needs:
    // the ASSERT macros return without one and compile just in void functions.
    ADD_FAILURE() << "no copy of the old colour menu was written";
    return "0";
}

TEST(ReplacementCommit, ARefusedStepOfTheCommitLeavesTheOldPair) {
    // The text is empty where strace can be used, and otherwise the reason for the skip. It has to
    // be asked before the table is built, since the table calls colour_copy_write, which itself
    // runs qdx under strace.
    const std::string why = strace_unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    const Menus made = new_menus();
    const std::string run = complete_run_output("FORUMS");
    // A row is one run of qdx over a fresh board. The faults name a system call and, by when=,
    // which of its calls is hit, so the rows depend on the order in which qdx makes them. A change
    // of that order moves a fault to another step, and the row then tests something other than its
    // name says.
    struct Case {
        const char* name;
        bool plain_there, colour_there;   // old menus before the run
        std::vector<std::string> faults;  // strace's -e inject=... each
        int status;
        std::string output, errors;
        bool replaced;  // both menus new afterwards; else the old ones as they were
        bool colour_unreadable = false;  // the old colour menu may not be read: unprivileged only
    };
    // With hard links, linkat 1 and 2 keep the old plain and colour menus, renameat 1 and 2 put
    // the new ones in place, fsync 1 and 2 flush the new files and fsync 3 the folder. A refused
    // first flush stops the output at the plain menu's line; the later refusals come after the
    // run's full output. Moving an unreadable menu aside costs a renameat more, so that row
    // refuses number 3. A signal held through a commit that succeeds leaves status 0; if the
    // commit fails, the status is 128 plus the signal, 143 for SIGTERM, with no error text.
    const Case cases[] = {
        {"the colour menu's rename refused",
         true,
         true,
         {"inject=renameat:error=EIO:when=2"},
         255,
         run + error_line("FORUMSG"),
         "qdx: FORUMSG: Input/output error\n",
         false},
        {"the plain menu's rename refused",
         true,
         true,
         {"inject=renameat:error=EIO:when=1"},
         255,
         run + error_line("FORUMS"),
         "qdx: FORUMS: Input/output error\n",
         false},
        {"the colour menu's rename refused, no old colour menu",
         true,
         false,
         {"inject=renameat:error=EIO:when=2"},
         255,
         run + error_line("FORUMSG"),
         "qdx: FORUMSG: Input/output error\n",
         false},
        {"the colour menu's rename refused, no old plain menu",
         false,
         true,
         {"inject=renameat:error=EIO:when=2"},
         255,
         run + error_line("FORUMSG"),
         "qdx: FORUMSG: Input/output error\n",
         false},
        {"the old colour menu cannot be kept",
         true,
         true,
         {"inject=linkat:error=EIO:when=2"},
         255,
         run + error_line("FORUMSG"),
         "qdx: FORUMSG: Input/output error\n",
         false},
        {"the new plain menu's flush refused",
         true,
         true,
         {"inject=fsync:error=EIO:when=1"},
         255,
         banner_text() + "\nWriting to FORUMS\n" + error_line("FORUMS"),
         "qdx: FORUMS: Input/output error\n",
         false},
        {"the new colour menu's flush refused",
         true,
         true,
         {"inject=fsync:error=EIO:when=2"},
         255,
         run + error_line("FORUMSG"),
         "qdx: FORUMSG: Input/output error\n",
         false},
        // Without hard links the old menus are copied and keep their names: renames 1 and 2
        // put the new ones in place; flushes 3 and 4 are the copies'.
        {"no hard links: the old menus are copied",
         true,
         true,
         {"inject=linkat:error=EPERM"},
         0,
         run,
         "",
         true},
        {"no hard links, no old colour menu",
         true,
         false,
         {"inject=linkat:error=EPERM"},
         0,
         run,
         "",
         true},
        {"no hard links, the plain menu's rename refused",
         true,
         true,
         {"inject=linkat:error=EPERM", "inject=renameat:error=EIO:when=1"},
         255,
         run + error_line("FORUMS"),
         "qdx: FORUMS: Input/output error\n",
         false},
        {"no hard links, the colour menu's rename refused",
         true,
         true,
         {"inject=linkat:error=EPERM", "inject=renameat:error=EIO:when=2"},
         255,
         run + error_line("FORUMSG"),
         "qdx: FORUMSG: Input/output error\n",
         false},
        {"no hard links, the copy of the old plain menu cannot be flushed",
         true,
         true,
         {"inject=linkat:error=EPERM", "inject=fsync:error=EIO:when=3"},
         255,
         run + error_line("FORUMS"),
         "qdx: FORUMS: Input/output error\n",
         false},
        {"no hard links, the copy of the old colour menu cannot be flushed",
         true,
         true,
         {"inject=linkat:error=EPERM", "inject=fsync:error=EIO:when=4"},
         255,
         run + error_line("FORUMSG"),
         "qdx: FORUMSG: Input/output error\n",
         false},
        {"no hard links, the copy of the old colour menu cannot be written",
         true,
         true,
         {"inject=linkat:error=EPERM", "inject=write:error=ENOSPC:when=" + colour_copy_write()},
         255,
         run + error_line("FORUMSG"),
         "qdx: FORUMSG: No space left on device\n",
         false},
        // A menu that may be neither linked nor copied is moved aside, as before copies.
        {"no hard links, an old colour menu that may not be read is moved aside",
         true,
         true,
         {"inject=linkat:error=EPERM"},
         0,
         run,
         "",
         true,
         true},
        {"no hard links, an unreadable old colour menu moved aside, its rename refused",
         true,
         true,
         {"inject=linkat:error=EPERM", "inject=renameat:error=EIO:when=3"},
         255,
         run + error_line("FORUMSG"),
         "qdx: FORUMSG: Input/output error\n",
         false,
         true},
        {"a folder failure refuses the link: no copy is tried",
         true,
         true,
         {"inject=linkat:error=ENOSPC:when=2"},
         255,
         run + error_line("FORUMSG"),
         "qdx: FORUMSG: No space left on device\n",
         false},
        // Every signal that ends a run waits while the menus are put in place.
        {"SIGTERM while the old colour menu is kept",
         true,
         true,
         {"inject=linkat:signal=SIGTERM:when=2"},
         0,
         run,
         "",
         true},
        {"SIGTERM between the renames",
         true,
         true,
         {"inject=renameat:signal=SIGTERM:when=1"},
         0,
         run,
         "",
         true},
        {"SIGINT between the renames",
         true,
         true,
         {"inject=renameat:signal=SIGINT:when=1"},
         0,
         run,
         "",
         true},
        {"SIGHUP between the renames",
         true,
         true,
         {"inject=renameat:signal=SIGHUP:when=1"},
         0,
         run,
         "",
         true},
        {"SIGQUIT between the renames",
         true,
         true,
         {"inject=renameat:signal=SIGQUIT:when=1"},
         0,
         run,
         "",
         true},
        // The menus are in place: they stay, and the run says that a crash may undo them.
        {"the folder's flush refused once both menus are in place",
         true,
         true,
         {"inject=fsync:error=EIO:when=3"},
         0,
         run,
         "qdx: .: the new files are in place, but the folder could not be flushed "
         "(Input/output error); a crash may yet bring back the old ones\n",
         true},
        {"SIGTERM while the folder is flushed",
         true,
         true,
         {"inject=fsync:signal=SIGTERM:when=3"},
         0,
         run,
         "",
         true},
        {"SIGTERM and the colour menu's rename refused",
         true,
         true,
         {"inject=renameat:error=EIO:signal=SIGTERM:when=2"},
         128 + SIGTERM,
         run,
         "",
         false},
        {"SIGHUP and the colour menu's rename refused",
         true,
         true,
         {"inject=renameat:error=EIO:signal=SIGHUP:when=2"},
         128 + SIGHUP,
         run,
         "",
         false},
        // The failed colour menu is removed first; the plain one, whole, still goes.
        {"SIGTERM while the failed colour menu is removed",
         true,
         true,
         {"inject=fsync:error=EIO:when=2", "inject=unlinkat:signal=SIGTERM:when=1"},
         128 + SIGTERM,
         run,
         "",
         false},
    };
    // Root reads every file: as root, the rows of a menu that may not be read run qdx as
    // nobody, in a folder and on a board that are nobody's.
    const bool as_root = geteuid() == 0;
    // Trying setpriv on "true" shows beforehand whether rights can be dropped here. The left side
    // of && spares a suite that is not root the attempt, and leaves nobody_runs false there, which
    // is harmless because it is read together with as_root.
    const bool nobody_runs = as_root && run_program("setpriv", {"--reuid=65534", "--regid=65534",
                                                                "--clear-groups", "true"})
                                                .status == 0;
    std::string skipped;
    for (const Case& c : cases) {
        // GTEST_SKIP would return from the whole test, so a row that cannot run is noted by name
        // and the loop goes on. The skip is given once, after the other rows have been checked.
        if (c.colour_unreadable && as_root && !nobody_runs) {
            skipped += std::string(skipped.empty() ? "" : "; ") + c.name;
            continue;
        }
        TempFolder folder;
        write_board(folder, {}, three_forums());
        // This map is what the folder must hold if the commit fails. The two lines below write an
        // old menu and enter the same bytes here in one expression. A menu that was not there
        // stays out of the map, so after a refused colour rename with no old plain menu, the new
        // FORUMS has to be gone again.
        Contents before = board_files(folder);
        if (c.plain_there) write_bytes(folder / "FORUMS", before["FORUMS"] = old_plain);
        if (c.colour_there) write_bytes(folder / "FORUMSG", before["FORUMSG"] = old_colour);
        std::string program = qdx_program();
        if (c.colour_unreadable && as_root) {
            // The folder changes hands along with its files, because making, renaming and removing
            // names needs write permission on the folder and not on the files. The test itself
            // stays root and can still change modes and read the results afterwards.
            ASSERT_EQ(chown(folder.path.c_str(), 65534, 65534), 0);
            for (const auto& entry : std::filesystem::directory_iterator(folder.path))
                ASSERT_EQ(chown(entry.path().c_str(), 65534, 65534), 0) << entry.path();
            // The prefix drops root's rights for qdx alone. Under root, mode 0200 would not stop
            // the read, and the row would take the copying path instead of moving the menu aside.
            program = "setpriv --reuid=65534 --regid=65534 --clear-groups " + program;
        }
        // Each old menu's own permissions, which it keeps when it comes back (from its copy
        // too) and which a new one takes from it.
        const std::pair<const char*, mode_t> modes[] = {{"FORUMS", c.plain_there ? 0640 : 0},
                                                        {"FORUMSG", c.colour_there ? 0604 : 0}};
        // A mode of 0 marks a menu that this row does not have. The two real modes differ from one
        // another, so a run that gave one menu's permissions to the other would be caught.
        for (const auto& [menu, mode] : modes) {
            if (mode == 0) continue;
            ASSERT_EQ(chmod((folder / menu).c_str(), mode), 0) << menu;
        }
        // This has to follow the loop above, which would otherwise set the colour menu back to
        // 0604. Mode 0200 lets the owner write but not read.
        if (c.colour_unreadable) chmod((folder / "FORUMSG").c_str(), 0200);
        std::vector<std::string> faults;
        // strace wants the option before each expression, so two faults "a" and "b" become the
        // four arguments -e, a, -e, b.
        for (const std::string& fault : c.faults) faults.insert(faults.end(), {"-e", fault});
        RunResult result = run_with_faults(faults, program, {"QDX.CFG"}, folder.path);
        for (const auto& [menu, mode] : modes) {
            struct stat info {};
            // A menu that has vanished is passed over here because the comparison of the whole
            // folder below reports it.
            if (mode == 0 || stat((folder / menu).c_str(), &info) != 0) continue;
            // The mask drops the file type and keeps the permissions with the setuid, setgid and
            // sticky bits: 0100640 becomes 0640. The menu's name is compared as a std::string,
            // since == between two char pointers would compare addresses.
            EXPECT_EQ(info.st_mode & 07777,
                      c.colour_unreadable && menu == std::string("FORUMSG") ? 0200 : mode)
                << c.name << ": " << menu << "'s permissions";
        }
        // The permissions have been checked by now. Without this, a suite that is not root could
        // not read the menu when the folder's contents are compared.
        if (c.colour_unreadable) chmod((folder / "FORUMSG").c_str(), 0644);
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(result.output, c.output) << c.name;
        EXPECT_EQ(result.errors, c.errors) << c.name;
        // The expectation starts from the old folder, and a row that succeeds changes just the two
        // menus in it. Comparing names and bytes of the whole folder also catches a new file, a
        // copy or a second name left behind, and any change to the board's own files.
        Contents after = before;
        if (c.replaced) {
            after["FORUMS"] = made.plain;
            after["FORUMSG"] = made.colour;
        }
        EXPECT_EQ(folder_contents(folder.path), after) << c.name;
    }
    if (!skipped.empty())
        GTEST_SKIP() << "setpriv cannot run qdx as nobody here, and root reads every file: "
                     << skipped;
}

// The names in `contents` that are not new or kept files of a run, as "FORUMS" or "QDX.CFG".
Contents without_leftovers(Contents contents) {
    // erase returns the entry after the removed one, and the removed iterator may not be advanced,
    // so a pass does one or the other. The map came by value, so the caller's own stays whole.
    for (auto at = contents.begin(); at != contents.end();)
        at = at->first.find(".qdx-") != std::string::npos ? contents.erase(at) : std::next(at);
    return contents;
}

TEST(ReplacementCommit, AKillInTheCommitLeavesAMenuAtEachName) {
    const std::string why = strace_unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    const Menus made = new_menus();
    struct Case {
        const char* name;
        std::vector<std::string> faults;  // strace's -e inject=... each
        // The colour menu goes in last, so a kill up to its rename leaves it old: colour_new is
        // false in all the rows, and plain_new is true where the kill comes at the second rename.
        bool plain_new, colour_new;       // which menus the kill leaves new
    };
    // SIGKILL strikes as the call is entered, so the named call is not carried out. At when=1
    // neither rename has happened and both menus are old; at when=2 the first has and the pair is
    // mixed. This differs from the signals in the table above, which the run holds back while its
    // calls go on.
    const Case cases[] = {
        {"killed before the plain menu's rename",
         {"inject=renameat:signal=SIGKILL:when=1"},
         false,
         false},
        {"killed between the renames", {"inject=renameat:signal=SIGKILL:when=2"}, true, false},
        {"no hard links, killed while the old colour menu is copied",
         {"inject=linkat:error=EPERM", "inject=fsync:signal=SIGKILL:when=4"},
         false,
         false},
        {"no hard links, killed before the plain menu's rename",
         {"inject=linkat:error=EPERM", "inject=renameat:signal=SIGKILL:when=1"},
         false,
         false},
        {"no hard links, killed between the renames",
         {"inject=linkat:error=EPERM", "inject=renameat:signal=SIGKILL:when=2"},
         true,
         false},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        write_old_pair(folder);
        Contents after = board_files(folder);
        after["FORUMS"] = c.plain_new ? made.plain : old_plain;
        after["FORUMSG"] = c.colour_new ? made.colour : old_colour;
        std::vector<std::string> faults;
        for (const std::string& fault : c.faults) faults.insert(faults.end(), {"-e", fault});
        RunResult result = run_with_faults(faults, qdx_program(), {"QDX.CFG"}, folder.path);
        // 128 plus 9 gives 137. The check shows that the fault was reached: a run that never made
        // the named call would end with 0, and the folder would say nothing about a kill.
        EXPECT_EQ(result.status, 128 + SIGKILL) << c.name;
        // A killed process cannot tidy up after itself, so its own files are left out of this
        // comparison. The one after the second run below leaves nothing out, and so demands that
        // they have been cleared away.
        EXPECT_EQ(without_leftovers(folder_contents(folder.path)), after) << c.name;
        // The next run takes what the killed one left and puts the new pair in place.
        EXPECT_TRUE(ended_well(run_qdx(folder))) << c.name;
        after["FORUMS"] = made.plain;
        after["FORUMSG"] = made.colour;
        EXPECT_EQ(folder_contents(folder.path), after) << c.name;
    }
}

// Menus that belong to root, replaced by a run as nobody where the system refuses a hard
// link to another user's file: the run is killed between its renames, and the next one
// mends the pair.
TEST(ReplacementCommit, AnotherUsersMenusAreKeptByACopy) {
    const std::string why = strace_unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    if (geteuid() != 0) GTEST_SKIP() << "needs root to own the menus another user's run replaces";
    // This kernel setting makes a hard link to another user's file depend on read and write access
    // to it. With it off, nobody's run could link root's menus and the test would not reach the
    // copying path.
    if (read_bytes("/proc/sys/fs/protected_hardlinks") != "1\n")
        GTEST_SKIP() << "the system does not protect hard links here";
    if (run_program("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "true"})
            .status != 0)
        GTEST_SKIP() << "setpriv cannot run a program as nobody here";
    const Menus made = new_menus();
    TempFolder folder;
    write_old_pair(folder);
    // Replacing a name needs write permission on the folder, not on the file that gives way. The
    // mode also leaves the sticky bit clear; with it set, the kernel would refuse to let nobody
    // rename over a file of root's. The 0644 given to the files below lets nobody read them for
    // the copy, but not write them, which is what makes the link fail.
    ASSERT_EQ(chmod(folder.path.c_str(), 0777), 0);
    // Readable by nobody whatever the suite's umask.
    for (const auto& entry : std::filesystem::directory_iterator(folder.path))
        ASSERT_EQ(chmod(entry.path().c_str(), 0644), 0) << entry.path();
    Contents after = board_files(folder);
    // At the kill the first rename is done and the second is not, so the expected pair is mixed:
    // the new plain menu and the old colour one.
    after["FORUMS"] = made.plain;
    after["FORUMSG"] = old_colour;
    const std::string nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    // No linkat fault is given, unlike in the rows above: the refusal comes from the kernel
    // itself. Counting the renames to 2 also tells a copy from a menu moved aside, because moving
    // aside takes a renameat of its own and the kill would fall on an earlier step.
    RunResult result = run_with_faults({"-e", "inject=renameat:signal=SIGKILL:when=2"},
                                       nobody + qdx_program(), {"QDX.CFG"}, folder.path);
    EXPECT_EQ(result.status, 128 + SIGKILL);
    EXPECT_EQ(without_leftovers(folder_contents(folder.path)), after);
    // The two menus now have different owners. The plain one was created by the killed run and is
    // nobody's, while the old colour one is still root's, so this run has to cope with both kinds
    // at once.
    result = run_with_faults({}, nobody + qdx_program(), {"QDX.CFG"}, folder.path);
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(result.output, complete_run_output("FORUMS"));
    after["FORUMSG"] = made.colour;
    EXPECT_EQ(folder_contents(folder.path), after);
}

TEST(ReplacementCommit, ConvertsRefusedRenameLeavesTheOldPair) {
    const std::string why = strace_unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    struct Case {
        const char* name;
        std::string fault;
        int status;
        std::string errors;
    };
    // OUT is renamed first and OUTG second, as with qdx's pair, but a failure here gives status 1
    // and not 255. The signals come at the first flush, before either rename, where the run may
    // still be ended: the status is 143 for SIGTERM and 130 for SIGINT, and there is no error
    // text.
    const Case cases[] = {
        {"OUTG's rename refused", "inject=renameat:error=EIO:when=2", 1,
         "qdxtool convert: cannot write OUTG: Input/output error\n"},
        {"OUT's rename refused", "inject=renameat:error=EIO:when=1", 1,
         "qdxtool convert: cannot write OUT: Input/output error\n"},
        {"SIGTERM while OUT is flushed", "inject=fsync:signal=SIGTERM:when=1", 128 + SIGTERM, ""},
        {"SIGINT while OUT is flushed", "inject=fsync:signal=SIGINT:when=1", 128 + SIGINT, ""},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        write_bytes(folder / "ART.ANS", "Hi\r\n");
        write_bytes(folder / "OUT", old_plain);
        write_bytes(folder / "OUTG", old_colour);
        const Contents before = folder_contents(folder.path);
        RunResult result = run_with_faults({"-e", c.fault}, qdxtool_program(),
                                           {"convert", "--force", "ART.ANS", "OUT"}, folder.path);
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(result.output, "") << c.name;
        EXPECT_EQ(result.errors, c.errors) << c.name;
        EXPECT_EQ(folder_contents(folder.path), before) << c.name;
    }
}

TEST(ReplacementCommit, ReplacesAnOldMenuWholeAndLeavesNothingBehind) {
    TempFolder folder;
    write_board(folder, {}, three_forums());
    // The filler resembles no menu, so any of it that survived, even as a tail behind a shorter
    // new menu, would fail the comparison with the golden bytes.
    write_bytes(folder / "FORUMS", std::string(5000, 'o'));
    write_bytes(folder / "FORUMSG", std::string(5000, 'o'));
    ASSERT_TRUE(ended_well(run_qdx(folder)));
    EXPECT_EQ(read_bytes(folder / "FORUMS"), golden_bytes("boxed-three-forums"));
    EXPECT_EQ(read_bytes(folder / "FORUMSG"), golden_bytes("boxed-three-forums-colour"));
    // The exact list of names shows that neither a temporary file nor a second name of an old menu
    // is left.
    EXPECT_EQ(folder_names(folder.path), plus(board_names, {"FORUMS", "FORUMSG"}));
}

// Makes renaming a file onto `path` fail while it lives, as `how` says: "immutable" marks
// it so, "bind-mounted over" mounts `cover` over it. `made` says whether that could be
// done here; either is undone at the end.
struct PinnedFile {
    // The object has to be declared after the folder that holds the file. Locals are destroyed in
    // reverse order, so the pin is lifted first; an immutable file or a mount point could not be
    // deleted with its folder.
    std::string path;
    std::string how;
    bool made = false;
    PinnedFile(const std::string& pinned, const std::string& cover, const std::string& way);
    ~PinnedFile();
    // A copy's destructor would lift the pin while the original still counted on it, so the object
    // can be neither copied nor assigned.
    PinnedFile(const PinnedFile&) = delete;
    PinnedFile& operator=(const PinnedFile&) = delete;
};

#ifdef __linux__
bool set_immutable(const std::string& path, bool on) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    // The present flags are read first, because FS_IOC_SETFLAGS replaces the whole set: one bit is
    // changed and the others go back as they were. If the read fails, as on a file system without
    // such flags, done is false and the && below keeps the zeroed flags from being written.
    bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    close(fd);
    return done;
}

PinnedFile::PinnedFile(const std::string& pinned, const std::string& cover, const std::string& way)
    : path(pinned), how(way) {
    // Any word other than "immutable" means a bind mount here, and the destructor makes the same
    // choice. A refusal, for want of privilege or of file system support, just leaves made false
    // for the test to look at.
    if (how == "immutable") made = set_immutable(path, true);
    else made = mount(cover.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) == 0;
}

PinnedFile::~PinnedFile() {
    // Undoing a pin that was never made could take away a flag or a mount that someone else had
    // put there.
    if (!made) return;
    if (how == "immutable") set_immutable(path, false);
    else umount2(path.c_str(), MNT_DETACH);
}
#else
// Without the Linux calls nothing is pinned and made stays false, so a test that looks at it skips
// instead of failing.
PinnedFile::PinnedFile(const std::string& pinned, const std::string&, const std::string& way)
    : path(pinned), how(way) {}
PinnedFile::~PinnedFile() {}
#endif

// A file bind-mounted over the menu, as a container mounts a single file: qdx cannot rename
// over it, and check says so in qdx's words rather than "ready".
TEST(ReplacementCommit, CheckFindsAMenuThatIsMountedOver) {
    if (testing_windows_build()) GTEST_SKIP() << "mounts are Linux ones";
    if (geteuid() != 0) GTEST_SKIP() << "needs root to mount over a file";
    TempFolder folder;
    write_board(folder, {}, three_forums());
    write_old_pair(folder);
    write_bytes(folder / "COVER", "the container's file");
    const std::string words =
        "a file is mounted over it, so that no run can rename a new menu over it (Device or "
        "resource busy)";
    // The mount hides the old FORUMS under the bytes of COVER, while FORUMSG beside it stays an
    // ordinary file. The two calls below use that: the first must give the reason, and the second
    // an empty string, since one menu's mount says nothing about the other.
    PinnedFile pinned(folder / "FORUMS", folder / "COVER", "bind-mounted over");
    if (!pinned.made) GTEST_SKIP() << "cannot bind-mount a file here";
    EXPECT_EQ(replace_refusal(folder / "FORUMS"), words);
    EXPECT_EQ(replace_refusal(folder / "FORUMSG"), "");
    RunResult result = run_program(qdxtool_program(), {"check", "QDX.CFG"}, in_folder(folder.path));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, "QDX.CFG:8: cannot write the plain menu \"FORUMS\": " + words + "\n");
    // A real run follows the check, so that the forecast is held against what happens: the kernel
    // refuses the rename as busy, and qdx reports it with status 255 in the system's own words.
    result = run_qdx(folder);
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(result.errors, "qdx: FORUMS: Device or resource busy\n");
}

// Both new menus are made before either is put in place: a plain menu that cannot be
// replaced keeps the old colour menu too; only the second rename can leave a mixed pair,
// and then the old plain menu is put back.
TEST(ReplacementCommit, AMenuThatCannotBeRenamedOverLeavesTheOldPair) {
    if (testing_windows_build()) GTEST_SKIP() << "pins a file the Linux way";
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make a file immutable or mount over it";
    struct Case {
        const char* pinned;  // the menu that cannot be replaced
        const char* how;     // "immutable" or "bind-mounted over"
        const char* reason;  // the system's words for the refused step
    };
    const Case cases[] = {
        {"FORUMS", "immutable", "Operation not permitted"},
        {"FORUMS", "bind-mounted over", "Device or resource busy"},
        {"FORUMSG", "immutable", "Operation not permitted"},
        {"FORUMSG", "bind-mounted over", "Device or resource busy"},
    };
    SkippedRows skipped;
    for (const Case& c : cases) {
        const std::string name = std::string(c.pinned) + " " + c.how;
        TempFolder folder, elsewhere;
        write_old_pair(folder);
        const std::string old_menu = std::string(c.pinned) == "FORUMS" ? old_plain : old_colour;
        // The cover holds the same bytes as the menu it hides, so that the folder reads the same
        // with the mount as without it and one comparison serves both kinds of pin. It lies in a
        // second folder, to keep the board's own listing as it is.
        write_bytes(elsewhere / "COVER", old_menu);
        PinnedFile pin(folder / c.pinned, elsewhere / "COVER", c.how);
        if (!pin.made) {
            skipped.add(name, std::string(c.how) + " cannot be made here");
            continue;
        }
        // The contents are taken after pinning, so they are what a reader sees through the mount
        // as well. The run must leave just that, whichever menu refused.
        const Contents before = folder_contents(folder.path);
        RunResult result = run_qdx(folder);
        EXPECT_EQ(result.status, 255) << name;
        // Even for FORUMS the complete output comes before the error line, because the refusal
        // comes at the rename, after both menus have been announced and written.
        EXPECT_EQ(result.output, complete_run_output("FORUMS") + error_line(c.pinned)) << name;
        EXPECT_EQ(result.errors, "qdx: " + std::string(c.pinned) + ": " + c.reason + "\n") << name;
        EXPECT_EQ(folder_contents(folder.path), before) << name;
    }
    if (!skipped.said.empty()) GTEST_SKIP() << skipped.said;
}

// One system call of a trace: its name, its arguments as strace writes them, its result,
// and for a call on a file descriptor the path that descriptor was opened with.
struct TracedCall {
    std::string name;
    // For a rename, traced_calls puts one absolute path here in place of strace's arguments: the
    // old name. The tests read it as args[0].
    std::vector<std::string> args;
    long result = -1;
    // For an open this is the path opened, and for a rename the new name. For the rest it comes
    // from the first argument taken as a descriptor, which for linkat and unlinkat is the folder
    // they work in and not the file.
    std::string file;
};

// The arguments between a call's parentheses, split at the commas outside quotes and
// brackets; `at` is left after the closing parenthesis.
std::vector<std::string> traced_args(const std::string& line, std::size_t& at) {
    // The list starts with one empty argument, so that back() is valid from the first character; a
    // call without arguments gives one empty string. From AT_FDCWD, "a,b", O_RDONLY) the result is
    // three arguments: the comma inside the quotes does not split, and the quotes stay on for
    // unquoted to remove.
    std::vector<std::string> args(1);
    int depth = 0;
    bool quoted = false;
    for (; at < line.size(); ++at) {
        char c = line[at];
        if (quoted) {
            if (c == '\\' && at + 1 < line.size()) args.back() += line[at++];
            else if (c == '"') quoted = false;
        } else if (c == '"') {
            quoted = true;
        } else if (c == '(' || c == '[' || c == '{') {
            ++depth;
        } else if (c == ')' || c == ']' || c == '}') {
            // A closing bracket at depth 0 is the call's own parenthesis and ends the scan, with
            // `at` moved past it. One met deeper closes a structure or list inside an argument and
            // just lowers the depth.
            if (depth-- == 0) {
                ++at;
                break;
            }
        } else if (c == ',' && depth == 0) {
            args.emplace_back();
            continue;
        }
        // The space that strace writes after a comma is dropped because the new argument is still
        // empty then. Later spaces belong to the argument and stay.
        if (!(c == ' ' && args.back().empty())) args.back() += c;
    }
    return args;
}

std::string unquoted(const std::string& arg) {
    // AT_FDCWD and descriptor numbers carry no quotes and come back unchanged, so a caller need
    // not know which kind of argument it holds.
    return arg.size() >= 2 && arg.front() == '"' ? arg.substr(1, arg.size() - 2) : arg;
}

// `path` as one spelling: "menus/", "./menus" and "menus/." are all "menus".
std::string normal_path(const std::string& path) {
    // lexically_normal turns "menus/." into "menus/" but keeps that last slash, hence the loop;
    // its size test leaves the root "/" alone. The work is on the text and follows no symbolic
    // link, so a caller that compares such paths has to start from a canonical folder.
    std::string normal = std::filesystem::path(path).lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
    return normal;
}

std::string folder_of(const std::string& path) {
    std::string folder = std::filesystem::path(path).parent_path().string();
    // A bare name has an empty parent path. It becomes ".", so that the result can still be
    // compared as a folder.
    return folder.empty() ? "." : folder;
}

// The calls of an strace log (one process, no timestamps, run in the folder `cwd`), with
// the absolute path each file descriptor stands for filled in.
std::vector<TracedCall> traced_calls(const std::string& log, const std::string& cwd) {
    std::vector<TracedCall> calls;
    // Descriptor numbers are used again after a close, so the map has to follow the log in order:
    // an open enters a path and a close takes it out. Looking numbers up after the whole log was
    // read would put writes and flushes down to the wrong files.
    std::map<long, std::string> open_files;
    auto path_at = [&](const std::string& dir, const std::string& path) {
        const std::string name = unquoted(path);
        // An absolute path makes the folder argument irrelevant, as it does for the kernel.
        // Otherwise AT_FDCWD stands for `cwd`, and a number for the folder opened under it: with 5
        // open on /t/menus, the pair 5 and "FORUMS" gives /t/menus/FORUMS.
        if (name.front() == '/') return normal_path(name);
        if (dir == "AT_FDCWD") return normal_path(cwd + "/" + name);
        return normal_path(open_files[std::atol(dir.c_str())] + "/" + name);
    };
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        std::size_t open = line.find('(');
        // strace's notes about signals and exits begin with "---" and "+++" and are not calls,
        // though a signal's details may hold a parenthesis.
        if (open == std::string::npos || line.compare(0, 3, "+++") == 0 ||
            line.compare(0, 3, "---") == 0)
            continue;
        TracedCall call;
        call.name = line.substr(0, open);
        std::size_t at = open + 1;
        call.args = traced_args(line, at);
        // The search starts behind the closing parenthesis, so that an equals sign inside an
        // argument is not taken for the result. A line ending in ") = 4" gives 4, and a failed
        // call gives -1.
        std::size_t equals = line.find("= ", at);
        if (equals == std::string::npos) continue;
        call.result = std::atol(line.c_str() + equals + 2);
        if (call.name == "open" || call.name == "creat")
            call.file = path_at("AT_FDCWD", call.args[0]);
        else if (call.name == "openat") call.file = path_at(call.args[0], call.args[1]);
        else if (call.name == "rename") call.file = path_at("AT_FDCWD", call.args[1]);
        else if (call.name == "renameat" || call.name == "renameat2")
            call.file = path_at(call.args[2], call.args[3]);
        else call.file = open_files[std::atol(call.args[0].c_str())];
        // A failed open has the result -1 and gives no descriptor, so it must not enter the map.
        if ((call.name == "open" || call.name == "openat" || call.name == "creat") &&
            call.result >= 0)
            open_files[call.result] = call.file;
        // The entry goes after call.file has been read from it, so the record of the close still
        // names its file.
        if (call.name == "close") open_files.erase(std::atol(call.args[0].c_str()));
        // The arguments are cut down to the old name last, because the new name in call.file was
        // worked out from arguments that this throws away.
        if (call.name == "rename") call.args = {path_at("AT_FDCWD", call.args[0])};
        if (call.name == "renameat" || call.name == "renameat2")
            call.args = {path_at(call.args[0], call.args[1])};
        calls.push_back(call);
    }
    return calls;
}

// The calls named by this and the next three functions also have to stand in a test's trace= list.
// A call that strace was not asked for does not appear in the log, and a check that none was made
// would then pass unproved.
bool is_open(const TracedCall& call) {
    return call.name == "open" || call.name == "openat" || call.name == "creat";
}

bool is_flush(const TracedCall& call) { return call.name == "fsync" || call.name == "fdatasync"; }

bool is_write(const TracedCall& call) {
    return call.name == "write" || call.name == "pwrite64" || call.name == "writev";
}

bool is_rename(const TracedCall& call) { return call.name.compare(0, 6, "rename") == 0; }

TEST(ReplacementCommit, EachMenuIsMadeExclusivelyFlushedRenamedAndItsFolderFlushed) {
    if (testing_windows_build()) GTEST_SKIP() << "traces the POSIX build";
    TempFolder folder;
    if (run_program("strace", {"-o", folder / "probe", "true"}).status != 0)
        GTEST_SKIP() << "strace cannot run here";
    BoardConfig config;
    // A menu in a folder of its own tells the menu's folder from the one qdx runs in: a new file
    // made in, or a flush of, the working folder would not satisfy the checks below. Just the
    // plain menu exists beforehand, so the run covers one replacement and one first creation.
    config.menu = "menus/FORUMS";
    write_board(folder, config, paged_door());
    ASSERT_EQ(mkdir((folder / "menus").c_str(), 0755), 0);
    write_bytes(folder / "menus/FORUMS", "old plain menu");
    RunOptions options = in_folder(folder.path);
    options.environment = traced_environment();
    RunResult result =
        run_program("strace",
                    {"-o", folder / "trace", "-s", "32", "-e",
                     "trace=open,openat,creat,close,write,pwrite64,writev,fsync,fdatasync,"
                     "rename,renameat,renameat2",
                     qdx_program(), "QDX.CFG"},
                    options);
    ASSERT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(result.output, complete_run_output("menus/FORUMS"));
    // qdx may name the menus relative to its folder or by their real, absolute paths.
    const std::string home = std::filesystem::canonical(folder.path).string();
    const std::vector<TracedCall> calls = traced_calls(read_bytes(folder / "trace"), home);

    for (const std::string name : {"menus/FORUMS", "menus/FORUMSG"}) {
        SCOPED_TRACE(name);
        const std::string menu = home + "/" + name;
        // The checks work backwards from the rename that put the menu in place: its old name is
        // the new file, and that name leads to the file's creation, its flush and its writes. A
        // failed rename is passed over.
        auto renamed = std::find_if(calls.begin(), calls.end(), [&](const TracedCall& call) {
            return is_rename(call) && call.file == menu && call.result == 0;
        });
        ASSERT_NE(renamed, calls.end()) << "no rename onto the menu";
        const std::string made = renamed->args[0];
        EXPECT_EQ(folder_of(made), folder_of(menu)) << made << " is not beside the menu";
        // Searching back from the rename finds the nearest open of that name, so an earlier use of
        // the same temporary name cannot be mistaken for this one's creation.
        auto created = std::find_if(
            std::make_reverse_iterator(renamed), calls.rend(),
            [&](const TracedCall& call) { return is_open(call) && call.file == made; });
        ASSERT_NE(created, calls.rend()) << "no open of " << made;
        ASSERT_GE(created->result, 0);
        // openat has the folder as its first argument, which moves the flags from position 1 to
        // position 2. O_EXCL makes the open fail where the name already exists, so the file is
        // surely new and needs no O_TRUNC.
        const std::string& flags = created->args[created->name == "openat" ? 2 : 1];
        EXPECT_NE(flags.find("O_CREAT"), std::string::npos) << flags;
        EXPECT_NE(flags.find("O_EXCL"), std::string::npos) << flags;
        EXPECT_EQ(flags.find("O_TRUNC"), std::string::npos) << flags;
        // Between its creation and its rename the new file is flushed after its last write.
        auto first = created.base();
        auto last_flush = std::find_if(
            std::make_reverse_iterator(renamed), std::make_reverse_iterator(first),
            [&](const TracedCall& call) { return is_flush(call) && call.file == made; });
        ASSERT_NE(last_flush, std::make_reverse_iterator(first)) << made << " is never flushed";
        EXPECT_EQ(last_flush->result, 0);
        // last_flush.base() is likewise the call after the flush, so this looks at what lies
        // between flush and rename. A write there could be lost in a crash although the rename had
        // survived it.
        EXPECT_TRUE(std::none_of(
            last_flush.base(), renamed,
            [&](const TracedCall& call) { return is_write(call) && call.file == made; }))
            << made << " is written after its flush";
        // Flushing the file does not make its new name durable; that takes a flush of the folder,
        // and one made before the rename would not cover it. `renamed` is not the end here, so one
        // step further is still a valid start.
        EXPECT_TRUE(std::any_of(renamed + 1, calls.end(), [&](const TracedCall& call) {
            return is_flush(call) && call.file == folder_of(menu) && call.result == 0;
        })) << "the folder is not flushed after the rename";
    }
}

TEST(ReplacementCommit, AFailedCommitFlushesTheFolderOnceTheOldMenusAreBack) {
    if (testing_windows_build()) GTEST_SKIP() << "traces the POSIX build";
    TempFolder probe;
    if (run_program("strace", {"-o", probe / "probe", "true"}).status != 0)
        GTEST_SKIP() << "strace cannot run here";
    struct Case {
        const char* name;
        std::vector<std::string> faults;  // strace's -e inject=... each
    };
    // The old plain menu, kept by a hard link or without them by a copy, is renamed back
    // over the new one.
    const Case cases[] = {
        {"the colour menu's rename refused", {"inject=renameat:error=EIO:when=2"}},
        {"no hard links, the colour menu's rename refused",
         {"inject=linkat:error=EPERM", "inject=renameat:error=EIO:when=2"}},
    };
    // The fault hits the second renameat alone. The third, which brings the old plain menu back,
    // goes through, and so the undoing itself can be watched.
    for (const Case& c : cases) {
        TempFolder folder;
        BoardConfig config;
        config.menu = "menus/FORUMS";
        write_board(folder, config, paged_door());
        ASSERT_EQ(mkdir((folder / "menus").c_str(), 0755), 0);
        write_bytes(folder / "menus/FORUMS", "old plain menu");
        write_bytes(folder / "menus/FORUMSG", "old colour menu");
        RunOptions options = in_folder(folder.path);
        options.environment = traced_environment();
        // The log lies outside the board's folder, so that tracing adds no file to what is being
        // observed.
        TempFolder logs;
        std::vector<std::string> args = {"-qq", "-o", logs / "trace", "-e",
                                         "trace=openat,close,fsync,rename,renameat,renameat2,"
                                         "linkat,unlinkat"};
        for (const std::string& fault : c.faults) args.insert(args.end(), {"-e", fault});
        args.insert(args.end(), {qdx_program(), "QDX.CFG"});
        RunResult result = run_program("strace", args, options);
        EXPECT_EQ(result.status, 255) << c.name;
        EXPECT_EQ(result.output,
                  complete_run_output("menus/FORUMS") + "\nError writing menus/FORUMSG.\n")
            << c.name;
        EXPECT_EQ(result.errors, "qdx: menus/FORUMSG: Input/output error\n") << c.name;
        EXPECT_EQ(read_bytes(folder / "menus/FORUMS"), "old plain menu") << c.name;
        EXPECT_EQ(read_bytes(folder / "menus/FORUMSG"), "old colour menu") << c.name;
        EXPECT_EQ(folder_names(folder / "menus"), (std::vector<std::string>{"FORUMS", "FORUMSG"}))
            << c.name;
        const std::string home = std::filesystem::canonical(folder.path).string();
        const std::string menus = home + "/menus";
        const std::vector<TracedCall> calls = traced_calls(read_bytes(logs / "trace"), home);
        // The last name the undoing gave or took in the folder, then the folder's flush.
        auto last_change = std::find_if(calls.rbegin(), calls.rend(), [&](const TracedCall& call) {
            // A rename's record holds the new name, whose parent is the folder wanted, while
            // linkat and unlinkat hold the folder itself. The test of the result leaves out the
            // injected refusals, which changed nothing.
            const bool in_menus = is_rename(call) ? folder_of(call.file) == menus
                                                  : call.file == menus;
            return call.result == 0 && in_menus &&
                   (is_rename(call) || call.name == "linkat" || call.name == "unlinkat");
        });
        ASSERT_NE(last_change, calls.rend()) << c.name;
        // The search for the last change ran backwards, and base() is the call just after it. A
        // flush of the folder made before that point does not count, since the last change would
        // not be covered by it.
        EXPECT_TRUE(std::any_of(last_change.base(), calls.end(),
                                [&](const TracedCall& call) {
                                    return is_flush(call) && call.file == menus && call.result == 0;
                                }))
            << c.name << ": the folder is not flushed after the old menus are put back";
    }
}

TEST(ReplacementCommit, ReadersSeeTheOldMenuOrTheNewOneWhole) {
    // Two boards that give different menus take turns at the same menu path while a
    // reader reads the files as fast as it can.
    TempFolder folder;
    BoardConfig config;
    write_board(folder, config, paged_door());
    write_bytes(folder / "A.CFG", read_bytes(folder / "QDX.CFG"));
    // The second board has its own data and title but keeps the menu path, so the two
    // configurations write the same two files. Having 30 forums of its own gives it a different
    // menu, which the assertion below confirms.
    config.door_config = "VPDAT.B";
    config.forum_file = "FORUM.B";
    config.title = "Other";
    write_bytes(folder / "B.CFG", configuration_text(config));
    DoorPlan other = paged_door();
    other.forums.resize(30);
    write_bytes(folder / "VPDAT.B", build_door_config(other));
    write_bytes(folder / "FORUM.B", build_forum_file(other));

    std::string menus[2][2];  // [board][plain, colour]
    // One quiet run of each board records the versions a reader may meet. B goes last and the
    // rewrites start with A, so each rewrite changes the bytes on disk.
    for (int b = 0; b < 2; ++b) {
        ASSERT_EQ(
            run_program(qdx_program(), {b == 0 ? "A.CFG" : "B.CFG"}, in_folder(folder.path)).status,
            0);
        menus[b][0] = read_bytes(folder / "FORUMS");
        menus[b][1] = read_bytes(folder / "FORUMSG");
    }
    ASSERT_NE(menus[0][0], menus[1][0]);

    std::atomic<bool> done{false};
    std::atomic<long> reads{0}, torn{0};
    std::thread reader([&] {
        while (!done) {
            for (int v = 0; v < 2; ++v) {
                std::string seen = read_bytes(folder / (v == 0 ? "FORUMS" : "FORUMSG"));
                // A read counts as torn if it is neither board's whole version. Plain and colour
                // are judged apart, because a reader may well find A's plain menu beside B's
                // colour menu between the two renames; what is ruled out is a partial file.
                if (seen != menus[0][v] && seen != menus[1][v]) ++torn;
                ++reads;
            }
        }
    });
    constexpr int rewrites = 60;
    int failures = 0;
    // Failures are counted rather than asserted. An ASSERT would return from the test while the
    // reader is still running, and destroying a thread that has not been joined ends the whole
    // process.
    for (int run = 0; run < rewrites; ++run)
        if (run_program(qdx_program(), {run % 2 == 0 ? "A.CFG" : "B.CFG"}, in_folder(folder.path))
                .status != 0)
            ++failures;
    done = true;
    reader.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(torn.load(), 0) << "of " << reads.load() << " reads";
    // Without this a reader that hardly ran would pass with no torn reads. Two reads make a pass,
    // so more than 60 reads are more than 30 passes over the pair.
    EXPECT_GT(reads.load(), rewrites);
}

TEST(ReplacementCommit, TheNewMenuKeepsTheOldOnesACLsAndExtendedAttributes) {
    if (testing_windows_build()) GTEST_SKIP() << "ACLs and extended attributes are Linux ones";
    TempFolder folder;
    write_old_pair(folder);
    const std::vector<std::string> menus = {folder / "FORUMS", folder / "FORUMSG"};
    for (const std::string& menu : menus) {
        // Both tools have to succeed on both menus, since a file system may support one kind of
        // mark and not the other.
        if (run_program("setfacl", {"-m", "u:nobody:r", menu}).status != 0 ||
            run_program("setfattr", {"-n", "user.node", "-v", "reads it", menu}).status != 0)
            GTEST_SKIP() << "setfacl or setfattr cannot mark a file here";
    }
    // The tools' printed text is compared whole, so a mark added or altered shows as well as one
    // that is lost.
    auto marks = [&](const std::string& menu) {
        return run_program("getfacl", {"--omit-header", "--absolute-names", menu}).output +
               run_program("getfattr", {"--absolute-names", "-d", menu}).output;
    };
    std::vector<std::string> before;
    for (const std::string& menu : menus) before.push_back(marks(menu));
    // These two make sure that the marks are really there. If both tools printed nothing, before
    // and after would be equal and prove nothing.
    ASSERT_NE(before[0].find("user:nobody:r--"), std::string::npos) << before[0];
    ASSERT_NE(before[0].find("user.node=\"reads it\""), std::string::npos) << before[0];
    EXPECT_TRUE(ended_well(run_qdx(folder)));
    const Menus made = new_menus();
    EXPECT_EQ(read_bytes(menus[0]), made.plain);
    for (std::size_t at = 0; at < menus.size(); ++at) EXPECT_EQ(marks(menus[at]), before[at]);
}

TEST(ReplacementCommit, ReplacedMenuKeepsItsSetuidAndSetgidBits) {
    if (testing_windows_build()) GTEST_SKIP() << "modes are POSIX";
    // A write by root keeps the bits that one by anyone else clears: as root, qdx runs as
    // nobody, on a board that is nobody's.
    const std::vector<std::string> nobody = {"--reuid=65534", "--regid=65534", "--clear-groups"};
    const bool as_root = geteuid() == 0;
    if (as_root && run_program("setpriv", {nobody[0], nobody[1], nobody[2], "true"}).status != 0)
        GTEST_SKIP() << "setpriv cannot run qdx as nobody here, and root's writes keep the bits";
    // The values cover setuid alone, setgid alone and both together, each with other permissions
    // beneath, so that a bit lost or carried over singly can be seen.
    for (mode_t mode : {04755, 02750, 06711}) {
        TempFolder folder;
        write_board(folder, {}, three_forums());
        for (const char* menu : {"FORUMS", "FORUMSG"}) write_bytes(folder / menu, "old");
        if (as_root) {
            // The owner has to change before the mode is set, because a change of owner clears the
            // setuid and setgid bits of an executable file.
            ASSERT_EQ(chown(folder.path.c_str(), 65534, 65534), 0);
            for (const auto& entry : std::filesystem::directory_iterator(folder.path))
                ASSERT_EQ(chown(entry.path().c_str(), 65534, 65534), 0) << entry.path();
        }
        for (const char* menu : {"FORUMS", "FORUMSG"})
            ASSERT_EQ(chmod((folder / menu).c_str(), mode), 0);
        std::vector<std::string> args = nobody;
        args.insert(args.end(), {qdx_program(), "QDX.CFG"});
        ASSERT_TRUE(ended_well(as_root ? run_program("setpriv", args, in_folder(folder.path))
                                       : run_qdx(folder)));
        for (const char* menu : {"FORUMS", "FORUMSG"}) {
            struct stat info;
            ASSERT_EQ(stat((folder / menu).c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 07777, mode) << menu << " " << std::oct << mode;
        }
        EXPECT_EQ(read_bytes(folder / "FORUMS"), golden_bytes("boxed-three-forums"));
    }
}

mode_t mode_of(const std::string& path) {
    struct stat info;
    // A file that is missing gives 0, which differs from the modes that the tests expect, so the
    // comparison fails without a check of its own.
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST(ReplacementCommit, NewMenuTakesTheUmaskAndAReplacedOneKeepsItsMode) {
    if (testing_windows_build()) GTEST_SKIP() << "modes and the umask are POSIX";
    TempFolder folder;
    write_board(folder, {}, three_forums());
    write_bytes(folder / "FORUMS", "old");
    ASSERT_EQ(chmod((folder / "FORUMS").c_str(), 0604), 0);
    RunOptions options;
    // With umask 027 a new file's 0666 becomes 0640. The old menu's 0604 would become 0600 if the
    // mask were applied to it too, so the two expectations below tell a kept mode from a masked
    // one.
    options.umask = 027;
    ASSERT_EQ(run_qdx(folder, options).status, 0);
    EXPECT_EQ(mode_of(folder / "FORUMS"), 0604u);   // replaced: its own mode
    EXPECT_EQ(mode_of(folder / "FORUMSG"), 0640u);  // new: 0666 less the umask
}

// Root's run under umask 000 on 0644 menus in a 0755 folder, watched by another user who
// opens each new file for writing the moment it appears: the new files are root's alone
// until their bytes are written and they are given the old menus' modes.
TEST(ReplacementCommit, NoOtherUserCanOpenANewMenuForWritingWhateverTheUmask) {
    if (testing_windows_build()) GTEST_SKIP() << "modes and the umask are POSIX";
#ifdef __linux__
    if (geteuid() != 0) GTEST_SKIP() << "needs root to watch the run as a second user";
    TempFolder folder;
    write_board(folder, {}, large_door());
    // The other user may enter and list the folder but not write to it, so anything he manages to
    // do to a new file is owed to that file's own mode.
    ASSERT_EQ(chmod(folder.path.c_str(), 0755), 0);
    TempFolder reference;
    write_board(reference, {}, large_door());
    // A run that nobody disturbs gives the bytes that the watched runs must produce.
    ASSERT_TRUE(ended_well(run_qdx(reference)));
    const std::string plain = read_bytes(reference / "FORUMS");
    const std::string colour = read_bytes(reference / "FORUMSG");
    constexpr int trials = 20;
    int seen = 0, opened = 0;
    for (int trial = 0; trial < trials; ++trial) {
        for (const char* menu : {"FORUMS", "FORUMSG"}) {
            write_bytes(folder / menu, old_plain);
            ASSERT_EQ(chmod((folder / menu).c_str(), 0644), 0);
        }
        // `ready` tells the parent that the watch is set, `stop` tells the child that the run is
        // over, and `told` brings back its counts. The child may not share memory with the test,
        // so the numbers have to come through a pipe.
        int ready[2], stop[2], told[2];
        ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
        ASSERT_EQ(pipe2(stop, O_CLOEXEC), 0);
        ASSERT_EQ(pipe2(told, O_CLOEXEC), 0);
        const pid_t watcher = fork();
        ASSERT_GE(watcher, 0);
        if (watcher == 0) {
            // nobody, who opens every new file of the folder for writing as it appears.
            int counts[2] = {0, 0};  // seen, opened
            // The child must give up its own end of `stop` for writing: the parent signals the end
            // by closing that pipe, and a hang-up does not come while another write end is open.
            close(ready[0]);
            close(stop[1]);
            close(told[0]);
            // Groups and group id go before the user id, because the process may no longer change
            // them once it has stopped being root. The different exit codes show in the parent's
            // check which step failed.
            if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
            const int watch = inotify_init1(IN_CLOEXEC);
            if (watch < 0 || inotify_add_watch(watch, folder.path.c_str(), IN_CREATE) < 0) _exit(3);
            // The byte is sent after the watch has been added. Sent earlier, it could let qdx
            // create its files before they were being watched for.
            if (write(ready[1], "r", 1) != 1) _exit(4);
            alignas(struct inotify_event) char events[8192];
            for (;;) {
                // The loop ends when the parent closes `stop`, or after ten seconds without any
                // event, so a watcher cannot outlive a broken test for long.
                struct pollfd wait[2] = {{watch, POLLIN, 0}, {stop[0], POLLIN, 0}};
                if (poll(wait, 2, 10000) <= 0 || (wait[1].revents & (POLLIN | POLLHUP)) != 0) break;
                const ssize_t got = read(watch, events, sizeof events);
                // One read may bring several events, packed one behind another. Each takes its
                // header plus `len` bytes of name, and `at` moves on before the name is looked at,
                // so that a skipped event cannot hold up the loop. The name is padded with zero
                // bytes, hence strlen for its true length.
                for (ssize_t at = 0; at < got;) {
                    const auto* event = reinterpret_cast<const struct inotify_event*>(events + at);
                    at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
                    const std::size_t length = event->len == 0 ? 0 : std::strlen(event->name);
                    // The new files are told by the ending ".new". The length is tested first,
                    // because for a shorter name the four characters before its end would start
                    // outside it.
                    if (length < 5 || std::strcmp(event->name + length - 4, ".new") != 0) continue;
                    ++counts[0];
                    // The open has no O_CREAT, so a file already renamed away counts as seen but
                    // not as opened. Where it does succeed, the write below also spoils the bytes,
                    // and the comparison with the reference run shows the harm.
                    const int fd = openat(AT_FDCWD, (folder.path + "/" + event->name).c_str(),
                                          O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                    if (fd >= 0) {
                        ++counts[1];
                        if (write(fd, "another user's text", 19) != 19) _exit(5);
                        close(fd);
                    }
                }
            }
            _exit(write(told[1], counts, sizeof counts) == sizeof counts ? 0 : 6);
        }
        // The parent closes the child's ends for a reason of its own: if the watcher dies early,
        // the reads from `ready` and `told` meet the end of the pipe and fail their checks instead
        // of waiting for good.
        close(ready[1]);
        close(stop[0]);
        close(told[1]);
        char byte = 0;
        ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the watcher could not start";
        RunOptions options;
        options.umask = 0;
        RunResult result = run_qdx(folder, options);
        // The run has finished by now; closing the last write end wakes the watcher's poll, and it
        // sends its counts.
        close(stop[1]);
        int counts[2] = {0, 0};
        EXPECT_EQ(read(told[0], counts, sizeof counts), static_cast<ssize_t>(sizeof counts));
        int status = 0;
        waitpid(watcher, &status, 0);
        close(ready[0]);
        close(told[0]);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        seen += counts[0];
        opened += counts[1];
        EXPECT_EQ(result.status, 0) << trial;
        EXPECT_TRUE(read_bytes(folder / "FORUMS") == plain) << trial << ": another user wrote it";
        EXPECT_TRUE(read_bytes(folder / "FORUMSG") == colour) << trial << ": another user wrote it";
        EXPECT_EQ(mode_of(folder / "FORUMS"), 0644u) << trial;
        EXPECT_EQ(mode_of(folder / "FORUMSG"), 0644u) << trial;
    }
    // Two new files in each of 20 trials make 40. Without this check a watcher that missed them
    // would report no successful open, and the zero below would mean nothing.
    EXPECT_EQ(seen, 2 * trials) << "the watcher saw every new file appear";
    EXPECT_EQ(opened, 0) << "of " << seen << " new files";
#else
    GTEST_SKIP() << "watches the folder with inotify";
#endif
}

// The colour menu a pipe whose reader stops reading: after a second the run says that it
// waits for that reader, naming the pipe, once; an interruption then ends it, the old
// plain menu as it was and no new file left.
TEST(ReplacementCommit, APipeWhoseReaderReadsNothingIsSaidAndAnInterruptionKeepsTheOldPair) {
    if (testing_windows_build()) GTEST_SKIP() << "POSIX signals and named pipes";
    StoppedRun run;
    // A fatal failure in a helper returns from the helper alone. The macro makes it end this test
    // too, before a process that was not started is signalled.
    ASSERT_NO_FATAL_FAILURE(start_stopped_run(run));
    // Two and a half seconds leave room for a second notice if the run repeated it each second.
    // The exact comparison of the error text below then shows that it came once.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    kill(run.child.pid, SIGTERM);
    RunResult result = finish(run.child);
    close(run.reader);
    EXPECT_EQ(result.status, 128 + SIGTERM);
    EXPECT_EQ(
        result.errors,
        "qdx: FORUMSG: waiting for the pipe's reader, which has read nothing for a second (an "
        "interruption stops the wait; the old menus stay)\n");
    EXPECT_EQ(read_bytes(run.folder / "FORUMS"), "old plain menu");
    EXPECT_EQ(temporaries(run.folder.path), std::vector<std::string>{});
}

// A read-only menu (on Windows the attribute, which Wine keeps as a mode without write
// bits) is replaced and stays read-only; its second name, read-only with it, goes.
TEST(ReplacementCommit, ReadOnlyMenuIsReplacedAndStaysReadOnly) {
    const std::vector<std::string> board = {"FORUM.DAT", "FORUMS", "FORUMSG", "QDX.CFG",
                                            "VPDAT.CNF"};
    struct Case {
        const char* name;
        std::vector<std::string> read_only;
    };
    const Case cases[] = {
        {"the plain menu", {"FORUMS"}},
        {"the colour menu", {"FORUMSG"}},
        {"both menus", {"FORUMS", "FORUMSG"}},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        write_board(folder, {}, three_forums());
        for (const char* menu : {"FORUMS", "FORUMSG"}) write_bytes(folder / menu, "old");
        for (const std::string& menu : c.read_only)
            ASSERT_EQ(chmod((folder / menu).c_str(), 0444), 0) << c.name;
        // The second round starts from menus that qdx itself made and left read-only, so it shows
        // that the kept mode does not stand in the way of a later run.
        for (int run = 1; run <= 2; ++run) {  // the second replaces what the first made
            const RunResult result = run_qdx(folder);
            EXPECT_EQ(result.status, 0) << c.name << " run " << run << ": " << result.errors;
            EXPECT_EQ(result.output, complete_run_output("FORUMS")) << c.name << " run " << run;
            EXPECT_EQ(read_bytes(folder / "FORUMS"), golden_bytes("boxed-three-forums"))
                << c.name << " run " << run;
            EXPECT_EQ(read_bytes(folder / "FORUMSG"), golden_bytes("boxed-three-forums-colour"))
                << c.name << " run " << run;
            for (const char* menu : {"FORUMS", "FORUMSG"}) {
                const bool read_only = std::find(c.read_only.begin(), c.read_only.end(), menu) !=
                                       c.read_only.end();
                struct stat info;
                ASSERT_EQ(stat((folder / menu).c_str(), &info), 0) << c.name << " " << menu;
                // Read-only is judged by the lack of write bits for owner, group and others rather
                // than by 0444 exactly. The menu that the row left writable must stay so, which
                // rules out a mode carried over from one to the other.
                EXPECT_EQ((info.st_mode & 0222) == 0, read_only)
                    << c.name << " run " << run << " " << menu << " " << std::oct
                    << (info.st_mode & 07777);
            }
            EXPECT_EQ(folder_names(folder.path), board) << c.name << " run " << run;
        }
    }
}

// A menu that another program (a caller's node) holds open without sharing its deletion:
// the wait is said at once, while the run waits, and a run that gives up after ten seconds
// says why in words; the old pair stands.
TEST(ReplacementCommit, WindowsMenuHeldOpenIsWaitedForUpToTenSeconds) {
    if (!testing_windows_build()) GTEST_SKIP() << "for the Windows build";
    std::string command = qdx_program();
    // The holder stands beside qdx.exe, so the command is cut at the last "qdx.exe" and the other
    // name put in its place: bin/qdx.exe becomes bin/qdx_hold_open.exe. What precedes the
    // program's name stays as it was.
    std::string holder = command.substr(0, command.rfind("qdx.exe")) + "qdx_hold_open.exe";
    const std::vector<std::string> board = {"FORUM.DAT", "FORUMS", "FORUMSG", "QDX.CFG",
                                            "VPDAT.CNF"};
    const std::string waiting =
        "qdx: FORUMS: another program has FORUMS open; waiting up to 10 seconds for it to close "
        "the file\n";
    struct Case {
        const char* held_for;  // milliseconds
        bool replaced;         // the run waited and put both menus in place
    };
    // Four seconds end within the ten that the run waits, so it goes on and succeeds; twelve
    // seconds outlast them, so it gives up.
    for (const Case& c : {Case{"4000", true}, Case{"12000", false}}) {
        TempFolder folder;
        write_board(folder, {}, three_forums());
        write_bytes(folder / "FORUMS", "old plain menu");
        write_bytes(folder / "FORUMSG", "old colour menu");
        Child hold = start_command(holder, {"FORUMS", c.held_for}, folder.path);
        // qdx may not start until the holder reports that the file is open. Started sooner, it
        // could replace the menu before there was anything to wait for.
        ASSERT_TRUE(wait_for_output(hold, "held")) << c.held_for;
        const auto started = std::chrono::steady_clock::now();
        Child run = start_qdx(folder.path);
        const bool said = wait_for_errors(run, "waiting up to 10 seconds");
        const auto said_after = std::chrono::steady_clock::now() - started;
        // WNOHANG makes waitpid return 0 at once if the run has not ended. Asked right after the
        // message appeared, it shows that the notice came during the wait and not together with
        // the result.
        const bool still_waiting = waitpid(run.pid, nullptr, WNOHANG) == 0;
        RunResult result = finish(run);
        kill(hold.pid, SIGTERM);  // done with it, whether or not it has let go
        finish(hold);
        // The Windows build prints in the console's code page and with carriage returns. Both
        // streams are brought to the form of the expected texts, so that these serve for either
        // platform.
        for (std::string* text : {&result.output, &result.errors}) {
            *text = from_console_code_page(*text);
            text->erase(std::remove(text->begin(), text->end(), '\r'), text->end());
        }
        EXPECT_TRUE(said && still_waiting) << c.held_for << ": " << result.errors;
        // The bound lies well under the ten seconds of the wait, so a notice given at the end
        // would fail it.
        EXPECT_LT(said_after, std::chrono::seconds(5)) << c.held_for;
        if (c.replaced) {
            EXPECT_EQ(result.status, 0) << c.held_for;
            EXPECT_EQ(result.output, complete_run_output("FORUMS")) << c.held_for;
            EXPECT_EQ(result.errors, waiting) << c.held_for;
            EXPECT_EQ(read_bytes(folder / "FORUMS"), golden_bytes("boxed-three-forums"));
            EXPECT_EQ(read_bytes(folder / "FORUMSG"), golden_bytes("boxed-three-forums-colour"));
        } else {
            EXPECT_EQ(result.status, 255) << c.held_for;
            EXPECT_EQ(result.output, complete_run_output("FORUMS") + "\nError writing FORUMS.\n")
                << c.held_for;
            EXPECT_EQ(result.errors,
                      waiting + "qdx: FORUMS: another program kept it open for 10 seconds, "
                                "without letting it be replaced; close that program and run "
                                "again\n");
            EXPECT_EQ(read_bytes(folder / "FORUMS"), "old plain menu");
            EXPECT_EQ(read_bytes(folder / "FORUMSG"), "old colour menu");
        }
        EXPECT_EQ(folder_names(folder.path), board) << c.held_for;
    }
}

// A commit refused on the colour menu takes away the plain menu's second name, which is
// read-only with it: the old plain menu stays read-only.
TEST(ReplacementCommit, WindowsCommitRefusedLeavesAReadOnlyMenuReadOnly) {
    if (!testing_windows_build()) GTEST_SKIP() << "for the Windows build";
    std::string command = qdx_program();
    std::string holder = command.substr(0, command.rfind("qdx.exe")) + "qdx_hold_open.exe";
    TempFolder folder;
    write_board(folder, {}, three_forums());
    write_bytes(folder / "FORUMS", "old plain menu");
    write_bytes(folder / "FORUMSG", "old colour menu");
    ASSERT_EQ(chmod((folder / "FORUMS").c_str(), 0444), 0);
    // The hold on the colour menu lasts longer than the ten seconds that a run waits, so the
    // commit is refused. It is on the second menu so that work already done for the plain one has
    // to be undone.
    Child hold = start_command(holder, {"FORUMSG", "12000"}, folder.path);
    ASSERT_TRUE(wait_for_output(hold, "held"));
    RunResult result = run_qdx(folder);
    kill(hold.pid, SIGTERM);
    finish(hold);
    EXPECT_EQ(result.status, 255) << result.errors;
    EXPECT_EQ(read_bytes(folder / "FORUMS"), "old plain menu");
    EXPECT_EQ(read_bytes(folder / "FORUMSG"), "old colour menu");
    struct stat info;
    ASSERT_EQ(stat((folder / "FORUMS").c_str(), &info), 0);
    // A read-only mark belongs to the file and not to one of its names, so clearing it to delete
    // the second name would show on FORUMS as well. No write bit may have come back.
    EXPECT_EQ(info.st_mode & 0222, 0u) << std::oct << (info.st_mode & 07777);
    EXPECT_EQ(folder_names(folder.path),
              (std::vector<std::string>{"FORUM.DAT", "FORUMS", "FORUMSG", "QDX.CFG", "VPDAT.CNF"}));
}

}  // namespace
