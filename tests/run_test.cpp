// The real qdx binary, run in a temporary folder: console text, status, files left.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "door/load_door.hpp"
#include "driver/messages.hpp"
#include "driver/run.hpp"
#include "menu/frame.hpp"
#include "menu/menu_sink.hpp"
#include "menu/write_menu.hpp"
#include "platform/large_block.hpp"
#include "settings/read_settings.hpp"
#include "support/board.hpp"
#include "support/golden.hpp"
#include "support/replaced_menus.hpp"
#include "support/watched_run.hpp"

namespace {

// The process-level usage test expects this after the banner. TheDriversTextsAreTheirHistoricBytes
// spells the same words out for show_usage, so a change of wording has to be made in both places.
const std::string usage_text = "Incorrect syntax! Correct command line should read:\n"
                               "QDX QDX.CFG\n"
                               "where QDX.CFG is the configuration file of the QDX program\n";

// None of the files named here exist in the folder, so status 99 rather than 1 (a configuration
// that cannot be opened) shows that the number of arguments is judged before any name is tried.
// Nothing may be left in the folder, and the usage goes to standard output, not standard error.
TEST(CommandLine, AnythingButOneArgumentShowsUsage) {
    const std::vector<std::vector<std::string>> cases = {{}, {"A.CFG", "B.CFG"}, {"a", "b", "c"}};
    for (const auto& args : cases) {
        TempFolder folder;
        RunResult result = run_program(qdx_program(), args, in_folder(folder.path));
        EXPECT_EQ(result.status, 99) << args.size() << " arguments";
        EXPECT_EQ(result.output, banner_text() + usage_text) << args.size() << " arguments";
        EXPECT_EQ(result.errors, "");
        EXPECT_EQ(folder_names(folder.path), std::vector<std::string>{});
    }
}

// The texts the driver owns, byte for byte: the banner's five lines (each indented by 20
// blanks, its box in the double-line characters, "v1.0" whatever the release is called)
// and the empty line after them, the usage, and every numbered error with its status.
TEST(CommandLine, TheDriversTextsAreTheirHistoricBytes) {
    // The driver's functions are called in this process with string streams, so their bytes are
    // checked without a child process or a console in between.
    std::ostringstream banner;
    show_banner(banner);
    EXPECT_EQ(banner.str(),
              "                    "
              "\u2554\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550"
              "\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550"
              "\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550"
              "\u2550\u2557\n"
              "                    \u2551       Quorvindelbrasko (QDX) v1.0        \u2551\n"
              "                    \u2551        Especially for Gap BBSes          \u2551\n"
              "                    \u2551        running the VeldoPax door         \u2551\n"
              "                    "
              "\u255A\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550"
              "\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550"
              "\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550"
              "\u2550\u255D\n"
              "\n");
    // The other tests put banner_text() in front of what they expect, so the fixture has to agree
    // with the bytes spelled out above. If the two drift apart, this line says which one to look
    // at.
    EXPECT_EQ(banner.str(), banner_text()) << "the fixture's banner";
    std::ostringstream usage;
    // show_usage returns the status the program ends with, the same 99 that the process-level test
    // sees.
    EXPECT_EQ(show_usage(usage), 99);
    EXPECT_EQ(usage.str(), "Incorrect syntax! Correct command line should read:\n"
                           "QDX QDX.CFG\n"
                           "where QDX.CFG is the configuration file of the QDX program\n");
    // Codes 1 to 3 have texts of their own, and only code 3 puts the path into its message,
    // backslashes unchanged. Any other code here gets the "Unknown err number" text: code 4 is
    // given the path FORUMS, and its expected message does not mention it.
    const struct {
        int code;
        const char* path;
        const char* message;
    } errors[] = {
        {1, "", "\nUnable to open configuration file for reading.\n"},
        {2, "", "\nError reading in configuration file.\n"},
        {3, "C:\\GAP\\TEXT\\FORUMS.BBSG",
         "\nUnable to open C:\\GAP\\TEXT\\FORUMS.BBSG for writing.\n"},
        {0, "", "\nUnknown err number 0, please contact programmer\n"},
        {4, "FORUMS", "\nUnknown err number 4, please contact programmer\n"},
        {99, "", "\nUnknown err number 99, please contact programmer\n"},
    };
    for (const auto& e : errors) {
        std::ostringstream out;
        // The code comes back unchanged even when it is unknown, so 4 returns 4 and 0 returns 0. A
        // caller can use the result as the exit status directly.
        EXPECT_EQ(report_error(e.code, e.path, out), e.code) << e.code;
        EXPECT_EQ(out.str(), e.message) << e.code;
    }
}

// What a newcomer types first: help or the version on standard error, status 0, and the
// banner on standard output as on every run. A file of that name is still a configuration.
TEST(CommandLine, HelpAndVersionAskedWhenNoFileHasThatName) {
    // Only the last line depends on the build, since it says where the manual is found. The text
    // is compared whole, so a new line in the program's help needs a new line here.
    const std::string help =
        "usage: qdx CONFIGFILE\n"
        "Writes the forum menus that the configuration file names: the plain menu and the\n"
        "colour menu beside it. Run qdxtool check CONFIGFILE first to see what a run will\n" +
        std::string(testing_windows_build() ? "make; the manual, QDX.TXT beside qdx.exe, has the "
                                              "rest.\n"
                                            : "make; the manual, qdx(1), has the rest.\n");
    const std::string version = version_line("qdx");
    // The errors member is a reference to help or version above, so both strings must stay alive,
    // and stay declared before this table, for as long as the rows are used.
    const struct {
        const char* argument;
        const std::string& errors;
    } cases[] = {
        {"-h", help}, {"--help", help}, {"/?", help}, {"-V", version}, {"--version", version}};
    for (const auto& c : cases) {
        // An empty folder, so no file can have the argument's name and the option meaning applies.
        // The run must leave it empty as well.
        TempFolder folder;
        RunResult result = run_program(qdx_program(), {c.argument}, in_folder(folder.path));
        EXPECT_EQ(result.status, 0) << c.argument;
        EXPECT_EQ(result.output, banner_text()) << c.argument;
        EXPECT_EQ(result.errors, c.errors) << c.argument;
        EXPECT_EQ(folder_names(folder.path), std::vector<std::string>{}) << c.argument;
        if (c.argument[0] == '/') continue;  // a file of that name would be at the top of the tree

        TempFolder board;
        write_board(board, {}, three_forums());
        // The same configuration is stored under the option's own name, for example a file called
        // -h. The word on the command line then names an existing file, and that has to win over
        // the option.
        write_bytes(board / c.argument, read_bytes(board / "QDX.CFG"));
        // There is no "--" convention: it counts as an argument like any other, which makes two of
        // them and brings status 99, although a file of the second name exists.
        result = run_program(qdx_program(), {"--", c.argument}, in_folder(board.path));
        EXPECT_EQ(result.status, 99) << c.argument << " after --";
        // Without "--" the file is found and read as the configuration. The complete run output
        // and an empty standard error show that neither help nor version was printed on the way.
        result = run_program(qdx_program(), {c.argument}, in_folder(board.path));
        EXPECT_EQ(result.status, 0) << c.argument << " as a file";
        EXPECT_EQ(result.output, complete_run_output("FORUMS")) << c.argument << " as a file";
        EXPECT_EQ(result.errors, "") << c.argument << " as a file";
    }
}

// One row of RefusesWhatItCannotRead. There is no field for the status because every row there
// expects 1; what differs is the message and how the board is spoiled, through the configuration,
// the door plan or a removed file.
struct FailureCase {
    const char* name;
    BoardConfig config;
    DoorPlan door;
    const char* remove;  // a file of the board to take away, or nullptr
    const char* message;
};

// Runs `program` with `args` in `folder`. A run still going after ten seconds waits for a
// writer on the FIFO `fifo`: one comes and goes, so that the run ends and the test fails
// rather than hangs; `rescued` says it came to that.
RunResult run_beside_fifo(const std::string& program, const std::vector<std::string>& args,
                          const std::string& folder, const std::string& fifo, bool& rescued) {
    // Both flags are shared with the watchdog thread, hence atomic: this thread sets `ended`, the
    // watchdog sets `wrote`.
    std::atomic<bool> ended{false};
    std::atomic<bool> wrote{false};
    // The lambda holds references to this function's locals, so the thread must be joined before
    // the function returns.
    std::thread watchdog([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!ended) {
            // The watchdog polls, so a run that ends normally waits up to about 20 ms more for the
            // join. Until the deadline it only looks at `ended`.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (std::chrono::steady_clock::now() < deadline) continue;
            // With O_NONBLOCK, opening a FIFO for writing fails at once when nobody has it open
            // for reading, so the watchdog cannot hang in its turn. O_CLOEXEC keeps the descriptor
            // out of a child started meanwhile, which would otherwise hold the write end open and
            // put off the end of file.
            const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) continue;  // no reader yet
            // Opening the write end releases a reader blocked in its own open, and closing it
            // gives that reader end of file. The loop then goes on, so a program that opens the
            // FIFO a second time is released again.
            wrote = true;
            close(fd);
        }
    });
    RunResult result = run_program(program, args, in_folder(folder));
    // The order matters: `ended` must be set before the join or the watchdog would loop for ever,
    // and `wrote` is read after the join, when it can no longer change.
    ended = true;
    watchdog.join();
    rescued = wrote;
    return result;
}

TEST(Run, APipeWithNoWriterReadsAsAnEmptyFile) {
    if (testing_windows_build()) GTEST_SKIP() << "named pipes are POSIX ones here";
    struct Case {
        const char* name;
        const char* file;  // the file that is a FIFO, or empty
        int status;        // qdx's
        std::string message;
    };
    // An empty configuration gives no door path, so its failure shows up one step later, as a door
    // configuration that cannot be opened. The other two files are opened and then found too
    // short, hence "reading" instead of "opening".
    const Case cases[] = {
        {"the configuration", "QDX.CFG", 1, "Error opening VPDAT.CNF\n"},  // no door path
        {"the door configuration", "VPDAT.CNF", 1, "Error reading VPDAT.CNF\n"},
        {"the forum file", "FORUM.DAT", 1, "Error reading FORUM.DAT\n"},
    };
    const std::vector<std::vector<std::string>> commands = {
        {"check", "QDX.CFG"}, {"inspect", "QDX.CFG"}, {"list", "QDX.CFG"}};
    for (const Case& c : cases) {
        // Two boards that differ in one file only: zero bytes long in `empty`, a FIFO in `piped`.
        // What qdx does with the first is the measure for the second.
        TempFolder empty;
        write_board(empty, {}, three_forums());
        write_bytes(empty / c.file, "");
        TempFolder piped;
        write_board(piped, {}, three_forums());
        // write_board has already made an ordinary file of this name, and mkfifo fails when the
        // name is taken.
        std::remove((piped / c.file).c_str());
        ASSERT_EQ(mkfifo((piped / c.file).c_str(), 0644), 0) << c.name;
        const RunResult as_empty = run_qdx(empty);
        bool rescued = false;
        // run_beside_fifo sets `rescued` afresh on each call, so the one variable serves for qdx
        // and for every tool command below.
        const RunResult result = run_beside_fifo(qdx_program(), {"QDX.CFG"}, piped.path,
                                                 piped / c.file, rescued);
        EXPECT_FALSE(rescued) << c.name << ": qdx waited for a writer";
        // The fixed status and message are checked on the empty-file run, and the FIFO run is then
        // compared with it. Two runs that fail alike but for the wrong reason are caught this way.
        EXPECT_EQ(as_empty.status, c.status) << c.name;
        EXPECT_EQ(as_empty.output, banner_text() + c.message) << c.name;
        EXPECT_EQ(result.status, as_empty.status) << c.name;
        EXPECT_EQ(result.output, as_empty.output) << c.name;
        EXPECT_EQ(result.errors, as_empty.errors) << c.name;
        EXPECT_FALSE(exists(piped / "FORUMS")) << c.name;
        for (const std::vector<std::string>& command : commands) {
            const std::string row = std::string(c.name) + ", qdxtool " + command[0];
            // No status or text is fixed for the tool commands: all that is asked is that a FIFO
            // and an empty file give the same result. The empty board holds no FIFO, so its run
            // needs no watchdog.
            const RunResult tool_empty = run_program(qdxtool_program(), command,
                                                     in_folder(empty.path));
            const RunResult tool = run_beside_fifo(qdxtool_program(), command, piped.path,
                                                   piped / c.file, rescued);
            EXPECT_FALSE(rescued) << row << ": qdxtool waited for a writer";
            EXPECT_EQ(tool.status, tool_empty.status) << row;
            EXPECT_EQ(tool.output, tool_empty.output) << row;
            EXPECT_EQ(tool.errors, tool_empty.errors) << row;
        }
    }
}

TEST(Run, AConfigurationFromAPipeIsRead) {
    if (testing_windows_build()) GTEST_SKIP() << "process substitution is a POSIX shell's";
    TempFolder folder;
    write_board(folder, {}, three_forums());
    // The <( ) form is bash's, which is why bash is named and not sh. It gives qdx one argument,
    // the path of a pipe, whose contents can be read only once and in order, with no size known
    // beforehand.
    RunResult result = run_program("bash", {"-c", qdx_program() + " <(cat QDX.CFG)"},
                                   in_folder(folder.path));
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(result.output, complete_run_output("FORUMS"));
    EXPECT_EQ(result.errors, "");
    EXPECT_TRUE(exists(folder / "FORUMS"));
    EXPECT_TRUE(exists(folder / "FORUMSG"));
}

TEST(Run, RefusesWhatItCannotRead) {
    BoardConfig missing_paths;
    // The expected message names VPDAT.CNF whatever path the configuration gives, so this row and
    // the row for a folder expect the same text.
    missing_paths.door_config = "NOWHERE/VPDAT.CNF";
    BoardConfig folder_as_config;
    folder_as_config.door_config = ".";
    BoardConfig folder_as_forums;
    folder_as_forums.forum_file = ".";
    DoorPlan short_header = three_forums();
    // One byte less than the 337 that the next plan counts from, so the file ends inside its
    // header.
    short_header.config_cut = 336;
    DoorPlan short_networks = three_forums();
    // The cut falls at 337 + 12 + 86 - 1 = 434 bytes: the header is whole and the file ends one
    // byte short inside the network table.
    short_networks.config_cut = 337 + 4 * 3 + 86 - 1;
    DoorPlan short_forums = three_forums();
    // That is 638 bytes, one short of three records of 213, so only the last record is incomplete.
    // Two whole records do not make a partial menu acceptable.
    short_forums.forum_cut = 3 * 213 - 1;
    DoorPlan no_links = three_forums();
    // The forum file has to be there even when the door configuration links no forums: the row
    // that removes it expects the usual opening error, not an empty menu.
    no_links.link_count = 0;

    const FailureCase cases[] = {
        {"configuration missing",
         {},
         three_forums(),
         "QDX.CFG",
         "\nUnable to open configuration file for reading.\n"},
        {"door configuration missing", missing_paths, three_forums(), nullptr,
         "Error opening VPDAT.CNF\n"},
        {"door configuration a folder", folder_as_config, three_forums(), nullptr,
         "Error opening VPDAT.CNF\n"},
        {"forum file missing", {}, three_forums(), "FORUM.DAT", "Error opening FORUM.DAT\n"},
        {"forum file a folder", folder_as_forums, three_forums(), nullptr,
         "Error opening FORUM.DAT\n"},
        {"forum file missing with no forums",
         {},
         no_links,
         "FORUM.DAT",
         "Error opening FORUM.DAT\n"},
        {"header cut short", {}, short_header, nullptr, "Error reading VPDAT.CNF\n"},
        {"network table cut short", {}, short_networks, nullptr, "Error reading VPDAT.CNF\n"},
        {"forum records cut short", {}, short_forums, nullptr, "Error reading FORUM.DAT\n"},
    };
    for (const FailureCase& c : cases) {
        TempFolder folder;
        write_board(folder, c.config, c.door);
        // Written after the board and before the run, this stands for the menu of an earlier run.
        // The door files must be accepted before FORUMS is touched, so its bytes have to survive
        // every row, and no colour menu may appear beside it.
        write_bytes(folder / "FORUMS", "old menu");
        if (c.remove != nullptr) std::remove((folder / c.remove).c_str());
        RunResult result = run_qdx(folder);
        EXPECT_EQ(result.status, 1) << c.name;
        EXPECT_EQ(result.output, banner_text() + c.message) << c.name;
        EXPECT_EQ(read_bytes(folder / "FORUMS"), "old menu") << c.name;
        EXPECT_FALSE(exists(folder / "FORUMSG")) << c.name;
    }
}

// On POSIX systems a folder can be opened for reading and fails only at the first read. The
// expected result is still status 1 with the opening message, not the read error with status 2.
TEST(Run, FolderAsConfigurationCannotBeOpened) {
    TempFolder folder;
    RunResult result = run_program(qdx_program(), {"."}, in_folder(folder.path));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, banner_text() + "\nUnable to open configuration file for reading.\n");
}

TEST(Run, ConfigurationThatFailsPartWayIsAReadError) {
    // /proc/self/mem opens, and reading its first page (never mapped) fails.
    if (testing_windows_build() || !exists("/proc/self/mem"))
        GTEST_SKIP() << "needs Linux's /proc/self/mem";
    TempFolder folder;
    RunResult result = run_program(qdx_program(), {"/proc/self/mem"}, in_folder(folder.path));
    // Status 2 is kept for a file that opened and then failed, against 1 for one that could not be
    // opened. The start of a configuration must not be acted on either, so the folder stays empty.
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.output, banner_text() + "\nError reading in configuration file.\n");
    EXPECT_EQ(folder_names(folder.path), std::vector<std::string>{});
}

// The plain case that the failure tests are measured against. It checks that both menus exist, not
// what they hold.
TEST(Run, CompleteRunWritesBothMenus) {
    TempFolder folder;
    write_board(folder, {}, three_forums());
    RunResult result = run_qdx(folder);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, complete_run_output("FORUMS"));
    EXPECT_EQ(result.errors, "");
    EXPECT_TRUE(exists(folder / "FORUMS"));
    EXPECT_TRUE(exists(folder / "FORUMSG"));
}

// Standard output is the run's log: when it cannot be written the menus still stand with
// status 0, and standard error says the log is not whole.
TEST(Run, AStandardOutputThatCannotBeWrittenIsSaid) {
    if (testing_windows_build()) GTEST_SKIP() << "redirections by a POSIX shell";
    struct Case {
        const char* name;
        const char* redirection;
        std::string errors;
        bool refused_header;  // the colour header may not be read: qdx says so on stderr
    };
    const Case cases[] = {
        {"a full disk", ">/dev/full", "qdx: standard output: No space left on device\n", false},
        // A closed stream is opened on /dev/null at the start: no file the run opens takes
        // its number, so nothing qdx says can go into a menu.
        {"closed", ">&-", "", false},
        {"output and error closed, a note to say", ">&- 2>&-", "", true},
    };
    // GTEST_SKIP leaves the test at once, so rows this system cannot run are collected here and
    // reported after the loop. The remaining rows are still checked.
    SkippedRows skipped;
    for (const Case& c : cases) {
        if (std::string(c.redirection) == ">/dev/full" && !exists("/dev/full")) {
            skipped.add(c.name, "there is no /dev/full");
            continue;
        }
        // Permission bits do not stop root from reading, so the header would be read after all and
        // there would be no note to say.
        if (c.refused_header && geteuid() == 0) {
            skipped.add(c.name, "root reads every header");
            continue;
        }
        // `reference` is run with its output captured as usual and `folder` with the redirection.
        // The boards are otherwise alike, down to the header that may not be read, so any
        // difference between the menus comes from the redirection.
        TempFolder reference, folder;
        BoardConfig config;
        config.header = "HEADER";
        for (const TempFolder* board : {&reference, &folder}) {
            write_board(*board, config, three_forums());
            write_bytes(*board / "HEADER", "Hello\r\n@MORE\r\n");
            write_bytes(*board / "HEADERG", "@X0EHello\r\n@MORE\r\n");
            if (c.refused_header) chmod((*board / "HEADERG").c_str(), 0);
        }
        ASSERT_EQ(run_qdx(reference).status, 0) << c.name;
        RunResult result =
            run_program("sh", {"-c", "\"$0\" QDX.CFG " + std::string(c.redirection), qdx_program()},
                        in_folder(folder.path));
        EXPECT_EQ(result.status, 0) << c.name;
        EXPECT_EQ(result.errors, c.errors) << c.name;
        // A byte comparison, because a log line or an error written to a wrongly reused descriptor
        // would turn up inside one of these files.
        for (const char* menu : {"FORUMS", "FORUMSG"})
            EXPECT_EQ(read_bytes(folder / menu), read_bytes(reference / menu)) << c.name;
    }
    if (!skipped.said.empty()) GTEST_SKIP() << skipped.said;
}

TEST(Run, FailuresSayWhyOnStandardError) {
    if (testing_windows_build()) GTEST_SKIP() << "the reasons are the POSIX system's words";
    struct Case {
        const char* name;
        const char* argument;
        const char* door_config;
        int status;
        std::string console;
        std::string errors;
        // Rows that leave out the last member get this path. Only the row with a BEL in the menu's
        // path sets its own.
        const char* menu = "NOWHERE/FORUMS";  // NOWHERE.CFG's
    };
    // The two streams treat control characters differently: the console line carries the BEL of
    // the menu's path as it is, while the reason on standard error spells it \x07. The door file's
    // path appears on standard error only, as the console names VPDAT.CNF in every case.
    const Case cases[] = {
        {"no configuration", "MISSING.CFG", "VPDAT.CNF", 1,
         "\nUnable to open configuration file for reading.\n",
         "qdx: MISSING.CFG: No such file or directory\n"},
        {"no door file", "QDX.CFG", "NONE.CNF", 1, "Error opening VPDAT.CNF\n",
         "qdx: NONE.CNF: No such file or directory{relative}\n"},
        {"a short door file", "QDX.CFG", "SHORT.CNF", 1, "Error reading VPDAT.CNF\n",
         "qdx: SHORT.CNF: the file ends before its network table does\n"},
        {"no folder for the menu", "NOWHERE.CFG", "VPDAT.CNF", 3,
         "\nWriting to NOWHERE/FORUMS\n" + refused_line("NOWHERE/FORUMS"),
         "qdx: NOWHERE/FORUMS: the folder NOWHERE does not exist\n"},
        {"the door file's name in other letter case", "QDX.CFG", "vpdat.cnf", 1,
         "Error opening VPDAT.CNF\n",
         "qdx: vpdat.cnf: No such file or directory; \"VPDAT.CNF\" is there, its name differing "
         "only in letter case, which this system tells apart{relative}\n"},
        {"a BEL and a backspace in the door file's path", "QDX.CFG", "VP\a\bDAT.CNF", 1,
         "Error opening VPDAT.CNF\n",
         "qdx: VP\\x07\\x08DAT.CNF: No such file or directory{relative}\n"},
        {"a BEL in the menu's path, raw on the console as it always was", "NOWHERE.CFG",
         "VPDAT.CNF", 3, "\nWriting to NOWHERE\a/FORUMS\n" + refused_line("NOWHERE\a/FORUMS"),
         "qdx: NOWHERE\\x07/FORUMS: the folder NOWHERE\\x07 does not exist\n", "NOWHERE\a/FORUMS"},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        BoardConfig config;
        config.door_config = c.door_config;
        write_board(folder, config, three_forums());
        // Each row's folder gets all the files, needed or not, and the row's argument picks the
        // configuration. Five bytes are too few for a door configuration, so SHORT.CNF opens and
        // then fails.
        write_bytes(folder / "SHORT.CNF", "short");
        // QDX.CFG is already written with the default menu path, so changing `config` now affects
        // NOWHERE.CFG only. Moving this line above write_board would send both configurations to
        // the folder that does not exist.
        config.menu = c.menu;
        write_bytes(folder / "NOWHERE.CFG", configuration_text(config));
        RunResult result = run_program(qdx_program(), {c.argument}, in_folder(folder.path));
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(result.output, banner_text() + c.console) << c.name;
        // The temporary folder's path is not known when the table is written, so the expected text
        // is completed here for the folder of this run.
        EXPECT_EQ(result.errors, with_folder(c.errors, folder.path)) << c.name;
    }
}

TEST(Run, DoorFilesCutAtEveryLengthAreRefused) {
    TempFolder folder;
    BoardConfig config;
    config.header = "HEADER";
    DoorPlan door = paged_door();
    // Every length tried is a whole run of the program, so the number of forums sets how long the
    // sweep takes.
    door.forums.resize(3);
    write_board(folder, config, door);
    write_bytes(folder / "HEADER", "header\r\n");
    // Built from the same plan as the board, these are the bytes that get cut and the bytes that
    // are put back afterwards.
    const std::string whole_config = build_door_config(door);
    const std::string whole_forums = build_forum_file(door);
    write_bytes(folder / "FORUMS", "old plain menu");

    struct Cut {
        const char* file;
        const std::string* whole;
        const char* message;
    };
    const Cut cuts[] = {{"VPDAT.CNF", &whole_config, "Error reading VPDAT.CNF\n"},
                        {"FORUM.DAT", &whole_forums, "Error reading FORUM.DAT\n"}};
    for (const Cut& cut : cuts) {
        // The lengths start at 0, the empty file, and stop below the whole size, because a whole
        // file is not cut. sweep_stride() sets the step: with 1 every length is tried, with a
        // larger one only a sample.
        for (std::size_t length = 0; length < cut.whole->size(); length += sweep_stride()) {
            write_bytes(folder / cut.file, cut.whole->substr(0, length));
            RunResult result = run_qdx(folder);
            // ASSERT rather than EXPECT: one length that goes wrong ends the test, instead of
            // being followed by a failure for each length after it.
            ASSERT_EQ(result.status, 1) << cut.file << " cut at " << length;
            ASSERT_EQ(result.output, banner_text() + cut.message)
                << cut.file << " cut at " << length;
        }
        // The file must be whole again before the other one is cut: a short VPDAT.CNF would give
        // its own message while FORUM.DAT is being swept. It also leaves the board fit for the
        // last run.
        write_bytes(folder / cut.file, *cut.whole);
        EXPECT_EQ(read_bytes(folder / "FORUMS"), "old plain menu") << cut.file;
        EXPECT_FALSE(exists(folder / "FORUMSG")) << cut.file;
    }
    // A run on the restored board has to succeed, which shows that the refusals came from the cuts
    // and not from the board itself.
    EXPECT_TRUE(ended_well(run_qdx(folder)));
}

TEST(Run, DoorFilesHeldOpenForWritingByTheDoor) {
    // The door may hold its files open for writing, with a lock, while qdx reads them.
    TempFolder folder;
    write_board(folder, {}, paged_door());
    int held[2];
    const char* names[2] = {"VPDAT.CNF", "FORUM.DAT"};
    for (int i = 0; i < 2; ++i) {
        held[i] = open((folder / names[i]).c_str(), O_RDWR);
        ASSERT_GE(held[i], 0);
        // The empty braces set start and length to 0, and with SEEK_SET a length of 0 covers the
        // file from its first byte to its end, however long it is.
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        // F_SETLK fails at once instead of waiting if the lock cannot be had. The lock belongs to
        // this process, so qdx, a separate process, would run into it if it tried to lock the file
        // itself.
        ASSERT_EQ(fcntl(held[i], F_SETLK, &lock), 0);
    }
    RunResult result = run_qdx(folder);
    // Closing a descriptor gives up this process's locks on that file, so both stay open until the
    // run is over.
    for (int fd : held) close(fd);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, complete_run_output("FORUMS"));
}

// A board whose rows and whose reading fill blocks the system is asked to give in huge
// pages writes, through the run's buffer, exactly what the in-memory writer makes of the
// same door in both layouts: the memory a run takes changes nothing a menu holds.
TEST(Run, ALargeBoardWritesWhatTheInMemoryWriterMakes) {
    DoorPlan door;
    door.networks = {"Local", "Fido", "Echo"};
    for (std::size_t n = 1; n <= 24000; ++n) {
        // The fields go round with different periods, so they occur in many combinations. Forum
        // 10, for example, gets network 10 % 4 = 2, 'N' because 10 % 5 is 0, and 0 because 10 % 7
        // is 3.
        ForumPlan forum{"Forum " + std::to_string(n), static_cast<std::uint8_t>(n % 4),
                        n % 5 == 0 ? 'N' : ' ', static_cast<std::uint16_t>(n % 7 == 0)};
        if (n % 97 == 0) forum.name = "A name longer than its field " + std::to_string(n);
        // This comes after the line for 97, so a number divisible by both, such as 8633 = 89 * 97,
        // gets the name with the line break.
        if (n % 89 == 0) forum.name = "Two\nlines";
        door.forums.push_back(forum);  // network 3 does not exist: those forums are not listed
    }
    // 512 << 10 is 524288 bytes, which 24000 forums reach only if a ForumRecord takes 22 bytes or
    // more. Should the record shrink, this stops the test instead of letting it pass on a board
    // too small for its purpose.
    ASSERT_GE(door.forums.size() * sizeof(ForumRecord), std::size_t{512} << 10);
    DoorData data;
    // The expected menus come from the same door plan, decoded in this process into one DoorData
    // that serves both layouts.
    ASSERT_EQ(decode_door_config(build_door_config(door), data), DoorStatus::ok);
    ASSERT_EQ(decode_forum_file(build_forum_file(door), data), DoorStatus::ok);
    for (const char* layout : {"Boxed", "Compact"}) {
        SCOPED_TRACE(layout);
        TempFolder folder;
        BoardConfig config;
        config.layout = layout;
        write_board(folder, config, door);
        ASSERT_TRUE(ended_well(run_qdx(folder)));
        MenuSettings settings;
        // The settings are read back from the file that qdx itself was given, so the in-memory
        // writer works from the same configuration as the run.
        ASSERT_EQ(read_settings(folder / "QDX.CFG", settings), SettingsStatus::ok);
        const bool compact = std::string(layout) == "Compact";
        EXPECT_EQ(read_bytes(folder / "FORUMS"),
                  menu_text(menu_layout(compact, Variant::plain, settings), data));
        EXPECT_EQ(read_bytes(folder / "FORUMSG"),
                  menu_text(menu_layout(compact, Variant::colour, settings), data));
    }
}

TEST(Run, RunningOutOfMemoryIsAMessageAndTheOldMenusStand) {
    if (testing_windows_build())
        GTEST_SKIP() << "a limit on address space is a POSIX resource limit";
    if (under_sanitizer)
        GTEST_SKIP() << "a sanitized program needs more address space than any limit";
    // A board large enough that the door data needs many times what qdx needs to start,
    // under limits from too little to start at all to plenty.
    TempFolder folder;
    DoorPlan door;
    door.networks = {"Local"};
    door.forums = numbered_forums(8000, 0);
    write_board(folder, {}, door);
    // A run without a limit supplies the menus that every successful run under a limit must
    // reproduce.
    ASSERT_TRUE(ended_well(run_qdx(folder)));
    const std::string plain = read_bytes(folder / "FORUMS");
    const std::string colour = read_bytes(folder / "FORUMSG");
    const std::vector<std::string> board = {"FORUM.DAT", "FORUMS", "FORUMSG", "QDX.CFG",
                                            "VPDAT.CNF"};
    int out_of_memory = 0, completed = 0;
    // From 2 MB to 12 MB in steps of 160 kB, 65 limits in all. The shift by 10 below turns
    // kilobytes into bytes.
    for (long long kilobytes = 2048; kilobytes <= 12288; kilobytes += 160) {
        // Put back before every run, since a run that succeeds replaces both files and the next
        // one may fail.
        write_bytes(folder / "FORUMS", "old plain menu");
        write_bytes(folder / "FORUMSG", "old colour menu");
        Limits limits;
        limits.memory = kilobytes << 10;
        Child child = start_qdx(folder.path, limits);
        RunResult result = finish(child);
        std::string at = std::to_string(kilobytes) + " kB";
        // Status 127 with no output is taken as a program that could not be started. Such a limit
        // says nothing about how qdx handles a shortage, so it counts on neither side.
        if (result.status == 127 && result.output.empty()) continue;  // too little to start
        if (result.status == 0) {
            ++completed;
            EXPECT_EQ(result.output, complete_run_output("FORUMS")) << at;
            EXPECT_EQ(read_bytes(folder / "FORUMS"), plain) << at;
            EXPECT_EQ(read_bytes(folder / "FORUMSG"), colour) << at;
        } else {
            ++out_of_memory;
            EXPECT_EQ(result.status, 255) << at;
            EXPECT_EQ(result.errors, "qdx: out of memory; the menus were left as they were\n")
                << at;
            // What was printed must be a beginning of the complete output. Nothing at all passes,
            // and output longer than a complete run does not, because compare stops at the end of
            // the complete text.
            EXPECT_EQ(complete_run_output("FORUMS").compare(0, result.output.size(), result.output),
                      0)
                << at << ": what was printed is where the run had got to";
            EXPECT_EQ(read_bytes(folder / "FORUMS"), "old plain menu") << at;
            EXPECT_EQ(read_bytes(folder / "FORUMSG"), "old colour menu") << at;
        }
        // The list is exact, so a temporary file left behind fails the test whether the run ended
        // well or not.
        EXPECT_EQ(folder_names(folder.path), board) << at;
    }
    // Without both kinds of result the range of limits proves nothing. If what qdx needs changes a
    // great deal, the bounds of the loop have to move with it.
    EXPECT_GT(out_of_memory, 0);
    EXPECT_GT(completed, 0);
}

// The largest board under a limit on address space: a limit that lets a run end well lets
// every larger one end well (the huge-page blocks give back the page their alignment took).
TEST(Run, ALargerLimitOnMemoryNeverFailsWhereASmallerOneWorks) {
    if (testing_windows_build())
        GTEST_SKIP() << "a limit on address space is a POSIX resource limit";
    if (under_sanitizer)
        GTEST_SKIP() << "a sanitized program needs more address space than any limit";
    TempFolder folder;
    DoorPlan door;
    door.networks = {"Local"};
    door.forums = numbered_forums(65534, 0);
    write_board(folder, {}, door);
    std::string first_good;  // the smallest limit that worked
    // The limits rise from 4 MB to 16 MB in steps of 256 kB. Failures are accepted until the first
    // success; from then on every limit has to work. A dip such as good at 9216, failing at 9472
    // and good at 9728 is what this catches.
    for (long long kilobytes = 4096; kilobytes <= 16384; kilobytes += 256) {
        Limits limits;
        limits.memory = kilobytes << 10;
        Child child = start_qdx(folder.path, limits);
        RunResult result = finish(child);
        const std::string at = std::to_string(kilobytes) + " kB";
        if (result.status == 0 && first_good.empty()) first_good = at;
        if (!first_good.empty()) {
            EXPECT_EQ(result.status, 0) << at << ", where " << first_good << " worked";
        }
    }
    // If no limit worked, the check inside the loop was not reached once, and the test would
    // otherwise pass without having tested anything.
    EXPECT_FALSE(first_good.empty());
}

TEST(Run, WindowsBuildWritesTheSameMenusAsTheNativeOne) {
    if (!testing_windows_build()) GTEST_SKIP() << "for the Windows build";
    for (const char* layout : {"Boxed", "Compact"}) {
        TempFolder native, windows;
        BoardConfig config;
        config.layout = layout;
        config.header = "HEADER";
        for (const TempFolder* folder : {&native, &windows}) {
            write_board(*folder, config, paged_door());
            // These bytes would show a file opened in text mode on Windows: a lone line feed, a
            // carriage return with line feed, and a 0x1A, which text mode takes for the end of the
            // file.
            write_bytes(*folder / "HEADER", "\x1B[1;33mHello\nthere\r\n\x1A");
            write_bytes(*folder / "HEADERG", "@X0EHello\r\n");
        }
        // QDX_PROGRAM is the native build, while run_qdx starts the build under test, here the
        // Windows one. The native run must succeed first, as its output and menus are the measure.
        RunResult ours = run_program(QDX_PROGRAM, {"QDX.CFG"}, in_folder(native.path));
        RunResult theirs = run_qdx(windows);
        ASSERT_EQ(ours.status, 0) << layout;
        EXPECT_TRUE(ended_well(theirs)) << layout;
        EXPECT_EQ(theirs.output, ours.output) << layout;
        for (const char* menu : {"FORUMS", "FORUMSG"})
            EXPECT_EQ(read_bytes(windows / menu), read_bytes(native / menu))
                << layout << " " << menu;
    }
}

TEST(Run, TheCompactMenusOneHeaderOpensBothWhateverItsSize) {
    // The two compact menus start with the same header, held from the first menu for the
    // second when small enough and read again when not: both start with its bytes either way.
    const auto header_of = [](std::size_t size) {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + 7) % 251);
        return bytes;
    };
    struct Case {
        const char* name;
        std::size_t size;  // of the header
        bool made;         // false: there is no header file
    };
    // The sizes lie on both sides of each way of handling a header: exactly the size that is held
    // and one byte more, then more than the run's buffer takes at once. A missing file and an
    // empty one must give the same menus.
    const Case cases[] = {
        {"no header file", 0, false},
        {"an empty header", 0, true},
        {"a small header", 100, true},
        {"the most a second menu is given from the first", held_header_size, true},
        {"a byte more, read again", held_header_size + 1, true},
        {"more than the run's buffer", run_buffer_size + 3, true},
    };
    // The stored menus were made without a header, so what is expected is the header's bytes
    // followed by them.
    const std::string plain = golden_bytes("compact-three-forums");
    const std::string colour = golden_bytes("compact-three-forums-colour");
    for (const Case& c : cases) {
        TempFolder folder;
        BoardConfig config;
        config.layout = "Compact";
        // The name is configured even in the row where no such file is made, and that row still
        // expects status 0 and nothing on standard error. A missing header is not a failure.
        config.header = "HEADER";
        write_board(folder, config, three_forums());
        const std::string header = header_of(c.size);
        if (c.made) write_bytes(folder / "HEADER", header);
        const RunResult result = run_qdx(folder);
        EXPECT_EQ(result.status, 0) << c.name;
        EXPECT_EQ(result.output, complete_run_output("FORUMS")) << c.name;
        EXPECT_EQ(result.errors, "") << c.name;
        // EXPECT_TRUE on a comparison, not EXPECT_EQ, so that a failure does not print thousands
        // of binary bytes. The case's name is enough to find the size concerned.
        EXPECT_TRUE(read_bytes(folder / "FORUMS") == header + plain) << c.name;
        EXPECT_TRUE(read_bytes(folder / "FORUMSG") == header + colour) << c.name;
    }
}

}  // namespace
