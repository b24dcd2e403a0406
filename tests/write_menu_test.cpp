// The menu file writer, as qdx leaves its files: the header's bytes copied whole at the
// front of each menu (or left out when it is missing, not a regular file or may not be
// read), then the menu text, and a write that fails anywhere leaves both old menus.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "menu/menu_sink.hpp"
#include "support/board.hpp"
#include "support/faults.hpp"
#include "support/golden.hpp"
#include "support/replaced_menus.hpp"
#include "support/watched_run.hpp"

namespace {

BoardConfig with_layout(const std::string& layout) {
    BoardConfig config;
    config.layout = layout;
    return config;
}

// A header of exactly 100 bytes: a lone line feed stays as it is, and it ends in Ctrl-Z.
const std::string header_bytes = [] {
    std::string bytes = "\x1B[1;33mWelcome\nto the board\r\n\xC9\xCD\xBB";
    bytes.resize(99, '.');
    return bytes + "\x1A";
}();

const std::string colour_header_bytes = "@X0EColour header\r\n";

TEST(WriteMenu, HeaderOpensEachMenu) {
    struct Case {
        const char* layout;
        const char* golden;
        std::string colour_header;  // what the colour menu starts with
    };
    const Case cases[] = {
        {"Boxed", "boxed-three-forums", colour_header_bytes},  // the header path with "G"
        {"Compact", "compact-three-forums", header_bytes},     // the header path itself
    };
    for (const Case& c : cases) {
        TempFolder folder;
        BoardConfig config = with_layout(c.layout);
        config.header = "HEADER";
        write_board(folder, config, three_forums());
        write_bytes(folder / "HEADER", header_bytes);
        write_bytes(folder / "HEADERG", colour_header_bytes);
        RunResult result = run_qdx(folder);
        ASSERT_EQ(result.status, 0) << c.layout;
        EXPECT_EQ(result.output, complete_run_output("FORUMS")) << c.layout;
        ASSERT_EQ(header_bytes.size(), 100u);
        EXPECT_EQ(read_bytes(folder / "FORUMS"), header_bytes + golden_bytes(c.golden)) << c.layout;
        EXPECT_EQ(read_bytes(folder / "FORUMSG"),
                  c.colour_header + golden_bytes(std::string(c.golden) + "-colour"))
            << c.layout;
    }
}

TEST(WriteMenu, HeadersLargerThanTheRunsBufferAreCopiedWhole) {
    // A header goes through the run's one buffer a buffer's worth at a time, with the menu
    // after it: one that fills it exactly, and one that fills it twice and a little.
    const auto header_of = [](std::size_t size, unsigned seed) {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + seed) % 251);
        return bytes;
    };
    const std::string plain = header_of(run_buffer_size, 1);
    const std::string colour = header_of(2 * run_buffer_size + 7, 2);
    TempFolder folder;
    BoardConfig config = with_layout("Boxed");
    config.header = "HEADER";
    write_board(folder, config, three_forums());
    write_bytes(folder / "HEADER", plain);
    write_bytes(folder / "HEADERG", colour);
    RunResult result = run_qdx(folder);
    ASSERT_EQ(result.status, 0);
    EXPECT_TRUE(read_bytes(folder / "FORUMS") == plain + golden_bytes("boxed-three-forums"));
    EXPECT_TRUE(read_bytes(folder / "FORUMSG") ==
                colour + golden_bytes("boxed-three-forums-colour"));
}

TEST(WriteMenu, NoNetworksLeaveExactlyTheHeader) {
    TempFolder folder;
    BoardConfig config;
    config.header = "HEADER";
    DoorPlan door;
    door.forums = numbered_forums(2, 0);
    write_board(folder, config, door);
    write_bytes(folder / "HEADER", header_bytes);
    RunResult result = run_qdx(folder);
    ASSERT_EQ(result.status, 0);
    EXPECT_EQ(read_bytes(folder / "FORUMS"), header_bytes);
    EXPECT_EQ(read_bytes(folder / "FORUMSG"), "");  // HEADERG is missing
}

TEST(WriteMenu, UnreadableHeaderLeavesOnlyTheMenu) {
    for (const char* header : {"MISSING", "."}) {
        TempFolder folder;
        BoardConfig config;
        config.header = header;
        write_board(folder, config, three_forums());
        write_bytes(folder / "FORUMS", "what the file held before the run");
        RunResult result = run_qdx(folder);
        ASSERT_EQ(result.status, 0) << header;
        EXPECT_EQ(read_bytes(folder / "FORUMS"), golden_bytes("boxed-three-forums")) << header;
        EXPECT_EQ(read_bytes(folder / "FORUMSG"), golden_bytes("boxed-three-forums-colour"))
            << header;
    }
}

TEST(WriteMenu, HeaderThatIsNotARegularFileIsLeftOut) {
    if (testing_windows_build()) GTEST_SKIP() << "devices and FIFOs are POSIX ones here";
    // Under a limit of memory far below what /dev/zero would fill; a FIFO with no writer
    // is not waited for.
    for (const char* header : {"/dev/zero", "PIPE"}) {
        TempFolder folder;
        BoardConfig config;
        config.header = header;
        write_board(folder, config, three_forums());
        ASSERT_EQ(mkfifo((folder / "PIPE").c_str(), 0644), 0);
        Limits limits;
        if (!under_sanitizer) limits.memory = 256LL << 20;
        Child child = start_qdx(folder.path, limits);
        RunResult result = finish(child);
        EXPECT_EQ(result.status, 0) << header;
        EXPECT_EQ(result.output, complete_run_output("FORUMS")) << header;
        EXPECT_EQ(result.errors, "") << header;
        EXPECT_EQ(read_bytes(folder / "FORUMS"), golden_bytes("boxed-three-forums")) << header;
        EXPECT_EQ(read_bytes(folder / "FORUMSG"), golden_bytes("boxed-three-forums-colour"))
            << header;
    }
}

TEST(WriteMenu, AHeaderThatCannotBeReadIsLeftOutOnlyWhenMissingOrRefused) {
    const std::string why = strace_unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    BoardConfig config;
    config.header = "HEADER.BBS";
    config.layout = "Compact";  // both menus take the one header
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

TEST(WriteMenu, FailedWriteKeepsTheOldMenu) {
    if (testing_windows_build()) GTEST_SKIP() << "a file-size limit is a POSIX resource limit";
    const std::size_t plain_size = golden_bytes("boxed-three-forums").size();
    DoorPlan no_networks;
    no_networks.forums = numbered_forums(3, 0);
    struct Case {
        const char* name;
        long long limit;          // bytes any file may grow to
        const char* failing;      // the menu whose write fails
        bool plain_written;       // the plain menu was written whole (and then not put in place)
        std::size_t header_size;  // bytes of a header file; 0 for none
        const DoorPlan* door = nullptr;  // three forums when none is given
    };
    const Case cases[] = {
        {"plain menu, at its start", 0, "FORUMS", false, 0},
        {"plain menu, part way", 200, "FORUMS", false, 0},
        {"plain menu, its last byte", static_cast<long long>(plain_size) - 1, "FORUMS", false, 0},
        {"colour menu, part way", static_cast<long long>(plain_size), "FORUMSG", true, 0},
        // With no networks the header is all a menu holds: its copy fails on its own.
        {"header of a board with no networks, part way", 1000, "FORUMS", false, 5000, &no_networks},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        BoardConfig config;
        if (c.header_size > 0) {
            config.header = "HEADER";
            write_bytes(folder / "HEADER", std::string(c.header_size, 'h'));
        }
        write_board(folder, config, c.door != nullptr ? *c.door : three_forums());
        write_bytes(folder / "FORUMS", "old plain menu");
        write_bytes(folder / "FORUMSG", "old colour menu");
        RunOptions options;
        options.file_size_limit = c.limit;
        RunResult result = run_qdx(folder, options);
        EXPECT_EQ(result.status, 255) << c.name;
        std::string expected = banner_text() + "\nWriting to FORUMS\n";
        if (c.plain_written) expected += "\nWriting to FORUMSG\n";
        expected += "\nError writing " + std::string(c.failing) + ".\n";
        EXPECT_EQ(result.output, expected) << c.name;
        EXPECT_EQ(read_bytes(folder / "FORUMS"), "old plain menu") << c.name;
        EXPECT_EQ(read_bytes(folder / "FORUMSG"), "old colour menu") << c.name;
        std::vector<std::string> left = plus(board_names, {"FORUMS", "FORUMSG"});
        if (c.header_size > 0) left = plus(left, {"HEADER"});
        EXPECT_EQ(folder_names(folder.path), left) << c.name;
    }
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

TEST(WriteMenu, WriteFailingAnywhereKeepsBothOldMenus) {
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
        EXPECT_EQ(folder_names(board.folder.path),
                  plus(board_names, {"FORUMS", "FORUMSG", "HEADER", "HEADERG"}))
            << "limit " << limit;
    }
}

}  // namespace
