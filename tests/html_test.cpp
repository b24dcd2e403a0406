// qdxtool html: menu files as a web page of screens.
#include <gtest/gtest.h>

#include "support/board.hpp"
#include "support/golden.hpp"
#include "support/page.hpp"
#include "support/support.hpp"
#include "tools/commands/html.hpp"

namespace {

const std::string section_start = "<section class=\"menu\">\n";
const std::string section_end = "</section>\n";
const std::string screen_start = "<pre class=\"screen\">\n";  // its line feed is not content
const std::string screen_end = "</pre>\n";
// Follows a screen that @MORE ended. Where nothing was written before @MORE, neither screen nor
// rule appears.
const std::string more_rule = "<hr class=\"more\">\n";

// One screen of a section, as the page writes it.
std::string screen(const std::string& rows) { return screen_start + rows + screen_end; }

struct SectionCase {
    const char* name;
    std::string menu;
    bool ice;
    std::string section;  // what lies between the section's start and end
};

// In @X1E the first hex digit is the background and the second the foreground, giving b1 and f14.
// Just two digits are taken, so the B in "@X1EB" is text. Foreground 7 and background 0 are the
// defaults and get no class: @X17 gives b1 alone, and @X07 closes the element. A background of 8
// or more, as in @X9E, blinks on 9 - 8 = 1, or with ice set stays as b9.
TEST(HtmlPage, SectionsShowTheScreensAsTheHostDoes) {
    // A row has 80 cells, and writing the last one moves on to the next row at once. So CR LF
    // after 80 characters goes down a second time and leaves a blank row, a CR alone stays at the
    // start of the new row, and text that runs on leaves no gap.
    const std::string x80(80, 'x');
    // Tab stops are 8 columns apart, and a tab moves without writing. After "abcdefghij" and a CR
    // it goes from column 0 to 8, so Z replaces the i and the j stays. From column 75 the next
    // stop would be 80, so it halts at 79: four blanks, Z, then W on a new row. The control byte
    // row gives its length, 4, because of its zero byte, and the bell row splits its literal
    // because "\x07b" would be read as one hex escape.
    const SectionCase cases[] = {
        {"drawing characters, CR LF and lone LF", "\xC9\xCD\xBB\r\n\xBA\xB0\xBA\n\xC8\xCD\xBC\r\n",
         false, screen("\u2554\u2550\u2557\n\u2551\u2591\u2551\n\u255A\u2550\u255D")},
        {"the plain menu: no colour, no element", " Net\r\n", false, screen(" Net")},
        {"one colour change", "A@X1EB", false, screen("A<span class=\"f14 b1\">B</span>")},
        {"a run goes on past a line end", "@X0Eab\r\ncd@X07e", false,
         screen("<span class=\"f14\">ab\ncd</span>e")},
        {"grey on a colour names only the background", "@X17x@X70y", false,
         screen("<span class=\"b1\">x</span><span class=\"f0 b7\">y</span>")},
        {"a high background blinks on background - 8", "@X9Ex@XF0y", false,
         screen("<span class=\"f14 b1 blink\">x</span><span class=\"f0 b7 blink\">y</span>")},
        {"a high background in iCE is bright", "@X9Ex@XF0y", true,
         screen("<span class=\"f14 b9\">x</span><span class=\"f0 b15\">y</span>")},
        {"a high foreground is bright", "@X08x", false, screen("<span class=\"f8\">x</span>")},
        {"a page break: @MORE ends a screen, @CLS starts one",
         "one\r\n@MORE\r\n@CLS two\r\n@MORE\r\n", false,
         screen("one") + more_rule + screen(" two") + more_rule},
        {"@CLS without @MORE leaves no rule", "a@CLSb", false, screen("a") + screen("b")},
        {"the colour lasts across screens", "@X0Ca@CLSb", false,
         screen("<span class=\"f12\">a</span>") + screen("<span class=\"f12\">b</span>")},
        {"a screen with nothing written is not shown", "@CLS\r\n@X0E@CLS\r\n@MORE", false, ""},
        {"an empty first row stays", "\r\nx", false, screen("\nx")},
        {"blank rows inside a screen stay", "a\r\n\r\nb\r\n\r\n", false, screen("a\n\nb")},
        {"markup characters are escaped", "<b> & \"c\" 'd'", false,
         screen("&lt;b&gt; &amp; &quot;c&quot; 'd'")},
        {"other @ text is shown as it stands", "@XZZ @CL @MOR @", false, screen("@XZZ @CL @MOR @")},
        {"a row of 81 wraps after 80", x80 + "y", false, screen(x80 + "\ny")},
        {"a row of exactly 80 then a line end shows a blank row, as the DOS console does",
         x80 + "\r\ny", false, screen(x80 + "\n\ny")},
        {"a row of exactly 80 then a CR stays on the next row", x80 + "\ry", false,
         screen(x80 + "\ny")},
        {"rows of exactly 80 that run on show no blank row", x80 + x80 + "y", false,
         screen(x80 + "\n" + x80 + "\ny")},
        {"a lone CR returns to the first column", "abc\rX", false, screen("Xbc")},
        {"an ANSI sequence takes no cell", "\x1B[1;31mA", false, screen("A")},
        {"control bytes show as the PC shows them", std::string("\x01\x00\x1A\x7F", 4), false,
         screen("\u263A \u2192\u2302")},
        {"a tab moves to the next stop", "a\tb\tc", false, screen("a       b       c")},
        {"a tab on a stop moves a whole stop", "12345678\tb", false, screen("12345678        b")},
        {"a tab leaves the cells it passes unpainted", "@X1Ea\tb", false,
         screen("<span class=\"f14 b1\">a</span>       <span class=\"f14 b1\">b</span>")},
        {"a tab draws nothing at a row's end", "ab\t\r\nc", false, screen("ab\nc")},
        {"a tab past the last stop stops in the last column", std::string(75, 'x') + "\tZW", false,
         screen(std::string(75, 'x') + "    Z\nW")},
        {"a tab in the last column stays", std::string(79, 'x') + "\tZ", false,
         screen(std::string(79, 'x') + "Z")},
        {"a tab after a full row goes to a stop on the next row", x80 + "\tZ", false,
         screen(x80 + "\n        Z")},
        {"a tab after a lone CR", "abcdefghij\r\tZ", false, screen("abcdefghZj")},
        {"a bell shows nothing and takes no cell",
         "a\x07\x07"
         "b",
         false, screen("ab")},
    };
    // menu_section is called directly, without the program, so a row tests the conversion alone;
    // c.name tells which row failed.
    for (const SectionCase& c : cases)
        EXPECT_EQ(menu_section(c.menu, c.ice), section_start + c.section + section_end) << c.name;
}

// The page's frame around its sections, with the one fixed style sheet, as reviewed.
std::string page_with(const std::string& title, const std::string& sections) {
    // The title goes in as it stands in the HTML, so callers pass it already escaped. The style
    // sheet comes from a golden file, so a change to the program's own sheet must be made there
    // too.
    return written_page(title, golden_text("html/menu.css"), sections);
}

// The one section of a menu file holding "x".
const std::string x_section = section_start + screen("x") + section_end;

TEST(HtmlPage, ProgramWritesOnePageOfEveryFile) {
    TempFolder folder;
    // A forum row of a boxed menu with markup characters in the forum's name.
    write_bytes(folder / "FORUMS",
                "@CLS \xC9\xCD\xBB\r\n \xBA    1) <Tom & \"Jerry\">     \xBA\r\n@MORE\r\n");
    // The colour set before @CLS carries over, so the space after it is a written cell in f15. The
    // screen that @CLS ends held nothing and is left out.
    write_bytes(folder / "FORUMSG", "@X0F@CLS @X09\xC9@X9Eblink\r\n@MORE\r\n");
    RunResult result = run_program(qdxtool_program(),
                                   {"html", "--title", "Fish & <Chips>", "FORUMS", "FORUMSG"},
                                   in_folder(folder.path));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(result.output,
              page_with("Fish &amp; &lt;Chips&gt;",
                        section_start +
                            screen(" \u2554\u2550\u2557\n"
                                   " \u2551    1) &lt;Tom &amp; &quot;Jerry&quot;&gt;     \u2551") +
                            more_rule + section_end + section_start +
                            screen("<span class=\"f15\"> </span><span class=\"f9\">\u2554</span>"
                                   "<span class=\"f14 b1 blink\">blink</span>") +
                            more_rule + section_end));
    // The same file with --ice: only the blinking word changes, from b1 blink to b9. No title is
    // given, so the page takes the default, Forums.
    RunResult ice = run_program(qdxtool_program(), {"html", "--ice", "FORUMSG"},
                                in_folder(folder.path));
    EXPECT_EQ(ice.status, 0);
    EXPECT_EQ(ice.output,
              page_with("Forums", section_start +
                                      screen("<span class=\"f15\"> </span><span class=\"f9\">"
                                             "\u2554</span><span class=\"f14 b9\">blink</span>") +
                                      more_rule + section_end));
}

// A configuration in place of a menu file: the colour menu that qdx then writes, built in
// memory, with nothing written.
TEST(HtmlPage, AConfigurationGivesTheColourMenuQdxWouldWrite) {
    DoorPlan door;
    door.networks = {"Local", "Quiet"};
    door.forums = numbered_forums(40, 0);
    struct Case {
        const char* name;
        std::string layout;
        std::vector<std::string> args;   // after "html"
        std::vector<std::string> pages;  // the files whose screens the page shows, in order
        bool ice;
    };
    // The last case puts a menu file before a configuration with a lower-case name: the sections
    // must follow the order of the arguments, and .cfg must count as .CFG.
    const Case cases[] = {
        {"boxed", "Boxed", {"QDX.CFG"}, {"FORUMSG"}, false},
        {"compact, in iCE mode", "Compact", {"--ice", "QDX.CFG"}, {"FORUMSG"}, true},
        {"a menu file and a configuration",
         "Boxed",
         {"MENU", "qdx.cfg"},
         {"MENU", "FORUMSG"},
         false},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        BoardConfig config;
        config.header = "HEADER.BBS";
        config.layout = c.layout;
        write_board(folder, config, door);
        // The bytes are read before the write begins, so this also holds where file names ignore
        // case and both names mean one file.
        write_bytes(folder / "qdx.cfg", read_bytes(folder / "QDX.CFG"));
        write_bytes(folder / "HEADER.BBS", "@CLS Welcome\r\n@MORE\r\n");
        write_bytes(folder / "HEADER.BBSG", "@CLS @X1EWelcome\r\n@MORE\r\n");
        write_bytes(folder / "MENU", "@X0Fx");
        const std::vector<std::string> before = folder_names(folder.path);
        std::vector<std::string> args = {"html"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // html has to run before qdx. At this point no FORUMSG exists, so the screens can come
        // only from the configuration, and the folder's names can be compared before qdx adds its
        // own files.
        const RunResult page = run_program(qdxtool_program(), args, in_folder(folder.path));
        EXPECT_EQ(folder_names(folder.path), before) << c.name << ": html wrote nothing";
        ASSERT_TRUE(ended_well(run_qdx(folder))) << c.name;
        std::vector<std::string> menus;
        // The expected page is made from the files qdx has just written, in the order of c.pages,
        // so html is held to qdx's real output and not to a copy kept in the test.
        for (const std::string& file : c.pages) menus.push_back(read_bytes(folder / file));
        HtmlOptions options;
        options.ice = c.ice;
        EXPECT_EQ(page.output, menu_page(menus, options)) << c.name;
        EXPECT_EQ(page.errors, "") << c.name;
        EXPECT_EQ(page.status, 0) << c.name;
    }
}

TEST(HtmlPage, CommandLineAndFailures) {
    const std::string usage = "usage: qdxtool html [--ice] [--title TEXT] MENUFILE...\n";
    const std::string help =
        usage +
        "  --ice         a background digit of 8 or more is a bright background, not blinking\n"
        "  --title TEXT  the page's title and heading, UTF-8; the default is Forums\n"
        "A MENUFILE named *.CFG (in any case) is a configuration: the page shows the colour\n"
        "menu qdx would write from it now, and nothing is written.\n";
    const std::string x_section = section_start + screen("x") + section_end;
    // A row gives its name, arguments, exit status, standard output and standard error. A command
    // line that is refused ends with 2 and the usage text; a file that cannot be read ends with 1
    // and no usage. MISSING after a good MENU leaves the output empty, so nothing may be written
    // until the files have been read. --title takes the next argument whatever it looks like, even
    // "--", and --title= takes all that follows its first =, so "--title==V" gives "=V".
    const CommandRow rows[] = {
        {"no file", {"html"}, 2, "", "qdxtool html: no menu file named\n" + usage},
        {"unknown option",
         {"html", "--bogus", "MENU"},
         2,
         "",
         "qdxtool html: unknown option '--bogus'\n" + usage},
        {"title without text",
         {"html", "MENU", "--title"},
         2,
         "",
         "qdxtool html: --title needs a value\n" + usage},
        {"--ice takes no value",
         {"html", "--ice=yes", "MENU"},
         2,
         "",
         "qdxtool html: --ice takes no value\n" + usage},
        {"help", {"html", "--help"}, 0, help, ""},
        {"--title TEXT", {"html", "--title", "Fish", "MENU"}, 0, page_with("Fish", x_section), ""},
        {"--title=TEXT", {"html", "--title=Fish", "MENU"}, 0, page_with("Fish", x_section), ""},
        {"--title= is an empty title",
         {"html", "--title=", "MENU"},
         0,
         page_with("", x_section),
         ""},
        {"the last title counts",
         {"html", "--title", "A", "--title=B", "MENU"},
         0,
         page_with("B", x_section),
         ""},
        {"a title that looks like the version option",
         {"html", "--title", "-V", "MENU"},
         0,
         page_with("-V", x_section),
         ""},
        {"a title that looks like the end of options",
         {"html", "--title", "--", "MENU"},
         0,
         page_with("--", x_section),
         ""},
        {"a title holding =", {"html", "--title=a=b", "MENU"}, 0, page_with("a=b", x_section), ""},
        {"--title=V of one character",
         {"html", "--title=V", "MENU"},
         0,
         page_with("V", x_section),
         ""},
        {"--title V of one character",
         {"html", "--title", "V", "MENU"},
         0,
         page_with("V", x_section),
         ""},
        {"--title= with a title starting with =",
         {"html", "--title==V", "MENU"},
         0,
         page_with("=V", x_section),
         ""},
        {"--title V with a title starting with =",
         {"html", "--title", "=V", "MENU"},
         0,
         page_with("=V", x_section),
         ""},
        {"a file named like an option after --",
         {"html", "--", "--ice"},
         1,
         "",
         "qdxtool html: cannot read --ice: No such file or directory\n"},
        {"a missing file, after a good one",
         {"html", "MENU", "MISSING"},
         1,
         "",
         "qdxtool html: cannot read MISSING: No such file or directory\n"},
        {"a folder", {"html", "."}, 1, "", "qdxtool html: cannot read .: Is a directory\n"},
    };
    // One folder serves all the rows, since the command writes to standard output and leaves MENU
    // as it is.
    TempFolder folder;
    write_bytes(folder / "MENU", "x");
    for (const CommandRow& row : rows) expect_row(qdxtool_program(), row, in_folder(folder.path));
}

TEST(HtmlPage, TitleIsUtf8TextOrRefused) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string errors;  // standard error whole; empty: the page is written
    };
    const std::string usage = "usage: qdxtool html [--ice] [--title TEXT] MENUFILE...\n";
    const std::string not_utf8 = "qdxtool html: --title is not UTF-8: byte ";
    const std::string control = "qdxtool html: --title holds a control character: ";
    // Offsets count bytes from 0 and point to the start of the bad sequence, not to where it
    // breaks off: "ok" and a cut sequence give 2. C0 AF is an overlong '/', ED A0 80 would be
    // U+D800 and F4 90 80 80 would be U+110000. U+0085 is a control of two bytes, C2 85, and
    // stands at 2 because the letter before it takes two bytes. The last row has its control
    // first, yet 0xFF is reported, so the whole title is checked as UTF-8 before controls are
    // looked for.
    const Case cases[] = {
        {"UTF-8 is the title", {"html", "--title", "Caf\u00E9 \u2615 \U0001F41F", "MENU"}, ""},
        {"a Latin-1 byte",
         {"html", "--title", "Caf\xE9", "MENU"},
         not_utf8 + "0xE9 at offset 3\n" + usage},
        {"a long form of '/'",
         {"html", "--title=a\xC0\xAF", "MENU"},
         not_utf8 + "0xC0 at offset 1\n" + usage},
        {"a surrogate",
         {"html", "--title", "\xED\xA0\x80", "MENU"},
         not_utf8 + "0xED at offset 0\n" + usage},
        {"past U+10FFFF",
         {"html", "--title", "\xF4\x90\x80\x80", "MENU"},
         not_utf8 + "0xF4 at offset 0\n" + usage},
        {"a sequence cut short",
         {"html", "--title", "ok\xE2\x98", "MENU"},
         not_utf8 + "0xE2 at offset 2\n" + usage},
        {"a continuation byte alone",
         {"html", "--title", "\x98", "MENU"},
         not_utf8 + "0x98 at offset 0\n" + usage},
        {"an escape",
         {"html", "--title", "a\x1B[31m", "MENU"},
         control + "byte 0x1B at offset 1\n" + usage},
        {"a control of its own glyph on a PC",
         {"html", "--title", "\x01", "MENU"},
         control + "byte 0x01 at offset 0\n" + usage},
        {"a tab", {"html", "--title", "a\tb", "MENU"}, control + "byte 0x09 at offset 1\n" + usage},
        {"a line feed at the end",
         {"html", "--title", "ab\n", "MENU"},
         control + "byte 0x0A at offset 2\n" + usage},
        {"DEL", {"html", "--title=\x7F", "MENU"}, control + "byte 0x7F at offset 0\n" + usage},
        {"a C1 control after UTF-8",
         {"html", "--title", "\u00E9\u0085", "MENU"},
         control + "bytes 0xC2 0x85 at offset 2\n" + usage},
        {"not UTF-8 is said before a control",
         {"html", "--title", "\x1B\xFF", "MENU"},
         not_utf8 + "0xFF at offset 1\n" + usage},
    };
    SkippedRows skipped;
    for (const Case& c : cases) {
        // Only the rows with bytes that are not UTF-8 are left out on Windows; the control
        // character rows still run there.
        if (testing_windows_build() && c.errors.starts_with(not_utf8)) {
            skipped.add(c.name,
                        "what a Windows program is handed for bytes not UTF-8 is Wine's choice");
            continue;
        }
        TempFolder folder;
        write_bytes(folder / "MENU", "x");
        RunResult result = run_program(qdxtool_program(), c.args, in_folder(folder.path));
        EXPECT_EQ(result.errors, c.errors) << c.name;
        EXPECT_EQ(result.status, c.errors.empty() ? 0 : 2) << c.name;
        if (c.errors.empty())
            EXPECT_EQ(result.output, page_with("Caf\u00E9 \u2615 \U0001F41F", x_section)) << c.name;
        else EXPECT_EQ(result.output, "") << c.name;
    }
    // The skip is reported after the loop so that the other rows have been tested by then.
    // GoogleTest still counts the test as failed if one of them failed.
    if (!skipped.said.empty()) GTEST_SKIP() << skipped.said;
}

TEST(HtmlPage, SaysWhenThePageCannotBeWritten) {
    if (testing_windows_build() || !exists("/dev/full")) GTEST_SKIP() << "needs /dev/full";
    TempFolder folder;
    // This is more than a usual output buffer of a few KiB holds, so writing already fails while
    // the page is being sent, not just at the last flush.
    write_bytes(folder / "MENU", std::string(100000, 'x'));
    // The shell is there for the redirection. Its exit status is that of its last command, so the
    // 1 expected below is qdxtool's own.
    RunResult result = run_program("sh", {"-c", qdxtool_program() + " html MENU > /dev/full"},
                                   in_folder(folder.path));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.errors, "qdxtool html: cannot write the page: No space left on device\n");
}

}  // namespace
