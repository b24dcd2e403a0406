// Menu files as qdx leaves them on disk: header copies, replacement, failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/fs.h>
#include <sys/mount.h>
#endif

#include "menu/menu_sink.hpp"
#include "support/board.hpp"
#include "support/golden.hpp"

namespace {

// The fields not set here keep BoardConfig's defaults, so a test changes just what it names.
BoardConfig with_layout(const std::string& layout) {
    BoardConfig config;
    config.layout = layout;
    return config;
}

// The names a folder listing expects besides the menus. The listings are compared whole, so a
// temporary file that qdx left behind would show as one name too many.
const std::vector<std::string> board_files = {"FORUM.DAT", "QDX.CFG", "VPDAT.CNF"};

// Builds the expected side of a folder listing. The result is sorted, so callers may give names in
// any order; a name given twice stays twice and would fail the comparison.
std::vector<std::string> plus(std::vector<std::string> names, std::vector<std::string> more) {
    names.insert(names.end(), more.begin(), more.end());
    std::sort(names.begin(), names.end());
    return names;
}

// Permission bits along with set-id and sticky bits. A path that cannot be examined gives 0, which
// matches neither mode the tests expect.
mode_t mode_of(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// A header of exactly 100 bytes: a lone line feed stays as it is, and it ends in Ctrl-Z.
const std::string header_bytes = [] {
    std::string bytes = "\x1B[1;33mWelcome\nto the board\r\n\xC9\xCD\xBB";
    // The text above is 32 bytes long, so 67 dots bring it to 99 and the Ctrl-Z makes 100.
    bytes.resize(99, '.');
    return bytes + "\x1A";
}();
const std::string colour_header_bytes = "@X0EColour header\r\n";

// Both header files exist in both rows, so the first bytes of the colour menu show which one was
// chosen: HEADERG for Boxed, HEADER again for Compact.
TEST(MenuFile, HeaderOpensEachMenu) {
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
        // Comparing the whole file also shows that nothing is put between header and menu, and
        // that the Ctrl-Z ending the header does not stop the copy.
        EXPECT_EQ(read_bytes(folder / "FORUMS"), header_bytes + golden_bytes(c.golden)) << c.layout;
        EXPECT_EQ(read_bytes(folder / "FORUMSG"),
                  c.colour_header + golden_bytes(std::string(c.golden) + "-colour"))
            << c.layout;
    }
}

TEST(MenuFile, HeadersLargerThanTheRunsBufferAreCopiedWhole) {
    // A header goes through the run's one buffer a buffer's worth at a time, with the menu
    // after it: one that fills it exactly, and one that fills it twice and a little.
    const auto header_of = [](std::size_t size, unsigned seed) {
        std::string bytes(size, '\0');
        // The bytes run 1, 132, 12 and so on for seed 1 and repeat only after 251. A block that is
        // dropped, doubled or moved therefore shows as a mismatch unless the shift is a multiple
        // of 251.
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
    // Comparing inside EXPECT_TRUE keeps a failure from printing two long binary strings.
    EXPECT_TRUE(read_bytes(folder / "FORUMS") == plain + golden_bytes("boxed-three-forums"));
    EXPECT_TRUE(read_bytes(folder / "FORUMSG") ==
                colour + golden_bytes("boxed-three-forums-colour"));
}

TEST(MenuFile, UnreadableHeaderLeavesOnlyTheMenu) {
    // Two ways to fail: MISSING cannot be opened, while "." is the board's folder itself, which a
    // POSIX host opens for reading but refuses to read. Neither may stop the run or leave bytes
    // ahead of the menu.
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

TEST(MenuFile, NoNetworksLeaveExactlyTheHeader) {
    TempFolder folder;
    BoardConfig config;
    config.header = "HEADER";
    DoorPlan door;
    // The forums point at network 0, but the plan lists no networks, so the menu text is empty and
    // the header is all there is to write.
    door.forums = numbered_forums(2, 0);
    write_board(folder, config, door);
    write_bytes(folder / "HEADER", header_bytes);
    RunResult result = run_qdx(folder);
    ASSERT_EQ(result.status, 0);
    EXPECT_EQ(read_bytes(folder / "FORUMS"), header_bytes);
    EXPECT_EQ(read_bytes(folder / "FORUMSG"), "");  // HEADERG is missing
}

TEST(MenuFile, ReplacesAnOldMenuWholeAndLeavesNothingBehind) {
    TempFolder folder;
    write_board(folder, {}, three_forums());
    // A new menu shorter than 5000 bytes, written over the old file without cutting it, would
    // leave a tail of "o" behind it.
    write_bytes(folder / "FORUMS", std::string(5000, 'o'));
    write_bytes(folder / "FORUMSG", std::string(5000, 'o'));
    ASSERT_TRUE(ended_well(run_qdx(folder)));
    EXPECT_EQ(read_bytes(folder / "FORUMS"), golden_bytes("boxed-three-forums"));
    EXPECT_EQ(read_bytes(folder / "FORUMSG"), golden_bytes("boxed-three-forums-colour"));
    EXPECT_EQ(folder_names(folder.path), plus(board_files, {"FORUMS", "FORUMSG"}));
}

// Status 3 goes with a menu that cannot be opened, 255 with one that opens but fails on writing.
// The plain menu fails first in each row, so the output never gets as far as naming the colour
// menu.
TEST(MenuFile, MenuPathThatTakesNoFile) {
    struct Case {
        const char* menu;
        bool posix_only;    // names what only a POSIX host has
        bool unprivileged;  // holds only for a user who is not root
        int status;
        const char* message;  // after the "Writing to" line
    };
    const Case cases[] = {
        {"NOWHERE/FORUMS", false, false, 3, "\nUnable to open NOWHERE/FORUMS for writing.\n"},
        {"/proc/qdx-menu", true, false, 3,  // /proc takes no new files, whoever asks
         "\nUnable to open /proc/qdx-menu for writing.\n"},
        {"locked/FORUMS", false, true, 3, "\nUnable to open locked/FORUMS for writing.\n"},
        {"/dev/full", true, false, 255, "\nError writing /dev/full.\n"},  // written in place
    };
    std::string skipped;  // the rows that cannot run here, and why
    for (const Case& c : cases) {
        if (c.posix_only && testing_windows_build()) continue;  // no such path to name
        if (c.unprivileged && geteuid() == 0) {
            skipped += std::string(skipped.empty() ? "" : "; ") + c.menu +
                       ": root may write any folder";
            continue;
        }
        TempFolder folder;
        BoardConfig config;
        config.menu = c.menu;
        write_board(folder, config, three_forums());
        // Made for each row, though only one writes to it, so that the listings below can expect
        // the same names throughout. Mode 0555 has no write bit, which is what refuses a new file
        // there.
        ASSERT_EQ(mkdir((folder / "locked").c_str(), 0555), 0);
        RunResult result = run_qdx(folder);
        EXPECT_EQ(result.status, c.status) << c.menu;
        EXPECT_EQ(result.output, banner_text() + "\nWriting to " + c.menu + "\n" + c.message)
            << c.menu;
        EXPECT_EQ(folder_names(folder.path), plus(board_files, {"locked"})) << c.menu;
        EXPECT_EQ(folder_names(folder / "locked"), std::vector<std::string>{}) << c.menu;
    }
    // GTEST_SKIP returns from the test, so it waits until the loop is done; called inside, it
    // would drop the rows still to come.
    if (!skipped.empty()) GTEST_SKIP() << "rows not run: " << skipped;
}

// The two "Writing to" lines show that qdx reaches the colour menu after the plain one. The old
// plain menu survives only if the new one is held back until the colour file has been opened too.
TEST(MenuFile, FolderAtTheColourPathKeepsTheOldPlainMenu) {
    TempFolder folder;
    write_board(folder, {}, three_forums());
    write_bytes(folder / "FORUMS", "old plain menu");
    ASSERT_EQ(mkdir((folder / "FORUMSG").c_str(), 0755), 0);
    RunResult result = run_qdx(folder);
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.output, banner_text() + "\nWriting to FORUMS\n\nWriting to FORUMSG\n"
                                             "\nUnable to open FORUMSG for writing.\n");
    EXPECT_EQ(read_bytes(folder / "FORUMS"), "old plain menu");
    EXPECT_EQ(folder_names(folder.path), plus(board_files, {"FORUMS", "FORUMSG"}));
    EXPECT_EQ(folder_names(folder / "FORUMSG"), std::vector<std::string>{});
}

// Each row stops a write at a chosen byte through a file-size limit. Whichever menu fails, both
// old ones must stay, so even a plain menu written whole may not be put in place before the colour
// one is complete.
TEST(MenuFile, FailedWriteKeepsTheOldMenu) {
    if (testing_windows_build()) GTEST_SKIP() << "a file-size limit is a POSIX resource limit";
    // Taken from the golden file so that the limits follow it: one byte less fails on the plain
    // menu's last byte, while the exact size lets the plain menu through and stops the longer
    // colour one.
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
            // Written before the run, so the limit of 1000 does not touch this file of 5000 bytes;
            // it is met when qdx copies the header into the menu.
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
        // qdx names the colour menu only once the plain one is written. The fourth row thus
        // expects both "Writing to" lines and then the error for FORUMSG; the others expect one
        // line and the error for FORUMS.
        if (c.plain_written) expected += "\nWriting to FORUMSG\n";
        expected += "\nError writing " + std::string(c.failing) + ".\n";
        EXPECT_EQ(result.output, expected) << c.name;
        EXPECT_EQ(read_bytes(folder / "FORUMS"), "old plain menu") << c.name;
        EXPECT_EQ(read_bytes(folder / "FORUMSG"), "old colour menu") << c.name;
        std::vector<std::string> left = plus(board_files, {"FORUMS", "FORUMSG"});
        if (c.header_size > 0) left = plus(left, {"HEADER"});
        EXPECT_EQ(folder_names(folder.path), left) << c.name;
    }
}

// Renaming a new file onto the link's own path would replace the link and leave real/MENU old. The
// links must be resolved first and the new files put where they lead.
TEST(MenuFile, SymbolicLinkKeepsPointingAtTheNewMenu) {
    if (testing_windows_build()) GTEST_SKIP() << "symbolic links are POSIX ones here";
    TempFolder folder;
    write_board(folder, {}, three_forums());
    ASSERT_EQ(mkdir((folder / "real").c_str(), 0755), 0);
    write_bytes(folder / "real/MENU", "old menu");
    ASSERT_EQ(symlink("real/MENU", (folder / "FORUMS").c_str()), 0);
    ASSERT_EQ(symlink("real/NEW", (folder / "FORUMSG").c_str()), 0);  // dangling: made there
    ASSERT_TRUE(ended_well(run_qdx(folder)));
    char target[64] = {};
    // readlink adds no terminator. The zeroed array and the byte held back from its size leave one
    // in place for EXPECT_STREQ.
    ASSERT_GT(readlink((folder / "FORUMS").c_str(), target, sizeof target - 1), 0);
    EXPECT_STREQ(target, "real/MENU");
    EXPECT_EQ(read_bytes(folder / "real/MENU"), golden_bytes("boxed-three-forums"));
    EXPECT_EQ(read_bytes(folder / "real/NEW"), golden_bytes("boxed-three-forums-colour"));
    EXPECT_EQ(folder_names(folder / "real"), (std::vector<std::string>{"MENU", "NEW"}));
}

// Every name under `folder`, sub-folders' contents as "sub/NAME", links not followed.
std::vector<std::string> all_names(const std::string& folder) {
    std::vector<std::string> names;
    // lexically_relative works on the path's text alone, so a link is listed under its own name;
    // std::filesystem::relative would resolve it and give its target's name.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        names.push_back(entry.path().lexically_relative(folder).string());
    // Directory iteration has no set order, and the expected list from plus() is sorted.
    std::sort(names.begin(), names.end());
    return names;
}

// Gives an empty string when the path is missing or is no link, so a link that was replaced by a
// plain file fails the comparison with its target. The size returned is used because readlink adds
// no terminator.
std::string link_target(const std::string& path) {
    char target[256];
    ssize_t size = readlink(path.c_str(), target, sizeof target);
    return size < 0 ? std::string() : std::string(target, static_cast<std::size_t>(size));
}

TEST(MenuFile, SymbolicLinksAreFollowedFromTheirOwnFolder) {
    if (testing_windows_build()) GTEST_SKIP() << "symbolic links are POSIX ones here";
    struct Link {
        const char* at;
        const char* target;
    };
    struct Case {
        const char* name;
        const char* menu;  // the configured menu path
        std::vector<Link> links;
        // In the first row FORUMS leads to links/NEXT, whose target MENU counts from links/,
        // giving links/MENU. Counted from the board's folder it would be the decoy.
        const char* replaced;           // the file the plain menu's links finally name
        std::vector<std::string> left;  // everything in the board's folder afterwards
    };
    // A link resolved from the working folder instead of its own would land on the
    // decoy MENU there.
    const Case cases[] = {
        {"a chain of two links",
         "FORUMS",
         {{"FORUMS", "links/NEXT"}, {"links/NEXT", "MENU"}},
         "links/MENU",
         {"FORUMS", "FORUMSG", "MENU", "links", "links/MENU", "links/NEXT"}},
        {"a relative link in a sub-folder",
         "links/FORUMS",
         {{"links/FORUMS", "MENU"}},
         "links/MENU",
         {"MENU", "links", "links/FORUMS", "links/FORUMSG", "links/MENU"}},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        BoardConfig config;
        config.menu = c.menu;
        write_board(folder, config, three_forums());
        // The folder has to exist before the old menu and the links are written into it.
        ASSERT_EQ(mkdir((folder / "links").c_str(), 0755), 0);
        write_bytes(folder / "MENU", "decoy");
        write_bytes(folder / c.replaced, "old menu");
        for (const Link& link : c.links)
            ASSERT_EQ(symlink(link.target, (folder / link.at).c_str()), 0);
        RunResult result = run_qdx(folder);
        ASSERT_EQ(result.status, 0) << c.name;
        EXPECT_EQ(result.output, complete_run_output(c.menu)) << c.name;
        for (const Link& link : c.links)
            EXPECT_EQ(link_target(folder / link.at), link.target) << c.name << ", " << link.at;
        EXPECT_EQ(read_bytes(folder / c.replaced), golden_bytes("boxed-three-forums")) << c.name;
        // The colour path is the configured path with "G" added, not the link's target with "G":
        // the first row expects FORUMSG beside the link, and no links/MENUG.
        EXPECT_EQ(read_bytes(folder / (std::string(c.menu) + "G")),
                  golden_bytes("boxed-three-forums-colour"))
            << c.name;
        EXPECT_EQ(read_bytes(folder / "MENU"), "decoy") << c.name;
        EXPECT_EQ(all_names(folder.path), plus(board_files, c.left)) << c.name;
    }
}

// Makes renaming a file onto `path` fail while it lives: the file is marked immutable,
// or, where that cannot be done, another file is mounted over it. `how` stays empty
// where neither can be done.
struct PinnedFile {
    std::string path;
    // Either "immutable", "mount" or empty. The destructor goes by it to undo just what was done.
    std::string how;
    PinnedFile(const std::string& pinned, const std::string& cover);
    ~PinnedFile();
    // A copy would undo the pin when it died, while the original was still relied on.
    PinnedFile(const PinnedFile&) = delete;
    PinnedFile& operator=(const PinnedFile&) = delete;
};

#ifdef __linux__
// Reads the file's flags, changes the one bit and writes them back, so other attributes are kept.
// Opening for reading is enough for this and is needed to clear the flag, since an immutable file
// cannot be opened for writing.
bool set_immutable(const std::string& path, bool on) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    // When the flags could not be read, nothing is written back, as that would clear the
    // attributes the file has.
    done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    close(fd);
    return done;
}

// Immutability is tried first. The bind mount stands in where the flag is refused, as renaming
// onto a mount point fails too; `cover` must then exist for as long as the pin does.
PinnedFile::PinnedFile(const std::string& pinned, const std::string& cover) : path(pinned) {
    if (set_immutable(path, true)) how = "immutable";
    else if (mount(cover.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) == 0) how = "mount";
}

// Without this the file could not be deleted afterwards. MNT_DETACH takes the mount away even if
// something still has it open.
PinnedFile::~PinnedFile() {
    if (how == "immutable") set_immutable(path, false);
    if (how == "mount") umount2(path.c_str(), MNT_DETACH);
}
#else
// Leaves `how` empty, which makes the test skip.
PinnedFile::PinnedFile(const std::string& pinned, const std::string&) : path(pinned) {}
PinnedFile::~PinnedFile() {}
#endif

TEST(MenuFile, FailingToPutTheNewMenuInPlaceKeepsTheOldOne) {
    if (testing_windows_build()) GTEST_SKIP() << "pins a file the POSIX way";
    struct Case {
        const char* pinned;  // the menu that cannot be replaced
        const char* output;  // what qdx says after its banner
    };
    // Both new menus are made before either is put in place: a plain menu that cannot be
    // replaced keeps the old colour menu too; only the second rename can leave a mixed pair.
    const Case cases[] = {
        {"FORUMS", "\nWriting to FORUMS\n\nWriting to FORUMSG\n\nError writing FORUMS.\n"},
        {"FORUMSG", "\nWriting to FORUMS\n\nWriting to FORUMSG\n\nError writing FORUMSG.\n"},
    };
    for (const Case& c : cases) {
        TempFolder folder, elsewhere;
        write_board(folder, {}, three_forums());
        // The same bytes go into both menus and the cover, so reading the pinned path gives this
        // text whether the file itself or the mount over it answers.
        const std::string old_menu = std::string("old ") + c.pinned;
        for (const char* menu : {"FORUMS", "FORUMSG"}) write_bytes(folder / menu, old_menu);
        write_bytes(elsewhere / "COVER", old_menu);
        // Made after the old menus are written, as an immutable file takes no more writes.
        // Declared after both folders, it is destroyed before them and has released the file by
        // the time they go.
        PinnedFile pin(folder / c.pinned, elsewhere / "COVER");
        if (pin.how.empty()) GTEST_SKIP() << "cannot make a file immutable or mount over it here";
        RunResult result = run_qdx(folder);
        EXPECT_EQ(result.status, 255) << c.pinned << ", " << pin.how;
        EXPECT_EQ(result.output, banner_text() + c.output) << c.pinned << ", " << pin.how;
        EXPECT_EQ(read_bytes(folder / c.pinned), old_menu) << c.pinned << ", " << pin.how;
        // With FORUMSG pinned, the plain menu has already been replaced when the second rename
        // fails, so the other menu is checked only in this row.
        if (std::string(c.pinned) == "FORUMS") {
            EXPECT_EQ(read_bytes(folder / "FORUMSG"), old_menu)
                << "the colour menu was replaced alone";
        }
        EXPECT_EQ(folder_names(folder.path), plus(board_files, {"FORUMS", "FORUMSG"}))
            << c.pinned << ", " << pin.how;
    }
}

TEST(MenuFile, NewMenuTakesTheUmaskAndAReplacedOneKeepsItsMode) {
    if (testing_windows_build()) GTEST_SKIP() << "modes and the umask are POSIX";
    TempFolder folder;
    write_board(folder, {}, three_forums());
    write_bytes(folder / "FORUMS", "old");
    // chmod sets the mode exactly, whatever the umask of the test itself. 0604 lets others read,
    // which a umask of 027 would take away, leaving 0600, so a replacement merely created with the
    // old mode would be noticed.
    ASSERT_EQ(chmod((folder / "FORUMS").c_str(), 0604), 0);
    RunOptions options;
    options.umask = 027;
    ASSERT_EQ(run_qdx(folder, options).status, 0);
    EXPECT_EQ(mode_of(folder / "FORUMS"), 0604u);   // replaced: its own mode
    EXPECT_EQ(mode_of(folder / "FORUMSG"), 0640u);  // new: 0666 less the umask
}

}  // namespace
