// The replacement's refusals: the paths it will not write, each refused before anything
// is made, in the words that check reports from the same function (replace_refusal). A
// menu path that names an input or an earlier file, a folder in the way, a folder that
// takes no new file (devices, the kernel's own, one the run may not write), a pipe nobody
// reads, another user's menu or link in a folder everyone may write, and a menu whose
// owner the run cannot keep.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "replace/replacement.hpp"
#include "support/board.hpp"
#include "support/golden.hpp"
#include "support/replaced_menus.hpp"

namespace {

// Each row builds a board whose plain or colour menu path leads to one of its own inputs, by
// spelling, link or letter case. The run must end with status 3, name the path and the input, and
// leave the folder as it was.
TEST(ReplacementRefusals, MenuPathNamingAnInputIsRefused) {
    struct Case {
        const char* name;
        bool posix_only;
        bool windows_only;
        // The leading "@" is swapped for the folder's path at run time, because the temporary
        // folder is not known when the table is written.
        const char* menu;  // the menu path; "@" stands for the board's folder
        const char* forum_file;
        const char* header;
        const char* refused_path;  // the path refused: the menu or its "G" variant
        const char* input;         // the input it names, as the configuration spells it
    };
    // The colour menu is the menu path with a G added, and the colour header is formed from the
    // header in the same way. So menu FORUMS collides with a forum file FORUMSG, header HDR makes
    // HDRG an input as well, and menu HDR meets the header HDRG only at its colour name.
    const Case cases[] = {
        {"the configuration", false, false, "QDX.CFG", "FORUM.DAT", "", "QDX.CFG", "QDX.CFG"},
        {"the door file through ..", false, false, "sub/../VPDAT.CNF", "FORUM.DAT", "",
         "sub/../VPDAT.CNF", "VPDAT.CNF"},
        {"the forum file, absolute", false, false, "@/FORUM.DAT", "FORUM.DAT", "", "@/FORUM.DAT",
         "FORUM.DAT"},
        {"a symbolic link to the door file", true, false, "TOCNF", "FORUM.DAT", "", "TOCNF",
         "VPDAT.CNF"},
        {"a hard link to the forum file", true, false, "HARD", "FORUM.DAT", "", "HARD",
         "FORUM.DAT"},
        {"the forum file ending in G", false, false, "FORUMS", "FORUMSG", "", "FORUMSG", "FORUMSG"},
        {"the header as the plain menu", false, false, "HDR", "FORUM.DAT", "HDR", "HDR", "HDR"},
        {"the colour header as the plain menu", false, false, "HDRG", "FORUM.DAT", "HDR", "HDRG",
         "HDRG"},
        {"the plain header as the colour menu", false, false, "HDR", "FORUM.DAT", "HDRG", "HDRG",
         "HDRG"},
        {"another letter case", false, true, "vpdat.cnf", "FORUM.DAT", "", "vpdat.cnf",
         "VPDAT.CNF"},
    };
    for (const Case& c : cases) {
        if (c.posix_only && testing_windows_build()) continue;
        if (c.windows_only && !testing_windows_build()) continue;
        TempFolder folder;
        BoardConfig config;
        std::string menu = c.menu;
        // Cuts the "@" and keeps the slash: "@/FORUM.DAT" becomes the folder's path followed by
        // "/FORUM.DAT". The refused path is treated the same way, as the run repeats the spelling
        // it was given.
        if (menu.front() == '@') menu = folder.path + menu.substr(1);
        std::string refused_path = c.refused_path;
        if (refused_path.front() == '@') refused_path = folder.path + refused_path.substr(1);
        config.menu = menu;
        config.forum_file = c.forum_file;
        config.header = c.header;
        write_board(folder, config, three_forums());
        // Writes the forum file under the row's own name, which matters for the row that calls it
        // FORUMSG.
        write_bytes(folder / c.forum_file, build_forum_file(three_forums()));
        // Has to exist for sub/../VPDAT.CNF to lead anywhere: POSIX looks sub up before it goes
        // back out of it.
        ASSERT_EQ(mkdir((folder / "sub").c_str(), 0755), 0);
        write_bytes(folder / "HDR", "header\r\n");
        write_bytes(folder / "HDRG", "colour header\r\n");
        // An old menu that must outlive the refusal. In the row where only FORUMSG is an input,
        // FORUMS itself could be written, and its unchanged bytes show that the pair is refused as
        // a whole.
        write_bytes(folder / "FORUMS", "old plain menu");
        if (!testing_windows_build()) {
            // The links are made in every row on a POSIX host, though just two rows use them, so
            // that all rows start from the same folder.
            ASSERT_EQ(symlink("VPDAT.CNF", (folder / "TOCNF").c_str()), 0);
            ASSERT_EQ(link((folder / "FORUM.DAT").c_str(), (folder / "HARD").c_str()), 0);
        }
        const auto before = folder_contents(folder.path);
        RunResult result = run_qdx(folder);
        EXPECT_EQ(result.status, 3) << c.name;
        std::string expected = banner_text() + "\nWriting to " + menu + "\n";
        // A path refused at the colour menu comes after both "Writing to" lines: FORUMS, then
        // FORUMSG. One refused at the plain menu has only the first.
        if (refused_path != menu) expected += "\nWriting to " + refused_path + "\n";
        EXPECT_EQ(result.output, expected + refused_line(refused_path)) << c.name;
        // The input is said as the configuration spells it, not as the menu path reached it: menu
        // TOCNF is reported as the same file as VPDAT.CNF.
        EXPECT_EQ(result.errors, "qdx: " + refused_path + ": the same file as the input " +
                                     c.input + "; nothing was written\n")
            << c.name;
        EXPECT_EQ(folder_contents(folder.path), before) << c.name;
    }
}

// When both names of a pair lead to one file, the second menu would overwrite the first, so both
// programs must refuse at the colour name. qdx ends with status 3 and convert with 1, but the
// reason after the path is the same.
TEST(ReplacementRefusals, OneFileNamedTwiceIsRefused) {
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
        // Both pairs are laid out before either program runs, so one snapshot of the folder serves
        // for both checks: qdx is given FORUMS, convert OUT.
        for (const char* plain : {"FORUMS", "OUT"}) {
            const std::string colour = folder / (std::string(plain) + "G");
            // In the dangling row the plain file is missing, so there is no file whose identity
            // could be compared. That the two names are one has to be found from where the link
            // leads.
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

TEST(ReplacementRefusals, MenuPathThatTakesNoFile) {
    struct Case {
        const char* menu;
        bool posix_only;    // names what only a POSIX host has
        bool unprivileged;  // holds only for a user who is not root
        int status;
        const char* message;           // after the "Writing to" line
        const char* errors = nullptr;  // standard error, where it is the same on every host
    };
    const Case cases[] = {
        {"NOWHERE/FORUMS", false, false, 3, "\nUnable to open NOWHERE/FORUMS for writing.\n",
         "qdx: NOWHERE/FORUMS: the folder NOWHERE does not exist\n"},
        {"/proc/qdx-menu", true, false, 3,  // /proc takes no new files, whoever asks
         "\nUnable to open /proc/qdx-menu for writing.\n"},
        {"locked/FORUMS", false, true, 3, "\nUnable to open locked/FORUMS for writing.\n",
         testing_windows_build() ? nullptr
                                 : "qdx: locked/FORUMS: Permission denied in the folder locked\n"},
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
        ASSERT_EQ(mkdir((folder / "locked").c_str(), 0555), 0);
        RunResult result = run_qdx(folder);
        EXPECT_EQ(result.status, c.status) << c.menu;
        EXPECT_EQ(result.output, banner_text() + "\nWriting to " + c.menu + "\n" + c.message)
            << c.menu;
        if (c.errors != nullptr) {
            EXPECT_EQ(result.errors, c.errors) << c.menu;
        }
        EXPECT_EQ(folder_names(folder.path), plus(board_names, {"locked"})) << c.menu;
        EXPECT_EQ(folder_names(folder / "locked"), std::vector<std::string>{}) << c.menu;
    }
    if (!skipped.empty()) GTEST_SKIP() << "rows not run: " << skipped;
}

// The colour menu cannot be put where a folder stands. The plain one could be, but writing it
// alone would leave a new menu beside no partner, so the old plain menu must stay.
TEST(ReplacementRefusals, FolderAtTheColourPathKeepsTheOldPlainMenu) {
    TempFolder folder;
    write_board(folder, {}, three_forums());
    write_bytes(folder / "FORUMS", "old plain menu");
    ASSERT_EQ(mkdir((folder / "FORUMSG").c_str(), 0755), 0);
    RunResult result = run_qdx(folder);
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.output, banner_text() + "\nWriting to FORUMS\n\nWriting to FORUMSG\n"
                                             "\nUnable to open FORUMSG for writing.\n");
    EXPECT_EQ(read_bytes(folder / "FORUMS"), "old plain menu");
    EXPECT_EQ(folder_names(folder.path), plus(board_names, {"FORUMS", "FORUMSG"}));
    // A rename or copy onto a folder can end up inside it; the folder must still be empty.
    EXPECT_EQ(folder_names(folder / "FORUMSG"), std::vector<std::string>{});
}

// The type of the file system mounted at `folder` itself, or empty when none is.
std::string mounted_type(const std::string& folder) {
    // Each line lists the mount's id, its parent, the device, the root and the mount point, then
    // options and a varying number of optional fields, and after a lone dash the type. From "25 30
    // 0:23 / /proc rw - proc proc rw" the answer for /proc is "proc".
    std::istringstream lines(read_bytes("/proc/self/mountinfo"));
    std::string type;  // the last mount there is the one seen
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string id, parent, device, root, point;
        words >> id >> parent >> device >> root >> point;
        // The type cannot be found by counting words, as the optional fields before the dash vary
        // in number.
        const std::size_t dash = line.find(" - ");
        // The mount point must equal the folder exactly, so a folder that merely lies inside a
        // mount gives an empty type.
        if (point != folder || dash == std::string::npos) continue;
        // Skips the three characters of " - ", so the next word read is the type. A later line for
        // the same point overwrites the earlier one.
        std::istringstream rest(line.substr(dash + 3));
        rest >> type;
    }
    return type;
}

// The folders of devices and of the kernel's own, each mounted as its file system, for the
// menu path "FOLDER/qdx-menu".
struct DeviceFolder {
    // Without a slash at the end: it is compared with the mount point as the kernel writes it, and
    // the menu's path is built by adding "/qdx-menu".
    const char* folder;
    const char* type;
};

constexpr DeviceFolder device_folders[] = {
    {"/dev", "devtmpfs"}, {"/dev/pts", "devpts"}, {"/proc", "proc"}, {"/sys", "sysfs"}};

// A menu path in any folder of devices is refused before anything is made, in qdx and
// in the check that check asks.
TEST(ReplacementRefusals, NoNewMenuIsMadeInAnyFolderOfDevices) {
    if (testing_windows_build()) GTEST_SKIP() << "devices are POSIX ones here";
    const std::string words = "its folder holds devices; no new file is made there";
    std::string skipped;
    for (const DeviceFolder& d : device_folders) {
        // A container may have something else mounted there, or nothing, and then the rule for
        // device folders need not apply. Such a folder is noted as not tried and the rest go on.
        if (mounted_type(d.folder) != d.type) {
            skipped += std::string(skipped.empty() ? "" : "; ") + d.folder + " is no " + d.type;
            continue;
        }
        const std::string menu = std::string(d.folder) + "/qdx-menu";
        // Asked directly for both names of the pair, as the run below stops at the plain menu and
        // so never shows the answer for the colour one.
        EXPECT_EQ(replace_refusal(menu), words) << menu;
        EXPECT_EQ(replace_refusal(menu + "G"), words) << menu;
        TempFolder folder;
        BoardConfig config;
        config.menu = menu;
        write_board(folder, config, three_forums());
        const Contents before = folder_contents(folder.path);
        RunResult result = run_qdx(folder);
        EXPECT_EQ(result.status, 3) << menu;
        EXPECT_EQ(result.output, banner_text() + "\nWriting to " + menu + "\n" + refused_line(menu))
            << menu;
        EXPECT_EQ(result.errors, "qdx: " + menu + ": " + words + "\n") << menu;
        // Looked for in the real system folder, which the comparison of the board's folder does
        // not cover.
        EXPECT_FALSE(exists(menu)) << menu;
        EXPECT_FALSE(exists(menu + "G")) << menu;
        EXPECT_EQ(folder_contents(folder.path), before) << menu;
    }
    if (!skipped.empty()) GTEST_SKIP() << "folders not tried: " << skipped;
}

TEST(ReplacementRefusals, NoNewFileIsMadeAmongDevices) {
    if (testing_windows_build()) GTEST_SKIP() << "devices are POSIX ones here";
    if (!dev_holds_devices()) GTEST_SKIP() << "/dev is not a devtmpfs here";
    // The menus this board should give, taken from a run elsewhere or built anew, serve as the
    // expected colour menu in the second block.
    const Menus made = new_menus();
    {
        // The plain menu is the device, written in place; its twin would be a new file in /dev.
        TempFolder folder;
        BoardConfig config;
        // The device itself is accepted, so the refusal falls on the second name, /dev/nullG. The
        // same rule that lets an existing device be written in place forbids a new file beside it.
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
        // Taken before the run and then given the one expected addition. FORUMS must therefore
        // still be a link to the device afterwards, not a plain file put in the link's place.
        Contents after = folder_contents(folder.path);
        RunResult result = run_qdx(folder);
        EXPECT_EQ(result.status, 0) << result.errors;
        EXPECT_EQ(result.output, complete_run_output("FORUMS"));
        after["FORUMSG"] = made.colour;
        EXPECT_EQ(folder_contents(folder.path), after);
    }
}

// The text a run says on standard error when it refuses `menu` for `reason`.
std::string refusal_said(const std::string& menu, const std::string& reason) {
    // Adds no words of its own about what was written: a reason that ends in "nothing was written"
    // has to bring them along.
    return "qdx: " + menu + ": " + reason + "\n";
}

// A plain open of a FIFO for writing blocks until somebody reads, so a run that just opened it
// would hang. The pipe has to be recognised first, and the plain menu, which could be written,
// must stay old as well.
TEST(ReplacementRefusals, APipeThatNobodyReadsIsRefusedBeforeAnythingIsWritten) {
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

TEST(ReplacementRefusals, ASharedFolderIsTrustedOnlyWithTheRunsOwnFiles) {
    if (testing_windows_build()) GTEST_SKIP() << "sticky folders and owners are POSIX ones";
    if (geteuid() != 0) GTEST_SKIP() << "needs root to plant another user's files";
    const std::string run = complete_run_output("FORUMS");
    struct Case {
        const char* name;
        bool links;                        // the menus are another user's links to root-only files
        std::vector<std::string> planted;  // another user's files named like leftovers
        int status;
        std::string output, errors;
        bool folder_owners = false;  // the folder and the links are that user's; each link
                                     // names a file of its own menu's name
    };
    const std::string link_refused =
        "a link that another user put in a folder everyone may write is not followed; nothing "
        "was written";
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
         ""},
        {"the folder owner's links at both menus' paths", true, {}, 0, run, "", true},
    };
    for (const Case& c : cases) {
        TempFolder folder, secret;
        write_board(folder, {}, three_forums());
        ASSERT_EQ(chmod(folder.path.c_str(), 01777), 0) << c.name;
        if (c.folder_owners) {
            ASSERT_EQ(chown(folder.path.c_str(), 65534, 65534), 0) << c.name;
        }
        write_bytes(secret / "shadow", "root's own");
        ASSERT_EQ(chmod((secret / "shadow").c_str(), 0600), 0);
        Contents before = board_files(folder);
        for (const char* menu : {"FORUMS", "FORUMSG"}) {
            if (!c.links) continue;
            const std::string target = secret / (c.folder_owners ? menu : "shadow");
            if (c.folder_owners) write_bytes(target, "old menu");
            ASSERT_EQ(symlink(target.c_str(), (folder / menu).c_str()), 0);
            ASSERT_EQ(lchown((folder / menu).c_str(), 65534, 65534), 0);
            before[menu] = "link to " + target;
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
        EXPECT_EQ(read_bytes(secret / "shadow"), "root's own") << c.name;
        Contents after = folder_contents(folder.path);
        if (c.folder_owners) {
            // Followed as the kernel follows them: the files they name are the new menus.
            const Menus made = new_menus();
            EXPECT_EQ(read_bytes(secret / "FORUMS"), made.plain) << c.name;
            EXPECT_EQ(read_bytes(secret / "FORUMSG"), made.colour) << c.name;
        } else if (c.status == 0) {
            const Menus made = new_menus();
            before["FORUMS"] = made.plain;
            before["FORUMSG"] = made.colour;
        }
        EXPECT_EQ(after, before) << c.name;
    }
}

// Every folder of the menu path is held to the rule its last part follows: a link that
// another user (neither root, whose run it is, nor the folder's owner) put in a sticky
// folder everyone may write is not followed, whether the path names it or a link leads
// through it, and check says so in qdx's words. The menus behind it are root-only files.
TEST(ReplacementRefusals, NoFolderOfThePathIsAnotherUsersLinkInASharedFolder) {
    if (testing_windows_build()) GTEST_SKIP() << "sticky folders and owners are POSIX ones";
    if (geteuid() != 0) GTEST_SKIP() << "needs root to plant another user's links";
    const std::string link_refused =
        "a link that another user put in a folder everyone may write is not followed; nothing "
        "was written";
    struct Case {
        const char* name;
        const char* menu;    // the plain menu's path
        mode_t pub_mode;     // the folder the link is in
        unsigned pub_owner;  // its owner
        const char* via;     // where root's own link "via" leads; empty for none
        bool refused;
    };
    const Case cases[] = {
        {"another user's link as a folder of the path", "pub/text/FORUMS", 01777, 0, "", true},
        {"reached through root's own link", "via/FORUMS", 01777, 0, "pub/text", true},
        {"reached through root's own link to a folder beneath it", "via/FORUMS", 01777, 0,
         "pub/text/.", true},
        {"in a folder that is not sticky", "pub/text/FORUMS", 0777, 0, "", false},
        {"the folder's owner's link", "pub/text/FORUMS", 01777, 65534, "", false},
    };
    for (const Case& c : cases) {
        TempFolder folder, secret;
        BoardConfig config;
        config.menu = c.menu;
        write_board(folder, config, three_forums());
        ASSERT_EQ(mkdir((folder / "pub").c_str(), 0755), 0);
        ASSERT_EQ(chmod((folder / "pub").c_str(), c.pub_mode), 0);
        ASSERT_EQ(chown((folder / "pub").c_str(), c.pub_owner, c.pub_owner), 0);
        ASSERT_EQ(symlink(secret.path.c_str(), (folder / "pub/text").c_str()), 0);
        ASSERT_EQ(lchown((folder / "pub/text").c_str(), 65534, 65534), 0);
        if (*c.via != '\0') {
            ASSERT_EQ(symlink(c.via, (folder / "via").c_str()), 0);
        }
        for (const char* menu : {"FORUMS", "FORUMSG"}) {
            write_bytes(secret / menu, "root's own");
            ASSERT_EQ(chmod((secret / menu).c_str(), 0600), 0);
        }
        RunResult result = run_qdx(folder);
        if (!c.refused) {
            EXPECT_TRUE(ended_well(result)) << c.name;
            EXPECT_EQ(read_bytes(secret / "FORUMS"), golden_bytes("boxed-three-forums")) << c.name;
            continue;
        }
        EXPECT_EQ(result.status, 3) << c.name;
        EXPECT_EQ(result.output,
                  banner_text() + "\nWriting to " + c.menu + "\n" + refused_line(c.menu))
            << c.name;
        EXPECT_EQ(result.errors, refusal_said(c.menu, link_refused)) << c.name;
        EXPECT_EQ(folder_contents(secret.path),
                  (Contents{{"FORUMS", "root's own"}, {"FORUMSG", "root's own"}}))
            << c.name;
        EXPECT_EQ(replace_refusal(folder / c.menu), link_refused) << c.name;
        result = run_program(qdxtool_program(), {"check", "QDX.CFG"}, in_folder(folder.path));
        EXPECT_EQ(result.status, 1) << c.name;
        EXPECT_NE(result.output.find(std::string(": cannot write the plain menu \"") + c.menu +
                                     "\": " + link_refused),
                  std::string::npos)
            << c.name << result.output;
    }
}

// A menu another user planted in a sticky folder everyone may write is not taken for the
// run's own, root's run included (the kernel's protected_regular rule): refused before
// anything is written, in qdx's words and check's. The folder's owner's menus are its.
TEST(ReplacementRefusals, AnotherUsersPlantedMenuInASharedFolderIsNotAdopted) {
    if (testing_windows_build()) GTEST_SKIP() << "sticky folders and owners are POSIX ones";
    if (geteuid() != 0) GTEST_SKIP() << "needs root to plant another user's menus";
    const std::string reason =
        "another user's file, in a folder everyone may write, which no run takes for its own "
        "(the kernel's protected_regular rule); nothing was written";
    struct Case {
        const char* name;
        unsigned folder_owner;
        bool refused;
    };
    const Case cases[] = {
        {"another user's menus in root's sticky folder", 0, true},
        {"the folder owner's menus", 65534, false},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        write_board(folder, {}, three_forums());
        ASSERT_EQ(chmod(folder.path.c_str(), 01777), 0);
        ASSERT_EQ(chown(folder.path.c_str(), c.folder_owner, c.folder_owner), 0);
        for (const char* menu : {"FORUMS", "FORUMSG"}) {
            write_bytes(folder / menu, "another user's menu");
            ASSERT_EQ(chown((folder / menu).c_str(), 65534, 65534), 0);
            ASSERT_EQ(chmod((folder / menu).c_str(), 0666), 0);
        }
        const Contents before = folder_contents(folder.path);
        RunResult result = run_qdx(folder);
        if (!c.refused) {
            EXPECT_TRUE(ended_well(result)) << c.name;
            continue;
        }
        EXPECT_EQ(result.status, 3) << c.name;
        EXPECT_EQ(result.output, banner_text() + "\nWriting to FORUMS\n" + refused_line("FORUMS"))
            << c.name;
        EXPECT_EQ(result.errors, refusal_said("FORUMS", reason)) << c.name;
        EXPECT_EQ(folder_contents(folder.path), before) << c.name;
        result = run_program(qdxtool_program(), {"check", "QDX.CFG"}, in_folder(folder.path));
        for (const char* menu : {"plain menu \"FORUMS\"", "colour menu \"FORUMSG\""})
            EXPECT_NE(result.output.find(std::string(": cannot write the ") + menu + ": " + reason),
                      std::string::npos)
                << c.name << result.output;
    }
}

// Another user's files named like leftovers in a sticky folder everyone may write: every
// run leaves them, and says nothing, so that a good night prints nothing; check names them.
TEST(ReplacementRefusals, AnotherUsersLeftoversAreNamedByCheckNotByEveryRun) {
    if (testing_windows_build()) GTEST_SKIP() << "sticky folders and owners are POSIX ones";
    if (geteuid() != 0) GTEST_SKIP() << "needs root to plant another user's files";
    TempFolder folder;
    write_board(folder, {}, three_forums());
    ASSERT_EQ(chmod(folder.path.c_str(), 01777), 0);
    for (const char* name : {".FORUMS.qdx-1.kept", ".FORUMSG.qdx-5.new"}) {
        write_bytes(folder / name, "another user's file");
        ASSERT_EQ(chown((folder / name).c_str(), 65534, 65534), 0);
    }
    for (int night = 0; night < 2; ++night) {
        RunResult result = run_qdx(folder);
        EXPECT_EQ(result.status, 0) << night;
        EXPECT_EQ(result.output, complete_run_output("FORUMS")) << night;
        EXPECT_EQ(result.errors, "") << night;
    }
    EXPECT_EQ(read_bytes(folder / ".FORUMS.qdx-1.kept"), "another user's file");
    EXPECT_EQ(read_bytes(folder / ".FORUMSG.qdx-5.new"), "another user's file");
    RunResult result = run_program(qdxtool_program(), {"check", "QDX.CFG"}, in_folder(folder.path));
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.output.find(".FORUMS.qdx-1.kept: another user's file, named like what a run "
                                 "of qdx leaves beside the plain menu, in a folder everyone may "
                                 "write; qdx leaves it as it is\n"),
              std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find(".FORUMSG.qdx-5.new: another user's file, named like what a run "
                                 "of qdx leaves beside the colour menu, in a folder everyone may "
                                 "write; qdx leaves it as it is\n"),
              std::string::npos)
        << result.output;
}

// Another user's menus in a sticky folder that everyone may write: the system lets only
// their owner replace them, so qdx refuses them before anything is written, and check
// says so in the same words.
TEST(ReplacementRefusals, AnotherUsersMenuInASharedFolderIsRefusedAndCheckSaysSo) {
    if (testing_windows_build()) GTEST_SKIP() << "sticky folders and owners are POSIX ones";
    if (geteuid() != 0) GTEST_SKIP() << "needs root to own the menus that nobody's run meets";
    // A trial run of the same switch of user with a command that does nothing. If it fails, the
    // cause is the host and not qdx, so the test is skipped.
    if (run_program("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "true"})
            .status != 0)
        GTEST_SKIP() << "setpriv cannot run a program as nobody here";
    TempFolder folder;
    write_old_pair(folder);
    ASSERT_EQ(chmod(folder.path.c_str(), 01777), 0);
    // Lets the other user read the configuration and the inputs, which root has just written, but
    // not write them. The run then fails on the menus and not on a file it cannot open.
    for (const auto& entry : std::filesystem::directory_iterator(folder.path))
        ASSERT_EQ(chmod(entry.path().c_str(), 0644), 0) << entry.path();
    const Contents before = folder_contents(folder.path);
    const std::vector<std::string> nobody = {"--reuid=65534", "--regid=65534", "--clear-groups"};
    std::vector<std::string> args = nobody;
    args.insert(args.end(), {qdx_program(), "QDX.CFG"});
    RunResult result = run_program("setpriv", args, in_folder(folder.path));
    // One text for both programs: qdx prints it after the path, and check puts it after its own
    // words about which menu is meant.
    const std::string reason = "another user's file, in a folder everyone may write, where only "
                               "its owner may replace it; nothing was written";
    EXPECT_EQ(result.status, 3);
    // qdx stops at the first menu it may not replace, so FORUMSG is not mentioned here, while
    // check below has to report both.
    EXPECT_EQ(result.output, banner_text() + "\nWriting to FORUMS\n" + refused_line("FORUMS"));
    EXPECT_EQ(result.errors, refusal_said("FORUMS", reason));
    EXPECT_EQ(folder_contents(folder.path), before);
    args = nobody;
    args.insert(args.end(), {qdxtool_program(), "check", "QDX.CFG"});
    result = run_program("setpriv", args, in_folder(folder.path));
    // Only the end of each line is looked for, as check says other things around it and names the
    // place in front.
    for (const char* menu : {"plain menu \"FORUMS\"", "colour menu \"FORUMSG\""})
        EXPECT_NE(result.output.find(std::string(": cannot write the ") + menu + ": " + reason),
                  std::string::npos)
            << result.output;
}

TEST(ReplacementRefusals, AMenuWhoseOwnerTheRunCannotKeepIsRefused) {
    if (testing_windows_build()) GTEST_SKIP() << "owners are POSIX ones";
    if (geteuid() != 0) GTEST_SKIP() << "needs root to own the menu that nobody's run meets";
    if (run_program("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "true"})
            .status != 0)
        GTEST_SKIP() << "setpriv cannot run a program as nobody here";
    const std::string owner_loses =
        "it belongs to another user (uid 0), who could no longer read the new file: this run "
        "cannot give it to them; run as its owner or as root; nothing was written";
    const std::string group_loses =
        "its group (gid 100) may read it and could no longer read the new file: this run cannot "
        "give it that group; run as a member of the group or as root; nothing was written";
    struct Case {
        const char* name;
        unsigned owner, group;  // the old colour menu's
        mode_t mode;
        mode_t folder_mode;   // the folder's, whose group is 100
        std::string refusal;  // empty: replaced, keeping its owner, group and mode
    };
    // Readable by all, the menu may change hands: nobody who read it loses it.
    const Case cases[] = {
        {"root's menu that only root reads", 0, 0, 0600, 0777, owner_loses},
        {"root's menu that its group reads", 0, 0, 0640, 0777, owner_loses},
        {"root's menu that everyone reads", 0, 0, 0644, 0777, ""},
        {"the run's own menu in another group that only the run reads", 65534, 100, 0600, 0777, ""},
        {"the run's own menu in another group that the group reads", 65534, 100, 0640, 0777,
         group_loses},
        {"the run's own menu in the group its setgid folder gives", 65534, 100, 0640, 02777, ""},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        write_old_pair(folder);
        ASSERT_EQ(chown(folder.path.c_str(), 0, 100), 0);
        ASSERT_EQ(chmod(folder.path.c_str(), c.folder_mode), 0);
        for (const auto& entry : std::filesystem::directory_iterator(folder.path))
            ASSERT_EQ(chmod(entry.path().c_str(), 0666), 0) << entry.path();
        ASSERT_EQ(chown((folder / "FORUMS").c_str(), 65534, 65534), 0);
        ASSERT_EQ(chown((folder / "FORUMSG").c_str(), c.owner, c.group), 0);
        ASSERT_EQ(chmod((folder / "FORUMSG").c_str(), c.mode), 0);
        const Contents before = folder_contents(folder.path);
        RunResult result = run_program(
            "setpriv",
            {"--reuid=65534", "--regid=65534", "--clear-groups", qdx_program(), "QDX.CFG"},
            in_folder(folder.path));
        struct stat info;
        if (c.refusal.empty()) {
            EXPECT_TRUE(ended_well(result)) << c.name << result.errors;
            ASSERT_EQ(stat((folder / "FORUMSG").c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 07777, c.mode) << c.name;
            if (c.owner == 65534) {
                // Kept where the run may give it; a menu only its owner reads takes the run's.
                EXPECT_EQ(info.st_gid, c.folder_mode == 02777 ? 100u : 65534u) << c.name;
            }
            continue;
        }
        EXPECT_EQ(result.status, 3) << c.name;
        EXPECT_EQ(result.output, complete_run_output("FORUMS") + refused_line("FORUMSG")) << c.name;
        EXPECT_EQ(result.errors, refusal_said("FORUMSG", c.refusal)) << c.name;
        EXPECT_EQ(folder_contents(folder.path), before) << c.name;
        ASSERT_EQ(stat((folder / "FORUMSG").c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, c.owner) << c.name;
    }
}

TEST(ReplacementRefusals, ARootRunGivesTheNewMenusTheOldOnesOwnersAndGroups) {
    if (testing_windows_build()) GTEST_SKIP() << "owners are POSIX ones";
    if (geteuid() != 0) GTEST_SKIP() << "needs root, whose run may give a file away";
    TempFolder folder;
    write_old_pair(folder);
    for (const auto& entry : std::filesystem::directory_iterator(folder.path))
        ASSERT_EQ(chmod(entry.path().c_str(), 0666), 0) << entry.path();
    // nobody's menus, the colour one only nobody and its group (65533) may read.
    ASSERT_EQ(chown((folder / "FORUMS").c_str(), 65534, 65534), 0);
    ASSERT_EQ(chown((folder / "FORUMSG").c_str(), 65534, 65533), 0);
    ASSERT_EQ(chmod((folder / "FORUMSG").c_str(), 0640), 0);
    const Contents before = folder_contents(folder.path);
    const RunResult result = run_program(qdx_program(), {"QDX.CFG"}, in_folder(folder.path));
    EXPECT_TRUE(ended_well(result)) << result.errors;
    const struct {
        const char* menu;
        uid_t owner;
        gid_t group;
        mode_t mode;
    } kept[] = {{"FORUMS", 65534, 65534, 0666}, {"FORUMSG", 65534, 65533, 0640}};
    for (const auto& k : kept) {
        struct stat info;
        ASSERT_EQ(stat((folder / k.menu).c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, k.owner) << k.menu;
        EXPECT_EQ(info.st_gid, k.group) << k.menu;
        EXPECT_EQ(info.st_mode & 07777, k.mode) << k.menu;
    }
    EXPECT_NE(folder_contents(folder.path), before);
}

// True when `command` as root works here, for the faults only root can make.
bool root_can(const std::vector<std::string>& command) {
    // Ends before the command is started, so a user other than root gets false without any side
    // effect.
    if (geteuid() != 0) return false;
    // The first word is the program and the rest are its arguments, so the command must not be
    // empty.
    std::vector<std::string> args(command.begin() + 1, command.end());
    return run_program(command[0], args).status == 0;
}

// check reports what qdx would refuse in qdx's own words, from the one function both ask.
TEST(ReplacementRefusals, TheRefusalCheckReportsIsTheOneQdxApplies) {
    if (testing_windows_build()) GTEST_SKIP() << "the paths are Linux ones";
    TempFolder folder;
    ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0644), 0);
    write_bytes(folder / "menu", "a menu");
    ASSERT_EQ(mkdir((folder / "sub").c_str(), 0755), 0);
    // Two relative links in a row: first leads to sub/next, and that one to last, which is read
    // from sub and so means sub/last. Neither end of the chain exists yet, which must not count as
    // a refusal.
    ASSERT_EQ(symlink("sub/next", (folder / "first").c_str()), 0);
    ASSERT_EQ(symlink("last", (folder / "sub/next").c_str()), 0);
    struct Case {
        const char* name;
        std::string path;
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
    // Two names can be one file before it is made. The second check guards against reading the
    // inner link from the wrong folder, which would give last beside first and not sub/last.
    EXPECT_TRUE(same_replaced_file(folder / "first", folder / "sub/last"));
    EXPECT_FALSE(same_replaced_file(folder / "first", folder / "last"));
    // Comes last because the flag changes a file that the rows above expect to be writable, and
    // because a host that cannot set it skips only this part.
    if (!root_can({"chattr", "+i", folder / "menu"}))
        GTEST_SKIP() << "the row of an immutable menu not run: chattr +i needs root and a file "
                        "system that keeps the flag";
    // An expectation and not an assertion, so that a wrong answer does not leave the test before
    // the flag is taken off again.
    EXPECT_EQ(replace_refusal(folder / "menu"),
              "it or its folder is immutable or append-only, so that no run can replace it");
    // Even root cannot remove an immutable file, so with the flag left on the temporary folder
    // could not be cleared away.
    run_program("chattr", {"-i", folder / "menu"});
}

}  // namespace
