// What the programs write into a file and onto a console. Natively, the bytes as they
// always were: UTF-8 with LF. A Windows build writes its text into a file or a pipe in
// the console's code page with CR LF (CP437 under Wine), as Windows' own programs do,
// and onto a console (Wine's, in a terminal) in wide characters, drawn as they should be.
#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>

#include "support/board.hpp"
#include "support/support.hpp"

namespace {

std::string with_crlf(const std::string& text) {
    std::string crlf;
    for (char c : text) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    return crlf;
}

std::string shell_quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

const std::string usage = "Incorrect syntax! Correct command line should read:\n"
                          "QDX QDX.CFG\n"
                          "where QDX.CFG is the configuration file of the QDX program\n";

}  // namespace

// The bytes a shell's redirect leaves, so that `more`, `type` and an editor beside the
// console read them; `qdxtool show MENU > FILE` gives back the menu's own CP437 bytes.
TEST(ConsoleOutput, TextIntoAFileIsInTheConsolesCodePageOnWindows) {
    TempFolder folder;
    write_bytes(folder / "MENU", "\xC9\xCD\xBB Caf\x82\r\n\xB0\xB1\xB2 \xFE\r\n");
    const bool windows = testing_windows_build();
    // A menu path as DOS's EDIT saves it, "MENÜ" in CP437; Wine keeps the name as UTF-8.
    BoardConfig in_cp437;
    in_cp437.menu = "MEN\x9A/FORUMS";
    write_board(folder, in_cp437, three_forums());
    mkdir((folder / (windows ? "MEN\u00dc" : "MEN\x9A")).c_str(), 0755);
    const struct {
        const char* name;
        std::string command;
        std::string native;   // UTF-8, as it always was
        std::string windows;  // the console's code page
    } cases[] = {
        {"qdx's banner and usage", qdx_program(), banner_text() + usage,
         with_crlf(banner_in_cp437() + usage)},
        {"show gives back the menu's bytes", qdxtool_program() + " show --no-pause MENU",
         "\u2554\u2550\u2557 Caf\u00E9\n\u2591\u2592\u2593 \u25A0\n",
         "\xC9\xCD\xBB Caf\x82\r\n\xB0\xB1\xB2 \xFE\r\n"},
        {"qdx names a menu path in the bytes QDX.CFG holds", qdx_program() + " QDX.CFG",
         banner_text() + "\nWriting to MEN\x9A/FORUMS\n\nWriting to MEN\x9A/FORUMSG\n",
         with_crlf(banner_in_cp437() +
                   "\nWriting to MEN\x9A/FORUMS\n\nWriting to MEN\x9A/FORUMSG\n")},
    };
    for (const auto& c : cases) {
        run_program("sh", {"-c", c.command + " >OUT 2>ERR"}, in_folder(folder.path));
        EXPECT_EQ(read_bytes(folder / "OUT"), windows ? c.windows : c.native) << c.name;
    }
}

// Wine's console in a terminal is a console to the program, as cmd's is: the banner's
// box and show's colours come out drawn, not as UTF-8 bytes or bare escape codes.
TEST(ConsoleOutput, AWindowsConsoleShowsTheBannerAndShowsColours) {
    if (!testing_windows_build())
        GTEST_SKIP() << "a console of Windows' own is the Windows build's";
    if (run_program("tmux", {"-V"}).status != 0) GTEST_SKIP() << "tmux is not installed";
    TempFolder folder;
    write_bytes(folder / "MENU", "@X1EHi \xC9\xCD\xBB@X07 done\r\n");
    TerminalSession session(folder, "cd " + shell_quoted(folder.path) + " && " + qdxtool_program() +
                                        " show --no-pause MENU; " + qdx_program() +
                                        "; exec sleep 30");
    ASSERT_TRUE(session.started);
    ASSERT_TRUE(wait_for_screen(session, "configuration file of the QDX program"))
        << terminal_screen(session);
    EXPECT_EQ(terminal_screen(session), "Hi \u2554\u2550\u2557 done\n" + banner_text() + usage);
    const std::string coloured = terminal_screen(session, true);
    EXPECT_EQ(coloured.substr(0, coloured.find("Hi")), "\x1B[93m\x1B[44m") << coloured;
}

// A path in QDX.CFG is read in the OEM code page, CP437 here, and a console shows it so
// whatever its own code page: under cmd's "chcp 1252" the byte 0x9A of "MENÜ" is "š".
TEST(ConsoleOutput, AWindowsConsoleShowsAPathAsTheFilesAreNamed) {
    if (!testing_windows_build())
        GTEST_SKIP() << "a console of Windows' own is the Windows build's";
    if (run_program("tmux", {"-V"}).status != 0) GTEST_SKIP() << "tmux is not installed";
    TempFolder folder;
    BoardConfig in_cp437;
    in_cp437.menu = "MEN\x9A/NEW/FORUMS";
    write_board(folder, in_cp437, three_forums());
    mkdir((folder / "MEN\u00dc").c_str(), 0755);
    const std::string program = qdx_program();
    std::string windows_path = "Z:" + program.substr(program.find('/'));
    std::replace(windows_path.begin(), windows_path.end(), '/', '\\');
    TerminalSession session(folder,
                            "cd " + shell_quoted(folder.path) + " && wine cmd /c " +
                                shell_quoted("chcp 1252 >NUL & " + windows_path + " QDX.CFG") +
                                "; exec sleep 30");
    ASSERT_TRUE(session.started);
    ASSERT_TRUE(wait_for_screen(session, "for writing.")) << terminal_screen(session);
    EXPECT_EQ(terminal_screen(session),
              banner_text() + "\nWriting to MEN\u00dc/NEW/FORUMS\n"
                              "qdx: MEN\u00dc/NEW/FORUMS: the folder MEN\u00dc/NEW does not exist\n"
                              "\n"
                              "Unable to open MEN\u00dc/NEW/FORUMS for writing.\n");
}
