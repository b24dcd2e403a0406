// The replacement's lock, seen by runs of qdx and convert: runs on one folder take turns
// and leave a pair from one run, a pipe written in place holds no folder's lock, and what
// changed while a run waited is refused. The rows that run in process are in
// replacement_lock_test.cpp; these need the suite's process starter, which the Windows
// build's own test binary has not.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "replace/replacement.hpp"
#include "support/board.hpp"
#include "support/faults.hpp"
#include "support/replaced_menus.hpp"
#include "support/replacement_rows.hpp"
#include "support/watched_run.hpp"

namespace {

// What a run says once it has waited a second for the lock of `folder`.
std::string lock_wait_line(const std::string& folder) {
    return "qdx: " + folder +
           ": waiting for another run, which holds this folder's lock (an interruption stops "
           "the wait)\n";
}

TEST(ReplacementLock, ARefusedLockIsAFailureThatSweepsNothing) {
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
    const std::string mark = ":" + std::to_string(inode) + " ";
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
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

TEST(ReplacementLock, TheChecksAreMadeAgainOnceTheLockIsHeld) {
    if (testing_windows_build()) GTEST_SKIP() << "flock and links are POSIX ones here";
    if (!exists("/proc/locks")) GTEST_SKIP() << "no /proc/locks to see the run wait";
    struct Case {
        const char* name;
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
        {"a link to another file put at the colour menu's path", "link colour to other",
         waiting + "\nWriting to menus/FORUMSG\n" + refused_line("menus/FORUMSG"),
         "qdx: menus/FORUMSG: it changed while the run waited for the folder's lock; nothing was "
         "written\n"},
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
        int held = open((folder / "menus").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(held, 0);
        ASSERT_EQ(flock(held, LOCK_EX), 0);
        struct stat menus;
        ASSERT_EQ(fstat(held, &menus), 0);
        StartedProgram run = start_program(qdx_program(), {"QDX.CFG"}, in_folder(folder.path));
        ASSERT_TRUE(lock_is_awaited(menus.st_ino)) << c.name;
        Contents expected_menus = {{"FORUMS", old_plain}, {"FORUMSG", old_colour}};
        std::string menus_folder = "menus";
        if (std::string(c.change) == "link plain to door") {
            ASSERT_EQ(unlink((folder / "menus/FORUMS").c_str()), 0);
            ASSERT_EQ(symlink("../FORUM.DAT", (folder / "menus/FORUMS").c_str()), 0);
            expected_menus["FORUMS"] = "link to ../FORUM.DAT";
        } else if (std::string(c.change) == "link colour to plain") {
            ASSERT_EQ(unlink((folder / "menus/FORUMSG").c_str()), 0);
            ASSERT_EQ(symlink("FORUMS", (folder / "menus/FORUMSG").c_str()), 0);
            expected_menus["FORUMSG"] = "link to FORUMS";
        } else if (std::string(c.change) == "link colour to other") {
            write_bytes(folder / "menus/OTHER", "other");
            ASSERT_EQ(unlink((folder / "menus/FORUMSG").c_str()), 0);
            ASSERT_EQ(symlink("OTHER", (folder / "menus/FORUMSG").c_str()), 0);
            expected_menus["FORUMSG"] = "link to OTHER";
            expected_menus["OTHER"] = "other";
        } else if (std::string(c.change) == "fifo at plain") {
            ASSERT_EQ(unlink((folder / "menus/FORUMS").c_str()), 0);
            ASSERT_EQ(mkfifo((folder / "menus/FORUMS").c_str(), 0644), 0);
            expected_menus["FORUMS"] = "fifo";
        } else {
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
            waitpid(run.pid, &raw, 0);
            result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            result.output = out;
            result.errors = err;
        }
        EXPECT_EQ(result.status, 3) << c.name;
        EXPECT_EQ(result.output, c.output) << c.name;
        // The lock was held for more than a second: the run said whom it waited for.
        EXPECT_EQ(result.errors, lock_wait_line("menus/") + c.errors) << c.name;
        EXPECT_EQ(folder_contents(folder / menus_folder), expected_menus) << c.name;
        Contents now = board_files(folder);
        EXPECT_EQ(now, door) << c.name;
        std::vector<std::string> names = {"FORUM.DAT", menus_folder, "QDX.CFG", "VPDAT.CNF"};
        if (std::string(c.change) == "replace folder") {
            names.push_back("menus");
            EXPECT_EQ(folder_contents(folder / "menus"), Contents{}) << c.name;
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(folder_names(folder.path), names) << c.name;
    }
}

TEST(ReplacementLock, EveryStepAfterTheLockNamesFilesInTheLockedFolder) {
    const std::string why = strace_unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    TempFolder folder;
    BoardConfig config;
    config.menu = "menus/FORUMS";
    write_board(folder, config, three_forums());
    ASSERT_EQ(mkdir((folder / "menus").c_str(), 0755), 0);
    write_bytes(folder / "menus/FORUMS", old_plain);
    TempFolder logs;
    RunOptions options = in_folder(folder.path);
    options.environment = traced_environment();
    std::vector<std::string> args = {"-qq", "-o", logs / "trace", "-e",
                                     "trace=openat,flock,renameat,renameat2,rename,linkat,link,"
                                     "unlinkat,unlink,fsync"};
    std::istringstream words(qdx_program());
    for (std::string word; words >> word;) args.push_back(word);
    args.push_back("QDX.CFG");
    ASSERT_EQ(run_program("strace", args, options).status, 0);
    std::istringstream lines(read_bytes(logs / "trace"));
    bool locked = false;
    int steps = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.compare(0, 5, "flock") == 0) locked = true;
        if (!locked) continue;
        const bool names_menu = line.find("FORUMS") != std::string::npos;
        const bool step = line.compare(0, 6, "rename") == 0 || line.compare(0, 4, "link") == 0 ||
                          line.compare(0, 6, "unlink") == 0 ||
                          (line.compare(0, 6, "openat") == 0 && names_menu);
        if (step) {
            ++steps;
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

TEST(ReplacementLock, TwoRunsAtOnceLeaveAPairFromOneRun) {
    // Two boards that give different menus write the same menus at once, round after
    // round; at rest the plain and colour menu always come from the same board. The
    // second board may name the menus' folder another way: one folder is one lock.
    struct Case {
        const char* name;
        const char* other_menu;  // the second board's menu path
    };
    const Case cases[] = {
        {"one spelling", "FORUMS"},
        {"the folder through a link to it", "alias/FORUMS"},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        BoardConfig config;
        write_board(folder, config, three_forums());
        write_bytes(folder / "A.CFG", configuration_text(config));
        config.title = "Other";
        config.layout = "Compact";
        config.menu = c.other_menu;
        write_bytes(folder / "B.CFG", configuration_text(config));
        ASSERT_EQ(symlink(".", (folder / "alias").c_str()), 0);
        std::string menus[2][2];
        for (int b = 0; b < 2; ++b) {
            ASSERT_EQ(
                run_program(qdx_program(), {b == 0 ? "A.CFG" : "B.CFG"}, in_folder(folder.path))
                    .status,
                0)
                << c.name;
            menus[b][0] = read_bytes(folder / "FORUMS");
            menus[b][1] = read_bytes(folder / "FORUMSG");
        }
        const int rounds = testing_windows_build() ? 20 : 200;
        int mixed = 0, failed = 0;
        for (int round = 0; round < rounds; ++round) {
            RunResult results[2];
            std::thread other([&] {
                results[1] = run_program(qdx_program(), {"B.CFG"}, in_folder(folder.path));
            });
            results[0] = run_program(qdx_program(), {"A.CFG"}, in_folder(folder.path));
            other.join();
            for (const RunResult& result : results) {
                if (result.status == 0) continue;
                // The first failure's words, for whoever reads the log.
                if (failed == 0) ADD_FAILURE() << c.name << ": " << result.output << result.errors;
                ++failed;
            }
            std::string plain = read_bytes(folder / "FORUMS");
            std::string colour = read_bytes(folder / "FORUMSG");
            bool from_a = plain == menus[0][0] && colour == menus[0][1];
            bool from_b = plain == menus[1][0] && colour == menus[1][1];
            if (!from_a && !from_b) ++mixed;
        }
        EXPECT_EQ(failed, 0) << c.name;
        EXPECT_EQ(mixed, 0) << c.name << ": of " << rounds << " rounds";
        EXPECT_EQ(folder_names(folder.path),
                  (std::vector<std::string>{"A.CFG", "B.CFG", "FORUM.DAT", "FORUMS", "FORUMSG",
                                            "QDX.CFG", "VPDAT.CNF", "alias"}))
            << c.name;
    }
}

// A run blocked on a pipe whose reader reads nothing holds no folder's lock: a second run
// on the same folder, writing other menus, runs at once and leaves the first run's new
// file alone; the first, interrupted, then ends with the old pair kept.
TEST(ReplacementLock, ARunBlockedOnAPipeHoldsNoLockThatOthersWaitOn) {
    if (testing_windows_build()) GTEST_SKIP() << "POSIX signals and named pipes";
    StoppedRun run;
    ASSERT_NO_FATAL_FAILURE(start_stopped_run(run));
    const std::string left = ".FORUMS.qdx-" + std::to_string(run.child.pid) + ".new";
    BoardConfig other;
    other.menu = "OTHER";
    write_bytes(run.folder / "OTHER.CFG", configuration_text(other));
    const auto start = std::chrono::steady_clock::now();
    Child other_run = start_command(qdx_program(), {"OTHER.CFG"}, run.folder.path);
    RunResult second = finish(other_run);  // killed at its deadline where it waits
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.errors, "");
    EXPECT_EQ(second.output, complete_run_output("OTHER"));
    EXPECT_EQ(temporaries(run.folder.path), std::vector<std::string>{left});
    kill(run.child.pid, SIGTERM);
    RunResult first = finish(run.child);
    close(run.reader);
    EXPECT_EQ(first.status, 128 + SIGTERM);
    EXPECT_EQ(read_bytes(run.folder / "FORUMS"), "old plain menu");
    EXPECT_EQ(temporaries(run.folder.path), std::vector<std::string>{});
}

// Two runs that write one pipe take turns: the second waits for the first, says so after a
// second, and the reader gets each run's colour menu whole, one after the other.
TEST(ReplacementLock, TwoRunsWritingOnePipeTakeTurns) {
    if (testing_windows_build()) GTEST_SKIP() << "POSIX signals and named pipes";
    StoppedRun run;
    ASSERT_NO_FATAL_FAILURE(start_stopped_run(run));
    Child second = start_qdx(run.folder.path);
    ASSERT_TRUE(wait_for_output(second, "\nWriting to FORUMSG\n"));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    read_to_end(run);  // until both runs have closed it
    RunResult first = finish(run.child);
    RunResult after = finish(second);
    close(run.reader);
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(after.status, 0);
    EXPECT_EQ(after.errors,
              "qdx: FORUMSG: waiting for another run, which is writing to this pipe (an "
              "interruption stops the wait)\n");
    TempFolder reference;
    write_board(reference, {}, large_door());
    ASSERT_TRUE(ended_well(run_qdx(reference)));
    const std::string colour = read_bytes(reference / "FORUMSG");
    EXPECT_TRUE(run.colour == colour + colour)
        << run.colour.size() << " bytes through the pipe, " << colour.size() << " a menu";
    EXPECT_EQ(read_bytes(run.folder / "FORUMS"), read_bytes(reference / "FORUMS"));
    EXPECT_EQ(temporaries(run.folder.path), std::vector<std::string>{});
}

}  // namespace
