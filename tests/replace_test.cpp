// Replacing files as one step, as qdx, convert and sample do: a refused rename or a
// refused lock leaves the old files, the checks are made again once the lock is held,
// one file named twice or a new file among devices is refused, signals tell the truth,
// and links that lead nowhere yet land where the kernel would put the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/files.hpp"
#include "platform/replacement.hpp"
#include "support/board.hpp"

namespace {

// Every name in the folder with its bytes, a link's target, or a mark for a folder or a FIFO.
using Contents = std::map<std::string, std::string>;

// What the suite's board holds before a run.
Contents board_files(const TempFolder& folder) {
    // The menus are not among these names, so a caller that expects some adds them itself. The
    // bytes come from disk, not from the plan, so reading them before and after a run shows
    // whether the run touched its own input.
    Contents files;
    for (const char* name : {"QDX.CFG", "VPDAT.CNF", "FORUM.DAT"})
        files[name] = read_bytes(folder / name);
    return files;
}

// The two old texts differ from each other, so a run that puts one menu back under the other's
// name fails the comparison.
const std::string old_plain = "old plain menu";
const std::string old_colour = "old colour menu";

// The menus qdx makes of `config` and the three forums, made in a folder of their own.
struct Menus {
    // What FORUMS holds after a run without faults; tests compare it byte for byte, so a
    // half-written menu does not pass for a new one.
    std::string plain;
    std::string colour;
};

// Runs qdx itself without faults and takes its output as the expectation, so these tests check
// which file ends up where and not how a menu looks. The menu name is set back to FORUMS, whatever
// `config` says, because the bytes are read from there. A failed run is reported by EXPECT: ASSERT
// cannot be used in a function that returns a value.
Menus new_menus(const BoardConfig& config = {}) {
    TempFolder reference;
    BoardConfig plain = config;
    plain.menu = "FORUMS";
    write_board(reference, plain, three_forums());
    // The header is made empty, so the menus carry no header text. That lets the header test
    // compare them with menus written when the header is missing or may not be read.
    if (!config.header.empty()) write_bytes(reference / config.header, "");
    EXPECT_TRUE(ended_well(run_qdx(reference)));
    return {read_bytes(reference / "FORUMS"), read_bytes(reference / "FORUMSG")};
}

// Why strace cannot run a program under test here; empty when it can.
std::string strace_unavailable() {
    // Tested before strace is tried, so a Windows build starts no extra program. The text returned
    // here becomes the test's skip message.
    if (testing_windows_build()) return "traces the POSIX build";
    // Running `true` under strace shows that tracing is permitted here, not just that strace is
    // installed: a container may hold the program and still forbid ptrace.
    if (run_program("strace", {"-qq", "-o", "/dev/null", "true"}).status != 0)
        return "strace cannot run here";
    return std::string();
}

// Runs `program` with `args` in `folder` under strace with the fault `faults` (strace's
// own options: -e inject=..., -P PATH); strace's own notes are taken out of the errors.
RunResult run_with_faults(const std::vector<std::string>& faults, const std::string& program,
                          const std::vector<std::string>& args, const std::string& folder) {
    // The order matters: strace takes its own options up to the first word that is not one, then
    // the program, then the program's arguments. The trace is thrown away unless `faults` brings a
    // second -o, which takes the place of this one, as colour_copy_write does.
    std::vector<std::string> all = {"-qq", "-o", "/dev/null"};
    all.insert(all.end(), faults.begin(), faults.end());
    // `program` may be a whole command prefix, such as setpriv with its options before qdx, so it
    // is split at white space. No single word of it may contain a space.
    std::istringstream words(program);
    for (std::string word; words >> word;) all.push_back(word);
    all.insert(all.end(), args.begin(), args.end());
    RunOptions options = in_folder(folder);
    // The leak checker stops the world with ptrace, which a traced process cannot.
    const char* asan = std::getenv("ASAN_OPTIONS");
    // The suite's own ASAN_OPTIONS are kept and the leak setting is added last, so it overrides an
    // earlier detect_leaks. With the variable unset the value is just ":detect_leaks=0", whose
    // leading colon is only a separator.
    options.environment = {"ASAN_OPTIONS=" + std::string(asan != nullptr ? asan : "") +
                           ":detect_leaks=0"};
    RunResult result = run_program("strace", all, options);
    // The errors are put together again line by line without strace's notes, so tests can compare
    // them exactly with what the program said. Each kept line gets a newline, even a last one that
    // had none.
    std::istringstream lines(result.errors);
    std::string kept;
    for (std::string line; std::getline(lines, line);)
        if (line.compare(0, 8, "strace: ") != 0) kept += line + "\n";
    result.errors = kept;
    return result;
}

// What a run says once it has waited a second for the lock of `folder`.
std::string lock_wait_line(const std::string& folder) {
    // `folder` must be spelled as qdx spells it: for the menu menus/FORUMS that is "menus/", with
    // the slash.
    return "qdx: " + folder +
           ": waiting for another run, which holds this folder's lock (an interruption stops "
           "the wait)\n";
}

// This line goes with status 255 in the tests below: the run had begun to write and failed. The
// line from refused_line goes with status 3: a check turned the menu down before anything was
// replaced.
std::string error_line(const std::string& menu) { return "\nError writing " + menu + ".\n"; }
std::string refused_line(const std::string& menu) {
    return "\nUnable to open " + menu + " for writing.\n";
}

// A board with old menus in `folder`, as the commit tests start from.
void write_old_pair(const TempFolder& folder) {
    // The default configuration puts the menus at FORUMS and FORUMSG in the board's own folder,
    // which is why the old texts are written to those two names.
    write_board(folder, {}, three_forums());
    write_bytes(folder / "FORUMS", old_plain);
    write_bytes(folder / "FORUMSG", old_colour);
}

// The number among qdx's writes of the one that copies the old colour menu where no hard
// link can be made, as a run over the old pair makes them.
std::string colour_copy_write() {
    // The number is measured, not written down, because strace counts each write call of the
    // process, what it prints included. A change in how often qdx writes would otherwise move the
    // fault to another write without notice. The trial run uses the same board and old menus as
    // the test row, so the count carries over.
    TempFolder folder;
    write_old_pair(folder);
    TempFolder logs;
    // Refusing each linkat forces qdx to copy the old menus. Both calls have to be in the trace:
    // the writes are counted and the links mark the place among them.
    run_with_faults(
        {"-o", logs / "trace", "-e", "trace=write,linkat", "-e", "inject=linkat:error=EPERM"},
        qdx_program(), {"QDX.CFG"}, folder.path);
    std::istringstream lines(read_bytes(logs / "trace"));
    // The first refused link belongs to the plain menu and the second to the colour menu, so the
    // first write after the second link starts the colour menu's copy. If six writes come before
    // that link, the loop counts them, sees links reach 2, counts the next write and returns "7".
    int writes = 0, links = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.compare(0, 7, "linkat(") == 0) ++links;
        if (line.compare(0, 6, "write(") != 0) continue;
        ++writes;
        if (links == 2) return std::to_string(writes);
    }
    // ADD_FAILURE marks the calling test as failed but lets it go on; the "0" is there only
    // because something must be returned.
    ADD_FAILURE() << "no copy of the old colour menu was written";
    return "0";
}

// Runs qdx once for each row, on a fresh board, with one or more system calls made to fail or to
// bring a signal. Afterwards the folder must hold either both new menus or just what it held
// before, with no extra file, and the status, the output and the errors must match the row
// exactly.
TEST(Replace, ARefusedStepOfTheCommitLeavesTheOldPair) {
    const std::string why = strace_unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    // Made once, ahead of the table: the rows share one configuration, so the same pair of new
    // menus serves them all.
    const Menus made = new_menus();
    const std::string run = complete_run_output("FORUMS");
    struct Case {
        const char* name;
        // False means that the run finds no file at that name, and a failed run must then leave
        // none there either.
        bool plain_there, colour_there;   // old menus before the run
        // Each entry becomes an -e option of its own. The `when=N` in it counts calls of that one
        // system call, so a fault hits the Nth call and lets later ones through, among them the
        // renames that undo a half-made commit.
        std::vector<std::string> faults;  // strace's -e inject=... each
        int status;
        std::string output, errors;
        // There is no value for one new menu beside one old one, since no row may end that way.
        bool replaced;  // both menus new afterwards; else the old ones as they were
        // With this set the old colour menu gets mode 0200, so its owner may write it but not read
        // it, and a copy of it cannot be made.
        bool colour_unreadable = false;  // the old colour menu may not be read: unprivileged only
    };
    // How the counts map to steps: links 1 and 2 keep the old plain and the old colour menu,
    // renames 1 and 2 put the new ones in place, flushes 1 and 2 are the new files', and flush 3
    // is the folder's when hard links work. Where a menu is moved aside, that move is itself a
    // rename, so the colour menu's own becomes the third. A step added to the commit shifts these
    // numbers.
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
    // setpriv is tried only as root, since an ordinary user needs no change of identity for these
    // rows. The number 65534 is the usual user and group id of nobody.
    const bool nobody_runs = as_root && run_program("setpriv", {"--reuid=65534", "--regid=65534",
                                                                "--clear-groups", "true"})
                                                .status == 0;
    // Rows that cannot run are collected and reported after the loop, because GTEST_SKIP returns
    // from the test at once and would drop the remaining rows.
    std::string skipped;
    for (const Case& c : cases) {
        // An ordinary user runs the row as itself, and root runs it through setpriv. Only root
        // without a working setpriv has to leave it out, because mode 0200 does not keep root from
        // reading.
        if (c.colour_unreadable && as_root && !nobody_runs) {
            skipped += std::string(skipped.empty() ? "" : "; ") + c.name;
            continue;
        }
        TempFolder folder;
        write_board(folder, {}, three_forums());
        // The expectation grows along with the folder: the board's files first, then the old menus
        // that this row has.
        Contents before = board_files(folder);
        // The inner assignment records the text as expected content and hands the same text to
        // write_bytes, so the file and the expectation cannot drift apart.
        if (c.plain_there) write_bytes(folder / "FORUMS", before["FORUMS"] = old_plain);
        if (c.colour_there) write_bytes(folder / "FORUMSG", before["FORUMSG"] = old_colour);
        std::string program = qdx_program();
        if (c.colour_unreadable && as_root) {
            // The folder goes to nobody so that the run may create and rename files in it. The
            // files follow, the old menus included, which is why this comes after they are
            // written.
            ASSERT_EQ(chown(folder.path.c_str(), 65534, 65534), 0);
            for (const auto& entry : std::filesystem::directory_iterator(folder.path))
                ASSERT_EQ(chown(entry.path().c_str(), 65534, 65534), 0) << entry.path();
            // The prefix is one string because run_with_faults splits the program at spaces.
            program = "setpriv --reuid=65534 --regid=65534 --clear-groups " + program;
        }
        // Each old menu's own permissions, which it keeps when it comes back (from its copy
        // too) and which a new one takes from it.
        const std::pair<const char*, mode_t> modes[] = {{"FORUMS", c.plain_there ? 0640 : 0},
                                                        {"FORUMSG", c.colour_there ? 0604 : 0}};
        // Mode 0 stands for a menu that is not there. 0640 and 0604 differ, so permissions taken
        // from the wrong menu would show.
        for (const auto& [menu, mode] : modes) {
            if (mode == 0) continue;
            ASSERT_EQ(chmod((folder / menu).c_str(), mode), 0) << menu;
        }
        // This replaces the 0604 set just above, so the later permission check expects 0200 for
        // this menu.
        if (c.colour_unreadable) chmod((folder / "FORUMSG").c_str(), 0200);
        std::vector<std::string> faults;
        for (const std::string& fault : c.faults) faults.insert(faults.end(), {"-e", fault});
        RunResult result = run_with_faults(faults, program, {"QDX.CFG"}, folder.path);
        // Permissions are checked whether the run failed or not: an old menu that came back and a
        // new one that took its place must both carry the old mode. A menu that has vanished is
        // passed over here and caught by the comparison of the folder's contents.
        for (const auto& [menu, mode] : modes) {
            struct stat info {};
            if (mode == 0 || stat((folder / menu).c_str(), &info) != 0) continue;
            // The mask removes the file type from st_mode and keeps the permission bits with
            // set-id and sticky. The name is compared as a std::string because comparing two char
            // pointers would compare addresses.
            EXPECT_EQ(info.st_mode & 07777,
                      c.colour_unreadable && menu == std::string("FORUMSG") ? 0200 : mode)
                << c.name << ": " << menu << "'s permissions";
        }
        // The menu is made readable again so that folder_contents can read it. It has to wait
        // until the permissions have been checked.
        if (c.colour_unreadable) chmod((folder / "FORUMSG").c_str(), 0644);
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(result.output, c.output) << c.name;
        EXPECT_EQ(result.errors, c.errors) << c.name;
        // Starts from the state before the run, so a failed row needs no more. A successful row
        // sets both menus, which also adds one that was not there before. A new or kept file left
        // behind is an extra name and fails the comparison.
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
    // The map is passed by value, so the caller's stays whole. erase returns the entry after the
    // removed one, which keeps the loop valid. A name such as ".FORUMS.qdx-99999.kept" holds
    // ".qdx-" and goes; "QDX.CFG" does not and stays.
    for (auto at = contents.begin(); at != contents.end();)
        at = at->first.find(".qdx-") != std::string::npos ? contents.erase(at) : std::next(at);
    return contents;
}

// An interruption removes every new file the run has made, however many: sample makes
// five, each whole before the first is put in place.
TEST(Replace, AnInterruptLeavesNoneOfFiveUnfinishedFiles) {
    const std::string why = strace_unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        // strsignal may use one buffer again for its next answer, so the text is copied into a
        // string.
        const std::string label = strsignal(signal);
        TempFolder folder;
        // At the fifth file's flush, all five are made and none is in place.
        RunResult result =
            run_with_faults({"-e", "inject=fsync:signal=" + std::to_string(signal) + ":when=5"},
                            qdxtool_program(), {"sample", "board"}, folder.path);
        // The shell's convention for a program ended by a signal: SIGTERM is 15, which gives 143,
        // and SIGINT is 2, which gives 130.
        EXPECT_EQ(result.status, 128 + signal) << label;
        EXPECT_EQ(result.output, "") << label;
        // The folder itself stays and has to be empty: neither a finished name nor a temporary one
        // may be left in it.
        EXPECT_EQ(folder_names(folder / "board"), std::vector<std::string>{}) << label;
    }
}

// SIGKILL cannot be caught or put off, so the run gets no chance to undo anything. What counts is
// the state on disk at that moment: each menu name must hold a whole menu, old or new, and the
// next run has to bring the pair together again.
TEST(Replace, AKillInTheCommitLeavesAMenuAtEachName) {
    const std::string why = strace_unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    const Menus made = new_menus();
    struct Case {
        const char* name;
        std::vector<std::string> faults;  // strace's -e inject=... each
        // Only the plain menu can be the new one of a mixed pair, because it is renamed first; no
        // row has a new colour menu beside an old plain one.
        bool plain_new, colour_new;       // which menus the kill leaves new
    };
    // The kill arrives before the call it is tied to takes effect. Tied to rename 1 it leaves both
    // old menus; tied to rename 2 it leaves the new plain menu beside the old colour one. With
    // links refused, flush 4 is that of the colour menu's copy, before any rename.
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
        EXPECT_EQ(result.status, 128 + SIGKILL) << c.name;
        // Kept and unfinished files are expected after a kill, so they are taken out before the
        // comparison; this check is about the real names only.
        EXPECT_EQ(without_leftovers(folder_contents(folder.path)), after) << c.name;
        // The next run takes what the killed one left and puts the new pair in place.
        EXPECT_TRUE(ended_well(run_qdx(folder))) << c.name;
        // This time leftovers are not filtered out, so the second run must also have removed what
        // the killed one left.
        after["FORUMS"] = made.plain;
        after["FORUMSG"] = made.colour;
        EXPECT_EQ(folder_contents(folder.path), after) << c.name;
    }
}

// Menus that belong to root, replaced by a run as nobody where the system refuses a hard
// link to another user's file: the run is killed between its renames, and the next one
// mends the pair.
TEST(Replace, AnotherUsersMenusAreKeptByACopy) {
    const std::string why = strace_unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    if (geteuid() != 0) GTEST_SKIP() << "needs root to own the menus another user's run replaces";
    // At 1 the kernel refuses a hard link to a file that the caller neither owns nor may both read
    // and write. With root's menus at mode 0644 a run as nobody meets that refusal for real, so
    // linkat needs no injected error here.
    if (read_bytes("/proc/sys/fs/protected_hardlinks") != "1\n")
        GTEST_SKIP() << "the system does not protect hard links here";
    if (run_program("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "true"})
            .status != 0)
        GTEST_SKIP() << "setpriv cannot run a program as nobody here";
    const Menus made = new_menus();
    TempFolder folder;
    write_old_pair(folder);
    // Everyone may write to the folder and it has no sticky bit, so nobody may rename a file over
    // one that belongs to root.
    ASSERT_EQ(chmod(folder.path.c_str(), 0777), 0);
    // Readable by nobody whatever the suite's umask.
    for (const auto& entry : std::filesystem::directory_iterator(folder.path))
        ASSERT_EQ(chmod(entry.path().c_str(), 0644), 0) << entry.path();
    Contents after = board_files(folder);
    after["FORUMS"] = made.plain;
    // The kill comes at the second rename, so the plain menu is already new and the colour menu is
    // still root's old one.
    after["FORUMSG"] = old_colour;
    const std::string nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    RunResult result = run_with_faults({"-e", "inject=renameat:signal=SIGKILL:when=2"},
                                       nobody + qdx_program(), {"QDX.CFG"}, folder.path);
    EXPECT_EQ(result.status, 128 + SIGKILL);
    EXPECT_EQ(without_leftovers(folder_contents(folder.path)), after);
    // No fault is injected now. The run still goes through run_with_faults, which splits the
    // setpriv prefix into words.
    result = run_with_faults({}, nobody + qdx_program(), {"QDX.CFG"}, folder.path);
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(result.output, complete_run_output("FORUMS"));
    // Only the colour menu changes in the expectation, and leftovers are no longer filtered: the
    // second run has to finish the pair and clear the folder.
    after["FORUMSG"] = made.colour;
    EXPECT_EQ(folder_contents(folder.path), after);
}

// No run is killed here. Each row plants files under the names a killed run leaves,
// ".MENU.qdx-NUMBER.kept" for an old menu and ".MENU.qdx-NUMBER.new" for an unfinished one, then
// starts one run. Most of the rows make that run fail after its sweep, so what is in the folder at
// the end is what the sweep decided.
TEST(Replace, TheSweepPutsBackAnOldMenuAKilledRunLeftUnderItsSecondName) {
    const Menus made = new_menus();
    const std::string run = complete_run_output("FORUMS");
    struct Left {
        const char* name;
        std::string bytes;
        // Set as the file's modification time. With three kept plain menus aged 0, 600 and 1200
        // seconds, the one aged 0 has to come back.
        int age;  // seconds since its bytes were written
    };
    struct Case {
        const char* name;
        std::vector<Left> left;  // what killed runs left, menus among them
        // A row with an empty fault runs without strace, so it is also tried on hosts and builds
        // where tracing is not possible.
        std::string fault;       // strace's -e inject=...; empty: none
        int status;
        std::string output, errors;
        // Added to the board's files to form the whole expected folder, so any planted name still
        // there afterwards fails the row.
        Contents menus;              // the menus afterwards, and nothing else beside the board
        bool colour_folder = false;  // a folder at the colour menu's path: refused at its start
    };
    const Contents new_pair = {{"FORUMS", made.plain}, {"FORUMSG", made.colour}};
    const Contents old_pair = {{"FORUMS", old_plain}, {"FORUMSG", old_colour}};
    // Two rows start with a new plain menu and both kept names but end differently. With the old
    // colour menu in place and a ".new" file beside it the commit was cut short, so the old pair
    // returns. With both new menus in place and no ".new" file the commit was complete, so the new
    // pair stays and the kept names go.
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
        // Only this row is passed over when strace cannot run; the test as a whole is marked as
        // skipped after the loop, once the others have been checked.
        if (!c.fault.empty() && !why.empty()) {
            skipped += std::string(skipped.empty() ? "" : "; ") + c.name;
            continue;
        }
        TempFolder folder;
        write_board(folder, {}, three_forums());
        Contents after = board_files(folder);
        // Taken once for each row, so the ages of its files are measured from the same moment and
        // their order is exact.
        const auto now = std::chrono::system_clock::now();
        for (const Left& left : c.left) {
            write_bytes(folder / left.name, left.bytes);
            const std::time_t written =
                std::chrono::system_clock::to_time_t(now - std::chrono::seconds(left.age));
            // The first entry is the access time and the second the modification time. They are
            // set after the bytes are written, since writing would set the modification time to
            // now.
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
        // insert leaves a key that is already there alone, which does no harm here because
        // board_files brings no menu names.
        after.insert(c.menus.begin(), c.menus.end());
        EXPECT_EQ(folder_contents(folder.path), after) << c.name;
    }
    if (!skipped.empty()) GTEST_SKIP() << why << "; rows not run: " << skipped;
}

// The commit that qdx makes is asked of convert as well: whichever of its two renames is refused,
// or if a signal comes while the first new file is flushed, OUT and OUTG keep their old bytes.
// Unlike qdx it ends with status 1 for a refused rename and prints nothing on standard output.
TEST(Replace, ConvertsRefusedRenameLeavesTheOldPair) {
    const std::string why = strace_unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    struct Case {
        const char* name;
        std::string fault;
        int status;
        std::string errors;
    };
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
        // The snapshot also holds ART.ANS, so the comparison after the run shows that the input is
        // untouched and that no temporary file remains.
        const Contents before = folder_contents(folder.path);
        RunResult result = run_with_faults({"-e", c.fault}, qdxtool_program(),
                                           {"convert", "--force", "ART.ANS", "OUT"}, folder.path);
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(result.output, "") << c.name;
        EXPECT_EQ(result.errors, c.errors) << c.name;
        EXPECT_EQ(folder_contents(folder.path), before) << c.name;
    }
}

TEST(Replace, SampleInterruptedRemovesItsNewFiles) {
    const std::string why = strace_unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    for (int signal_number : {SIGINT, SIGTERM}) {
        const std::string name = strsignal(signal_number);
        TempFolder folder;
        ASSERT_EQ(
            run_program(qdxtool_program(), {"sample", "board"}, in_folder(folder.path)).status, 0);
        // The operator's text differs from what the first sample run wrote there, so a header put
        // in place too early would be noticed. The snapshot is taken after this change.
        write_bytes(folder / "board/HEADER.BBS", "the operator's own header");
        const Contents before = folder_contents(folder / "board");
        // The third new file is flushed: two are whole, the third written.
        RunResult result = run_with_faults(
            {"-e", "inject=fsync:signal=" + std::to_string(signal_number) + ":when=3"},
            qdxtool_program(), {"sample", "--force", "board"}, folder.path);
        EXPECT_EQ(result.status, 128 + signal_number) << name;
        EXPECT_EQ(result.output, "") << name;
        EXPECT_EQ(folder_contents(folder / "board"), before) << name;
    }
}

// Without the lock a run cannot know whether a temporary file in the folder is still in use. So it
// must stop before its sweep: the other run's ".new" file has to be there afterwards, along with
// both old menus.
TEST(Replace, ARefusedLockIsAFailureThatSweepsNothing) {
    const std::string why = strace_unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    struct Case {
        const char* name;
        std::string program;
        std::vector<std::string> args;
        int status;
        std::string output, errors;
    };
    const Case cases[] = {
        {"qdx",
         qdx_program(),
         {"QDX.CFG"},
         255,
         banner_text() + "\nWriting to FORUMS\n" + error_line("FORUMS"),
         "qdx: FORUMS: cannot lock the folder .: No locks available\n"},
        {"convert",
         qdxtool_program(),
         {"convert", "--force", "ART.ANS", "FORUMS"},
         1,
         "",
         "qdxtool convert: cannot write FORUMS: cannot lock the folder .: No locks available\n"},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        write_board(folder, {}, three_forums());
        write_bytes(folder / "ART.ANS", "Hi\r\n");
        write_bytes(folder / "FORUMS", old_plain);
        write_bytes(folder / "FORUMSG", old_colour);
        // Another run's new menu, which only the lock's holder may take away.
        write_bytes(folder / ".FORUMS.qdx-999999.new", "another run's menu");
        // Holds the planted file too, so the comparison below fails if the run sweeps it away.
        const Contents before = folder_contents(folder.path);
        RunResult result = run_with_faults({"-e", "inject=flock:error=ENOLCK"}, c.program, c.args,
                                           folder.path);
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(result.output, c.output) << c.name;
        EXPECT_EQ(result.errors, c.errors) << c.name;
        EXPECT_EQ(folder_contents(folder.path), before) << c.name;
    }
}

// True once a process waits for the flock held on the file with inode `inode`, as the
// kernel's list of locks shows a waiter ("->") on it.
bool lock_is_awaited(ino_t inode) {
    // /proc/locks shows a file as MAJOR:MINOR:INODE followed by a space. The colon before the
    // number and the space after it keep inode 567 from matching 1567 or 5678: "08:01:567 " holds
    // ":567 ", and "08:01:5678 " does not.
    const std::string mark = ":" + std::to_string(inode) + " ";
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The list is read afresh on each turn, because what was read before does not change when a
    // waiter arrives. After 20 seconds the answer is false, and the caller's ASSERT stops the test
    // instead of letting it hang.
    while (std::chrono::steady_clock::now() < deadline) {
        std::istringstream lines(read_bytes("/proc/locks"));
        for (std::string line; std::getline(lines, line);)
            if (line.find("->") != std::string::npos && line.find("FLOCK") != std::string::npos &&
                line.find(mark) != std::string::npos)
                return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// The test holds the folder's lock itself, starts qdx, waits until the kernel lists it as a
// waiter, changes the folder and only then lets go. The first checks of qdx have passed by then,
// so only checks repeated under the lock can find the change. The run must refuse with status 3
// and write nothing.
TEST(Replace, TheChecksAreMadeAgainOnceTheLockIsHeld) {
    if (testing_windows_build()) GTEST_SKIP() << "flock and links are POSIX ones here";
    if (!exists("/proc/locks")) GTEST_SKIP() << "no /proc/locks to see the run wait";
    struct Case {
        const char* name;
        // Compared as text further down. A text that matches none of the first three branches
        // renames the folder, so a new kind of change needs a branch of its own.
        const char* change;  // what is done while the run waits for the lock
        std::string output, errors;
    };
    const std::string waiting = banner_text() + "\nWriting to menus/FORUMS\n";
    const Case cases[] = {
        {"a link to FORUM.DAT put at the plain menu's path", "link plain to door",
         waiting + refused_line("menus/FORUMS"),
         "qdx: menus/FORUMS: the same file as the input FORUM.DAT; nothing was written\n"},
        {"a link to the plain menu put at the colour menu's path", "link colour to plain",
         waiting + "\nWriting to menus/FORUMSG\n" + refused_line("menus/FORUMSG"),
         "qdx: menus/FORUMSG: the same file as menus/FORUMS; nothing was written\n"},
        {"the menus' folder renamed", "rename folder", waiting + refused_line("menus/FORUMS"),
         "qdx: menus/FORUMS: it changed while the run waited for the folder's lock; nothing was "
         "written\n"},
        {"the menus' folder renamed and another made in its place", "replace folder",
         waiting + refused_line("menus/FORUMS"),
         "qdx: menus/FORUMS: it changed while the run waited for the folder's lock; nothing was "
         "written\n"},
        {"a FIFO put at the plain menu's path", "fifo at plain",
         waiting + refused_line("menus/FORUMS"),
         "qdx: menus/FORUMS: it changed while the run waited for the folder's lock; nothing was "
         "written\n"},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        BoardConfig config;
        config.menu = "menus/FORUMS";
        write_board(folder, config, three_forums());
        ASSERT_EQ(mkdir((folder / "menus").c_str(), 0755), 0);
        write_bytes(folder / "menus/FORUMS", old_plain);
        write_bytes(folder / "menus/FORUMSG", old_colour);
        Contents door = board_files(folder);
        // O_CLOEXEC matters: a flock belongs to the open file, not to the process. If qdx
        // inherited this descriptor, closing it here would not release the lock and the run would
        // wait on itself.
        int held = open((folder / "menus").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(held, 0);
        ASSERT_EQ(flock(held, LOCK_EX), 0);
        struct stat menus;
        // The inode is taken through the held descriptor, so it is that of the locked folder
        // itself.
        ASSERT_EQ(fstat(held, &menus), 0);
        StartedProgram run = start_program(qdx_program(), {"QDX.CFG"}, in_folder(folder.path));
        // The change may be made only once the run is waiting. Made earlier, it could be seen by
        // the first checks, and the row would prove nothing about the second ones.
        ASSERT_TRUE(lock_is_awaited(menus.st_ino)) << c.name;
        Contents expected_menus = {{"FORUMS", old_plain}, {"FORUMSG", old_colour}};
        std::string menus_folder = "menus";
        if (std::string(c.change) == "link plain to door") {
            // The old name has to go first, because symlink fails where a name already exists. The
            // target "../FORUM.DAT" is read from the link's own folder, menus, and so leads to the
            // board's file.
            ASSERT_EQ(unlink((folder / "menus/FORUMS").c_str()), 0);
            ASSERT_EQ(symlink("../FORUM.DAT", (folder / "menus/FORUMS").c_str()), 0);
            expected_menus["FORUMS"] = "link to ../FORUM.DAT";
        } else if (std::string(c.change) == "link colour to plain") {
            ASSERT_EQ(unlink((folder / "menus/FORUMSG").c_str()), 0);
            ASSERT_EQ(symlink("FORUMS", (folder / "menus/FORUMSG").c_str()), 0);
            expected_menus["FORUMSG"] = "link to FORUMS";
        } else if (std::string(c.change) == "fifo at plain") {
            ASSERT_EQ(unlink((folder / "menus/FORUMS").c_str()), 0);
            ASSERT_EQ(mkfifo((folder / "menus/FORUMS").c_str(), 0644), 0);
            expected_menus["FORUMS"] = "fifo";
        } else {
            // The lock stays with the folder under its new name. When the run gets it, the path
            // "menus" leads nowhere, or in the last case to a different, empty folder.
            ASSERT_EQ(rename((folder / "menus").c_str(), (folder / "moved").c_str()), 0);
            menus_folder = "moved";
            if (std::string(c.change) == "replace folder") {
                ASSERT_EQ(mkdir((folder / "menus").c_str(), 0755), 0);
            }
        }
        close(held);  // and the lock with it
        RunResult result;
        {
            // Read what the run says to its end, then its status.
            std::string out, err;
            char buffer[4096];
            for (ssize_t got; (got = read(run.out, buffer, sizeof buffer)) > 0;)
                out.append(buffer, static_cast<std::size_t>(got));
            for (ssize_t got; (got = read(run.err, buffer, sizeof buffer)) > 0;)
                err.append(buffer, static_cast<std::size_t>(got));
            close(run.out);
            close(run.err);
            int raw = 0;
            // The status is collected after both pipes have been read to their end: a program that
            // still has output to write into a full pipe cannot exit.
            waitpid(run.pid, &raw, 0);
            result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            result.output = out;
            result.errors = err;
        }
        EXPECT_EQ(result.status, 3) << c.name;
        EXPECT_EQ(result.output, c.output) << c.name;
        // The lock was held for more than a second: the run said whom it waited for.
        EXPECT_EQ(result.errors, lock_wait_line("menus/") + c.errors) << c.name;
        // The folder is looked up under the name it has now, so the old menus are checked where
        // the rename took them.
        EXPECT_EQ(folder_contents(folder / menus_folder), expected_menus) << c.name;
        Contents now = board_files(folder);
        EXPECT_EQ(now, door) << c.name;
        // The whole list of names is compared, so a temporary file left beside the folder is
        // noticed as well as one inside it.
        std::vector<std::string> names = {"FORUM.DAT", menus_folder, "QDX.CFG", "VPDAT.CNF"};
        if (std::string(c.change) == "replace folder") {
            names.push_back("menus");
            // The folder made in place of the old one must still be empty: the run may not write
            // its menus to a folder it did not lock.
            EXPECT_EQ(folder_contents(folder / "menus"), Contents{}) << c.name;
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(folder_names(folder.path), names) << c.name;
    }
}

// If both menu names led to one file, the second menu would overwrite the first. Each row sets
// this up for two pairs in the same folder, FORUMS with FORUMSG for qdx and OUT with OUTG for
// convert, and both programs must refuse and change nothing.
TEST(Replace, OneFileNamedTwiceIsRefused) {
    if (testing_windows_build()) GTEST_SKIP() << "links are POSIX ones here";
    struct Case {
        const char* name;
        const char* colour;  // what the colour name is: "link", "dangling link", "hard link"
    };
    const Case cases[] = {
        {"the colour menu a link to the plain one", "link"},
        {"the colour menu a link to the plain one, not made yet", "dangling link"},
        {"the colour menu a second name of the plain one", "hard link"},
    };
    for (const Case& c : cases) {
        // qdx, over FORUMS and FORUMSG.
        TempFolder folder;
        write_board(folder, {}, three_forums());
        write_bytes(folder / "ART.ANS", "Hi\r\n");
        for (const char* plain : {"FORUMS", "OUT"}) {
            const std::string colour = folder / (std::string(plain) + "G");
            // For the dangling link the plain file is not made, so the two names can be matched
            // only by following the link to where the file would be.
            if (std::string(c.colour) != "dangling link") write_bytes(folder / plain, old_plain);
            if (std::string(c.colour) == "hard link")
                ASSERT_EQ(link((folder / plain).c_str(), colour.c_str()), 0);
            else ASSERT_EQ(symlink(plain, colour.c_str()), 0);
        }
        const Contents before = folder_contents(folder.path);
        RunResult result = run_qdx(folder);
        EXPECT_EQ(result.status, 3) << c.name;
        EXPECT_EQ(result.output, complete_run_output("FORUMS") + refused_line("FORUMSG")) << c.name;
        EXPECT_EQ(result.errors, "qdx: FORUMSG: the same file as FORUMS; nothing was written\n")
            << c.name;
        // In the dangling row this also shows that the link's target was not created.
        EXPECT_EQ(folder_contents(folder.path), before) << c.name;

        // convert, over OUT and OUTG.
        result = run_program(qdxtool_program(), {"convert", "--force", "ART.ANS", "OUT"},
                             in_folder(folder.path));
        EXPECT_EQ(result.status, 1) << c.name;
        EXPECT_EQ(result.output, "") << c.name;
        EXPECT_EQ(result.errors,
                  "qdxtool convert: cannot write OUTG: the same file as OUT; nothing was written\n")
            << c.name;
        EXPECT_EQ(folder_contents(folder.path), before) << c.name;
    }
}

// The type of the file system mounted at `folder` itself, or empty when none is.
std::string mounted_type(const std::string& folder) {
    // In a mountinfo line the fifth word is the mount point, and the file system's type follows "
    // - ". From "25 30 0:23 / /sys rw - sysfs sysfs rw" the point is "/sys" and the type "sysfs".
    std::istringstream lines(read_bytes("/proc/self/mountinfo"));
    std::string type;  // the last mount there is the one seen
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string id, parent, device, root, point;
        words >> id >> parent >> device >> root >> point;
        // The separator is searched for because the number of optional fields before it varies, so
        // the type has no fixed word number. Adding 3 steps over the space, the dash and the
        // space.
        const std::size_t dash = line.find(" - ");
        if (point != folder || dash == std::string::npos) continue;
        std::istringstream rest(line.substr(dash + 3));
        rest >> type;
    }
    return type;
}

// The folders of devices and of the kernel's own, each mounted as its file system, for the
// menu path "FOLDER/qdx-menu".
struct DeviceFolder {
    // Compared with the mount point exactly, so it is written without a slash at the end.
    const char* folder;
    const char* type;
};
constexpr DeviceFolder device_folders[] = {
    {"/dev", "devtmpfs"}, {"/dev/pts", "devpts"}, {"/proc", "proc"}, {"/sys", "sysfs"}};

// A menu path in any folder of devices is refused before anything is made, in qdx and
// in the check that check asks.
TEST(Replace, NoNewMenuIsMadeInAnyFolderOfDevices) {
    if (testing_windows_build()) GTEST_SKIP() << "devices are POSIX ones here";
    const std::string words = "its folder holds devices; no new file is made there";
    std::string skipped;
    for (const DeviceFolder& d : device_folders) {
        // In a container /dev is often an ordinary tmpfs, where a new file is no different from
        // one elsewhere. Such a folder is left out and named in the skip message.
        if (mounted_type(d.folder) != d.type) {
            skipped += std::string(skipped.empty() ? "" : "; ") + d.folder + " is no " + d.type;
            continue;
        }
        const std::string menu = std::string(d.folder) + "/qdx-menu";
        // The check is asked directly first, for both menu names, and then qdx is run with the
        // same path; both have to give the same words.
        EXPECT_EQ(replace_refusal(menu), words) << menu;
        EXPECT_EQ(replace_refusal(menu + "G"), words) << menu;
        TempFolder folder;
        BoardConfig config;
        config.menu = menu;
        write_board(folder, config, three_forums());
        const Contents before = folder_contents(folder.path);
        RunResult result = run_qdx(folder);
        EXPECT_EQ(result.status, 3) << menu;
        // Only the plain menu is announced, because its refusal ends the run before the colour
        // menu's turn.
        EXPECT_EQ(result.output, banner_text() + "\nWriting to " + menu + "\n" + refused_line(menu))
            << menu;
        EXPECT_EQ(result.errors, "qdx: " + menu + ": " + words + "\n") << menu;
        EXPECT_FALSE(exists(menu)) << menu;
        EXPECT_FALSE(exists(menu + "G")) << menu;
        EXPECT_EQ(folder_contents(folder.path), before) << menu;
    }
    if (!skipped.empty()) GTEST_SKIP() << "folders not tried: " << skipped;
}

TEST(Replace, NoNewFileIsMadeAmongDevices) {
    if (testing_windows_build()) GTEST_SKIP() << "devices are POSIX ones here";
    if (!dev_holds_devices()) GTEST_SKIP() << "/dev is not a devtmpfs here";
    const Menus made = new_menus();
    {
        // The plain menu is the device, written in place; its twin would be a new file in /dev.
        TempFolder folder;
        BoardConfig config;
        // The colour menu's name is the plain one with a G added, so here it becomes /dev/nullG, a
        // file that does not exist.
        config.menu = "/dev/null";
        write_board(folder, config, three_forums());
        const Contents before = folder_contents(folder.path);
        RunResult result = run_qdx(folder);
        EXPECT_EQ(result.status, 3);
        EXPECT_EQ(result.output, complete_run_output("/dev/null") + refused_line("/dev/nullG"));
        EXPECT_EQ(result.errors,
                  "qdx: /dev/nullG: its folder holds devices; no new file is made there\n");
        EXPECT_FALSE(exists("/dev/nullG"));
        EXPECT_EQ(folder_contents(folder.path), before);
    }
    {
        // A link to the device in an ordinary folder: its twin is an ordinary new file.
        TempFolder folder;
        write_board(folder, {}, three_forums());
        ASSERT_EQ(symlink("/dev/null", (folder / "FORUMS").c_str()), 0);
        // Taken with the link in place, so the comparison below requires that FORUMS is still a
        // link to /dev/null and has not been replaced by a regular file.
        Contents after = folder_contents(folder.path);
        RunResult result = run_qdx(folder);
        EXPECT_EQ(result.status, 0) << result.errors;
        EXPECT_EQ(result.output, complete_run_output("FORUMS"));
        after["FORUMSG"] = made.colour;
        EXPECT_EQ(folder_contents(folder.path), after);
    }
}

// A header that is missing or may not be read is left out and the run succeeds, with a message in
// the second case. Any other error the table tries, EMFILE and EIO, ends the run with status 255
// and leaves the old menus, since the header may be fine and only this attempt failed.
TEST(Replace, AHeaderThatCannotBeReadIsLeftOutOnlyWhenMissingOrRefused) {
    const std::string why = strace_unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    BoardConfig config;
    config.header = "HEADER.BBS";
    config.layout = "Compact";  // both menus take the one header
    // new_menus gives the header no bytes, so these are the menus to expect when the header is
    // left out.
    const Menus made = new_menus(config);
    const std::string run = complete_run_output("FORUMS");
    struct Case {
        const char* name;
        std::string fault;  // an error for opening the header; empty: the header is missing
        int status;
        std::string output, errors;
    };
    const Case cases[] = {
        {"missing", "", 0, run, ""},
        {"reading refused", "EACCES", 0, run,
         "qdx: HEADER.BBS: Permission denied; the menu is written without it\n"},
        {"too many open files", "EMFILE", 255,
         banner_text() + "\nWriting to FORUMS\n" + error_line("FORUMS"),
         "qdx: HEADER.BBS: Too many open files\n"},
        {"an I/O error", "EIO", 255, banner_text() + "\nWriting to FORUMS\n" + error_line("FORUMS"),
         "qdx: HEADER.BBS: Input/output error\n"},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        write_board(folder, config, three_forums());
        if (!c.fault.empty()) write_bytes(folder / "HEADER.BBS", "the header");
        write_bytes(folder / "FORUMS", old_plain);
        write_bytes(folder / "FORUMSG", old_colour);
        Contents after = folder_contents(folder.path);
        std::vector<std::string> faults = {"-e", "trace=openat"};
        // -P limits the trace, and the fault with it, to calls that concern HEADER.BBS. Without it
        // each openat of the program would fail, those for its libraries and configuration
        // included.
        if (!c.fault.empty())
            faults = {"-P",           "HEADER.BBS", "-e",
                      "trace=openat", "-e",         "inject=openat:error=" + c.fault};
        // strace reads -P's path from its own folder: it runs in the board's.
        RunResult result = run_with_faults(faults, qdx_program(), {"QDX.CFG"}, folder.path);
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(result.output, c.output) << c.name;
        EXPECT_EQ(result.errors, c.errors) << c.name;
        if (c.status == 0) {
            after["FORUMS"] = made.plain;
            after["FORUMSG"] = made.colour;
        }
        EXPECT_EQ(folder_contents(folder.path), after) << c.name;
    }
}

TEST(Replace, LinksThatLeadNowhereYetLandWhereTheKernelPutsTheFile) {
    if (testing_windows_build()) GTEST_SKIP() << "links are POSIX ones here";
    const Menus made = new_menus({});
    struct Link {
        const char* at;
        // The text stored in the link. A relative one is resolved from the folder the link is in,
        // not from the folder qdx runs in.
        const char* to;
    };
    struct Case {
        const char* name;
        const char* menu;
        std::vector<Link> links;
        const char* lands;   // where the plain menu's bytes end up
        // The colour menu is made beside the name in the configuration, not beside the file the
        // plain menu's links lead to.
        const char* colour;  // where the colour menu is made
    };
    // In the first row FORUMS leads to one, one to sub/two, and sub/two to "three" read from sub,
    // so the bytes land in sub/three while the colour menu is FORUMSG in the top folder. In the
    // last row "../other/FORUMS" goes up from sub and down again to other/FORUMS.
    const Case cases[] = {
        {"a chain of links to a file not made yet",
         "FORUMS",
         {{"FORUMS", "one"}, {"one", "sub/two"}, {"sub/two", "three"}},
         "sub/three",
         "FORUMSG"},
        {"a relative link in a sub-folder to a file not made yet",
         "sub/FORUMS",
         {{"sub/FORUMS", "real"}},
         "sub/real",
         "sub/FORUMSG"},
        {"a relative link up and down again",
         "sub/FORUMS",
         {{"sub/FORUMS", "../other/FORUMS"}},
         "other/FORUMS",
         "sub/FORUMSG"},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        BoardConfig config;
        config.menu = c.menu;
        write_board(folder, config, three_forums());
        // Both folders are made in each row, whether it uses them or not, so that the count of
        // names at the end has one formula.
        ASSERT_EQ(mkdir((folder / "sub").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((folder / "other").c_str(), 0755), 0);
        for (const Link& link : c.links) ASSERT_EQ(symlink(link.to, (folder / link.at).c_str()), 0);
        RunResult result = run_qdx(folder);
        EXPECT_EQ(result.status, 0) << c.name << ": " << result.errors;
        EXPECT_EQ(result.output, complete_run_output(c.menu)) << c.name;
        EXPECT_EQ(read_bytes(folder / c.lands), made.plain) << c.name;
        EXPECT_EQ(read_bytes(folder / c.colour), made.colour) << c.name;
        for (const Link& link : c.links) {
            // readlink does not end its text with a zero byte. The array starts out zeroed and its
            // last byte is held back, so the string made from it ends properly.
            char target[256] = {};
            EXPECT_GT(readlink((folder / link.at).c_str(), target, sizeof target - 1), 0)
                << c.name << ": " << link.at << " is no longer a link";
            EXPECT_EQ(std::string(target), link.to) << c.name;
        }
        // Nothing else new: the links, the two menus and the board.
        std::size_t names = folder_names(folder.path).size() + folder_names(folder / "sub").size() +
                            folder_names(folder / "other").size();
        // Three board files, two folders, the links and two menus. For the chain of three links
        // that is 3 + 2 + 3 + 2 = 10: eight names in the top folder and two in sub.
        EXPECT_EQ(names, 3 + 2 + c.links.size() + 2) << c.name;
    }
}

// True when `command` as root works here, for the faults only root can make.
bool root_can(const std::vector<std::string>& command) {
    // The command is really carried out, so when the answer is true its effect stays: after chattr
    // +i the file is immutable until the caller clears the flag. For a user other than root
    // nothing is run. `command` must not be empty.
    if (geteuid() != 0) return false;
    std::vector<std::string> args(command.begin() + 1, command.end());
    return run_program(command[0], args).status == 0;
}

// Here the kernel itself refuses the colour menu's rename, with no injection: once because the
// file is immutable, once because another file is mounted over it. By then the new plain menu may
// be in place, so the run has to bring the old pair back.
TEST(Replace, AnUnrenameableColourMenuLeavesTheOldPair) {
    if (testing_windows_build()) GTEST_SKIP() << "chattr and mount are Linux ones";
    if (geteuid() != 0) GTEST_SKIP() << "needs root for chattr and mount";
    const std::string run = complete_run_output("FORUMS");
    std::string skipped;  // the faults that cannot be made here
    for (const char* fault : {"immutable", "bind-mounted over"}) {
        TempFolder folder;
        write_board(folder, {}, three_forums());
        write_bytes(folder / "FORUMS", old_plain);
        write_bytes(folder / "FORUMSG", old_colour);
        TempFolder elsewhere;
        // The file mounted over the menu has the same bytes as the old menu, so what the folder
        // shows is the same for both faults.
        write_bytes(elsewhere / "over", old_colour);
        const std::string colour = folder / "FORUMSG";
        bool immutable = std::string(fault) == "immutable";
        if (immutable && !root_can({"chattr", "+i", colour})) {
            skipped += std::string(skipped.empty() ? "" : "; ") + "chattr +i is not supported here";
            continue;
        }
        if (!immutable &&
            mount((elsewhere / "over").c_str(), colour.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            skipped += std::string(skipped.empty() ? "" : "; ") +
                       "a bind mount cannot be made here";
            continue;
        }
        // Taken once the fault is in place, so the run is compared with the folder as it found it.
        const Contents before = folder_contents(folder.path);
        RunResult result = run_qdx(folder);
        const Contents after = folder_contents(folder.path);
        // The fault is undone before the first check and before the folder goes away, because an
        // immutable or mounted-over file cannot be deleted. The contents were read just before,
        // while the fault was still there.
        if (immutable) run_program("chattr", {"-i", colour});
        else umount(colour.c_str());
        EXPECT_EQ(result.status, 255) << fault;
        EXPECT_EQ(result.output, run + error_line("FORUMSG")) << fault;
        // Only the start of the message is compared, since the system's reason differs between the
        // two faults.
        EXPECT_NE(result.errors.find("qdx: FORUMSG: "), std::string::npos) << fault;
        EXPECT_EQ(after, before) << fault;
    }
    if (!skipped.empty()) GTEST_SKIP() << "faults not made: " << skipped;
}

// A path looked up again after the lock is taken could lead to another folder if someone renamed
// the locked one. This test reads the trace and requires that each step after flock names its
// files through a folder's descriptor.
TEST(Replace, EveryStepAfterTheLockNamesFilesInTheLockedFolder) {
    const std::string why = strace_unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    TempFolder folder;
    BoardConfig config;
    config.menu = "menus/FORUMS";
    write_board(folder, config, three_forums());
    ASSERT_EQ(mkdir((folder / "menus").c_str(), 0755), 0);
    write_bytes(folder / "menus/FORUMS", old_plain);
    // The trace goes to a folder of its own, so that it does not appear among the board's files.
    TempFolder logs;
    RunOptions options = in_folder(folder.path);
    const char* asan = std::getenv("ASAN_OPTIONS");
    options.environment = {"ASAN_OPTIONS=" + std::string(asan != nullptr ? asan : "") +
                           ":detect_leaks=0"};
    std::vector<std::string> args = {"-qq", "-o", logs / "trace", "-e",
                                     "trace=openat,flock,renameat,renameat2,rename,linkat,link,"
                                     "unlinkat,unlink,fsync"};
    std::istringstream words(qdx_program());
    for (std::string word; words >> word;) args.push_back(word);
    args.push_back("QDX.CFG");
    ASSERT_EQ(run_program("strace", args, options).status, 0);
    std::istringstream lines(read_bytes(logs / "trace"));
    // Calls before the first flock are not judged: the checks made ahead of the lock may name
    // files by path.
    bool locked = false;
    int steps = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.compare(0, 5, "flock") == 0) locked = true;
        if (!locked) continue;
        const bool names_menu = line.find("FORUMS") != std::string::npos;
        // The prefixes take in the whole families: "rename" also matches renameat and renameat2,
        // and "link" matches linkat but not unlinkat, because the comparison starts at the line's
        // first letter. An openat counts only when it names a menu.
        const bool step = line.compare(0, 6, "rename") == 0 || line.compare(0, 4, "link") == 0 ||
                          line.compare(0, 6, "unlink") == 0 ||
                          (line.compare(0, 6, "openat") == 0 && names_menu);
        if (step) {
            ++steps;
            // AT_FDCWD means that a name is looked up from the current folder. A line such as
            // renameat(5, "a", 5, "b") passes. The calls without "at" take no folder descriptor at
            // all, so they are refused by name.
            EXPECT_EQ(line.find("AT_FDCWD"), std::string::npos) << line;
            EXPECT_TRUE(line.compare(0, 7, "rename(") != 0 && line.compare(0, 5, "link(") != 0 &&
                        line.compare(0, 7, "unlink(") != 0)
                << line;
        }
    }
    EXPECT_TRUE(locked);
    // Two new files made, the old plain menu kept, two renames, the kept name removed.
    EXPECT_GE(steps, 6);
}

// The text a run says on standard error when it refuses `menu` for `reason`.
std::string refusal_said(const std::string& menu, const std::string& reason) {
    // The whole of standard error for a refused run, so comparing for equality also shows that
    // nothing else was said.
    return "qdx: " + menu + ": " + reason + "\n";
}

// In a folder like /tmp anyone can plant a name. The first row plants links at the menus' own
// paths, which a run as root would follow into a file only root may use. The second plants files
// named like a killed run's leftovers, which must be neither put back as a menu nor removed, only
// reported.
TEST(Replace, ASharedFolderIsTrustedOnlyWithTheRunsOwnFiles) {
    if (testing_windows_build()) GTEST_SKIP() << "sticky folders and owners are POSIX ones";
    if (geteuid() != 0) GTEST_SKIP() << "needs root to plant another user's files";
    const std::string run = complete_run_output("FORUMS");
    struct Case {
        const char* name;
        bool links;                        // the menus are another user's links to root-only files
        std::vector<std::string> planted;  // another user's files named like leftovers
        int status;
        std::string output, errors;
    };
    const std::string link_refused =
        "a link that another user put in a folder everyone may write is not followed; nothing "
        "was written";
    const std::string left = ": left as it is: another user's file, in a folder everyone may write";
    const Case cases[] = {
        {"another user's links at both menus' paths",
         true,
         {},
         3,
         banner_text() + "\nWriting to FORUMS\n" + refused_line("FORUMS"),
         refusal_said("FORUMS", link_refused)},
        {"another user's kept and new files beside missing menus",
         false,
         {".FORUMS.qdx-1.kept", ".FORUMSG.qdx-5.new"},
         0,
         run,
         "qdx: .FORUMS.qdx-1.kept" + left + "\nqdx: .FORUMSG.qdx-5.new" + left + "\n"},
    };
    for (const Case& c : cases) {
        TempFolder folder, secret;
        write_board(folder, {}, three_forums());
        // Write permission for everyone plus the sticky bit, under which a file may be renamed or
        // removed only by its owner, the folder's owner or root.
        ASSERT_EQ(chmod(folder.path.c_str(), 01777), 0) << c.name;
        write_bytes(secret / "shadow", "root's own");
        ASSERT_EQ(chmod((secret / "shadow").c_str(), 0600), 0);
        Contents before = board_files(folder);
        for (const char* menu : {"FORUMS", "FORUMSG"}) {
            if (!c.links) continue;
            ASSERT_EQ(symlink((secret / "shadow").c_str(), (folder / menu).c_str()), 0);
            // lchown changes the owner of the link itself; chown would follow it and give the
            // secret file away.
            ASSERT_EQ(lchown((folder / menu).c_str(), 65534, 65534), 0);
            before[menu] = "link to " + secret / "shadow";
        }
        for (const std::string& name : c.planted) {
            write_bytes(folder / name, "another user's " + name);
            ASSERT_EQ(chown((folder / name).c_str(), 65534, 65534), 0);
            ASSERT_EQ(chmod((folder / name).c_str(), 0666), 0);
            before[name] = "another user's " + name;
        }
        RunResult result = run_qdx(folder);
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(result.output, c.output) << c.name;
        EXPECT_EQ(result.errors, c.errors) << c.name;
        // Checked in both rows: the file behind the links must hold its own bytes and not a menu.
        EXPECT_EQ(read_bytes(secret / "shadow"), "root's own") << c.name;
        Contents after = folder_contents(folder.path);
        // The planted files stay in the expectation when the run succeeds, so they must still be
        // there unchanged beside the two new menus.
        if (c.status == 0) {
            const Menus made = new_menus();
            before["FORUMS"] = made.plain;
            before["FORUMSG"] = made.colour;
        }
        EXPECT_EQ(after, before) << c.name;
    }
}

// Another user's menus in a sticky folder that everyone may write: the system lets only
// their owner replace them, so qdx refuses them before anything is written, and check
// says so in the same words.
TEST(Replace, AnotherUsersMenuInASharedFolderIsRefusedAndCheckSaysSo) {
    if (testing_windows_build()) GTEST_SKIP() << "sticky folders and owners are POSIX ones";
    if (geteuid() != 0) GTEST_SKIP() << "needs root to own the menus that nobody's run meets";
    if (run_program("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "true"})
            .status != 0)
        GTEST_SKIP() << "setpriv cannot run a program as nobody here";
    TempFolder folder;
    write_old_pair(folder);
    // The sticky bit is what sets this test apart from the one where nobody replaces root's menus
    // in a folder of mode 0777.
    ASSERT_EQ(chmod(folder.path.c_str(), 01777), 0);
    for (const auto& entry : std::filesystem::directory_iterator(folder.path))
        ASSERT_EQ(chmod(entry.path().c_str(), 0644), 0) << entry.path();
    const Contents before = folder_contents(folder.path);
    const std::vector<std::string> nobody = {"--reuid=65534", "--regid=65534", "--clear-groups"};
    std::vector<std::string> args = nobody;
    args.insert(args.end(), {qdx_program(), "QDX.CFG"});
    RunResult result = run_program("setpriv", args, in_folder(folder.path));
    const std::string reason = "another user's file, in a folder everyone may write, where only "
                               "its owner may replace it; nothing was written";
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.output, banner_text() + "\nWriting to FORUMS\n" + refused_line("FORUMS"));
    EXPECT_EQ(result.errors, refusal_said("FORUMS", reason));
    EXPECT_EQ(folder_contents(folder.path), before);
    // The list starts again from the setpriv options, so that nothing of the first command is left
    // in it.
    args = nobody;
    args.insert(args.end(), {qdxtool_program(), "check", "QDX.CFG"});
    result = run_program("setpriv", args, in_folder(folder.path));
    // qdx stops at the first menu it refuses, while check reports both, each with the same reason.
    for (const char* menu : {"plain menu \"FORUMS\"", "colour menu \"FORUMSG\""})
        EXPECT_NE(result.output.find(std::string(": cannot write the ") + menu + ": " + reason),
                  std::string::npos)
            << result.output;
}

TEST(Replace, TheNewMenuKeepsTheOldOnesACLsAndExtendedAttributes) {
    if (testing_windows_build()) GTEST_SKIP() << "ACLs and extended attributes are Linux ones";
    TempFolder folder;
    write_old_pair(folder);
    const std::vector<std::string> menus = {folder / "FORUMS", folder / "FORUMSG"};
    for (const std::string& menu : menus) {
        // Not every file system stores ACLs or user attributes, so a mark that cannot be set skips
        // the test.
        if (run_program("setfacl", {"-m", "u:nobody:r", menu}).status != 0 ||
            run_program("setfattr", {"-n", "user.node", "-v", "reads it", menu}).status != 0)
            GTEST_SKIP() << "setfacl or setfattr cannot mark a file here";
    }
    // The marks are compared as the text the tools print. The header is left out because it names
    // the owner and the file, and the attributes are listed under the same path before and after.
    auto marks = [&](const std::string& menu) {
        return run_program("getfacl", {"--omit-header", "--absolute-names", menu}).output +
               run_program("getfattr", {"--absolute-names", "-d", menu}).output;
    };
    std::vector<std::string> before;
    for (const std::string& menu : menus) before.push_back(marks(menu));
    // Shows that the tools really report the marks. Without this, two empty listings would be
    // equal and the test would pass with nothing kept.
    ASSERT_NE(before[0].find("user:nobody:r--"), std::string::npos) << before[0];
    ASSERT_NE(before[0].find("user.node=\"reads it\""), std::string::npos) << before[0];
    EXPECT_TRUE(ended_well(run_qdx(folder)));
    const Menus made = new_menus();
    // The bytes must be new, otherwise marks on an untouched old file would satisfy the next
    // check.
    EXPECT_EQ(read_bytes(menus[0]), made.plain);
    for (std::size_t at = 0; at < menus.size(); ++at) EXPECT_EQ(marks(menus[at]), before[at]);
}

// A replaced file belongs to the user who made it, and only root can give it to someone else. For
// a menu of mode 0600 or 0640 a new file owned by nobody would shut out a reader the old one
// allowed, so the run refuses. At 0644 everyone may read it and the replacement goes ahead.
TEST(Replace, AMenuWhoseOwnerTheRunCannotKeepIsRefused) {
    if (testing_windows_build()) GTEST_SKIP() << "owners are POSIX ones";
    if (geteuid() != 0) GTEST_SKIP() << "needs root to own the menu that nobody's run meets";
    if (run_program("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "true"})
            .status != 0)
        GTEST_SKIP() << "setpriv cannot run a program as nobody here";
    struct Case {
        const char* name;
        mode_t mode;  // the old colour menu's, which root owns
        bool refused;
    };
    // Readable by all, the menu may change hands: nobody who read it loses it.
    const Case cases[] = {{"root's menu that only root reads", 0600, true},
                          {"root's menu that its group reads", 0640, true},
                          {"root's menu that everyone reads", 0644, false}};
    for (const Case& c : cases) {
        TempFolder folder;
        write_old_pair(folder);
        ASSERT_EQ(chmod(folder.path.c_str(), 0777), 0);
        for (const auto& entry : std::filesystem::directory_iterator(folder.path))
            ASSERT_EQ(chmod(entry.path().c_str(), 0666), 0) << entry.path();
        // The plain menu is given to nobody so that it passes its check and the refusal can only
        // be about the colour menu.
        ASSERT_EQ(chown((folder / "FORUMS").c_str(), 65534, 65534), 0);
        // Set after the loop that gives all files 0666, which would otherwise overwrite it.
        ASSERT_EQ(chmod((folder / "FORUMSG").c_str(), c.mode), 0);
        const Contents before = folder_contents(folder.path);
        RunResult result = run_program(
            "setpriv",
            {"--reuid=65534", "--regid=65534", "--clear-groups", qdx_program(), "QDX.CFG"},
            in_folder(folder.path));
        if (!c.refused) {
            EXPECT_TRUE(ended_well(result)) << c.name;
            continue;
        }
        EXPECT_EQ(result.status, 3) << c.name;
        EXPECT_EQ(result.output, complete_run_output("FORUMS") + refused_line("FORUMSG")) << c.name;
        EXPECT_EQ(result.errors,
                  refusal_said("FORUMSG",
                               "it belongs to another user or group, which this run cannot give "
                               "the new file, so that who may read it now could not; run as its "
                               "owner or as root; nothing was written"))
            << c.name;
        EXPECT_EQ(folder_contents(folder.path), before) << c.name;
        // The bytes alone would not show a change of hands, so the owner is checked too: the menu
        // must still be root's.
        struct stat info;
        ASSERT_EQ(stat((folder / "FORUMSG").c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, 0u) << c.name;
    }
}

// Opening a pipe for writing waits until someone opens it for reading, so a run that simply tried
// would hang. The refusal has to come before the commit, because the plain menu stands first and
// its old text must still be there.
TEST(Replace, APipeThatNobodyReadsIsRefusedBeforeAnythingIsWritten) {
    if (testing_windows_build()) GTEST_SKIP() << "named pipes are POSIX ones here";
    TempFolder folder;
    write_board(folder, {}, three_forums());
    write_bytes(folder / "FORUMS", old_plain);
    ASSERT_EQ(mkfifo((folder / "FORUMSG").c_str(), 0644), 0);
    const Contents before = folder_contents(folder.path);
    RunResult result = run_qdx(folder);
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.output, complete_run_output("FORUMS") + refused_line("FORUMSG"));
    EXPECT_EQ(result.errors,
              refusal_said("FORUMSG", "a pipe that nobody reads; nothing was written"));
    EXPECT_EQ(folder_contents(folder.path), before);
}

// check reports what qdx would refuse in qdx's own words, from the one function both ask.
TEST(Replace, TheRefusalCheckReportsIsTheOneQdxApplies) {
    if (testing_windows_build()) GTEST_SKIP() << "the paths are Linux ones";
    TempFolder folder;
    ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0644), 0);
    write_bytes(folder / "menu", "a menu");
    ASSERT_EQ(mkdir((folder / "sub").c_str(), 0755), 0);
    // Two relative links in two folders: first leads to sub/next, and next leads to "last" read
    // from sub, so the end is sub/last and not last in the top folder.
    ASSERT_EQ(symlink("sub/next", (folder / "first").c_str()), 0);
    ASSERT_EQ(symlink("last", (folder / "sub/next").c_str()), 0);
    struct Case {
        const char* name;
        std::string path;
        // Empty means that the path may be written. Two rows choose it at run time, since /dev may
        // be an ordinary folder here or may have no full device.
        std::string refusal;
    };
    const Case cases[] = {
        {"a pipe that nobody reads", folder / "pipe",
         "a pipe that nobody reads; nothing was written"},
        {"a file among the kernel's own", "/proc/qdx-menu",
         "its folder holds devices; no new file is made there"},
        {"a file among the devices", "/dev/qdx-menu",
         dev_holds_devices() ? "its folder holds devices; no new file is made there" : ""},
        {"the full device", "/dev/full", exists("/dev/full") ? "No space left on device" : ""},
        {"a menu that may be written", folder / "menu", ""},
        // Followed as the kernel does, each link from its own folder, to sub/last.
        {"a chain of relative links to a file not made yet", folder / "first", ""},
        {"a folder in the way", folder / "sub", "Is a directory"},
    };
    for (const Case& c : cases) EXPECT_EQ(replace_refusal(c.path), c.refusal) << c.name;
    // Both sides of the rule are tested: first is the same file as sub/last although neither the
    // file nor its bytes exist yet, and it is not the same as last beside it.
    EXPECT_TRUE(same_replaced_file(folder / "first", folder / "sub/last"));
    EXPECT_FALSE(same_replaced_file(folder / "first", folder / "last"));
    // Kept out of the table because root_can really sets the flag, and it has to be cleared again
    // afterwards.
    if (!root_can({"chattr", "+i", folder / "menu"}))
        GTEST_SKIP() << "the row of an immutable menu not run: chattr +i needs root and a file "
                        "system that keeps the flag";
    EXPECT_EQ(replace_refusal(folder / "menu"),
              "it or its folder is immutable or append-only, so that no run can replace it");
    // Clears the flag so that the folder can be removed. The check above is an EXPECT, which does
    // not return on failure, so this line is reached either way.
    run_program("chattr", {"-i", folder / "menu"});
}

}  // namespace
