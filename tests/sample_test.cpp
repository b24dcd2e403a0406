// qdxtool sample: the sample board, which qdx reads and writes menus from.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "settings/read_settings.hpp"
#include "support/board.hpp"
#include "support/golden.hpp"
#include "tools/commands/sample.hpp"

namespace {

// How the qdxtool under test writes a configuration: a Windows build as Windows does.
PathStyle tested_style() { return testing_windows_build() ? PathStyle::windows : PathStyle::posix; }

// The sample's configuration holds paths such as board/VPDAT.CNF, relative to where qdxtool ran,
// so qdx has to be started in that same folder and not inside board.
TEST(Sample, QdxWritesBothMenusFromIt) {
    TempFolder folder;
    RunResult made = run_program(qdxtool_program(), {"sample", "board"}, in_folder(folder.path));
    ASSERT_EQ(made.status, 0) << made.errors;
    RunResult run = run_program(qdx_program(), {"board/QDX.CFG"}, in_folder(folder.path));
    EXPECT_EQ(run.status, 0);
    // The console shows the menu path as the configuration spells it, with backslashes from a
    // Windows build, while the test itself opens the files with slashes.
    EXPECT_EQ(run.output, complete_run_output(sample_path("board", "FORUMS.BBS", tested_style())));
    expect_golden("sample-boxed", read_bytes(folder / "board/FORUMS.BBS"));
    expect_golden("sample-boxed-colour", read_bytes(folder / "board/FORUMS.BBSG"));
}

// Each row starts from a folder that is missing or holds one foreign file, and checks both what
// the command says and what the folder then contains.
TEST(Sample, NeverOverwritesUnlessForced) {
    // In sorted order, because the list is compared whole with what folder_names returns.
    const std::vector<std::string> written = {"FORUM.DAT", "HEADER.BBS", "HEADER.BBSG", "QDX.CFG",
                                              "VPDAT.CNF"};
    const std::string wrote = "Wrote the sample board to board; run: qdx " +
                              sample_path("board", "QDX.CFG", tested_style()) + "\n";
    struct Case {
        CommandRow run;
        std::string existing;            // a file already in board/ holding "mine"; empty for none
        std::vector<std::string> names;  // what board/ then holds
        bool mine_kept;
    };
    // A refusal is all or nothing: where one file is in the way, none of the others may be written
    // either. After `--` the word --force is an ordinary name, which makes two folders and a usage
    // error with status 2.
    const Case cases[] = {
        {{"into a new folder", {"sample", "board"}, 0, wrote, ""}, "", written, false},
        {{"over an operator's header",
          {"sample", "board"},
          1,
          "",
          "qdxtool sample: board/HEADER.BBS: exists; --force replaces it, nothing was written\n"},
         "HEADER.BBS",
         {"HEADER.BBS"},
         true},
        {{"over a door's forum file",
          {"sample", "board"},
          1,
          "",
          "qdxtool sample: board/FORUM.DAT: exists; --force replaces it, nothing was written\n"},
         "FORUM.DAT",
         {"FORUM.DAT"},
         true},
        {{"--force", {"sample", "--force", "board"}, 0, wrote, ""}, "HEADER.BBS", written, false},
        {{"--force after the folder", {"sample", "board", "--force"}, 0, wrote, ""},
         "QDX.CFG",
         written,
         false},
        {{"--force after -- is a folder",
          {"sample", "board", "--", "--force"},
          2,
          "",
          "qdxtool sample: takes exactly one folder\nusage: qdxtool sample [--force] DIR\n"},
         "QDX.CFG",
         {"QDX.CFG"},
         true},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        // With nothing to place, board is not made at all, so that row also shows that the command
        // makes the folder itself.
        if (!c.existing.empty()) {
            mkdir((folder / "board").c_str(), 0777);
            write_bytes(folder / ("board/" + c.existing), "mine");
        }
        expect_row(qdxtool_program(), c.run, in_folder(folder.path));
        EXPECT_EQ(folder_names(folder / "board"), c.names) << c.run.name;
        if (!c.existing.empty()) {
            // The comparison works in both directions: a refused row must still hold "mine", and a
            // forced row must no longer hold it.
            EXPECT_EQ(read_bytes(folder / ("board/" + c.existing)) == "mine", c.mine_kept)
                << c.run.name;
        }
    }
}

// A pipe where a sample file goes is never written, forced or not: writing it in place
// would wait for a reader for ever.
TEST(Sample, NeverWritesIntoAPipe) {
    if (testing_windows_build()) GTEST_SKIP() << "a named pipe is a POSIX one here";
    const std::string refused =
        "qdxtool sample: board/FORUM.DAT: not a regular file; nothing was written\n";
    // Both rows expect the same words. Even without --force the reason is that the file is not a
    // regular one, not that it exists, since --force would not help here.
    const CommandRow rows[] = {
        {"forced", {"sample", "--force", "board"}, 1, "", refused},
        {"not forced", {"sample", "board"}, 1, "", refused},
    };
    for (const CommandRow& row : rows) {
        TempFolder folder;
        mkdir((folder / "board").c_str(), 0777);
        ASSERT_EQ(mkfifo((folder / "board/FORUM.DAT").c_str(), 0644), 0);
        expect_row(qdxtool_program(), row, in_folder(folder.path));
        // The pipe is still the only entry, so the other four sample files were not written before
        // the refusal.
        EXPECT_EQ(folder_names(folder / "board"), std::vector<std::string>{"FORUM.DAT"})
            << row.name;
    }
}

// Nothing is run or written here. Each path is checked twice: as sample_path builds it, and as
// parse_settings reads it back from the configuration made for the same folder.
TEST(Sample, PathsAreWrittenSoThatQdxReadsThem) {
    struct Case {
        const char* name;
        std::string folder;
        PathStyle style;
        std::string path;  // of VPDAT.CNF
    };
    const PathStyle posix = PathStyle::posix;
    const PathStyle windows = PathStyle::windows;
    const Case cases[] = {
        {"a folder", "board", posix, "board/VPDAT.CNF"},
        {"a folder with its slash", "board/", posix, "board/VPDAT.CNF"},
        {"the current folder", "", posix, "VPDAT.CNF"},
        {"a folder starting with ;", ";semi", posix, "./;semi/VPDAT.CNF"},
        {"a folder inside one starting with ;", ";semi/board", posix, "./;semi/board/VPDAT.CNF"},
        {"an absolute folder with ; inside", "/srv/;semi", posix, "/srv/;semi/VPDAT.CNF"},
        {"Windows: slashes become backslashes", "C:/QDX/board", windows,
         "C:\\QDX\\board\\VPDAT.CNF"},
        {"Windows: a folder with its backslash", "board\\", windows, "board\\VPDAT.CNF"},
        {"Windows: a folder starting with ;", ";semi", windows, ".\\;semi\\VPDAT.CNF"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sample_path(c.folder, "VPDAT.CNF", c.style), c.path) << c.name;
        const MenuSettings settings = parse_settings(sample_configuration(c.folder, c.style));
        EXPECT_EQ(settings.door_config_path, c.path) << c.name;
        // The title and a colour are the same in every row, which shows that the folder changes
        // the paths without disturbing the other settings.
        EXPECT_EQ(settings.title, "Harbour Lights") << c.name;
        EXPECT_EQ(settings.colours.pair[7], "0A") << c.name;
    }
}

TEST(Sample, WindowsConfigurationHasCrLfLineEnds) {
    const std::string posix = sample_configuration("C:/QDX/board", PathStyle::posix);
    const std::string windows = sample_configuration("C:/QDX/board", PathStyle::windows);
    std::size_t lines = 0;
    for (std::size_t at = 0; at < windows.size(); ++at) {
        if (windows[at] != '\n') continue;
        ++lines;
        // `at > 0` comes first because `at` is unsigned: for a line feed at index 0, `at - 1`
        // would wrap round to a huge index.
        EXPECT_TRUE(at > 0 && windows[at - 1] == '\r') << "line " << lines;
    }
    // Equal counts show that the two styles have the same number of lines, and keep the loop from
    // passing merely because it met no line feed.
    EXPECT_EQ(lines, static_cast<std::size_t>(std::count(posix.begin(), posix.end(), '\n')));
    EXPECT_EQ(posix.find('\r'), std::string::npos);
    // The path read back has no carriage return at its end, so the CR LF pair is taken as a line
    // end and not as part of the value. The style also decides the separators: the posix text
    // keeps the slashes as given.
    EXPECT_EQ(parse_settings(windows).menu_path, "C:\\QDX\\board\\FORUMS.BBS");
    EXPECT_EQ(parse_settings(posix).menu_path, "C:/QDX/board/FORUMS.BBS");
}

TEST(Sample, FolderNamesAConfigurationCannotHold) {
    struct Case {
        const char* name;
        std::string folder;
        int status;
        std::string errors;
    };
    // The last row is one byte over: 68 for the folder and 11 for /FORUMS.BBS make 79, against the
    // 78 allowed.
    const Case cases[] = {
        {"a line feed", "two\nlines", 2,
         "qdxtool sample: the folder name holds a line feed, which ends a configuration line\n"},
        {"a Ctrl-Z", "end\x1A", 2,
         "qdxtool sample: the folder name holds a Ctrl-Z, which ends a configuration file\n"},
        {"paths past 78 bytes", std::string(68, 'b'), 2,
         "qdxtool sample: the folder name is too long: the configuration holds paths of at most 78 "
         "bytes\n"},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        RunResult result = run_program(qdxtool_program(), {"sample", c.folder},
                                       in_folder(folder.path));
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(result.output, "") << c.name;
        EXPECT_EQ(result.errors, c.errors) << c.name;
        // The name is refused before anything is made, so not even the folder is there afterwards.
        EXPECT_EQ(folder_names(folder.path), std::vector<std::string>{}) << c.name;
    }
}

TEST(Sample, QdxReadsTheBoardInAFolderStartingWithASemicolon) {
    TempFolder folder;
    RunResult made = run_program(qdxtool_program(), {"sample", ";semi"}, in_folder(folder.path));
    ASSERT_EQ(made.status, 0) << made.errors;
    // The message repeats the folder as it was typed but gives the configuration's path in the
    // form that sample_path makes, with the ./ in front.
    EXPECT_EQ(made.output, "Wrote the sample board to ;semi; run: qdx " +
                               sample_path(";semi", "QDX.CFG", tested_style()) + "\n");
    // On the command line the path works without the ./ prefix; that is needed only for a path
    // that stands in a line of the configuration.
    RunResult run = run_program(qdx_program(), {";semi/QDX.CFG"}, in_folder(folder.path));
    EXPECT_EQ(run.status, 0) << run.output;
    expect_golden("sample-boxed", read_bytes(folder / ";semi/FORUMS.BBS"));
    expect_golden("sample-boxed-colour", read_bytes(folder / ";semi/FORUMS.BBSG"));
}

TEST(Sample, SaysWhyAFolderCannotBeMade) {
    TempFolder folder;
    // A regular file where a parent folder should be stops the making of board/inner for root as
    // well, so this half runs under any user.
    write_bytes(folder / "board", "a file in the way");
    RunResult result = run_program(qdxtool_program(), {"sample", "board/inner"},
                                   in_folder(folder.path));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.errors,
              "qdxtool sample: cannot make the folder board/inner: " +
                  std::string(testing_windows_build() ? "Path not found" : "Not a directory") +
                  "\n");
    // A folder that may not be written in: the reason is the refusal, not what looking
    // at the missing folder afterwards says.
    if (testing_windows_build()) GTEST_SKIP() << "a folder that may not be written in: POSIX modes";
    // Root may write in a folder whatever its mode, so the refusal below would not happen. The
    // skip comes this late so that the first half is checked in any case.
    if (geteuid() == 0) GTEST_SKIP() << "a folder that may not be written in: root writes in any";
    // Mode 0555 lets the folder be entered and listed but not written in, so making `inner` fails
    // for want of permission, although `inner` is also missing.
    mkdir((folder / "shut").c_str(), 0555);
    result = run_program(qdxtool_program(), {"sample", "shut/inner"}, in_folder(folder.path));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.errors,
              "qdxtool sample: cannot make the folder shut/inner: Permission denied\n");
}

}  // namespace
