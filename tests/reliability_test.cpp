// Faults swept across a run, and other programs using the files while qdx runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <poll.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "support/board.hpp"

namespace {

const std::vector<std::string> board_files = {"FORUM.DAT", "HEADER", "HEADERG", "QDX.CFG",
                                              "VPDAT.CNF"};

std::vector<std::string> with(std::vector<std::string> names,
                              const std::vector<std::string>& more) {
    names.insert(names.end(), more.begin(), more.end());
    std::sort(names.begin(), names.end());
    return names;
}

// Two networks, a page break in the first: enough to cut through every part of a menu.
DoorPlan paged_door() {
    DoorPlan door;
    door.networks = {"Local", "Fido"};
    door.forums = numbered_forums(40, 0);
    for (ForumPlan& forum : numbered_forums(3, 1, "Echo")) door.forums.push_back(forum);
    door.first_table_count = 1;
    door.second_table_count = 1;
    return door;
}

struct SweptBoard {
    TempFolder folder;
    std::string plain;  // the menus a whole run writes
    std::string colour;
};

// A board whose plain menu is smaller than the colour menu's header, so that one limit
// on file size can cut either menu anywhere: the plain header is 100 bytes, the colour
// header 4000.
void make_swept_board(SweptBoard& board) {
    BoardConfig config;
    config.header = "HEADER";
    write_board(board.folder, config, paged_door());
    write_bytes(board.folder / "HEADER", std::string(98, 'h') + "\r\n");
    write_bytes(board.folder / "HEADERG", std::string(3998, 'g') + "\r\n");
    ASSERT_EQ(run_qdx(board.folder).status, 0);
    board.plain = read_bytes(board.folder / "FORUMS");
    board.colour = read_bytes(board.folder / "FORUMSG");
    ASSERT_LT(board.plain.size(), 4000u);
}

TEST(FaultSweep, WriteFailingAnywhereKeepsBothOldMenus) {
    if (testing_windows_build()) GTEST_SKIP() << "a file-size limit is a POSIX resource limit";
    SweptBoard board;
    make_swept_board(board);
    const std::size_t plain_size = board.plain.size();
    const std::size_t colour_size = board.colour.size();
    std::vector<std::size_t> limits = {0, 1, 99, 100, 101, plain_size - 1};
    for (std::size_t at = 150; at < plain_size; at += 61)
        limits.push_back(at);  // rows, the page break
    for (std::size_t at = plain_size; at < colour_size; at += 97) limits.push_back(at);
    limits.push_back(3999);             // the last byte of the colour header
    limits.push_back(4000);             // the first byte of the colour text
    limits.push_back(colour_size - 1);  // the last byte of the colour menu

    const std::string old_plain = "old plain menu\r\n";
    const std::string old_colour = "old colour menu\r\n";
    for (std::size_t limit : limits) {
        write_bytes(board.folder / "FORUMS", old_plain);
        write_bytes(board.folder / "FORUMSG", old_colour);
        RunOptions options;
        options.file_size_limit = static_cast<long long>(limit);
        RunResult result = run_qdx(board.folder, options);
        const bool plain_fails = limit < plain_size;
        std::string expected = banner_text() + "\nWriting to FORUMS\n";
        if (!plain_fails) expected += "\nWriting to FORUMSG\n";
        expected += plain_fails ? "\nError writing FORUMS.\n" : "\nError writing FORUMSG.\n";
        EXPECT_EQ(result.status, 255) << "limit " << limit;
        EXPECT_EQ(result.output, expected) << "limit " << limit;
        // Where the plain menu fits but the colour one does not, neither replaces its old one.
        EXPECT_EQ(read_bytes(board.folder / "FORUMS"), old_plain) << "limit " << limit;
        EXPECT_EQ(read_bytes(board.folder / "FORUMSG"), old_colour) << "limit " << limit;
        EXPECT_EQ(folder_names(board.folder.path), with(board_files, {"FORUMS", "FORUMSG"}))
            << "limit " << limit;
    }
}

TEST(FaultSweep, DoorFilesCutAtEveryLengthAreRefused) {
    TempFolder folder;
    BoardConfig config;
    config.header = "HEADER";
    DoorPlan door = paged_door();
    door.forums.resize(3);
    write_board(folder, config, door);
    write_bytes(folder / "HEADER", "header\r\n");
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
        for (std::size_t length = 0; length < cut.whole->size(); length += sweep_stride()) {
            write_bytes(folder / cut.file, cut.whole->substr(0, length));
            RunResult result = run_qdx(folder);
            ASSERT_EQ(result.status, 1) << cut.file << " cut at " << length;
            ASSERT_EQ(result.output, banner_text() + cut.message)
                << cut.file << " cut at " << length;
        }
        write_bytes(folder / cut.file, *cut.whole);
        EXPECT_EQ(read_bytes(folder / "FORUMS"), "old plain menu") << cut.file;
        EXPECT_FALSE(exists(folder / "FORUMSG")) << cut.file;
    }
    EXPECT_TRUE(ended_well(run_qdx(folder)));
}

// Reads the pipe `fd` until its writer closes it, or until `ended` can be read (the
// writer's program has ended: what it wrote is in the pipe), or at a deadline; then
// closes it, so that a writer still writing fails rather than waits.
std::string read_pipe(int fd, int ended, bool& timed_out) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::string bytes;
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timed_out = true;
            break;
        }
        pollfd fds[2] = {{fd, POLLIN, 0}, {ended, POLLIN, 0}};
        if (poll(fds, 2, static_cast<int>(left.count())) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents != 0) {
            ssize_t got = read(fd, buffer, sizeof buffer);
            if (got > 0) {
                bytes.append(buffer, static_cast<std::size_t>(got));
                continue;
            }
            if (got == 0) break;  // the writer has closed it
        }
        if (fds[1].revents != 0) {
            for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;)
                bytes.append(buffer, static_cast<std::size_t>(got));
            break;
        }
    }
    close(fd);
    return bytes;
}

TEST(FaultSweep, PipeAtTheMenuPathIsWrittenInPlace) {
    if (testing_windows_build()) GTEST_SKIP() << "a named pipe is a POSIX one here";
    // What is not a regular file cannot be replaced: the menu goes into it as it stands.
    TempFolder folder;
    write_board(folder, {}, paged_door());
    ASSERT_EQ(mkfifo((folder / "FORUMS").c_str(), 0644), 0);
    // The pipe is opened before qdx runs, without waiting for a writer, and read until
    // qdx has ended: a qdx that never opens it cannot keep the reader waiting.
    int pipe_end = open((folder / "FORUMS").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(pipe_end, 0);
    int ended[2];
    ASSERT_EQ(pipe2(ended, O_CLOEXEC), 0);
    std::string through_pipe;
    bool timed_out = false;
    std::thread reader([&] { through_pipe = read_pipe(pipe_end, ended[0], timed_out); });
    RunResult result = run_qdx(folder);
    EXPECT_EQ(write(ended[1], "e", 1), 1);
    reader.join();
    close(ended[0]);
    close(ended[1]);
    EXPECT_FALSE(timed_out);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, complete_run_output("FORUMS"));
    struct stat info;
    ASSERT_EQ(lstat((folder / "FORUMS").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    TempFolder plain_file;
    write_board(plain_file, {}, paged_door());
    ASSERT_TRUE(ended_well(run_qdx(plain_file)));
    EXPECT_EQ(through_pipe, read_bytes(plain_file / "FORUMS"));
    EXPECT_EQ(folder_names(folder.path),
              (std::vector<std::string>{"FORUM.DAT", "FORUMS", "FORUMSG", "QDX.CFG", "VPDAT.CNF"}));
}

// One system call of a trace: its name, its arguments as strace writes them, its result,
// and for a call on a file descriptor the path that descriptor was opened with.
struct TracedCall {
    std::string name;
    std::vector<std::string> args;
    long result = -1;
    std::string file;
};

// The arguments between a call's parentheses, split at the commas outside quotes and
// brackets; `at` is left after the closing parenthesis.
std::vector<std::string> traced_args(const std::string& line, std::size_t& at) {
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
            if (depth-- == 0) {
                ++at;
                break;
            }
        } else if (c == ',' && depth == 0) {
            args.emplace_back();
            continue;
        }
        if (!(c == ' ' && args.back().empty())) args.back() += c;
    }
    return args;
}

std::string unquoted(const std::string& arg) {
    return arg.size() >= 2 && arg.front() == '"' ? arg.substr(1, arg.size() - 2) : arg;
}

// `path` as one spelling: "menus/", "./menus" and "menus/." are all "menus".
std::string normal_path(const std::string& path) {
    std::string normal = std::filesystem::path(path).lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
    return normal;
}

std::string folder_of(const std::string& path) {
    std::string folder = std::filesystem::path(path).parent_path().string();
    return folder.empty() ? "." : folder;
}

// The calls of an strace log (one process, no timestamps, run in the folder `cwd`), with
// the absolute path each file descriptor stands for filled in.
std::vector<TracedCall> traced_calls(const std::string& log, const std::string& cwd) {
    std::vector<TracedCall> calls;
    std::map<long, std::string> open_files;
    auto path_at = [&](const std::string& dir, const std::string& path) {
        const std::string name = unquoted(path);
        if (name.front() == '/') return normal_path(name);
        if (dir == "AT_FDCWD") return normal_path(cwd + "/" + name);
        return normal_path(open_files[std::atol(dir.c_str())] + "/" + name);
    };
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        std::size_t open = line.find('(');
        if (open == std::string::npos || line.compare(0, 3, "+++") == 0 ||
            line.compare(0, 3, "---") == 0)
            continue;
        TracedCall call;
        call.name = line.substr(0, open);
        std::size_t at = open + 1;
        call.args = traced_args(line, at);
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
        if ((call.name == "open" || call.name == "openat" || call.name == "creat") &&
            call.result >= 0)
            open_files[call.result] = call.file;
        if (call.name == "close") open_files.erase(std::atol(call.args[0].c_str()));
        if (call.name == "rename") call.args = {path_at("AT_FDCWD", call.args[0])};
        if (call.name == "renameat" || call.name == "renameat2")
            call.args = {path_at(call.args[0], call.args[1])};
        calls.push_back(call);
    }
    return calls;
}

bool is_open(const TracedCall& call) {
    return call.name == "open" || call.name == "openat" || call.name == "creat";
}
bool is_flush(const TracedCall& call) { return call.name == "fsync" || call.name == "fdatasync"; }
bool is_write(const TracedCall& call) {
    return call.name == "write" || call.name == "pwrite64" || call.name == "writev";
}
bool is_rename(const TracedCall& call) { return call.name.compare(0, 6, "rename") == 0; }

TEST(Durability, EachMenuIsMadeExclusivelyFlushedRenamedAndItsFolderFlushed) {
    if (testing_windows_build()) GTEST_SKIP() << "traces the POSIX build";
    TempFolder folder;
    if (run_program("strace", {"-o", folder / "probe", "true"}).status != 0)
        GTEST_SKIP() << "strace cannot run here";
    BoardConfig config;
    config.menu = "menus/FORUMS";
    write_board(folder, config, paged_door());
    ASSERT_EQ(mkdir((folder / "menus").c_str(), 0755), 0);
    write_bytes(folder / "menus/FORUMS", "old plain menu");
    RunOptions options = in_folder(folder.path);
    // The leak checker stops the world with ptrace, which a traced process cannot.
    const char* asan = std::getenv("ASAN_OPTIONS");
    options.environment = {"ASAN_OPTIONS=" + std::string(asan != nullptr ? asan : "") +
                           ":detect_leaks=0"};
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
        auto renamed = std::find_if(calls.begin(), calls.end(), [&](const TracedCall& call) {
            return is_rename(call) && call.file == menu && call.result == 0;
        });
        ASSERT_NE(renamed, calls.end()) << "no rename onto the menu";
        const std::string made = renamed->args[0];
        EXPECT_EQ(folder_of(made), folder_of(menu)) << made << " is not beside the menu";
        auto created = std::find_if(
            std::make_reverse_iterator(renamed), calls.rend(),
            [&](const TracedCall& call) { return is_open(call) && call.file == made; });
        ASSERT_NE(created, calls.rend()) << "no open of " << made;
        ASSERT_GE(created->result, 0);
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
        EXPECT_TRUE(std::none_of(
            last_flush.base(), renamed,
            [&](const TracedCall& call) { return is_write(call) && call.file == made; }))
            << made << " is written after its flush";
        EXPECT_TRUE(std::any_of(renamed + 1, calls.end(), [&](const TracedCall& call) {
            return is_flush(call) && call.file == folder_of(menu) && call.result == 0;
        })) << "the folder is not flushed after the rename";
    }
}

TEST(Durability, AFailedCommitFlushesTheFolderOnceTheOldMenusAreBack) {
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
    for (const Case& c : cases) {
        TempFolder folder;
        BoardConfig config;
        config.menu = "menus/FORUMS";
        write_board(folder, config, paged_door());
        ASSERT_EQ(mkdir((folder / "menus").c_str(), 0755), 0);
        write_bytes(folder / "menus/FORUMS", "old plain menu");
        write_bytes(folder / "menus/FORUMSG", "old colour menu");
        RunOptions options = in_folder(folder.path);
        // The leak checker stops the world with ptrace, which a traced process cannot.
        const char* asan = std::getenv("ASAN_OPTIONS");
        options.environment = {"ASAN_OPTIONS=" + std::string(asan != nullptr ? asan : "") +
                               ":detect_leaks=0"};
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
            const bool in_menus = is_rename(call) ? folder_of(call.file) == menus
                                                  : call.file == menus;
            return call.result == 0 && in_menus &&
                   (is_rename(call) || call.name == "linkat" || call.name == "unlinkat");
        });
        ASSERT_NE(last_change, calls.rend()) << c.name;
        EXPECT_TRUE(std::any_of(last_change.base(), calls.end(),
                                [&](const TracedCall& call) {
                                    return is_flush(call) && call.file == menus && call.result == 0;
                                }))
            << c.name << ": the folder is not flushed after the old menus are put back";
    }
}

TEST(Concurrency, ReadersSeeTheOldMenuOrTheNewOneWhole) {
    // Two boards that give different menus take turns at the same menu path while a
    // reader reads the files as fast as it can.
    TempFolder folder;
    BoardConfig config;
    write_board(folder, config, paged_door());
    write_bytes(folder / "A.CFG", read_bytes(folder / "QDX.CFG"));
    config.door_config = "VPDAT.B";
    config.forum_file = "FORUM.B";
    config.title = "Other";
    write_bytes(folder / "B.CFG", configuration_text(config));
    DoorPlan other = paged_door();
    other.forums.resize(30);
    write_bytes(folder / "VPDAT.B", build_door_config(other));
    write_bytes(folder / "FORUM.B", build_forum_file(other));

    std::string menus[2][2];  // [board][plain, colour]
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
                if (seen != menus[0][v] && seen != menus[1][v]) ++torn;
                ++reads;
            }
        }
    });
    constexpr int rewrites = 60;
    int failures = 0;
    for (int run = 0; run < rewrites; ++run)
        if (run_program(qdx_program(), {run % 2 == 0 ? "A.CFG" : "B.CFG"}, in_folder(folder.path))
                .status != 0)
            ++failures;
    done = true;
    reader.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(torn.load(), 0) << "of " << reads.load() << " reads";
    EXPECT_GT(reads.load(), rewrites);
}

TEST(Concurrency, WindowsBuildWritesTheSameMenusAsTheNativeOne) {
    if (!testing_windows_build()) GTEST_SKIP() << "for the Windows build";
    for (const char* layout : {"Boxed", "Compact"}) {
        TempFolder native, windows;
        BoardConfig config;
        config.layout = layout;
        config.header = "HEADER";
        for (const TempFolder* folder : {&native, &windows}) {
            write_board(*folder, config, paged_door());
            write_bytes(*folder / "HEADER", "\x1B[1;33mHello\nthere\r\n\x1A");
            write_bytes(*folder / "HEADERG", "@X0EHello\r\n");
        }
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

TEST(Concurrency, DoorFilesHeldOpenForWritingByTheDoor) {
    // The door may hold its files open for writing, with a lock, while qdx reads them.
    TempFolder folder;
    write_board(folder, {}, paged_door());
    int held[2];
    const char* names[2] = {"VPDAT.CNF", "FORUM.DAT"};
    for (int i = 0; i < 2; ++i) {
        held[i] = open((folder / names[i]).c_str(), O_RDWR);
        ASSERT_GE(held[i], 0);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        ASSERT_EQ(fcntl(held[i], F_SETLK, &lock), 0);
    }
    RunResult result = run_qdx(folder);
    for (int fd : held) close(fd);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, complete_run_output("FORUMS"));
}

}  // namespace
