// qdxtool show: a menu file as a caller's terminal shows it.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "support/ansi_screen.hpp"
#include "support/board.hpp"
#include "tools/commands/show.hpp"

namespace {

// Expected once at the very end of the output when a colour sequence was let through, whether from
// an @X code or from ANSI in the menu. Text without colour ends without it.
const std::string reset = "\x1B[0m";

// "\u2500" `count` times.
std::string rule(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += "\u2500";
    return text;
}

// What stands for "@CLS" and "@MORE" when nobody is asked: a line of 79 columns, and a
// mark of 14 within the line.
const std::string clear_line = rule(4) + " new screen " + rule(63) + "\n";
const std::string more_mark = rule(4) + " more " + rule(4);

struct ShowCase {
    const char* name;
    std::string menu;
    // The three flags are, in order, colour, pausing at @MORE, and iCE backgrounds.
    ShowOptions options;
    std::string shown;
};

TEST(Show, ActsOnTheHostCodes) {
    const std::string x80(80, 'x');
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
         "\x1B[0;37;40m" +
             reset},
        {"colour: background 8 and up blinks on the background less 8", "@X8F@X9E@XF0", colour,
         "\x1B[0;97;40;5m\x1B[0;93;44;5m\x1B[0;30;47;5m" + reset},
        {"colour: iCE makes it a bright background", "@X8F@X9E@XF0@X1E", ice,
         "\x1B[0;97;100m\x1B[0;93;104m\x1B[0;30;107m\x1B[0;93;44m" + reset},
        {"not two hex digits is text", "@XZZ@X1@X", colour, "@XZZ@X1@X"},
        {"@CLS without pausing", "@CLS x", colour, clear_line + " x"},
        {"@MORE without a pause", "@MORE\r\n", colour, more_mark + "\n"},
        {"ANSI from a header passes", "\x1B[1;31mRed", colour, "\x1B[1;31mRed" + reset},
        {"plain drops colour codes", "@X1EHi\x1B[1;31m!", plain, "Hi!"},
        {"plain keeps other ANSI", "\x1B[2Jx", plain, "\x1B[2Jx"},
        {"plain shows @CLS and @MORE", "@CLS @MORE", plain, clear_line + " " + more_mark},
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
        // The DOS console moves the cursor to the next row as a character fills the 80th
        // column: a line end, CR or tab after a full row starts from there, on a terminal
        // that waits for the next character too.
        {"a full row then CR LF shows a blank row", x80 + "\r\ny", plain, x80 + " \r\ny"},
        {"full rows that run on show as they stand", x80 + x80 + "y", plain, x80 + x80 + "y"},
        {"a CR after a full row stays on the next row", x80 + "\ry", plain, x80 + " \r\ry"},
        {"a tab after a full row goes to a stop on the next row", x80 + "\ty", plain,
         x80 + " \r\ty"},
        {"a row of 79 and CR LF is an ordinary line end", x80.substr(1) + "\r\ny", plain,
         x80.substr(1) + "\ny"},
    };
    for (const ShowCase& c : cases) EXPECT_EQ(show_menu(c.menu, c.options), c.shown) << c.name;
}

// What show writes draws, on a terminal that wraps at once and on one that waits, the
// screen the DOS console draws from the menu: a hand-made header's full rows and their
// line ends show the blank rows its callers see.
TEST(Show, DrawsFullRowsAsTheDosConsoleOnEitherKindOfTerminal) {
    const std::string x80(80, 'x');
    const std::string menus[] = {
        x80 + "\r\n" + x80 + "\r\nend\r\n",
        x80 + x80 + "\r\n\r\nend",
        x80 + "\r\tz\r\n",
        "ab\r\n" + std::string(79, 'y') + "\r\n" + x80 + "z\r\n",
        x80 + "\x1B[2;1Hz",
    };
    const ShowOptions plain{false, false, false};
    for (const std::string& menu : menus) {
        const std::string shown = show_menu(menu, plain);
        const Terminal dos = menu_screen(menu, Wrap::at_once);
        for (const Wrap wrap : {Wrap::waiting, Wrap::at_once})
            EXPECT_EQ(screen_difference(art_screen(shown, wrap), dos), "")
                << menu << (wrap == Wrap::waiting ? " (waiting wrap)" : " (wrap at once)");
    }
}

// Calls show_until_pause three times over one menu. The position carries on from call to call, and
// each call returns at the next @MORE or at the end.
TEST(Show, PausesAtEachMoreAndClearsTheScreen) {
    const std::string menu = "@CLS one\r\n@MORE\r\n@X07two\r\n@MORE\r\n";
    // Pausing is on here, so @CLS turns into real sequences, cursor home and then clear screen,
    // and @MORE writes no marker.
    ShowOptions options{true, true, false};
    ShowPosition position;
    std::string first, second, third;
    EXPECT_EQ(show_until_pause(menu, position, options, first), ShowStop::more);
    EXPECT_EQ(first, "\x1B[H\x1B[2J one\n");
    // Showing resumes right behind the @MORE, so the line end that followed it in the menu opens
    // the second piece.
    EXPECT_EQ(show_until_pause(menu, position, options, second), ShowStop::more);
    EXPECT_EQ(second, "\n\x1B[0;37;40mtwo\n");
    EXPECT_EQ(show_until_pause(menu, position, options, third), ShowStop::end);
    // The colour was set in the second piece and the reset comes in the third: the position also
    // remembers that colour is on, and a pause does not end it.
    EXPECT_EQ(third, "\n" + reset);
}

TEST(Show, ColourByOptionAndNoColorIntoAPipe) {
    TempFolder folder;
    write_bytes(folder / "MENU", "@CLS @X1E\xC9Hi@X9F!\r\n@MORE\r\n");
    const std::string plain = clear_line + " \u2554Hi!\n" + more_mark + "\n";
    const std::string coloured = clear_line + " \x1B[0;93;44m\u2554Hi\x1B[0;97;44;5m!\n" +
                                 more_mark + "\n" + reset;
    const std::string ice = clear_line + " \x1B[0;93;44m\u2554Hi\x1B[0;97;104m!\n" + more_mark +
                            "\n" + reset;
    struct Case {
        CommandRow run;
        std::vector<std::string> environment;
    };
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
        RunOptions options = in_folder(folder.path);
        options.environment = c.environment;
        expect_row(qdxtool_program(), c.run, options);
    }
}

// A configuration in place of a menu file: the menu that qdx then writes, built in memory,
// with nothing written. A name ending in .CFG, in any case, is a configuration.
TEST(Show, AConfigurationShowsTheMenuQdxWouldWrite) {
    const std::string header = "@CLS Welcome\r\n@MORE\r\n";
    const std::string colour_header = "@CLS @X1EWelcome\r\n@MORE\r\n";
    DoorPlan door;
    door.networks = {"Local", "Quiet"};
    door.forums = numbered_forums(40, 0);
    door.forums[4] = {"Lost", 9};  // no menu lists it
    const ShowOptions coloured{true, false, false};
    const ShowOptions plain{false, false, false};
    struct Case {
        const char* name;
        // Goes into the configuration's layout; "Compact" also selects the large header below.
        std::string layout;
        std::string config_name;        // the configuration's file name
        std::vector<std::string> args;  // after "show"
        std::string menu;               // the menu qdx writes that it shows: FORUMS or FORUMSG
        // The options show_menu is given to build the expected text; they have to match what args
        // lead to when the output is a pipe.
        ShowOptions shown;
    };
    // The choice of menu and the colouring are separate. Without an option, output into a pipe
    // still shows FORUMSG, just without its colours, while --plain switches to FORUMS.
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
        // A fresh folder for each case, so that menus written by an earlier qdx run cannot be what
        // show finds.
        TempFolder folder;
        BoardConfig config;
        config.header = "HEADER.BBS";
        config.layout = c.layout;
        write_board(folder, config, door);
        // The compact rows' header is 100 kB, read in more than one piece.
        write_bytes(folder / "HEADER.BBS",
                    c.layout == "Compact" ? std::string(100000, '\xB0') + header : header);
        // The colour menu's header is the configured name with a G added. Its text differs from
        // the plain header, so showing the wrong menu of the two would make the comparison fail.
        write_bytes(folder / "HEADER.BBSG", colour_header);
        // Copied after write_board, which makes QDX.CFG. The contents are the same, so the menus
        // of the qdx run below still serve as the expected ones.
        if (c.config_name != "QDX.CFG")
            write_bytes(folder / c.config_name, read_bytes(folder / "QDX.CFG"));
        // Taken when all the input files are in place and before show runs; a name added later
        // would be show's doing.
        const std::vector<std::string> before = folder_names(folder.path);
        std::vector<std::string> args = {"show"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult shown = run_program(qdxtool_program(), args, in_folder(folder.path));
        // Has to come before run_qdx, which adds the menus to the folder. Names are compared, not
        // contents.
        EXPECT_EQ(folder_names(folder.path), before) << c.name << ": show wrote nothing";
        // An ASSERT, because without a finished qdx run there is no menu to compare with.
        ASSERT_TRUE(ended_well(run_qdx(folder))) << c.name;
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
    write_bytes(folder / "QDX.CONF", read_bytes(folder / "QDX.CFG"));
    write_bytes(folder / "QDXCFG", read_bytes(folder / "QDX.CFG"));
    BoardConfig no_forums;
    no_forums.forum_file = "NONE.DAT";
    // A readable configuration that names a forum file which does not exist, so the failure comes
    // after the configuration itself has been read.
    write_bytes(folder / "NOFORUMS.CFG", configuration_text(no_forums));
    // The configuration's own text passed through show_menu, plain because the rows run into a
    // pipe.
    const std::string conf_shown = show_menu(read_bytes(folder / "QDX.CONF"),
                                             ShowOptions{false, false, false});
    // A failure gives status 1 and nothing on standard output for that file. In the last row the
    // menu file shown before it keeps its output, and the status is still 1.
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
    // Checked after all rows, as none of them may leave a menu behind.
    EXPECT_FALSE(exists(folder / "FORUMS"));
}

// A colour header that qdx may not read is left out of the menu shown, as qdx leaves it out;
// a suite run as root runs both programs as nobody, whom the header's mode binds.
TEST(Show, AConfigurationsHeaderThatMayNotBeReadIsLeftOut) {
    if (testing_windows_build()) GTEST_SKIP() << "file modes are POSIX ones";
    std::string why;
    // An empty path means that the program cannot be run without root's rights here; why then
    // holds the reason, and the test is skipped.
    const std::string qdx = unprivileged(qdx_program(), why);
    const std::string qdxtool = unprivileged(qdxtool_program(), why);
    if (qdx.empty() || qdxtool.empty()) GTEST_SKIP() << why;
    TempFolder folder;
    BoardConfig config;
    config.header = "HEADER.BBS";
    write_board(folder, config, three_forums());
    write_bytes(folder / "HEADER.BBS", "Hi\r\n@MORE\r\n");
    // Both headers hold the same text, so the search for "Hi" below would also notice the plain
    // header being put in place of the unreadable one.
    write_bytes(folder / "HEADER.BBSG", "Hi\r\n@MORE\r\n");
    open_to_everyone(folder, 0777);  // qdx writes its menus here
    // Comes after the header is written and the folder opened up, so that mode 0 is what both
    // programs meet.
    ASSERT_EQ(chmod((folder / "HEADER.BBSG").c_str(), 0), 0);
    // Run before qdx, while there is no FORUMSG in the folder yet.
    const RunResult shown = run_program(qdxtool, {"show", "--color=always", "QDX.CFG"},
                                        in_folder(folder.path));
    ASSERT_TRUE(ended_well(run_program(qdx, {"QDX.CFG"}, in_folder(folder.path))));
    const std::string menu = read_bytes(folder / "FORUMSG");
    // Confirms first that qdx itself left the header out; otherwise the comparison below would
    // rest on a menu that does not show the case.
    ASSERT_EQ(menu.find("Hi\r\n"), std::string::npos) << "qdx wrote the header it may not read";
    EXPECT_EQ(shown.output, show_menu(menu, ShowOptions{true, false, false}));
    // Leaving out the header is a warning on standard error, not a failure: the menu is still
    // shown and the status stays 0.
    EXPECT_EQ(shown.errors,
              "qdxtool show: HEADER.BBSG: Permission denied; the menu goes without it\n");
    EXPECT_EQ(shown.status, 0);
}

}  // namespace
