// qdxtool show in a terminal, as a person sees it: colours by default, one key at each
// pause when the input is a terminal too, and the terminal as it was afterwards, however
// the showing ended.
#include <gtest/gtest.h>

#include <cctype>
#include <csignal>
#include <cstdlib>

#include "support/support.hpp"
#include "tools/commands/show.hpp"

namespace {

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// A shell line that runs qdxtool with `args` in `folder`, under `environment`, keeping
// its process number in qdxtool.pid, then writes its status and the terminal's line
// discipline flags that a raw read turns off into the file "after". The shell then
// waits, at most 30 seconds, so that the screen stays as the program left it.
std::string show_command(const TempFolder& folder, const std::string& args,
                         const std::string& environment = "") {
    return "cd " + quoted(folder.path) + " && unset NO_COLOR; trap : INT TERM; " + environment +
           " sh -c 'echo $$ >qdxtool.pid; exec \"$0\" \"$@\"' " + quoted(qdxtool_program()) + " " +
           args +
           "; { echo \"status $?\"; stty -a | tr ' ;' '\\n\\n' | grep -E '^-?(icanon|echo)$' | "
           "paste -sd ' '; } >after.new && mv after.new after; exec sleep 30";
}

const std::string prompt = "-- More: any key goes on, N or Q stops --";

TEST(ShowOnATerminal, AnyKeyAnswersThePauseAndTheTerminalIsRestored) {
    if (std::string why = terminal_unavailable(); !why.empty()) GTEST_SKIP() << why;
    const std::string went_on = "page one\n\npage two\n";
    const std::string stopped = "page one\n";         // the prompt's line is free again
    const std::string ended = "page one\n" + prompt;  // and whatever the shell says of it
    struct Case {
        const char* name;
        std::vector<std::string> keys;  // typed at the pause
        int signal;                     // or sent to qdxtool while it waits
        std::string screen;             // what qdxtool leaves on the screen
        std::string after;              // its status and the terminal's mode
    };
    const std::string restored = "icanon echo\n";
    const Case cases[] = {
        {"Enter goes on", {"Enter"}, 0, went_on, "status 0\n" + restored},
        {"space goes on", {"Space"}, 0, went_on, "status 0\n" + restored},
        {"a letter goes on, no Enter needed", {"x"}, 0, went_on, "status 0\n" + restored},
        {"an arrow goes on", {"Up"}, 0, went_on, "status 0\n" + restored},
        {"n stops", {"n"}, 0, stopped, "status 0\n" + restored},
        {"N stops", {"N"}, 0, stopped, "status 0\n" + restored},
        {"q stops", {"q"}, 0, stopped, "status 0\n" + restored},
        {"Q stops", {"Q"}, 0, stopped, "status 0\n" + restored},
        {"Escape stops", {"Escape"}, 0, stopped, "status 0\n" + restored},
        {"Ctrl-D stops", {"C-d"}, 0, stopped, "status 0\n" + restored},
        {"Ctrl-C ends it", {"C-c"}, 0, ended, "status 130\n" + restored},
        {"SIGTERM ends it", {}, SIGTERM, ended, "status 143\n" + restored},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        // What comes before the first "@CLS" is cleared away when pausing.
        write_bytes(folder / "MENU", "before\r\n@CLSpage one\r\n@MORE\r\npage two\r\n");
        TerminalSession session(folder, show_command(folder, "show MENU"));
        ASSERT_TRUE(session.started) << c.name;
        ASSERT_TRUE(wait_for_screen(session, prompt)) << c.name << ":\n"
                                                      << terminal_screen(session);
        if (c.signal != 0) {
            kill(std::atoi(read_bytes(folder / "qdxtool.pid").c_str()), c.signal);
        } else {
            send_keys(session, c.keys);
        }
        ASSERT_TRUE(wait_for_file(folder / "after")) << c.name << ":\n" << terminal_screen(session);
        EXPECT_EQ(read_bytes(folder / "after"), c.after) << c.name;
        // After a signal the shell may add words of its own ("Terminated").
        const std::string screen = terminal_screen(session);
        EXPECT_EQ(c.screen == ended ? screen.substr(0, ended.size()) : screen, c.screen) << c.name;
    }
}

TEST(ShowOnATerminal, ColoursByDefaultAndWithoutPausingKeepsEveryScreen) {
    if (std::string why = terminal_unavailable(); !why.empty()) GTEST_SKIP() << why;
    struct Case {
        const char* name;
        std::string args;
        std::string environment;
        bool coloured;
    };
    const Case cases[] = {
        {"colour by default", "show --no-pause MENU", "", true},
        {"--color=never", "show --no-pause --color=never MENU", "", false},
        {"--plain", "show --no-pause --plain MENU", "", false},
        {"NO_COLOR", "show --no-pause MENU", "NO_COLOR=1", false},
        {"NO_COLOR and --color=always", "show --no-pause --color=always MENU", "NO_COLOR=1", true},
        {"NO_COLOR present but empty", "show --no-pause MENU", "NO_COLOR=", true},
        {"input that is not a terminal: no pause", "show MENU </dev/null", "", true},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        write_bytes(folder / "MENU", "before\r\n@CLS@X1Epage one\r\n@MORE\r\npage two\r\n");
        TerminalSession session(folder, show_command(folder, c.args, c.environment));
        ASSERT_TRUE(session.started) << c.name;
        ASSERT_TRUE(wait_for_file(folder / "after")) << c.name << ":\n" << terminal_screen(session);
        EXPECT_EQ(read_bytes(folder / "after"), "status 0\nicanon echo\n") << c.name;
        const std::string screen = terminal_screen(session);
        EXPECT_EQ(screen.substr(0, 7), "before\n") << c.name << ":\n" << screen;
        EXPECT_NE(screen.find("new screen"), std::string::npos) << c.name << ":\n" << screen;
        EXPECT_NE(screen.find("more"), std::string::npos) << c.name << ":\n" << screen;
        EXPECT_NE(screen.find("page two\n"), std::string::npos) << c.name << ":\n" << screen;
        EXPECT_EQ(terminal_screen(session, true).find('\x1B') != std::string::npos, c.coloured)
            << c.name;
    }
}

// Whether `bytes` hold a colour code: ESC [ with digits and semicolons, then "m".
bool holds_colour_code(const std::string& bytes) {
    for (std::size_t at = bytes.find("\x1B["); at != std::string::npos;
         at = bytes.find("\x1B[", at + 1)) {
        std::size_t end = at + 2;
        while (end < bytes.size() &&
               (std::isdigit(static_cast<unsigned char>(bytes[end])) || bytes[end] == ';'))
            ++end;
        if (end < bytes.size() && bytes[end] == 'm') return true;
    }
    return false;
}

// The bytes show sends to the terminal while it pauses, as script(1) records them: with
// --plain no colour code at all, not even the reset before the prompt; the screen's
// clearing at @CLS and the prompt's line taken back stay.
TEST(ShowOnATerminal, PlainWritesNoColourCodeWhilePausing) {
    if (std::string why = terminal_unavailable(); !why.empty()) GTEST_SKIP() << why;
    if (run_program("script", {"--version"}).status != 0) GTEST_SKIP() << "script is not installed";
    const struct {
        const char* name;
        const char* args;
        bool coloured;
    } cases[] = {
        {"--plain", "show --plain MENU", false},
        {"--color=never", "show --color=never MENU", false},
        {"colour", "show MENU", true},
    };
    for (const auto& c : cases) {
        const TempFolder folder;
        write_bytes(folder / "MENU", "@CLS@X1Epage one\r\n@MORE\r\npage two\r\n");
        const std::string line = "cd " + quoted(folder.path) + " && unset NO_COLOR; script -qfc " +
                                 quoted(quoted(qdxtool_program()) + " " + c.args) +
                                 " raw; echo done >after; exec sleep 30";
        TerminalSession session(folder, line);
        ASSERT_TRUE(session.started) << c.name;
        ASSERT_TRUE(wait_for_screen(session, prompt)) << c.name << ":\n"
                                                      << terminal_screen(session);
        send_keys(session, {"Enter"});
        ASSERT_TRUE(wait_for_file(folder / "after")) << c.name << ":\n" << terminal_screen(session);
        const std::string raw = read_bytes(folder / "raw");
        EXPECT_EQ(holds_colour_code(raw), c.coloured) << c.name;
        EXPECT_NE(raw.find("\x1B[H\x1B[2J"), std::string::npos) << c.name << ": @CLS";
        EXPECT_NE(raw.find("\r\x1B[2K"), std::string::npos) << c.name << ": the prompt's line";
        EXPECT_NE(raw.find("page two"), std::string::npos) << c.name;
    }
}

}  // namespace

namespace {

// tmux waits for the next character to wrap a full row, as xterm does: show still shows
// the rows the DOS console shows, a blank row after a full row's line end among them.
TEST(ShowOnATerminal, AFullRowShowsAsTheDosConsoleShowsIt) {
    if (std::string why = terminal_unavailable(); !why.empty()) GTEST_SKIP() << why;
    const std::string x80(80, 'x');
    TempFolder folder;
    write_bytes(folder / "MENU",
                x80 + "\r\nblank above\r\n" + x80 + "\rz\r\n" + x80 + x80 + "\r\n\tend\r\n");
    TerminalSession session(folder, show_command(folder, "show --no-pause --plain MENU"));
    ASSERT_TRUE(session.started);
    ASSERT_TRUE(wait_for_file(folder / "after")) << terminal_screen(session);
    EXPECT_EQ(terminal_screen(session),
              x80 + "\n\nblank above\n" + x80 + "\nz\n" + x80 + "\n" + x80 + "\n\n        end\n");
}

}  // namespace
