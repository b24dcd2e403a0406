// qdxtool: showing menus, the inspect report, the sample board, its command line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <sys/stat.h>

#include "board.hpp"
#include "golden.hpp"
#include "tools/cp437.hpp"
#include "settings/read_settings.hpp"
#include "tools/sample.hpp"
#include "tools/show.hpp"

namespace {

using namespace std::string_literals;

const std::string reset = "\x1B[0m";

// How the qdxtool under test writes a configuration: a Windows build as Windows does.
ConfigurationStyle tested_style() {
    return testing_windows_build() ? ConfigurationStyle::windows : ConfigurationStyle::posix;
}

TEST(Cp437, EveryByteIsItsOwnCharacter) {
    const std::pair<unsigned char, const char*> known[] = {
        {0x00, " "},  {0x01, "\u263A"}, {0x1A, "\u2192"}, {0x41, "A"},      {0x7F, "\u2302"},
        {0x80, "\u00C7"}, {0xB3, "\u2502"}, {0xC4, "\u2500"}, {0xC9, "\u2554"}, {0xE1, "\u00DF"},
        {0xFE, "\u25A0"}, {0xFF, "\u00A0"},
    };
    for (const auto& [byte, glyph] : known) EXPECT_EQ(cp437_glyph(byte), glyph) << int{byte};
    std::set<std::string_view> seen;
    for (int byte = 1; byte < 256; ++byte) seen.insert(cp437_glyph(static_cast<unsigned char>(byte)));
    EXPECT_EQ(seen.size(), 255u) << "two bytes share a character";
}

struct ShowCase {
    const char* name;
    std::string menu;
    ShowOptions options;
    std::string shown;
};

TEST(Show, ActsOnTheHostCodes) {
    const ShowOptions colour{true, false, false};
    const ShowOptions plain{false, false, false};
    const ShowOptions ice{true, false, true};
    const ShowCase cases[] = {
        {"drawing characters and CR LF", "\xC9\xCD\xBB\r\n\xC8\xCD\xBC\r\n", colour,
         "\u2554\u2550\u2557\n\u255A\u2550\u255D\n"},
        {"lone line feed and lone CR stay", "a\nb\rc", colour, "a\nb\rc"},
        {"colour: blue background, yellow", "@X1EHi", colour, "\x1B[0;93;44mHi" + reset},
        {"colour: lower-case digits", "@X4cHi", colour, "\x1B[0;91;41mHi" + reset},
        {"colour: PC order mapped", "@X01@X02@X03@X04@X05@X06@X07", colour,
         "\x1B[0;34;40m\x1B[0;32;40m\x1B[0;36;40m\x1B[0;31;40m\x1B[0;35;40m\x1B[0;33;40m"
         "\x1B[0;37;40m" + reset},
        {"colour: background 8 and up blinks on the background less 8", "@X8F@X9E@XF0", colour,
         "\x1B[0;97;40;5m\x1B[0;93;44;5m\x1B[0;30;47;5m" + reset},
        {"colour: iCE makes it a bright background", "@X8F@X9E@XF0@X1E", ice,
         "\x1B[0;97;100m\x1B[0;93;104m\x1B[0;30;107m\x1B[0;93;44m" + reset},
        {"not two hex digits is text", "@XZZ@X1@X", colour, "@XZZ@X1@X"},
        {"@CLS without pausing", "@CLS x", colour, std::string(clear_marker) + " x"},
        {"@MORE without a pause", "@MORE\r\n", colour, std::string(more_marker) + "\n"},
        {"ANSI from a header passes", "\x1B[1;31mRed", colour, "\x1B[1;31mRed" + reset},
        {"plain drops colour codes", "@X1EHi\x1B[1;31m!", plain, "Hi!"},
        {"plain keeps other ANSI", "\x1B[2Jx", plain, "\x1B[2Jx"},
        {"plain shows @CLS and @MORE", "@CLS @MORE", plain,
         std::string(clear_marker) + " " + std::string(more_marker)},
        {"an ESC that starts nothing", "\x1B" "x", colour, "\u2190x"},
    };
    for (const ShowCase& c : cases) EXPECT_EQ(show_menu(c.menu, c.options), c.shown) << c.name;
}

TEST(Show, PausesAtEachMoreAndClearsTheScreen) {
    const std::string menu = "@CLS one\r\n@MORE\r\n@X07two\r\n@MORE\r\n";
    ShowOptions options{true, true, false};
    ShowPosition position;
    std::string first, second, third;
    EXPECT_EQ(show_until_pause(menu, position, options, first), ShowStop::more);
    EXPECT_EQ(first, "\x1B[H\x1B[2J one\n");
    EXPECT_EQ(show_until_pause(menu, position, options, second), ShowStop::more);
    EXPECT_EQ(second, "\n\x1B[0;37;40mtwo\n");
    EXPECT_EQ(show_until_pause(menu, position, options, third), ShowStop::end);
    EXPECT_EQ(third, "\n" + reset);
}

TEST(Show, ColourByOptionAndNoColorIntoAPipe) {
    TempFolder folder;
    write_bytes(folder / "MENU", "@CLS @X1E\xC9Hi@X9F!\r\n@MORE\r\n");
    const std::string plain =
        std::string(clear_marker) + " \u2554Hi!\n" + std::string(more_marker) + "\n";
    const std::string coloured = std::string(clear_marker) + " \x1B[0;93;44m\u2554Hi\x1B[0;97;44;5m!\n" +
                                 std::string(more_marker) + "\n" + reset;
    const std::string ice = std::string(clear_marker) + " \x1B[0;93;44m\u2554Hi\x1B[0;97;104m!\n" +
                            std::string(more_marker) + "\n" + reset;
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> environment;
        std::string shown;
    };
    const Case cases[] = {
        {"auto: no colour into a pipe", {"show", "MENU"}, {}, plain},
        {"--color=auto", {"show", "--color=auto", "MENU"}, {}, plain},
        {"--color=always", {"show", "--color=always", "MENU"}, {}, coloured},
        {"--colour=always", {"show", "--colour=always", "MENU"}, {}, coloured},
        {"--color=never", {"show", "--color=never", "MENU"}, {}, plain},
        {"--plain", {"show", "--plain", "--no-pause", "MENU"}, {}, plain},
        {"the last colour option counts", {"show", "--color=always", "--plain", "MENU"}, {}, plain},
        {"--plain then --color=always", {"show", "--plain", "--color=always", "MENU"}, {}, coloured},
        {"NO_COLOR gives way to --color=always", {"show", "--color=always", "MENU"}, {"NO_COLOR=1"},
         coloured},
        {"NO_COLOR and --color=auto", {"show", "--color=auto", "MENU"}, {"NO_COLOR=1"}, plain},
        {"--ice", {"show", "--ice", "--color=always", "MENU"}, {}, ice},
        {"two files", {"show", "--plain", "MENU", "MENU"}, {}, plain + plain},
        {"a file after --", {"show", "--", "MENU"}, {}, plain},
    };
    for (const Case& c : cases) {
        RunOptions options = in_folder(folder.path);
        options.environment = c.environment;
        RunResult result = run_program(qdxtool_program(), c.args, options);
        EXPECT_EQ(result.status, 0) << c.name;
        EXPECT_EQ(result.output, c.shown) << c.name;
    }
}

TEST(Inspect, ReportsSettingsNetworksAndUnlistedForums) {
    TempFolder folder;
    BoardConfig config;
    config.title = "Harbour \x01Lights ";
    config.layout = "compact";
    config.colours = "0F09";
    DoorPlan door;
    door.networks = {"Local", "Fido\xC4Net", "Empty"};
    door.forums = numbered_forums(56, 0);
    door.forums[1] = {"Lost one", 7};
    door.forums[3] = {"Lost \"two\"", 3};
    door.forums[4].network = 1;
    door.first_table_count = 2;
    write_board(folder, config, door);
    RunResult result = run_program(qdxtool_program(), {"inspect", "QDX.CFG"}, in_folder(folder.path));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(result.output,
              "Configuration \"QDX.CFG\"\n"
              "  title (3)               \"Harbour \\x01Lights \" (16 bytes)\n"
              "  door configuration (4)  \"VPDAT.CNF\" (9 bytes)\n"
              "  forum file (5)          \"FORUM.DAT\" (9 bytes)\n"
              "  plain menu (6)          \"FORUMS\" (6 bytes)\n"
              "  colour menu             \"FORUMSG\"\n"
              "  header file (7)         none\n"
              "  colour menu header      none\n"
              "  layout (8)              compact\n"
              "  colours (9)             C1=\"0F\" C2=\"09\" C3=\"\\n\" C4=\"\" C5=\"\" C6=\"\" C7=\"\" C8=\"\"\n"
              "\n"
              "Door configuration \"VPDAT.CNF\"\n"
              "  first table             2 records of 132 bytes\n"
              "  second table            0 records of 132 bytes\n"
              "  link entries            57, so 56 forums\n"
              "  networks                3\n"
              "  forum file              \"FORUM.DAT\", 56 records read\n"
              "\n"
              "Networks (pages of 54 forums)\n"
              "  index  forums  pages  name\n"
              "      0      53      1  \"Local\"\n"
              "      1       1      1  \"Fido\u2500Net\"\n"
              "      2       0      1  \"Empty\"\n"
              "\n"
              "Forums no menu lists, their network index being out of range (2)\n"
              "  number  network  name\n"
              "       2        7  \"Lost one\"\n"
              "       4        3  \"Lost \\\"two\\\"\"\n");
}

TEST(Inspect, FailsWhereQdxWould) {
    TempFolder folder;
    DoorPlan short_door;
    short_door.networks = {"Net"};
    short_door.forums = numbered_forums(2, 0);
    short_door.forum_cut = 300;
    write_board(folder, {}, short_door);
    const std::pair<const char*, std::string> cases[] = {
        {"NONE.CFG", "qdxtool inspect: cannot read NONE.CFG: " + missing_file_reason() + "\n"},
        {"QDX.CFG", "qdxtool inspect: \"FORUM.DAT\" holds fewer than 2 forum records\n"},
    };
    for (const auto& [config, message] : cases) {
        RunResult result = run_program(qdxtool_program(), {"inspect", config}, in_folder(folder.path));
        EXPECT_EQ(result.status, 1) << config;
        EXPECT_EQ(result.errors, message) << config;
    }
}

TEST(Sample, QdxWritesBothMenusFromIt) {
    TempFolder folder;
    RunResult made = run_program(qdxtool_program(), {"sample", "board"}, in_folder(folder.path));
    ASSERT_EQ(made.status, 0) << made.errors;
    RunResult run = run_program(qdx_program(), {"board/QDX.CFG"}, in_folder(folder.path));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, complete_run_output(sample_path("board", "FORUMS.BBS", tested_style())));
    expect_golden("sample-boxed", read_bytes(folder / "board/FORUMS.BBS"));
    expect_golden("sample-boxed-colour", read_bytes(folder / "board/FORUMS.BBSG"));
}

TEST(Sample, NeverOverwritesUnlessForced) {
    const std::vector<std::string> written = {"FORUM.DAT", "HEADER.BBS", "HEADER.BBSG", "QDX.CFG",
                                              "VPDAT.CNF"};
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string existing;  // a file already in board/ holding "mine"; empty for none
        int status;
        std::string errors;
        std::vector<std::string> names;  // what board/ then holds
        bool mine_kept;
    };
    const Case cases[] = {
        {"into a new folder", {"sample", "board"}, "", 0, "", written, false},
        {"over an operator's header", {"sample", "board"}, "HEADER.BBS", 1,
         "qdxtool sample: board/HEADER.BBS exists; --force overwrites\n", {"HEADER.BBS"}, true},
        {"over a door's forum file", {"sample", "board"}, "FORUM.DAT", 1,
         "qdxtool sample: board/FORUM.DAT exists; --force overwrites\n", {"FORUM.DAT"}, true},
        {"--force", {"sample", "--force", "board"}, "HEADER.BBS", 0, "", written, false},
        {"--force after the folder", {"sample", "board", "--force"}, "QDX.CFG", 0, "", written, false},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        if (!c.existing.empty()) {
            mkdir((folder / "board").c_str(), 0777);
            write_bytes(folder / ("board/" + c.existing), "mine");
        }
        RunResult result = run_program(qdxtool_program(), c.args, in_folder(folder.path));
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(result.errors, c.errors) << c.name;
        EXPECT_EQ(folder_names(folder / "board"), c.names) << c.name;
        if (!c.existing.empty()) {
            EXPECT_EQ(read_bytes(folder / ("board/" + c.existing)) == "mine", c.mine_kept) << c.name;
        }
    }
}

TEST(Sample, PathsAreWrittenSoThatQdxReadsThem) {
    struct Case {
        const char* name;
        std::string folder;
        ConfigurationStyle style;
        std::string path;  // of VPDAT.CNF
    };
    const ConfigurationStyle posix = ConfigurationStyle::posix;
    const ConfigurationStyle windows = ConfigurationStyle::windows;
    const Case cases[] = {
        {"a folder", "board", posix, "board/VPDAT.CNF"},
        {"a folder with its slash", "board/", posix, "board/VPDAT.CNF"},
        {"the current folder", "", posix, "VPDAT.CNF"},
        {"a folder starting with ;", ";semi", posix, "./;semi/VPDAT.CNF"},
        {"a folder inside one starting with ;", ";semi/board", posix, "./;semi/board/VPDAT.CNF"},
        {"an absolute folder with ; inside", "/srv/;semi", posix, "/srv/;semi/VPDAT.CNF"},
        {"Windows: slashes become backslashes", "C:/QDX/board", windows, "C:\\QDX\\board\\VPDAT.CNF"},
        {"Windows: a folder with its backslash", "board\\", windows, "board\\VPDAT.CNF"},
        {"Windows: a folder starting with ;", ";semi", windows, ".\\;semi\\VPDAT.CNF"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sample_path(c.folder, "VPDAT.CNF", c.style), c.path) << c.name;
        const MenuSettings settings = parse_settings(sample_configuration(c.folder, c.style));
        EXPECT_EQ(settings.door_config_path, c.path) << c.name;
        EXPECT_EQ(settings.title, "Harbour Lights") << c.name;
        EXPECT_EQ(settings.colours.pair[7], "0A") << c.name;
    }
}

TEST(Sample, WindowsConfigurationHasCrLfLineEnds) {
    const std::string posix = sample_configuration("C:/QDX/board", ConfigurationStyle::posix);
    const std::string windows = sample_configuration("C:/QDX/board", ConfigurationStyle::windows);
    std::size_t lines = 0;
    for (std::size_t at = 0; at < windows.size(); ++at) {
        if (windows[at] != '\n') continue;
        ++lines;
        EXPECT_TRUE(at > 0 && windows[at - 1] == '\r') << "line " << lines;
    }
    EXPECT_EQ(lines, static_cast<std::size_t>(std::count(posix.begin(), posix.end(), '\n')));
    EXPECT_EQ(posix.find('\r'), std::string::npos);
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
    const Case cases[] = {
        {"a line feed", "two\nlines", 2,
         "qdxtool sample: the folder name holds a line feed, which ends a configuration line\n"},
        {"a Ctrl-Z", "end\x1A", 2,
         "qdxtool sample: the folder name holds a Ctrl-Z, which ends a configuration file\n"},
        {"paths past 78 bytes", std::string(67, 'b'), 2,
         "qdxtool sample: the folder name is too long: the configuration holds paths of at most 78 "
         "bytes\n"},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        RunResult result = run_program(qdxtool_program(), {"sample", c.folder}, in_folder(folder.path));
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(result.output, "") << c.name;
        EXPECT_EQ(result.errors, c.errors) << c.name;
        EXPECT_EQ(folder_names(folder.path), std::vector<std::string>{}) << c.name;
    }
}

TEST(Sample, QdxReadsTheBoardInAFolderStartingWithASemicolon) {
    TempFolder folder;
    RunResult made = run_program(qdxtool_program(), {"sample", ";semi"}, in_folder(folder.path));
    ASSERT_EQ(made.status, 0) << made.errors;
    EXPECT_EQ(made.output, "Wrote the sample board to ;semi; run: qdx " +
                               sample_path(";semi", "QDX.CFG", tested_style()) + "\n");
    RunResult run = run_program(qdx_program(), {";semi/QDX.CFG"}, in_folder(folder.path));
    EXPECT_EQ(run.status, 0) << run.output;
    expect_golden("sample-boxed", read_bytes(folder / ";semi/FORUMS.BBS"));
    expect_golden("sample-boxed-colour", read_bytes(folder / ";semi/FORUMS.BBSG"));
}

TEST(Sample, SaysWhyAFolderCannotBeMade) {
    TempFolder folder;
    write_bytes(folder / "board", "a file in the way");
    RunResult result = run_program(qdxtool_program(), {"sample", "board/inner"}, in_folder(folder.path));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.errors, "qdxtool sample: cannot make the folder board/inner: " +
                                 std::string(testing_windows_build() ? "Path not found" : "Not a directory") +
                                 "\n");
}

TEST(ToolCommandLine, SaysWhenTheOutputCannotBeWritten) {
    if (testing_windows_build()) GTEST_SKIP() << "/dev/full is a Linux device";
    TempFolder folder;
    write_bytes(folder / "MENU", "Hi\r\n");
    RunResult result = run_program("sh", {"-c", "\"$0\" show MENU >/dev/full", qdxtool_program()},
                                   in_folder(folder.path));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.errors, "qdxtool: cannot write the standard output: No space left on device\n");
}

TEST(ToolCommandLine, IsQuietWhenTheReaderLeaves) {
    // A menu far longer than a pipe holds, so that qdxtool is still writing when head,
    // having read its line, goes.
    TempFolder folder;
    std::string menu;
    for (int line = 0; line < 40000; ++line) menu += "Forum " + std::to_string(line) + "\r\n";
    write_bytes(folder / "MENU", menu);
    struct Case {
        const char* name;
        const char* script;  // $0 runs qdxtool, whose own status goes to STATUS
        int native_status;   // 141: ended by SIGPIPE, as a shell tells it
        int windows_status;
    };
    const Case cases[] = {
        {"SIGPIPE at its default", "{ $0 show MENU; echo $? >STATUS; } | head -n 1 >/dev/null",
         141, 1},
        {"SIGPIPE ignored", "trap '' PIPE; { $0 show MENU; echo $? >STATUS; } | head -n 1 >/dev/null",
         1, 1},
    };
    RunOptions options = in_folder(folder.path);
    options.shell_signals = true;
    for (const Case& c : cases) {
        RunResult result = run_program("sh", {"-c", c.script, qdxtool_program()}, options);
        EXPECT_EQ(result.status, 0) << c.name;
        EXPECT_EQ(result.errors, "") << c.name;
        const int status = testing_windows_build() ? c.windows_status : c.native_status;
        EXPECT_EQ(read_bytes(folder / "STATUS"), std::to_string(status) + "\n") << c.name;
    }
}

TEST(ToolCommandLine, StatusesAndTexts) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string output_starts;  // the start of standard output, or of standard error
    };
    const Case cases[] = {
        {{}, 2, "qdxtool: no command given\nusage: qdxtool COMMAND"},
        {{"bogus"}, 2, "qdxtool: unknown command 'bogus'\n"},
        {{"show"}, 2, "qdxtool: show: no menu file named\nusage: qdxtool show"},
        {{"show", "--bogus", "MENU"}, 2, "qdxtool: show: unknown option '--bogus'\n"},
        {{"show", "--color", "MENU"}, 2, "qdxtool: show: unknown option '--color'\n"},
        {{"show", "--color=sometimes", "MENU"}, 2,
         "qdxtool: show: --color takes auto, always or never, not 'sometimes'\n"},
        {{"show", "MISSING"}, 1, ("qdxtool show: cannot read MISSING: " + missing_file_reason() + "\n")},
        {{"inspect"}, 2, "qdxtool: inspect takes exactly one argument\nusage: qdxtool inspect"},
        {{"inspect", "-x", "QDX.CFG"}, 2, "qdxtool: inspect: unknown option '-x'\n"},
        {{"check"}, 2, "qdxtool: check takes exactly one argument\nusage: qdxtool check CONFIGFILE\n"},
        {{"check", "MISSING"}, 1, ("qdxtool check: cannot read MISSING: " + missing_file_reason() + "\n")},
        {{"sample", "a", "b"}, 2, "qdxtool: sample takes exactly one argument\n"},
        {{"sample", "--force"}, 2, "qdxtool: sample takes exactly one argument\n"},
        {{"--help"}, 0, "usage: qdxtool COMMAND"},
        {{"-h"}, 0, "usage: qdxtool COMMAND"},
        {{"show", "--help"}, 0,
         "usage: qdxtool show [--color=auto|always|never] [--plain] [--ice] [--no-pause] MENUFILE...\n"
         "  --color=WHEN"},
        {{"show", "MENU", "-h"}, 0, "usage: qdxtool show [--color="},
        {{"inspect", "--help"}, 0, "usage: qdxtool inspect CONFIGFILE\n"},
        {{"check", "-h"}, 0, "usage: qdxtool check CONFIGFILE\n"},
        {{"sample", "--help"}, 0, "usage: qdxtool sample [--force] DIR\n"},
        {{"--version"}, 0, "qdxtool 1.0\n"},
        {{"-V"}, 0, "qdxtool 1.0\n"},
        {{"sample", "-V", "DIR"}, 0, "qdxtool 1.0\n"},
        {{"html", "-h"}, 0, "usage: qdxtool html [--ice]"},
        {{"list", "-V"}, 0, "qdxtool 1.0\n"},
        {{"convert", "-h"}, 0, "usage: qdxtool convert [--ice]"},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        RunResult result = run_program(qdxtool_program(), c.args, in_folder(folder.path));
        std::string label = c.args.empty() ? "(none)" : c.args[0] + " ...";
        EXPECT_EQ(result.status, c.status) << label;
        const std::string& text = c.status == 0 ? result.output : result.errors;
        EXPECT_EQ(text.substr(0, c.output_starts.size()), c.output_starts) << label;
        EXPECT_EQ(folder_names(folder.path), std::vector<std::string>{}) << label;
    }
}

}  // namespace
