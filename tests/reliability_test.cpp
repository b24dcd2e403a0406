// Faults swept across a run, and other programs using the files while qdx runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "board.hpp"

namespace {

const std::vector<std::string> board_files = {"FORUM.DAT", "HEADER", "HEADERG", "QDX.CFG",
                                              "VPDAT.CNF"};

std::vector<std::string> with(std::vector<std::string> names, const std::vector<std::string>& more) {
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
    std::string plain;   // the menus a whole run writes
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
    for (std::size_t at = 150; at < plain_size; at += 61) limits.push_back(at);  // rows, the page break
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
            ASSERT_EQ(result.output, banner_text() + cut.message) << cut.file << " cut at " << length;
        }
        write_bytes(folder / cut.file, *cut.whole);
        EXPECT_EQ(read_bytes(folder / "FORUMS"), "old plain menu") << cut.file;
        EXPECT_FALSE(exists(folder / "FORUMSG")) << cut.file;
    }
    EXPECT_EQ(run_qdx(folder).status, 0);
}

TEST(FaultSweep, PipeAtTheMenuPathIsWrittenInPlace) {
    if (testing_windows_build()) GTEST_SKIP() << "a named pipe is a POSIX one here";
    // What is not a regular file cannot be replaced: the menu goes into it as it stands.
    TempFolder folder;
    write_board(folder, {}, paged_door());
    ASSERT_EQ(mkfifo((folder / "FORUMS").c_str(), 0644), 0);
    std::string through_pipe;
    std::thread reader([&] { through_pipe = read_bytes(folder / "FORUMS"); });
    RunResult result = run_qdx(folder);
    reader.join();
    EXPECT_EQ(result.status, 0);
    struct stat info;
    ASSERT_EQ(lstat((folder / "FORUMS").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    TempFolder plain_file;
    write_board(plain_file, {}, paged_door());
    ASSERT_EQ(run_qdx(plain_file).status, 0);
    EXPECT_EQ(through_pipe, read_bytes(plain_file / "FORUMS"));
    EXPECT_EQ(folder_names(folder.path),
              (std::vector<std::string>{"FORUM.DAT", "FORUMS", "FORUMSG", "QDX.CFG", "VPDAT.CNF"}));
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
        ASSERT_EQ(run_program(qdx_program(), {b == 0 ? "A.CFG" : "B.CFG"}, in_folder(folder.path)).status, 0);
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
        EXPECT_EQ(theirs.status, 0) << layout;
        EXPECT_EQ(theirs.output, ours.output) << layout;
        for (const char* menu : {"FORUMS", "FORUMSG"})
            EXPECT_EQ(read_bytes(windows / menu), read_bytes(native / menu)) << layout << " " << menu;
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
        struct flock lock{};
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
