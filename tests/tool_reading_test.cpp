// How qdxtool reads the files it is given: regular files only, at most 16 MiB, and
// memory running out named as a failure on the file, with nothing left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.hpp"
#include "support/board.hpp"
#include "support/watched_run.hpp"
#include "tools/input.hpp"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool under_sanitizer = true;  // a limit on address space stops a sanitized program
#else
constexpr bool under_sanitizer = false;
#endif

TEST(ReadRegularFile, ReadsWhatFitsAndRefusesTheRest) {
    TempFolder folder;
    write_bytes(folder / "TEN", "0123456789");
    write_bytes(folder / "EMPTY", "");
    ASSERT_EQ(mkfifo((folder / "PIPE").c_str(), 0644), 0);
    ASSERT_EQ(symlink("/dev/zero", (folder / "ZERO").c_str()), 0);
    ASSERT_EQ(mkdir((folder / "FOLDER").c_str(), 0755), 0);
    struct Case {
        const char* name;
        std::string path;
        std::size_t limit;
        HostFault fault;
        std::string bytes;
    };
    const Case cases[] = {
        {"a file of the limit", folder / "TEN", 10, HostFault::none, "0123456789"},
        {"a file under it", folder / "TEN", 11, HostFault::none, "0123456789"},
        {"a file a byte past it", folder / "TEN", 9, HostFault::too_big, ""},
        {"an empty file", folder / "EMPTY", 0, HostFault::none, ""},
        {"a missing file", folder / "NONE", 10, HostFault::missing, ""},
        {"a missing folder", folder / "NONE/FILE", 10, HostFault::missing, ""},
        {"a file as a folder", folder / "TEN/FILE", 10, HostFault::missing, ""},
        {"a folder", folder / "FOLDER", 10, HostFault::folder, ""},
        {"a pipe with no writer", folder / "PIPE", 10, HostFault::not_regular, ""},
        {"a device", "/dev/zero", 10, HostFault::not_regular, ""},
        {"a link to a device", folder / "ZERO", 10, HostFault::not_regular, ""},
    };
    for (const Case& c : cases) {
        std::string out = "old";
        EXPECT_EQ(read_regular_file(c.path, c.limit, out).fault, c.fault) << c.name;
        EXPECT_EQ(out, c.bytes) << c.name;
    }
}

// A sparse file one byte past what qdxtool reads.
void write_huge_file(const std::string& path) {
    write_bytes(path, "");
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>((16 << 20) + 1)), 0);
}

TEST(ToolReading, EveryCommandRefusesWhatIsNoMenuOrArtAndNamesIt) {
    struct Input {
        const char* name;
        std::string path;  // in the test's folder
        std::string reason;
        bool posix_only;
    };
    const Input inputs[] = {
        {"a device", "/dev/zero", "not a regular file", true},
        {"a link to a device", "ZERO", "not a regular file", true},
        {"a pipe with no writer", "PIPE", "not a regular file", true},
        {"a file past 16 MiB", "HUGE", "larger than 16 MiB", false},
    };
    struct Command {
        const char* name;
        std::vector<std::string> args;  // the input's path follows
        std::vector<std::string> after;
    };
    const Command commands[] = {
        {"show", {"show", "--plain"}, {}},
        {"html", {"html"}, {}},
        {"convert", {"convert", "--force"}, {"OUT"}},
    };
    SkippedRows skipped;
    for (const Input& input : inputs) {
        if (input.posix_only && testing_windows_build()) {
            skipped.add(input.name, "a POSIX file type");
            continue;
        }
        for (const Command& command : commands) {
            TempFolder folder;
            ASSERT_EQ(mkfifo((folder / "PIPE").c_str(), 0644), 0);
            ASSERT_EQ(symlink("/dev/zero", (folder / "ZERO").c_str()), 0);
            write_huge_file(folder / "HUGE");
            const std::vector<std::string> before = folder_names(folder.path);
            std::vector<std::string> args = command.args;
            args.push_back(input.path);
            args.insert(args.end(), command.after.begin(), command.after.end());
            RunOptions options = in_folder(folder.path);
            // Far below what /dev/zero would fill, far above what qdxtool needs.
            if (!under_sanitizer && !testing_windows_build()) options.memory_limit = 128LL << 20;
            RunResult result = run_program(qdxtool_program(), args, options);
            const std::string label = std::string(command.name) + " on " + input.name;
            EXPECT_EQ(result.status, 1) << label;
            EXPECT_EQ(result.output, "") << label;
            EXPECT_EQ(result.errors, "qdxtool " + std::string(command.name) + ": cannot read " +
                                         input.path + ": " + input.reason + "\n")
                << label;
            EXPECT_EQ(folder_names(folder.path), before) << label << ": nothing left behind";
        }
    }
    if (!skipped.said.empty()) GTEST_SKIP() << skipped.said;
}

// A configuration that is a pipe whose writer never writes, or one that names such a pipe
// as its header: no command waits for it. The configuration is given up after a second
// with nothing there; the header, not a regular file, is judged so unread.
TEST(ToolReading, NoCommandWaitsForAPipeWhoseWriterNeverWrites) {
    if (testing_windows_build()) GTEST_SKIP() << "named pipes are POSIX ones here";
    const char* commands[] = {"check", "inspect", "list", "show", "html"};
    for (const char* input : {"the configuration", "the header"}) {
        for (const char* command : commands) {
            TempFolder folder;
            const std::string label = std::string(command) + " on " + input;
            BoardConfig config;
            config.header = "HDR";
            write_board(folder, config, three_forums());
            std::string path = folder / "QDX.CFG";
            if (std::string(input) == "the configuration") {
                path = folder / "PIPE.CFG";
                ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
            } else {
                ASSERT_EQ(mkfifo((folder / "HDR").c_str(), 0644), 0);
                ASSERT_EQ(mkfifo((folder / "HDRG").c_str(), 0644), 0);
            }
            // The writer: the test holds each pipe open and never writes.
            const int held = open(
                std::string(input) == "the configuration" ? path.c_str() : (folder / "HDR").c_str(),
                O_RDWR | O_CLOEXEC);
            const int held_colour = open((folder / "HDRG").c_str(), O_RDWR | O_CLOEXEC);
            ASSERT_GE(held, 0) << label;
            const auto start = std::chrono::steady_clock::now();
            Child child = start_command(qdxtool_program(), {command, path}, folder.path);
            RunResult result = finish(child);
            const auto took = std::chrono::steady_clock::now() - start;
            close(held);
            if (held_colour >= 0) close(held_colour);
            EXPECT_LT(took, std::chrono::seconds(10)) << label << ": it waited";
            if (std::string(input) == "the configuration") {
                EXPECT_EQ(result.status, 1) << label;
                EXPECT_EQ(result.output, "") << label;
                EXPECT_EQ(result.errors, "qdxtool " + std::string(command) + ": cannot read " +
                                             path +
                                             ": a pipe whose writer writes nothing; not waited "
                                             "for\n")
                    << label;
            } else {
                EXPECT_NE(result.status, 128 + SIGKILL) << label;
            }
        }
    }
    // A pipe whose writer writes is read as it is written.
    TempFolder folder;
    write_board(folder, {}, three_forums());
    RunResult result = run_program("bash", {"-c", qdxtool_program() + " list <(cat QDX.CFG)"},
                                   in_folder(folder.path));
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(result.errors, "");
}

TEST(ToolReading, RunningOutOfMemoryNamesTheFileAndLeavesNothing) {
    if (testing_windows_build())
        GTEST_SKIP() << "a limit on address space is a POSIX resource limit";
    if (under_sanitizer)
        GTEST_SKIP() << "a sanitized program needs more address space than any limit";
    // Files of 1 MiB, which each command takes several times over to work on, under
    // limits from too little to start at all to plenty.
    TempFolder folder;
    std::string menu;
    for (int row = 0; row < 12000; ++row) menu += "@X1F" + std::string(79, '\xC4') + "\r\n";
    write_bytes(folder / "MENU", menu);
    std::string art;
    for (int row = 0; row < 12000; ++row)
        art += "\x1B[1;33m" + std::string(40, '\xDB') + "\x1B[0;34m" + std::string(39, 'x') +
               "\r\n";
    write_bytes(folder / "ART.ANS", art);
    struct Case {
        const char* command;
        std::vector<std::string> args;
        std::string file;
        std::vector<std::string> made;  // what a complete run adds to the folder
    };
    const Case cases[] = {
        {"show", {"show", "--plain", "MENU"}, "MENU", {}},
        {"html", {"html", "MENU"}, "MENU", {}},
        {"convert", {"convert", "ART.ANS", "OUT"}, "ART.ANS", {"OUT", "OUTG"}},
    };
    for (const Case& c : cases) {
        int out_of_memory = 0, completed = 0;
        for (long long megabytes = 4; megabytes <= 40; megabytes += 2) {
            std::vector<std::string> names = {"ART.ANS", "MENU"};
            RunOptions options = in_folder(folder.path);
            options.memory_limit = megabytes << 20;
            RunResult result = run_program(qdxtool_program(), c.args, options);
            const std::string at = std::string(c.command) + " in " + std::to_string(megabytes) +
                                   " MiB";
            if (result.status == 127 && result.output.empty()) continue;  // too little to start
            // Too little to get as far as the command line: nothing was begun, nothing named.
            if (result.status == 1 && result.errors == "qdxtool: out of memory\n" &&
                out_of_memory + completed == 0)
                continue;
            // Too little for the C++ library to start before main: it gives up as it must,
            // with nothing begun. Past the first limit that gets further, it is a fault.
            if (result.status == 128 + SIGABRT && result.output.empty() &&
                result.errors == "terminate called without an active exception\n" &&
                out_of_memory + completed == 0)
                continue;
            if (result.status == 0) {
                ++completed;
                names.insert(names.end(), c.made.begin(), c.made.end());
            } else {
                ++out_of_memory;
                EXPECT_EQ(result.status, 1) << at;
                EXPECT_EQ(result.errors,
                          "qdxtool " + std::string(c.command) + ": " + c.file + ": out of memory\n")
                    << at;
            }
            std::sort(names.begin(), names.end());
            EXPECT_EQ(folder_names(folder.path), names) << at;
            for (const std::string& made : c.made) unlink((folder / made).c_str());
        }
        EXPECT_GT(out_of_memory, 0) << c.command;
        EXPECT_GT(completed, 0) << c.command;
    }
}

}  // namespace
