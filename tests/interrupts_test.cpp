// Interrupted runs: a signal that ends a run removes the new files it has not put in place,
// however many (sample makes five), and the run then ends by that signal; a signal ignored
// when the run starts stays ignored; a reader gone or a file-size limit is a failed write,
// not the end of the run.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/board.hpp"
#include "support/faults.hpp"
#include "support/replaced_menus.hpp"
#include "support/watched_run.hpp"

namespace {

TEST(Interrupts, SignalsRemoveTheNewFilesAndEndTheRunByTheSignal) {
    if (testing_windows_build()) GTEST_SKIP() << "POSIX signals";
    const std::string console = banner_text() + "\nWriting to FORUMS\n\nWriting to FORUMSG\n";
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        StoppedRun run;
        ASSERT_NO_FATAL_FAILURE(start_stopped_run(run));
        kill(run.child.pid, signal_number);
        RunResult result = finish(run.child);
        close(run.reader);
        EXPECT_EQ(result.status, 128 + signal_number) << strsignal(signal_number);
        EXPECT_EQ(result.output, console) << strsignal(signal_number);
        EXPECT_EQ(result.errors, "") << strsignal(signal_number);
        EXPECT_EQ(read_bytes(run.folder / "FORUMS"), "old plain menu") << strsignal(signal_number);
        EXPECT_EQ(
            folder_names(run.folder.path),
            (std::vector<std::string>{"FORUM.DAT", "FORUMS", "FORUMSG", "QDX.CFG", "VPDAT.CNF"}))
            << strsignal(signal_number);
    }
}

// An interruption removes every new file the run has made, however many: sample makes
// five, each whole before the first is put in place.
TEST(Interrupts, AnInterruptLeavesNoneOfFiveUnfinishedFiles) {
    const std::string why = strace_unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        const std::string label = strsignal(signal);
        TempFolder folder;
        // At the fifth file's flush, all five are made and none is in place.
        RunResult result =
            run_with_faults({"-e", "inject=fsync:signal=" + std::to_string(signal) + ":when=5"},
                            qdxtool_program(), {"sample", "board"}, folder.path);
        EXPECT_EQ(result.status, 128 + signal) << label;
        EXPECT_EQ(result.output, "") << label;
        EXPECT_EQ(folder_names(folder / "board"), std::vector<std::string>{}) << label;
    }
}

TEST(Interrupts, SampleInterruptedRemovesItsNewFiles) {
    const std::string why = strace_unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    for (int signal_number : {SIGINT, SIGTERM}) {
        const std::string name = strsignal(signal_number);
        TempFolder folder;
        ASSERT_EQ(
            run_program(qdxtool_program(), {"sample", "board"}, in_folder(folder.path)).status, 0);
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

TEST(Interrupts, ASignalIgnoredWhenTheRunStartsStaysIgnored) {
    if (testing_windows_build()) GTEST_SKIP() << "POSIX signals";
    TempFolder reference;
    write_board(reference, {}, large_door());
    ASSERT_TRUE(ended_well(run_qdx(reference)));
    // The board's files and both menus as a whole run leaves them; the colour menu is
    // the FIFO, which the run wrote through.
    auto expected = folder_contents(reference.path);
    const std::string colour = expected["FORUMSG"];
    expected["FORUMSG"] = "fifo";
    struct Case {
        int signal_number;
        const char* as;
    };
    const Case cases[] = {
        {SIGHUP, "as nohup starts it"},
        {SIGINT, "as a shell starts a job in the background"},
        {SIGQUIT, "as a shell starts a job in the background"},
    };
    for (const Case& c : cases) {
        const std::string name = std::string(strsignal(c.signal_number)) + ", " + c.as;
        StoppedRun run;
        ASSERT_NO_FATAL_FAILURE(start_stopped_run(run, c.signal_number)) << name;
        ASSERT_EQ(kill(run.child.pid, c.signal_number), 0) << name;
        read_to_end(run);
        RunResult result = finish(run.child);
        close(run.reader);
        EXPECT_EQ(result.status, 0) << name;
        EXPECT_EQ(result.output, complete_run_output("FORUMS")) << name;
        EXPECT_EQ(result.errors, "") << name;
        EXPECT_EQ(run.colour, colour) << name;
        EXPECT_EQ(folder_contents(run.folder.path), expected) << name;
    }
}

TEST(Interrupts, AReaderGoneOrAFileSizeLimitIsAFailedWrite) {
    if (testing_windows_build()) GTEST_SKIP() << "POSIX signals";
    const std::vector<std::string> board = {"FORUM.DAT", "FORUMS", "FORUMSG", "QDX.CFG",
                                            "VPDAT.CNF"};
    {
        // SIGPIPE: the FIFO's reader leaves part way through the colour menu.
        StoppedRun run;
        ASSERT_NO_FATAL_FAILURE(start_stopped_run(run));
        close(run.reader);
        RunResult result = finish(run.child);
        EXPECT_EQ(result.status, 255);
        EXPECT_EQ(result.output, banner_text() + "\nWriting to FORUMS\n\nWriting to FORUMSG\n"
                                                 "\nError writing FORUMSG.\n");
        EXPECT_EQ(result.errors, "qdx: FORUMSG: Broken pipe\n");
        EXPECT_EQ(read_bytes(run.folder / "FORUMS"), "old plain menu");
        EXPECT_EQ(folder_names(run.folder.path), board);
    }
    {
        // SIGXFSZ: a file-size limit cuts the plain menu.
        TempFolder folder;
        write_board(folder, {}, large_door());
        write_bytes(folder / "FORUMS", "old plain menu");
        write_bytes(folder / "FORUMSG", "old colour menu");
        Limits limits;
        limits.file_size = 1000;
        Child child = start_qdx(folder.path, limits);
        RunResult result = finish(child);
        EXPECT_EQ(result.status, 255);
        EXPECT_EQ(result.output, banner_text() + "\nWriting to FORUMS\n\nError writing FORUMS.\n");
        EXPECT_EQ(result.errors, "qdx: FORUMS: File too large\n");
        EXPECT_EQ(read_bytes(folder / "FORUMS"), "old plain menu");
        EXPECT_EQ(read_bytes(folder / "FORUMSG"), "old colour menu");
        EXPECT_EQ(folder_names(folder.path), board);
    }
}

}  // namespace
