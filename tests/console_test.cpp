// What the programs write into a file and onto a console. Natively, the bytes as they
// always were: UTF-8 with LF. A Windows build writes its text into a file or a pipe in
// the console's code page with CR LF (CP437 under Wine), as Windows' own programs do,
// and onto a console (Wine's, in a terminal) in wide characters, drawn as they should be.
#include <gtest/gtest.h>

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
