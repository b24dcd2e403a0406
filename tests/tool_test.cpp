// qdxtool: showing menus, the inspect report, the sample board, its command line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "settings/read_settings.hpp"
#include "support/board.hpp"
#include "support/golden.hpp"
#include "tools/commands/sample.hpp"
#include "tools/commands/show.hpp"
#include "tools/text/cp437.hpp"

namespace {

using namespace std::string_literals;

// Select Graphic Rendition 0, which puts the terminal back to its own colours. The expected texts
// end with it once a colour code has been passed on, whether from an @X code or from ANSI in a
// header. Output without colours, and coloured output of a menu that sets none, ends without it.
const std::string reset = "\x1B[0m";

// How the qdxtool under test writes a configuration: a Windows build as Windows does.
PathStyle tested_style() { return testing_windows_build() ? PathStyle::windows : PathStyle::posix; }

// Two checks complement each other: a dozen known pairs pin the table's ends and a few drawing and
// accented characters to their code points, and the count then shows that no two of the other
// bytes were given the same glyph by a slip in the table.
TEST(Cp437, EveryByteIsItsOwnCharacter) {
    const std::pair<unsigned char, const char*> known[] = {
        {0x00, " "},      {0x01, "\u263A"}, {0x1A, "\u2192"}, {0x41, "A"},
        {0x7F, "\u2302"}, {0x80, "\u00C7"}, {0xB3, "\u2502"}, {0xC4, "\u2500"},
        {0xC9, "\u2554"}, {0xE1, "\u00DF"}, {0xFE, "\u25A0"}, {0xFF, "\u00A0"},
    };
    for (const auto& [byte, glyph] : known) EXPECT_EQ(cp437_glyph(byte), glyph) << int{byte};
    // The set holds views, not copies, so the count relies on the glyphs' storage outliving the
    // loop.
    std::set<std::string_view> seen;
    // Byte 0 is left out because it is shown as a blank, which is also what 0x20 is in CP437. That
    // leaves 255 bytes, and as many distinct glyphs are expected.
    for (int byte = 1; byte < 256; ++byte)
        seen.insert(cp437_glyph(static_cast<unsigned char>(byte)));
    EXPECT_EQ(seen.size(), 255u) << "two bytes share a character";
}

// A path is quoted as text is, but a Windows path's backslashes are its separators and are
// shown as typed; on POSIX a backslash can be in a name and is escaped, as in text.
TEST(Cp437, PathsShowBackslashesAsTheSystemReadsThem) {
    struct Case {
        const char* name;
        std::string path;
        PathStyle style;
        std::string shown;
    };
    // The rows separate the backslash rule from the rest of the quoting: with the Windows style a
    // quote, a tab and a control byte are still escaped and CP437 bytes still become UTF-8. So a
    // Windows path as shown can't be turned back into bytes without doubt: \t in it may be a tab,
    // or a separator followed by t.
    const Case cases[] = {
        {"a Windows folder", "wh\\HEADER.BBSG", PathStyle::windows, "\"wh\\HEADER.BBSG\""},
        {"a Windows drive and two folders", "C:\\BBS\\QDX\\QDX.CFG", PathStyle::windows,
         "\"C:\\BBS\\QDX\\QDX.CFG\""},
        {"a POSIX name holding a backslash", "wh\\HEADER.BBSG", PathStyle::posix,
         "\"wh\\\\HEADER.BBSG\""},
        {"a quote is escaped on Windows too", "a\"b\\c", PathStyle::windows, "\"a\\\"b\\c\""},
        {"controls are escaped on Windows too", "a\tb\x01\\c", PathStyle::windows,
         "\"a\\tb\\x01\\c\""},
        {"CP437 on Windows", "\x80\\x", PathStyle::windows, "\"\u00C7\\x\""},
    };
    for (const Case& c : cases) EXPECT_EQ(visible_path(c.path, c.style), c.shown) << c.name;
    // The same bytes as in the first row, through the function for text. A change that stopped
    // doubling backslashes there, rather than for Windows paths alone, would pass the table above
    // and fail here.
    EXPECT_EQ(visible("wh\\HEADER.BBSG"), "\"wh\\\\HEADER.BBSG\"") << "text escapes it";
}

// The menu is raw CP437 bytes with host codes, and what is shown is UTF-8. A hex escape in a menu
// takes in the hex digits that follow it, so a literal has to be split before such a letter: \x07
// followed by b in one literal would be the single byte 0x7B.
struct ShowCase {
    const char* name;
    std::string menu;
    ShowOptions options;
    std::string shown;
};

TEST(Show, ActsOnTheHostCodes) {
    // The fields are given by position: colours on, then pausing at @MORE and clearing at @CLS,
    // then iCE backgrounds. None of the three sets here pauses, so @CLS and @MORE come out as
    // their markers.
    const ShowOptions colour{true, false, false};
    const ShowOptions plain{false, false, false};
    const ShowOptions ice{true, false, true};
    // In @X1E the first digit is the background and the second the text. PC order has blue as 1
    // and red as 4, ANSI the reverse, so background 1 becomes 44; text E is 8 + 6, a bright
    // yellow, 93. For @X9E the background is 9 - 8 = 1: 44 with blink (5), or in iCE mode the
    // bright 104. Digits 0, 2, 5 and 7 are the same in both orders.
    const ShowCase cases[] = {
        {"drawing characters and CR LF", "\xC9\xCD\xBB\r\n\xC8\xCD\xBC\r\n", colour,
         "\u2554\u2550\u2557\n\u255A\u2550\u255D\n"},
        {"lone line feed and lone CR stay", "a\nb\rc", colour, "a\nb\rc"},
        {"colour: blue background, yellow", "@X1EHi", colour, "\x1B[0;93;44mHi" + reset},
        {"colour: lower-case digits", "@X4cHi", colour, "\x1B[0;91;41mHi" + reset},
        {"colour: PC order mapped", "@X01@X02@X03@X04@X05@X06@X07", colour,
         "\x1B[0;34;40m\x1B[0;32;40m\x1B[0;36;40m\x1B[0;31;40m\x1B[0;35;40m\x1B[0;33;40m"
         "\x1B[0;37;40m" +
             reset},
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
        {"an ESC that starts nothing",
         "\x1B"
         "x",
         colour, "\u2190x"},
        // The terminal moves a tab to its next stop itself, over colours, cursor moves and
        // overwrites, as the caller's does; a bell is not passed on.
        {"plain: a tab goes to the terminal as it stands", "a\tb\tc", plain, "a\tb\tc"},
        {"colour: a tab goes as it stands, painting nothing", "@X1Ea\tb", colour,
         "\x1B[0;93;44ma\tb" + reset},
        {"a tab after a cursor move and a lone CR", "\x1B[5C\tX\rab\tY", plain,
         "\x1B[5C\tX\rab\tY"},
        {"a bell shows nothing",
         "a\x07\x07"
         "b",
         colour, "ab"},
    };
    for (const ShowCase& c : cases) EXPECT_EQ(show_menu(c.menu, c.options), c.shown) << c.name;
}

// The interactive form hands the menu out in pieces. Two @MORE codes make two stops, and a third
// call reaches the end, so a caller goes on calling until it gets ShowStop::end.
TEST(Show, PausesAtEachMoreAndClearsTheScreen) {
    const std::string menu = "@CLS one\r\n@MORE\r\n@X07two\r\n@MORE\r\n";
    ShowOptions options{true, true, false};
    // Shared by the three calls: it carries the place reached in the menu, and must go with the
    // same menu text and options from call to call. A new position would start again at the first
    // line.
    ShowPosition position;
    std::string first, second, third;
    EXPECT_EQ(show_until_pause(menu, position, options, first), ShowStop::more);
    // With pausing on, @CLS becomes cursor home and erase display rather than the marker. The
    // piece stops before @MORE and shows nothing for the code itself, leaving a prompt to the
    // caller.
    EXPECT_EQ(first, "\x1B[H\x1B[2J one\n");
    EXPECT_EQ(show_until_pause(menu, position, options, second), ShowStop::more);
    // The line feed in front is the line end that followed @MORE, which belongs to the piece after
    // the pause. No reset is written at a pause, so the colour stays on across it.
    EXPECT_EQ(second, "\n\x1B[0;37;40mtwo\n");
    EXPECT_EQ(show_until_pause(menu, position, options, third), ShowStop::end);
    // This piece sets no colour itself. The reset is owed for the @X07 in the piece before, so the
    // fact that a colour was used has to survive the pause as well.
    EXPECT_EQ(third, "\n" + reset);
}

// The output of the tool is not a terminal here, so auto comes down to no colours, and @CLS and
// @MORE show their markers without any pausing option being given.
TEST(Show, ColourByOptionAndNoColorIntoAPipe) {
    TempFolder folder;
    write_bytes(folder / "MENU", "@CLS @X1E\xC9Hi@X9F!\r\n@MORE\r\n");
    const std::string plain = std::string(clear_marker) + " \u2554Hi!\n" +
                              std::string(more_marker) + "\n";
    // @X1E gives 93 on 44. @X9F has background 9, which is 1 with blink: 97 on 44 with 5. The
    // reset comes after the last line end, not straight after the coloured text.
    const std::string coloured = std::string(clear_marker) +
                                 " \x1B[0;93;44m\u2554Hi\x1B[0;97;44;5m!\n" +
                                 std::string(more_marker) + "\n" + reset;
    // Differs from the text above in the second code alone: background 9 is now 104 instead of 44
    // with blink. @X1E has a background below 8, which iCE mode leaves as it is.
    const std::string ice = std::string(clear_marker) + " \x1B[0;93;44m\u2554Hi\x1B[0;97;104m!\n" +
                            std::string(more_marker) + "\n" + reset;
    struct Case {
        CommandRow run;
        std::vector<std::string> environment;
    };
    // The order of precedence under test: among the colour options the last one given counts,
    // --plain being one of them; --color=always wins over NO_COLOR; NO_COLOR with auto gives no
    // colours. Two files are shown one straight after the other, with no heading or blank line
    // between them.
    const Case cases[] = {
        {{"auto: no colour into a pipe", {"show", "MENU"}, 0, plain, ""}, {}},
        {{"--color=auto", {"show", "--color=auto", "MENU"}, 0, plain, ""}, {}},
        {{"--color=always", {"show", "--color=always", "MENU"}, 0, coloured, ""}, {}},
        {{"--colour=always", {"show", "--colour=always", "MENU"}, 0, coloured, ""}, {}},
        {{"--color always", {"show", "--color", "always", "MENU"}, 0, coloured, ""}, {}},
        {{"--colour always", {"show", "--colour", "always", "MENU"}, 0, coloured, ""}, {}},
        {{"--color=never", {"show", "--color=never", "MENU"}, 0, plain, ""}, {}},
        {{"--color never", {"show", "--color", "never", "MENU"}, 0, plain, ""}, {}},
        {{"--plain", {"show", "--plain", "--no-pause", "MENU"}, 0, plain, ""}, {}},
        {{"the last colour option counts",
          {"show", "--color=always", "--plain", "MENU"},
          0,
          plain,
          ""},
         {}},
        {{"--plain then --color=always",
          {"show", "--plain", "--color=always", "MENU"},
          0,
          coloured,
          ""},
         {}},
        {{"NO_COLOR gives way to --color=always",
          {"show", "--color=always", "MENU"},
          0,
          coloured,
          ""},
         {"NO_COLOR=1"}},
        {{"NO_COLOR and --color=auto", {"show", "--color=auto", "MENU"}, 0, plain, ""},
         {"NO_COLOR=1"}},
        {{"--ice", {"show", "--ice", "--color=always", "MENU"}, 0, ice, ""}, {}},
        {{"two files", {"show", "--plain", "MENU", "MENU"}, 0, plain + plain, ""}, {}},
        {{"a file after --", {"show", "--", "MENU"}, 0, plain, ""}, {}},
    };
    for (const Case& c : cases) {
        // Made afresh for each row, so that NO_COLOR given to one run does not reach the next.
        RunOptions options = in_folder(folder.path);
        options.environment = c.environment;
        expect_row(qdxtool_program(), c.run, options);
    }
}

// A configuration in place of a menu file: the menu that qdx then writes, built in memory,
// with nothing written. A name ending in .CFG, in any case, is a configuration.
TEST(Show, AConfigurationShowsTheMenuQdxWouldWrite) {
    // The plain and the colour header differ by one @X code, so a menu built with the wrong one of
    // the two does not match.
    const std::string header = "@CLS Welcome\r\n@MORE\r\n";
    const std::string colour_header = "@CLS @X1EWelcome\r\n@MORE\r\n";
    DoorPlan door;
    door.networks = {"Local", "Quiet"};
    door.forums = numbered_forums(40, 0);
    // With two networks the valid indexes are 0 and 1, so 9 puts this forum in no network's list.
    // Both programs have to leave it out for the menus to agree.
    door.forums[4] = {"Lost", 9};  // no menu lists it
    const ShowOptions coloured{true, false, false};
    const ShowOptions plain{false, false, false};
    struct Case {
        const char* name;
        std::string layout;
        std::string config_name;        // the configuration's file name
        std::vector<std::string> args;  // after "show"
        std::string menu;               // the menu qdx writes that it shows: FORUMS or FORUMSG
        ShowOptions shown;
    };
    // Two choices are told apart here. Which menu is built depends on --plain alone: FORUMS with
    // it, FORUMSG without. Whether colours are shown then depends on the output, so a run without
    // options into a pipe shows FORUMSG with its colour codes dropped, not FORUMS.
    const Case cases[] = {
        {"boxed, the colour menu",
         "Boxed",
         "QDX.CFG",
         {"--color=always", "QDX.CFG"},
         "FORUMSG",
         coloured},
        {"boxed, the colour menu uncoloured into a pipe",
         "Boxed",
         "QDX.CFG",
         {"QDX.CFG"},
         "FORUMSG",
         plain},
        {"boxed, --plain", "Boxed", "QDX.CFG", {"--plain", "QDX.CFG"}, "FORUMS", plain},
        {"compact, the colour menu",
         "Compact",
         "QDX.CFG",
         {"--color=always", "QDX.CFG"},
         "FORUMSG",
         coloured},
        {"compact, --plain", "Compact", "QDX.CFG", {"--plain", "QDX.CFG"}, "FORUMS", plain},
        {"a name in lower case",
         "Boxed",
         "board.cfg",
         {"--color=always", "board.cfg"},
         "FORUMSG",
         coloured},
        {"a header larger than one piece read",
         "Compact",
         "QDX.CFG",
         {"--plain", "QDX.CFG"},
         "FORUMS",
         plain},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        BoardConfig config;
        config.header = "HEADER.BBS";
        config.layout = c.layout;
        write_board(folder, config, door);
        // The compact rows' header is 100 kB, read in more than one piece.
        write_bytes(folder / "HEADER.BBS",
                    c.layout == "Compact" ? std::string(100000, '\xB0') + header : header);
        // The long header goes into the plain file alone, where the text and @MORE come after
        // 100,000 bytes of shading. If reading stopped after its first piece, "Welcome" would be
        // missing from the menu shown.
        write_bytes(folder / "HEADER.BBSG", colour_header);
        // A copy under the other name: QDX.CFG stays as well, and the two hold the same bytes, so
        // what show makes of the one can be compared with what qdx makes of the board.
        if (c.config_name != "QDX.CFG")
            write_bytes(folder / c.config_name, read_bytes(folder / "QDX.CFG"));
        // Taken before show runs, and show runs before qdx. The other way round FORUMS and FORUMSG
        // would already be there, and the names could not tell whether show had written them.
        const std::vector<std::string> before = folder_names(folder.path);
        std::vector<std::string> args = {"show"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult shown = run_program(qdxtool_program(), args, in_folder(folder.path));
        EXPECT_EQ(folder_names(folder.path), before) << c.name << ": show wrote nothing";
        // qdx now writes the real menus, which serve as the expected result. There is no stored
        // text for these rows, so a change to the menu's layout needs no change here as long as
        // both programs follow it.
        ASSERT_TRUE(ended_well(run_qdx(folder))) << c.name;
        // The file qdx wrote goes through the same rendering in this process. This checks how the
        // menu is built; the rendering of host codes is pinned by ActsOnTheHostCodes.
        EXPECT_EQ(shown.output, show_menu(read_bytes(folder / c.menu), c.shown)) << c.name;
        EXPECT_EQ(shown.errors, "") << c.name;
        EXPECT_EQ(shown.status, 0) << c.name;
    }
}

// What is not named .CFG is a menu file, shown as it stands; a configuration that cannot
// be read is said as every command says a board failure.
TEST(Show, OnlyANameEndingInCfgIsAConfiguration) {
    TempFolder folder;
    write_board(folder, {}, three_forums());
    // This file and the next hold the very bytes of QDX.CFG, so nothing but the name can decide
    // whether they are shown as text or read as a configuration.
    write_bytes(folder / "QDX.CONF", read_bytes(folder / "QDX.CFG"));
    write_bytes(folder / "QDXCFG", read_bytes(folder / "QDX.CFG"));
    // The door configuration written by write_board is there and can be read, so the run gets as
    // far as the forum file before it fails.
    BoardConfig no_forums;
    no_forums.forum_file = "NONE.DAT";
    write_bytes(folder / "NOFORUMS.CFG", configuration_text(no_forums));
    const std::string conf_shown = show_menu(read_bytes(folder / "QDX.CONF"),
                                             ShowOptions{false, false, false});
    // The reason for a missing door file carries the read_from text after it; a missing
    // configuration does not. In the last row the first file's output stands although the second
    // fails, and the status is still 1: files are shown in turn, not checked beforehand.
    const CommandRow rows[] = {
        {"a .CONF file is a menu file", {"show", "QDX.CONF"}, 0, conf_shown, ""},
        {"a name ending in CFG without its dot is a menu file",
         {"show", "QDXCFG"},
         0,
         conf_shown,
         ""},
        {"a configuration that is not there",
         {"show", "NONE.CFG"},
         1,
         "",
         "qdxtool show: cannot read NONE.CFG: No such file or directory\n"},
        {"a door file that is not there",
         {"show", "NOFORUMS.CFG"},
         1,
         "",
         "qdxtool show: cannot read NONE.DAT: No such file or directory" + read_from(folder.path) +
             "\n"},
        {"a menu file, then a configuration that fails",
         {"show", "QDX.CONF", "NOFORUMS.CFG"},
         1,
         conf_shown,
         "qdxtool show: cannot read NONE.DAT: No such file or directory" + read_from(folder.path) +
             "\n"},
    };
    for (const CommandRow& row : rows) expect_row(qdxtool_program(), row, in_folder(folder.path));
    EXPECT_FALSE(exists(folder / "FORUMS"));
}

// A colour header that qdx may not read is left out of the menu shown, as qdx leaves it out.
TEST(Show, AConfigurationsHeaderThatMayNotBeReadIsLeftOut) {
    // Windows builds and root are left out because mode 0 would not keep them from reading the
    // header, and the notice expected below would not appear.
    if (testing_windows_build()) GTEST_SKIP() << "file modes are POSIX ones";
    if (geteuid() == 0) GTEST_SKIP() << "root may read any file";
    TempFolder folder;
    BoardConfig config;
    config.header = "HEADER.BBS";
    write_board(folder, config, three_forums());
    write_bytes(folder / "HEADER.BBS", "Hi\r\n@MORE\r\n");
    write_bytes(folder / "HEADER.BBSG", "Hi\r\n@MORE\r\n");
    // The header exists but cannot be opened for reading, which is a different case from one that
    // is missing. The plain header stays readable, and the colour menu must not fall back on it
    // without the two programs agreeing.
    ASSERT_EQ(chmod((folder / "HEADER.BBSG").c_str(), 0), 0);
    const RunResult shown = run_program(qdxtool_program(), {"show", "--color=always", "QDX.CFG"},
                                        in_folder(folder.path));
    ASSERT_TRUE(ended_well(run_qdx(folder)));
    EXPECT_EQ(shown.output,
              show_menu(read_bytes(folder / "FORUMSG"), ShowOptions{true, false, false}));
    // A header left out is a notice, not a failure: it goes to the error output, the menu is still
    // shown in full and the status stays 0.
    EXPECT_EQ(shown.errors,
              "qdxtool show: HEADER.BBSG: Permission denied; the menu goes without it\n");
    EXPECT_EQ(shown.status, 0);
}

// One board that brings the less usual values together, with the whole report compared as text, so
// column widths and blank lines count too.
TEST(Inspect, ReportsSettingsNetworksAndUnlistedForums) {
    TempFolder folder;
    BoardConfig config;
    // Sixteen bytes: 7 for the first word, a blank, the control byte, 6 for the second word and a
    // closing blank. The report counts the bytes as stored, not the longer escaped form, and the
    // quotes make the blank at the end visible.
    config.title = "Harbour \x01Lights ";
    config.layout = "compact";
    // Four characters where eight pairs would take sixteen. The first two pairs are filled, the
    // third takes in the line end and is reported as "\n", and the other five are empty.
    config.colours = "0F09";
    DoorPlan door;
    door.networks = {"Local", "Fido\xC4Net", "Empty"};
    // Of these 56 forums the lines below move two out of range and one to network 1, which leaves
    // 53 on network 0: one page of at most 54. The network without forums is still reported with
    // one page.
    door.forums = numbered_forums(56, 0);
    door.forums[1] = {"Lost one", 7};
    // Index 3 is the first one out of range with three networks, so this row catches a comparison
    // that is off by one. The quotes in the name check the escaping in the last table.
    door.forums[3] = {"Lost \"two\"", 3};
    door.forums[4].network = 1;
    // Gives the door configuration two records in its first table, so the link entries and network
    // names are found only if the reader allows for that table's length.
    door.first_table_count = 2;
    write_board(folder, config, door);
    RunResult result = run_program(qdxtool_program(), {"inspect", "QDX.CFG"},
                                   in_folder(folder.path));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(
        result.output,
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

// The report inspect gives of a board of two forums on one network up to its forum file.
const std::string inspected_up_to_the_forum_file =
    "Configuration \"QDX.CFG\"\n"
    "  title (3)               \"Test\" (4 bytes)\n"
    "  door configuration (4)  \"VPDAT.CNF\" (9 bytes)\n"
    "  forum file (5)          \"FORUM.DAT\" (9 bytes)\n"
    "  plain menu (6)          \"FORUMS\" (6 bytes)\n"
    "  colour menu             \"FORUMSG\"\n"
    "  header file (7)         none\n"
    "  colour menu header      none\n"
    "  layout (8)              boxed\n"
    "  colours (9)             C1=\"01\" C2=\"02\" C3=\"03\" C4=\"04\" C5=\"05\" C6=\"06\" "
    "C7=\"07\" C8=\"08\"\n"
    "\n"
    "Door configuration \"VPDAT.CNF\"\n"
    "  first table             0 records of 132 bytes\n"
    "  second table            0 records of 132 bytes\n"
    "  link entries            3, so 2 forums\n"
    "  networks                1\n";

// The expected report above depends on this board: one network, and two forums that give three
// link entries. The byte counts at which BoardFailures cuts the files rest on it too, so a change
// here has to be carried through to both.
DoorPlan two_forums() {
    DoorPlan door;
    door.networks = {"Net"};
    door.forums = numbered_forums(2, 0);
    return door;
}

// On Windows a backslash in a path is its separator: inspect and check show the paths of a
// Windows sample board as the configuration holds them, not with each backslash doubled.
TEST(Inspect, WindowsPathsAreShownAsTheConfigurationHoldsThem) {
    // Runs in a Windows build alone, as the paths expected below are joined with backslashes.
    if (!testing_windows_build()) GTEST_SKIP() << "a backslash is a separator only on Windows";
    TempFolder folder;
    const RunOptions here = in_folder(folder.path);
    ASSERT_TRUE(ended_well(run_program(qdxtool_program(), {"sample", "wb"}, here)));
    // Taken away so that check has a finding that quotes a path. Inspect still names this header
    // afterwards: it reports the name, not whether the file is there.
    std::filesystem::remove(folder / "wb/HEADER.BBSG");
    const RunResult inspected = run_program(qdxtool_program(), {"inspect", "wb\\QDX.CFG"}, here);
    ASSERT_TRUE(ended_well(inspected));
    // Lines looked for one by one anywhere in the report, so their order is not tested. The length
    // given for wb\VPDAT.CNF is 2 + 1 + 9 = 12 bytes, counting the backslash once.
    const char* const lines[] = {
        "Configuration \"wb\\QDX.CFG\"\n",
        "  door configuration (4)  \"wb\\VPDAT.CNF\" (12 bytes)\n",
        "  colour menu             \"wb\\FORUMS.BBSG\"\n",
        "  colour menu header      \"wb\\HEADER.BBSG\"\n",
        "\nDoor configuration \"wb\\VPDAT.CNF\"\n",
    };
    for (const char* line : lines)
        EXPECT_NE(inspected.output.find(line), std::string::npos) << line << inspected.output;
    // The system's reason is Windows' own words, or Wine's.
    const RunResult checked = run_program(qdxtool_program(), {"check", "wb\\QDX.CFG"}, here);
    EXPECT_EQ(checked.status, 1);
    EXPECT_TRUE(checked.output.starts_with(
        "wb\\QDX.CFG:14: cannot read the colour menu's header \"wb\\HEADER.BBSG\": "))
        << checked.output;
}

TEST(Inspect, FailsWhereQdxWould) {
    TempFolder folder;
    write_board(folder, {}, two_forums());
    // A forum record takes 213 bytes, as the file cut in half in BoardFailures shows, so 300 bytes
    // hold one whole record and part of a second. Two are needed, going by the door configuration.
    write_bytes(folder / "FORUM.DAT", std::string(300, 'x'));
    // The report goes as far as the board could be read.
    const CommandRow rows[] = {
        {"no configuration",
         {"inspect", "NONE.CFG"},
         1,
         "",
         "qdxtool inspect: cannot read NONE.CFG: No such file or directory\n"},
        {"a forum file cut short",
         {"inspect", "QDX.CFG"},
         1,
         inspected_up_to_the_forum_file,
         "qdxtool inspect: cannot read FORUM.DAT: the file holds fewer than 2 forum records\n"},
    };
    for (const CommandRow& row : rows) expect_row(qdxtool_program(), row, in_folder(folder.path));
}

// A door file cut short or missing is worded the same by every command that reads the board,
// show and html given a configuration among them.
TEST(BoardFailures, AreWordedOnceInCheckInspectListShowAndHtml) {
    // The reasons are written once and put into the rows of all five commands, so a command that
    // worded a failure in its own way would fail its row.
    const std::string cut_forums = "the file holds fewer than 2 forum records";
    const std::string cut_door = "the file ends before its network table does";
    const std::string missing = missing_file_reason();
    // The search finds the line feed of the blank line before the door section, and that line feed
    // is cut off. So the expected report ends with the colours line: inspect writes the blank line
    // together with the section it introduces.
    const std::string inspected_config =
        inspected_up_to_the_forum_file.substr(0, inspected_up_to_the_forum_file.find("\nDoor"));
    struct Case {
        const char* damage;
        std::string file;  // FORUM.DAT or VPDAT.CNF, cut to `bytes` or removed
        long bytes;        // -1: removed
        CommandRow check;
        CommandRow inspect;
        CommandRow list;
        CommandRow show;
        CommandRow html;
    };
    // Check reports a failure as a finding on standard output, with the configuration's line
    // number and the path in quotes. The other four write to the error output, and of those
    // inspect alone has output as well, up to the section it could not read. The second cut, at
    // 337 + 9 + 40 = 386 bytes, has to fall inside the network table to give the reason expected.
    const Case cases[] = {
        {"FORUM.DAT cut in half",
         "FORUM.DAT",
         213,
         {"check",
          {"check", "QDX.CFG"},
          1,
          "QDX.CFG:7: cannot read the forum file \"FORUM.DAT\": " + cut_forums + "\n",
          ""},
         {"inspect",
          {"inspect", "QDX.CFG"},
          1,
          inspected_up_to_the_forum_file,
          "qdxtool inspect: cannot read FORUM.DAT: " + cut_forums + "\n"},
         {"list",
          {"list", "QDX.CFG"},
          1,
          "",
          "qdxtool list: cannot read FORUM.DAT: " + cut_forums + "\n"},
         {"show",
          {"show", "QDX.CFG"},
          1,
          "",
          "qdxtool show: cannot read FORUM.DAT: " + cut_forums + "\n"},
         {"html",
          {"html", "QDX.CFG"},
          1,
          "",
          "qdxtool html: cannot read FORUM.DAT: " + cut_forums + "\n"}},
        {"VPDAT.CNF cut in its network table",
         "VPDAT.CNF",
         337 + 3 * 3 + 40,
         {"check",
          {"check", "QDX.CFG"},
          1,
          "QDX.CFG:6: cannot read the door configuration \"VPDAT.CNF\": " + cut_door + "\n",
          ""},
         {"inspect",
          {"inspect", "QDX.CFG"},
          1,
          inspected_config,
          "qdxtool inspect: cannot read VPDAT.CNF: " + cut_door + "\n"},
         {"list",
          {"list", "QDX.CFG"},
          1,
          "",
          "qdxtool list: cannot read VPDAT.CNF: " + cut_door + "\n"},
         {"show",
          {"show", "QDX.CFG"},
          1,
          "",
          "qdxtool show: cannot read VPDAT.CNF: " + cut_door + "\n"},
         {"html",
          {"html", "QDX.CFG"},
          1,
          "",
          "qdxtool html: cannot read VPDAT.CNF: " + cut_door + "\n"}},
        {"FORUM.DAT missing",
         "FORUM.DAT",
         -1,
         {"check",
          {"check", "QDX.CFG"},
          1,
          "QDX.CFG:7: cannot read the forum file \"FORUM.DAT\": " + missing + "{relative}\n",
          ""},
         {"inspect",
          {"inspect", "QDX.CFG"},
          1,
          inspected_up_to_the_forum_file,
          "qdxtool inspect: cannot read FORUM.DAT: No such file or directory{relative}\n"},
         {"list",
          {"list", "QDX.CFG"},
          1,
          "",
          "qdxtool list: cannot read FORUM.DAT: No such file or directory{relative}\n"},
         {"show",
          {"show", "QDX.CFG"},
          1,
          "",
          "qdxtool show: cannot read FORUM.DAT: No such file or directory{relative}\n"},
         {"html",
          {"html", "QDX.CFG"},
          1,
          "",
          "qdxtool html: cannot read FORUM.DAT: No such file or directory{relative}\n"}},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        write_board(folder, {}, two_forums());
        // The board is written whole and then damaged, so the rest of it is sound and the failure
        // can come from the one file named in the row.
        if (c.bytes < 0) std::remove((folder / c.file).c_str());
        else
            write_bytes(folder / c.file,
                        read_bytes(folder / c.file).substr(0, static_cast<std::size_t>(c.bytes)));
        // The rows are taken by value because the loop rewrites them. The five commands run on the
        // same damaged folder, which works because none of them mends or replaces the file.
        for (CommandRow row : {c.check, c.inspect, c.list, c.show, c.html}) {
            row.name = std::string(c.damage) + ": " + row.name;
            // The expected texts hold the mark {relative} where the wording depends on the
            // temporary folder, whose path is not known until this point. Texts without the mark
            // are passed through here as well.
            row.output = with_folder(row.output, folder.path);
            row.errors = with_folder(row.errors, folder.path);
            expect_row(qdxtool_program(), row, in_folder(folder.path));
        }
    }
}

TEST(Sample, QdxWritesBothMenusFromIt) {
    TempFolder folder;
    RunResult made = run_program(qdxtool_program(), {"sample", "board"}, in_folder(folder.path));
    ASSERT_EQ(made.status, 0) << made.errors;
    // Run from the same folder as the sample command, not from inside board: the paths in the
    // configuration start with board/ and are resolved against the current folder.
    RunResult run = run_program(qdx_program(), {"board/QDX.CFG"}, in_folder(folder.path));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, complete_run_output(sample_path("board", "FORUMS.BBS", tested_style())));
    // The same two stored menus serve the test of the folder starting with a semicolon, so the
    // menus must not depend on the name of the folder the board is in.
    expect_golden("sample-boxed", read_bytes(folder / "board/FORUMS.BBS"));
    expect_golden("sample-boxed-colour", read_bytes(folder / "board/FORUMS.BBSG"));
}

TEST(Sample, NeverOverwritesUnlessForced) {
    // In sorted order, because the list is compared as a whole with what folder_names returns. The
    // menus are not among them: qdx writes those later.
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
    // A refusal covers the whole board: with one file in the way the folder still holds that file
    // alone, so the check comes before the first write. After -- the word --force is a second
    // folder, which makes the count wrong and gives a usage error, status 2, instead of an
    // overwrite.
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
        // The folder is made here when a file has to be put in it. In the first row it does not
        // exist, so that row also shows that the command makes it.
        if (!c.existing.empty()) {
            mkdir((folder / "board").c_str(), 0777);
            write_bytes(folder / ("board/" + c.existing), "mine");
        }
        expect_row(qdxtool_program(), c.run, in_folder(folder.path));
        EXPECT_EQ(folder_names(folder / "board"), c.names) << c.run.name;
        // The first row has no earlier file to look at. In the others the content tells a replaced
        // file from a kept one, which the names alone could not do.
        if (!c.existing.empty()) {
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
    // Both rows expect the same refusal. Without --force the message is not the usual one that the
    // file exists and --force replaces it, since that would be advice that does not work here.
    const CommandRow rows[] = {
        {"forced", {"sample", "--force", "board"}, 1, "", refused},
        {"not forced", {"sample", "board"}, 1, "", refused},
    };
    for (const CommandRow& row : rows) {
        TempFolder folder;
        mkdir((folder / "board").c_str(), 0777);
        // The pipe has no reader, so a plain open for writing would block and the test would hang
        // rather than fail.
        ASSERT_EQ(mkfifo((folder / "board/FORUM.DAT").c_str(), 0644), 0);
        expect_row(qdxtool_program(), row, in_folder(folder.path));
        // The other four sample files are absent too, so the pipe was noticed before anything was
        // written. Comparing names does not open the pipe; opening it to read would wait for a
        // writer.
        EXPECT_EQ(folder_names(folder / "board"), std::vector<std::string>{"FORUM.DAT"})
            << row.name;
    }
}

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
        // The path is checked by itself first and then as read back from a whole configuration,
        // which is what shows that qdx's own parser takes it as a path and unchanged.
        const MenuSettings settings = parse_settings(sample_configuration(c.folder, c.style));
        EXPECT_EQ(settings.door_config_path, c.path) << c.name;
        // The title comes before the paths in the configuration and the colours after them. With
        // both as expected, down to the eighth and last pair, no path has pushed the later lines
        // out of place.
        EXPECT_EQ(settings.title, "Harbour Lights") << c.name;
        EXPECT_EQ(settings.colours.pair[7], "0A") << c.name;
    }
}

// The two configurations are compared by line count and line ends, not byte for byte, since their
// path separators differ as well.
TEST(Sample, WindowsConfigurationHasCrLfLineEnds) {
    const std::string posix = sample_configuration("C:/QDX/board", PathStyle::posix);
    const std::string windows = sample_configuration("C:/QDX/board", PathStyle::windows);
    std::size_t lines = 0;
    for (std::size_t at = 0; at < windows.size(); ++at) {
        if (windows[at] != '\n') continue;
        ++lines;
        // The test for at > 0 keeps the look back inside the string if the text should start with
        // a line feed.
        EXPECT_TRUE(at > 0 && windows[at - 1] == '\r') << "line " << lines;
    }
    EXPECT_EQ(lines, static_cast<std::size_t>(std::count(posix.begin(), posix.end(), '\n')));
    EXPECT_EQ(posix.find('\r'), std::string::npos);
    // The settings read from the CR LF text hold no CR at the end of the path, so the parser
    // strips it. With the POSIX style the same folder keeps its slashes, drive letter or not.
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
    // These are usage errors, status 2, found from the name alone. In the last row 67 bytes, a
    // separator and the 11 of FORUMS.BBSG make 79, one more than is allowed; FORUMS.BBS, a byte
    // shorter, would come to exactly 78.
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
        RunResult result = run_program(qdxtool_program(), {"sample", c.folder},
                                       in_folder(folder.path));
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(result.output, "") << c.name;
        EXPECT_EQ(result.errors, c.errors) << c.name;
        // Not even the folder has been made, so the name is judged before anything is created.
        EXPECT_EQ(folder_names(folder.path), std::vector<std::string>{}) << c.name;
    }
}

TEST(Sample, QdxReadsTheBoardInAFolderStartingWithASemicolon) {
    TempFolder folder;
    RunResult made = run_program(qdxtool_program(), {"sample", ";semi"}, in_folder(folder.path));
    ASSERT_EQ(made.status, 0) << made.errors;
    EXPECT_EQ(made.output, "Wrote the sample board to ;semi; run: qdx " +
                               sample_path(";semi", "QDX.CFG", tested_style()) + "\n");
    // As an argument the path works without ./ in front; the leading semicolon matters in the
    // lines of the configuration.
    RunResult run = run_program(qdx_program(), {";semi/QDX.CFG"}, in_folder(folder.path));
    EXPECT_EQ(run.status, 0) << run.output;
    expect_golden("sample-boxed", read_bytes(folder / ";semi/FORUMS.BBS"));
    expect_golden("sample-boxed-colour", read_bytes(folder / ";semi/FORUMS.BBSG"));
}

TEST(Sample, SaysWhyAFolderCannotBeMade) {
    TempFolder folder;
    // A file stands where the outer folder should be, so making the inner one fails with ENOTDIR
    // on POSIX.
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
    // The checks above have already run by now and still count; the skip leaves out the part that
    // depends on file modes, which do not hold root back.
    if (geteuid() == 0) GTEST_SKIP() << "a folder that may not be written in: root writes in any";
    // Mode 0555 allows searching the folder but not adding to it. Making the inner folder fails
    // with EACCES, while a later look at it would give ENOENT, the wrong reason to report. The
    // folder stays empty, and removing it needs write permission on its parent, not on itself.
    mkdir((folder / "shut").c_str(), 0555);
    result = run_program(qdxtool_program(), {"sample", "shut/inner"}, in_folder(folder.path));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.errors,
              "qdxtool sample: cannot make the folder shut/inner: Permission denied\n");
}

// On /dev/full each write fails with ENOSPC. The tool has to notice that even for short output
// that may not leave its buffer until the end, and turn it into status 1.
TEST(ToolCommandLine, SaysWhenTheOutputCannotBeWritten) {
    if (testing_windows_build()) GTEST_SKIP() << "/dev/full is a Linux device";
    // The message starts with the command whose text was being written: help of inspect fails as
    // "qdxtool inspect", while the program's own help fails as plain "qdxtool".
    const CommandRow rows[] = {
        {"a command's output",
         {"show", "MENU"},
         1,
         "",
         "qdxtool show: cannot write the standard output: No space left on device\n"},
        {"a command's help",
         {"help", "inspect"},
         1,
         "",
         "qdxtool inspect: cannot write the standard output: No space left on device\n"},
        {"qdxtool's own help",
         {"--help"},
         1,
         "",
         "qdxtool: cannot write the standard output: No space left on device\n"},
    };
    TempFolder folder;
    write_bytes(folder / "MENU", "Hi\r\n");
    for (const CommandRow& row : rows) {
        // The redirection is done by a shell. The first argument after the script becomes $0, the
        // program, and the rest become "$@", whose quotes keep arguments with blanks whole.
        std::vector<std::string> args = {"-c", "\"$0\" \"$@\" >/dev/full", qdxtool_program()};
        args.insert(args.end(), row.args.begin(), row.args.end());
        RunResult result = run_program("sh", args, in_folder(folder.path));
        EXPECT_EQ(result.status, row.status) << row.name;
        EXPECT_EQ(result.errors, row.errors) << row.name;
    }
}

// A reader that goes away is not an error to report: the tool ends without a message, either by
// SIGPIPE or, where that signal is ignored, with status 1 after the failed write.
TEST(ToolCommandLine, IsQuietWhenTheReaderLeaves) {
    // A menu far longer than a pipe holds, so that qdxtool is still writing when head,
    // having read its line, goes.
    TempFolder folder;
    std::string menu;
    // Comes to about 509,000 bytes, against the 64 KiB that a Linux pipe holds by default. A menu
    // that fitted in the pipe would be written in full before head left, and the status would be
    // 0.
    for (int line = 0; line < 40000; ++line) menu += "Forum " + std::to_string(line) + "\r\n";
    write_bytes(folder / "MENU", menu);
    // A board whose list and findings are as long: each forum's name holds a host code.
    DoorPlan door;
    door.networks = {"Local"};
    door.forums = numbered_forums(4000, 0, "@CLS Forum");
    write_board(folder, {}, door);
    struct Case {
        const char* name;
        const char* script;  // $0 runs qdxtool, whose own status goes to STATUS
        int native_status;   // 141: ended by SIGPIPE, as a shell tells it
        int windows_status;
    };
    // The status is saved inside the braces because a pipeline's own status is that of its last
    // command, head. An ignored signal stays ignored in the programs a shell starts, so after trap
    // '' PIPE the tool gets EPIPE from its write instead of being ended. 141 is 128 + 13, the
    // number of SIGPIPE.
    const Case cases[] = {
        {"SIGPIPE at its default", "{ $0 show MENU; echo $? >STATUS; } | head -n 1 >/dev/null", 141,
         1},
        {"SIGPIPE ignored",
         "trap '' PIPE; { $0 show MENU; echo $? >STATUS; } | head -n 1 >/dev/null", 1, 1},
        {"html, SIGPIPE at its default",
         "{ $0 html MENU; echo $? >STATUS; } | head -n 1 >/dev/null", 141, 1},
        {"html, SIGPIPE ignored",
         "trap '' PIPE; { $0 html MENU; echo $? >STATUS; } | head -n 1 >/dev/null", 1, 1},
        {"list, SIGPIPE ignored",
         "trap '' PIPE; { $0 list QDX.CFG; echo $? >STATUS; } | head -n 1 >/dev/null", 1, 1},
        {"list as CSV, SIGPIPE ignored",
         "trap '' PIPE; { $0 list --format csv QDX.CFG; echo $? >STATUS; } | head -n 1 >/dev/null",
         1, 1},
        {"check, SIGPIPE ignored",
         "trap '' PIPE; { $0 check QDX.CFG; echo $? >STATUS; } | head -n 1 >/dev/null", 1, 1},
    };
    RunOptions options = in_folder(folder.path);
    // The rows at the default need SIGPIPE not to be ignored when sh starts: that state is
    // inherited, and a shell cannot undo it for a signal that was ignored on entry.
    options.shell_signals = true;
    for (const Case& c : cases) {
        RunResult result = run_program("sh", {"-c", c.script, qdxtool_program()}, options);
        // This is the status of head, which read its line and ended well. The tool's own status is
        // in the file STATUS, which each script writes anew.
        EXPECT_EQ(result.status, 0) << c.name;
        EXPECT_EQ(result.errors, "") << c.name;
        const int status = testing_windows_build() ? c.windows_status : c.native_status;
        EXPECT_EQ(read_bytes(folder / "STATUS"), std::to_string(status) + "\n") << c.name;
    }
}

// Compared whole, both on standard output when help is asked for and on the error output after the
// line that names a usage error. A new command or option has to be added here as well as in the
// tool.
const std::string tool_help =
    "usage: qdxtool COMMAND [ARGUMENT...]\n"
    "\n"
    "The operator's companion to qdx.\n"
    "\n"
    "commands:\n"
    "  show [--color=WHEN] [--plain] [--ice] [--no-pause] MENUFILE...\n"
    "                      show menu files as a caller's terminal shows them\n"
    "  check CONFIGFILE    report all that will make the menus differ from what was meant\n"
    "  inspect CONFIGFILE  report what qdx reads from a configuration and the door's files\n"
    "  sample [--force] DIR\n"
    "                      write a sample board (configuration, door files, headers) into DIR;\n"
    "                      an existing file is overwritten only with --force\n"
    "  html [--ice] [--title TEXT] MENUFILE...\n"
    "                      write the menu files' screens as one web page\n"
    "  list [--format text|csv|json|html] CONFIGFILE\n"
    "                      write the forums by network as text, CSV, JSON or a web page\n"
    "  convert [--ice] [--utf8] [--colour-only] [--no-pause] [--force] ART.ANS OUT\n"
    "                      write the header pair OUT (plain) and OUTG (colour) from ANSI art\n"
    "\n"
    "options:\n"
    "  -h, --help          show this text, or a command's usage after the command\n"
    "  -V, --version       show the version\n"
    "An option's value follows it after = or as the next argument (--title=TEXT or\n"
    "--title TEXT); -- ends the options.\n"
    "\n"
    "Exit status: 0 done, 1 a file could not be read or written, 2 a usage error;\n"
    "check: 0 nothing found, 1 findings reported (or a file could not be read).\n";

const std::string help_usage = "usage: qdxtool help [COMMAND]\n"
                               "Shows this program's help, or COMMAND's usage and options as\n"
                               "COMMAND --help does.\n";

struct CommandText {
    const char* command;
    std::string usage;
    std::string help;  // what --help shows after the usage
};

// The table feeds usage_of and also the rows made in HelpAndVersionAfterEveryCommand, so a command
// added here is tested there with no further code. The usage stands apart from the rest of the
// help because usage errors show the usage alone.
const CommandText command_texts[] = {
    {"show",
     "usage: qdxtool show [--color=auto|always|never] [--plain] [--ice] [--no-pause] "
     "MENUFILE...\n",
     "  --color=WHEN  when to show colours: auto (the default: on a terminal only), always\n"
     "                or never; also --colour=WHEN. NO_COLOR set and not empty means\n"
     "                never, unless --color=always\n"
     "  --plain       no colours, as --color=never\n"
     "  --ice         a background digit of 8 or more is a bright background, not blinking\n"
     "  --no-pause    go through without waiting at @MORE or clearing the screen at @CLS\n"
     "At @MORE on a terminal, any key goes on; N, Q or Escape stops. A MENUFILE named\n"
     "*.CFG (in any case) is a configuration: the colour menu qdx would write from it now\n"
     "is shown (with --plain the plain one), and nothing is written.\n"},
    {"check", "usage: qdxtool check CONFIGFILE\n",
     "Reports on standard output, one a line, all that will make the menus differ from\n"
     "what was meant; when there is nothing, one line says what the run will make.\n"
     "Exit status: 0 nothing found, 1 findings reported (or the configuration cannot be\n"
     "read), 2 a usage error.\n"},
    {"inspect", "usage: qdxtool inspect CONFIGFILE\n",
     "Reports the settings as read, the door's header counts, each network's forums and\n"
     "pages, and the forums that no menu lists.\n"},
    {"sample", "usage: qdxtool sample [--force] DIR\n",
     "  --force       overwrite files that are already there\n"},
    {"html", "usage: qdxtool html [--ice] [--title TEXT] MENUFILE...\n",
     "  --ice         a background digit of 8 or more is a bright background, not blinking\n"
     "  --title TEXT  the page's title and heading, UTF-8; the default is Forums\n"
     "A MENUFILE named *.CFG (in any case) is a configuration: the page shows the colour\n"
     "menu qdx would write from it now, and nothing is written.\n"},
    {"list", "usage: qdxtool list [--format text|csv|json|html] CONFIGFILE\n",
     "  --format FORMAT  text (the default), csv, json or html\n"},
    {"convert",
     "usage: qdxtool convert [--ice] [--utf8] [--colour-only] [--no-pause] [--force] ART.ANS OUT\n",
     "  --ice          read the art in iCE mode, whatever its SAUCE record says\n"
     "  --utf8         read the art's text as UTF-8, as today's editors save it, not CP437\n"
     "  --colour-only  write only OUT, with the colour codes: the compact layout's header\n"
     "  --no-pause     end neither header with @MORE, for one followed by a pause of its own\n"
     "  --force        replace headers that exist\n"},
};

const std::string& usage_of(const std::string& command) {
    for (const CommandText& text : command_texts)
        if (command == text.command) return text.usage;
    // The function returns a reference, so the empty text for a name not in the table must outlive
    // the call. A command misspelt in a test gets this empty text, and its row then fails on the
    // missing usage.
    static const std::string none;
    return none;
}

// Runs each row in an empty folder of its own, which it must leave empty.
void expect_rows_leave_nothing(const std::vector<CommandRow>& rows) {
    for (const CommandRow& row : rows) {
        // With nothing in the folder, the MENU and QDX.CFG named in many rows do not exist. Where
        // such a row expects status 2, the usage error has to be found before any file is opened,
        // or the status would be 1.
        TempFolder folder;
        expect_row(qdxtool_program(), row, in_folder(folder.path));
        EXPECT_EQ(folder_names(folder.path), std::vector<std::string>{}) << row.name;
    }
}

TEST(ToolCommandLine, StatusesAndTexts) {
    const std::string missing = missing_file_reason();
    // An unknown command with one likely match gets a single line and no help: a slip in the
    // letters (shwo), capitals (CHECK) or a unique start (conv). The letter s starts both show and
    // sample, so it gets the full help instead. Where a command follows other arguments, the
    // message gives the line with the command moved to the front, the rest in order and a name
    // with a blank in quotes.
    expect_rows_leave_nothing({
        {"no command", {}, 2, "", "qdxtool: no command given\n" + tool_help},
        {"an unknown command", {"bogus"}, 2, "", "qdxtool: unknown command 'bogus'\n" + tool_help},
        {"an unknown option before the command",
         {"--bogus"},
         2,
         "",
         "qdxtool: unknown option '--bogus'\n" + tool_help},
        {"show: no file", {"show"}, 2, "", "qdxtool show: no menu file named\n" + usage_of("show")},
        {"show: an unknown option",
         {"show", "--bogus", "MENU"},
         2,
         "",
         "qdxtool show: unknown option '--bogus'\n" + usage_of("show")},
        {"show: a colour that is no choice",
         {"show", "--color=sometimes", "MENU"},
         2,
         "",
         "qdxtool show: --color takes auto, always or never, not 'sometimes'\n" + usage_of("show")},
        {"show: --colour names itself",
         {"show", "--colour", "sometimes", "MENU"},
         2,
         "",
         "qdxtool show: --colour takes auto, always or never, not 'sometimes'\n" +
             usage_of("show")},
        {"show: --color takes the file as its value",
         {"show", "--color", "MENU"},
         2,
         "",
         "qdxtool show: --color takes auto, always or never, not 'MENU'\n" + usage_of("show")},
        {"show: a missing file",
         {"show", "MISSING"},
         1,
         "",
         "qdxtool show: cannot read MISSING: " + missing + "\n"},
        {"inspect: no file",
         {"inspect"},
         2,
         "",
         "qdxtool inspect: takes exactly one configuration file\n" + usage_of("inspect")},
        {"inspect: an unknown option",
         {"inspect", "-x", "QDX.CFG"},
         2,
         "",
         "qdxtool inspect: unknown option '-x'\n" + usage_of("inspect")},
        {"check: no file",
         {"check"},
         2,
         "",
         "qdxtool check: takes exactly one configuration file\n" + usage_of("check")},
        {"check: a missing file",
         {"check", "MISSING"},
         1,
         "",
         "qdxtool check: cannot read MISSING: " + missing + "\n"},
        {"sample: two folders",
         {"sample", "a", "b"},
         2,
         "",
         "qdxtool sample: takes exactly one folder\n" + usage_of("sample")},
        {"sample: --force alone",
         {"sample", "--force"},
         2,
         "",
         "qdxtool sample: takes exactly one folder\n" + usage_of("sample")},
        {"--help", {"--help"}, 0, tool_help, ""},
        {"-h", {"-h"}, 0, tool_help, ""},
        {"help", {"help"}, 0, tool_help, ""},
        {"help help", {"help", "help"}, 0, help_usage, ""},
        {"help -h", {"help", "-h"}, 0, help_usage, ""},
        {"help --help", {"help", "--help"}, 0, help_usage, ""},
        {"help of an unknown command",
         {"help", "bogus"},
         2,
         "",
         "qdxtool: unknown command 'bogus'\n" + tool_help},
        {"--version", {"--version"}, 0, version_line("qdxtool"), ""},
        {"-V", {"-V"}, 0, version_line("qdxtool"), ""},
        {"/?, as Windows' own programs take it", {"/?"}, 0, tool_help, ""},
        {"a command mistyped",
         {"shwo", "FORUMS.BBSG"},
         2,
         "",
         "qdxtool: unknown command 'shwo'; did you mean 'show'?\n"},
        {"a command in capitals",
         {"CHECK", "QDX.CFG"},
         2,
         "",
         "qdxtool: unknown command 'CHECK'; did you mean 'check'?\n"},
        {"a command's start",
         {"conv"},
         2,
         "",
         "qdxtool: unknown command 'conv'; did you mean 'convert'?\n"},
        {"help of a mistyped command",
         {"help", "lsit"},
         2,
         "",
         "qdxtool: unknown command 'lsit'; did you mean 'list'?\n"},
        {"help itself mistyped",
         {"hlep"},
         2,
         "",
         "qdxtool: unknown command 'hlep'; did you mean 'help'?\n"},
        {"a start that two commands share",
         {"s"},
         2,
         "",
         "qdxtool: unknown command 's'\n" + tool_help},
        {"a file before the command",
         {"QDX.CFG", "check"},
         2,
         "",
         "qdxtool: the command comes first: qdxtool check QDX.CFG\n"},
        {"a file and an option before the command",
         {"FORUMS.BBSG", "--plain", "show"},
         2,
         "",
         "qdxtool: the command comes first: qdxtool show FORUMS.BBSG --plain\n"},
        {"a name with a blank, quoted",
         {"My Board.CFG", "list", "--format", "csv"},
         2,
         "",
         "qdxtool: the command comes first: qdxtool list 'My Board.CFG' --format csv\n"},
    });
}

TEST(ToolCommandLine, HelpAndVersionAfterEveryCommand) {
    std::vector<CommandRow> rows;
    const std::string version = version_line("qdxtool");
    // Ten rows for each of the seven commands, 70 runs in all, with the expected texts put
    // together from the table.
    for (const CommandText& text : command_texts) {
        const std::string command = text.command;
        const std::string help = text.usage + text.help;
        const std::string start = "qdxtool " + command + ": ";
        rows.push_back({command + " -h", {command, "-h"}, 0, help, ""});
        rows.push_back({command + " --help", {command, "--help"}, 0, help, ""});
        // X does not exist, yet help is shown with status 0, so the request for help is acted on
        // before files are opened or counted.
        rows.push_back({command + " X -h", {command, "X", "-h"}, 0, help, ""});
        rows.push_back({"help " + command, {"help", command}, 0, help, ""});
        rows.push_back({command + " -V", {command, "-V"}, 0, version, ""});
        rows.push_back({command + " --version", {command, "--version"}, 0, version, ""});
        rows.push_back({command + " X -V", {command, "X", "-V"}, 0, version, ""});
        // With a value attached, --help is a usage error rather than a request for help, and the
        // usage alone follows, without the options' text.
        rows.push_back({command + " --help=all",
                        {command, "--help=all"},
                        2,
                        "",
                        start + "--help takes no value\n" + text.usage});
        // The message names the option without its =1, so the name is split from the value before
        // it is looked up.
        rows.push_back({command + " --bogus=1",
                        {command, "--bogus=1"},
                        2,
                        "",
                        start + "unknown option '--bogus'\n" + text.usage});
        rows.push_back({command + " -x",
                        {command, "-x"},
                        2,
                        "",
                        start + "unknown option '-x'\n" + text.usage});
    }
    expect_rows_leave_nothing(rows);
}

// Each option form, "--" and the errors, worded once for every command.
TEST(ToolCommandLine, OneParserForEveryCommand) {
    const std::string missing = missing_file_reason();
    // An option that needs a value takes the next argument whatever it looks like, so after
    // --color or --format neither -h nor -- has its own meaning. After the first free-standing --
    // everything is a file, a second -- included, and the run fails with status 1 on the missing
    // file. An empty value after = still counts as a value, and the first error ends the parsing,
    // so -h after --bogus shows no help.
    expect_rows_leave_nothing({
        {"a flag with a value",
         {"show", "--plain=yes", "MENU"},
         2,
         "",
         "qdxtool show: --plain takes no value\n" + usage_of("show")},
        {"a flag with an empty value",
         {"convert", "--force=", "A", "B"},
         2,
         "",
         "qdxtool convert: --force takes no value\n" + usage_of("convert")},
        {"a value missing at the end",
         {"show", "MENU", "--color"},
         2,
         "",
         "qdxtool show: --color needs a value\n" + usage_of("show")},
        {"-- ends the options: -h is a file",
         {"check", "--", "-h"},
         1,
         "",
         "qdxtool check: cannot read -h: " + missing + "\n"},
        {"-- ends the options: -V is a file",
         {"show", "--", "-V"},
         1,
         "",
         "qdxtool show: cannot read -V: " + missing + "\n"},
        {"a second -- is a file",
         {"inspect", "--", "--"},
         1,
         "",
         "qdxtool inspect: cannot read --: " + missing + "\n"},
        {"- alone is a file",
         {"list", "-"},
         1,
         "",
         "qdxtool list: cannot read -: " + missing + "\n"},
        {"an option after -- counts as a file",
         {"list", "--", "--format=csv"},
         1,
         "",
         "qdxtool list: cannot read --format=csv: " + missing + "\n"},
        {"a value that looks like -h",
         {"show", "--color", "-h", "MENU"},
         2,
         "",
         "qdxtool show: --color takes auto, always or never, not '-h'\n" + usage_of("show")},
        {"a value that looks like --",
         {"list", "--format", "--", "QDX.CFG"},
         2,
         "",
         "qdxtool list: --format takes text, csv, json or html, not '--'\n" + usage_of("list")},
        {"a value of a command that has no options",
         {"check", "--format=csv", "QDX.CFG"},
         2,
         "",
         "qdxtool check: unknown option '--format'\n" + usage_of("check")},
        {"the first usage error counts",
         {"show", "--bogus", "-h"},
         2,
         "",
         "qdxtool show: unknown option '--bogus'\n" + usage_of("show")},
        {"a prefix of an option is unknown",
         {"html", "--tit", "X", "MENU"},
         2,
         "",
         "qdxtool html: unknown option '--tit'\n" + usage_of("html")},
    });
}

}  // namespace
