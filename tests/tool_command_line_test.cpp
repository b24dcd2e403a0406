// qdxtool's command line: the one parser of every command's options and operands (an
// option's text taken from the UTF-8 arguments, the operands and values from the system's
// own, as a Windows command line gives them), the lookup of commands, the help texts,
// the exit statuses and what is said when the output cannot be written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/board.hpp"
#include "support/golden.hpp"
#include "tools/command_line.hpp"

namespace {

// One option of each kind: --ice stands alone, while --title takes a value, either as the next
// argument or after an equals sign.
const OptionRule options[] = {{"--ice"}, {"--title", nullptr, true}};
const CommandEntry command = {"html",
                              CommandId::html,
                              options,
                              1,
                              many,
                              "no menu file named",
                              "usage: qdxtool html [--ice] [--title TEXT] MENUFILE...\n",
                              "",
                              ""};

// Calls the parser directly with two spellings of one command line. In args the accented letter is
// the single byte 0xE9, in texts it is 0xC3 0xA9, so the bytes that come back tell which list an
// answer was taken from.
TEST(ToolCommandLine, TextsComeFromTheUtf8Arguments) {
    struct Case {
        const char* name;
        std::vector<std::string> args;   // as the ANSI code page gives them
        std::vector<std::string> texts;  // as the wide command line gives them
        std::string value;               // --title's value, and its text
        std::string text;
        std::vector<std::string> operands;
    };
    // The two lists are matched up only while they agree. In the split row args has three entries
    // and texts has four, so --title's text falls back to its value, a b. In the last row the
    // counts match, but y does not begin with --title=, so the text is again the value, x. Where
    // --title comes twice, the later one gives both the value and the text.
    const Case cases[] = {
        {"the next argument",
         {"--title", "Caf\xE9", "M\xE9NU"},
         {"--title", "Caf\xC3\xA9", "M\xC3\xA9NU"},
         "Caf\xE9",
         "Caf\xC3\xA9",
         {"M\xE9NU"}},
        {"after =",
         {"--title=Caf\xE9", "MENU"},
         {"--title=Caf\xC3\xA9", "MENU"},
         "Caf\xE9",
         "Caf\xC3\xA9",
         {"MENU"}},
        {"the last one counts",
         {"--title=A", "--title", "\xE9", "MENU"},
         {"--title=A", "--title", "\xC3\xA9", "MENU"},
         "\xE9",
         "\xC3\xA9",
         {"MENU"}},
        {"no texts: the values",
         {"--title", "Caf\xE9", "MENU"},
         {},
         "Caf\xE9",
         "Caf\xE9",
         {"MENU"}},
        {"texts split otherwise: the values",
         {"--title", "a b", "MENU"},
         {"--title", "a", "b", "MENU"},
         "a b",
         "a b",
         {"MENU"}},
        {"a text that does not start with the option",
         {"--title=x", "MENU"},
         {"y", "MENU"},
         "x",
         "x",
         {"MENU"}},
    };
    for (const Case& c : cases) {
        CommandLine line;
        std::string why;
        ASSERT_EQ(parse_command_line(command, c.args, c.texts, line, why), Parsed::ready)
            << c.name << ": " << why;
        EXPECT_EQ(option_value(line, "--title"), c.value) << c.name;
        EXPECT_EQ(option_text(line, "--title"), c.text) << c.name;
        // Operands keep the bytes of args even when texts spells them in UTF-8: the first case
        // expects the single byte 0xE9 in the menu's name.
        EXPECT_EQ(line.operands, c.operands) << c.name;
    }
}

TEST(ToolCommandLine, SaysWhenTheOutputCannotBeWritten) {
    if (testing_windows_build()) GTEST_SKIP() << "/dev/full is a Linux device";
    // The prefix tells who failed: help about a command is reported under that command's name, and
    // the program's own help under qdxtool alone. Each row ends with status 1, although help
    // written without trouble ends with 0.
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
    // The menu has to exist, or show would fail on reading it and never reach the write that this
    // test is about.
    write_bytes(folder / "MENU", "Hi\r\n");
    for (const CommandRow& row : rows) {
        // With sh -c, the word after the script becomes $0 and the rest become $@, so the program
        // and its arguments reach the shell as they are and need no quoting. Opening /dev/full
        // succeeds and each write to it fails with ENOSPC, so the error turns up only when the
        // output is written.
        std::vector<std::string> args = {"-c", "\"$0\" \"$@\" >/dev/full", qdxtool_program()};
        args.insert(args.end(), row.args.begin(), row.args.end());
        RunResult result = run_program("sh", args, in_folder(folder.path));
        EXPECT_EQ(result.status, row.status) << row.name;
        EXPECT_EQ(result.errors, row.errors) << row.name;
    }
}

TEST(ToolCommandLine, IsQuietWhenTheReaderLeaves) {
    // A menu far longer than a pipe holds, so that qdxtool is still writing when head,
    // having read its line, goes.
    TempFolder folder;
    std::string menu;
    // The lines come to 508890 bytes in all, while a Linux pipe holds 65536 by default, so they
    // cannot all fit in the pipe before head closes its end.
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
    // The status is saved inside the braces because a pipeline reports only its last command,
    // head. With SIGPIPE at its default the signal ends qdxtool, and the shell gives 128 + 13 =
    // 141. After trap '' PIPE the program inherits the signal ignored, its write fails instead,
    // and it must end by itself with 1. $0 stands unquoted, so a command of several words is split
    // into them.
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
    // A shell started with SIGPIPE ignored hands it on ignored, so the rows that expect 141 need
    // it at its default when sh starts.
    options.shell_signals = true;
    for (const Case& c : cases) {
        RunResult result = run_program("sh", {"-c", c.script, qdxtool_program()}, options);
        // This is head's status; qdxtool's own is read from STATUS below. Standard error is shared
        // by the whole pipeline, so an empty one shows that qdxtool said nothing about the broken
        // pipe.
        EXPECT_EQ(result.status, 0) << c.name;
        EXPECT_EQ(result.errors, "") << c.name;
        const int status = testing_windows_build() ? c.windows_status : c.native_status;
        EXPECT_EQ(read_bytes(folder / "STATUS"), std::to_string(status) + "\n") << c.name;
    }
}

// qdxtool's help texts, reviewed as golden files: "help" the program's own, "help-help"
// help's, and for each command its usage line and what --help shows after it, in a file
// named after the source file that holds the command.
std::string help_text(const std::string& name) { return golden_text("qdxtool/" + name + ".txt"); }

struct ToolCommand {
    const char* name;
    const char* file;  // tools/commands/FILE.cpp, and its help text's golden file
};
// Each command here is run by the help tests below and looked up by command_help, so a new row
// brings its checks with it and needs its golden file. The two names differ for inspect, whose
// file is board_report.
const ToolCommand tool_commands[] = {
    {"show", "show"}, {"check", "check"}, {"inspect", "board_report"}, {"sample", "sample"},
    {"html", "html"}, {"list", "list"},   {"convert", "convert"},
};

std::string command_help(const std::string& command) {
    for (const ToolCommand& known : tool_commands)
        if (command == known.name) return help_text(known.file);
    // ASSERT macros return without a value and cannot stand in a function that returns a string,
    // so the failure is recorded and an empty text is handed back.
    ADD_FAILURE() << "no such command in the table: " << command;
    return std::string();
}

// A command's usage line: the first of its help.
std::string usage_of(const std::string& command) {
    const std::string help = command_help(command);
    // The + 1 keeps the line end, which the expected messages rely on. Were there no line end,
    // find would give npos, npos + 1 wraps to 0, and the result would be empty.
    return help.substr(0, help.find('\n') + 1);
}

// The help texts are the reviewed ones; QDX_UPDATE_GOLDEN=1 writes them afresh for review.
TEST(ToolCommandLine, HelpTextsAreTheReviewedOnes) {
    // These runs tie the golden files to the program. The tests below take their expected texts
    // from the same files, so a changed help text shows up here and in the rows that quote it.
    const RunResult help = run_program(qdxtool_program(), {"--help"});
    EXPECT_EQ(help.status, 0) << help.errors;
    expect_golden_text("qdxtool/help.txt", help.output);
    const RunResult help_help = run_program(qdxtool_program(), {"help", "help"});
    EXPECT_EQ(help_help.status, 0) << help_help.errors;
    expect_golden_text("qdxtool/help-help.txt", help_help.output);
    for (const ToolCommand& command : tool_commands) {
        const RunResult result = run_program(qdxtool_program(), {command.name, "--help"});
        EXPECT_EQ(result.status, 0) << command.name << ": " << result.errors;
        expect_golden_text("qdxtool/" + std::string(command.file) + ".txt", result.output);
    }
}

// Runs each row in an empty folder of its own, which it must leave empty.
void expect_rows_leave_nothing(const std::vector<CommandRow>& rows) {
    for (const CommandRow& row : rows) {
        // The folder holds no MENU or QDX.CFG, so a row that names one and expects status 2 also
        // shows that the usage error is told before the file is read.
        TempFolder folder;
        expect_row(qdxtool_program(), row, in_folder(folder.path));
        EXPECT_EQ(folder_names(folder.path), std::vector<std::string>{}) << row.name;
    }
}

TEST(ToolCommandLine, StatusesAndTexts) {
    const std::string missing = missing_file_reason();
    // The whole help follows an error made before a command is known; once the command is known,
    // only its usage line follows. A message that suggests a command or a corrected line stands
    // alone, and so does one about a file that cannot be read.
    const std::string tool_help = help_text("help");
    const std::string help_usage = help_text("help-help");
    // Status 2 is a usage error, 1 a file that cannot be read, and 0 help or version, the one case
    // that writes to standard output. For cnovet, swapping n and o gives convet, which lacks only
    // the r of convert. The letter s begins both show and sample, so no command is suggested,
    // while con begins convert alone. When the command comes late, the suggested line moves it to
    // the front and keeps the other words in order, with quotes around a name that holds a blank.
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
        {"a command's first three letters",
         {"con"},
         2,
         "",
         "qdxtool: unknown command 'con'; did you mean 'convert'?\n"},
        {"a swap of two letters and one left out",
         {"cnovet"},
         2,
         "",
         "qdxtool: unknown command 'cnovet'; did you mean 'convert'?\n"},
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
    for (const ToolCommand& known : tool_commands) {
        const std::string command = known.name;
        const std::string help = command_help(command);
        const std::string usage = usage_of(command);
        const std::string start = "qdxtool " + command + ": ";
        rows.push_back({command + " -h", {command, "-h"}, 0, help, ""});
        rows.push_back({command + " --help", {command, "--help"}, 0, help, ""});
        // X names no file in the empty folder, yet help is expected with status 0: the option
        // counts after an operand too, and comes before any reading of files.
        rows.push_back({command + " X -h", {command, "X", "-h"}, 0, help, ""});
        rows.push_back({"help " + command, {"help", command}, 0, help, ""});
        rows.push_back({command + " -V", {command, "-V"}, 0, version, ""});
        rows.push_back({command + " --version", {command, "--version"}, 0, version, ""});
        rows.push_back({command + " X -V", {command, "X", "-V"}, 0, version, ""});
        // A value after the equals sign makes --help an error instead of a request, and the
        // message names the option without the value, as the next row does for --bogus=1.
        rows.push_back({command + " --help=all",
                        {command, "--help=all"},
                        2,
                        "",
                        start + "--help takes no value\n" + usage});
        rows.push_back({command + " --bogus=1",
                        {command, "--bogus=1"},
                        2,
                        "",
                        start + "unknown option '--bogus'\n" + usage});
        rows.push_back(
            {command + " -x", {command, "-x"}, 2, "", start + "unknown option '-x'\n" + usage});
    }
    expect_rows_leave_nothing(rows);
}

// Each option form, "--" and the errors, worded once for every command.
TEST(ToolCommandLine, OneParserForEveryCommand) {
    const std::string missing = missing_file_reason();
    // A missing file serves as the probe: "cannot read" with status 1 shows that the word reached
    // the command as an operand, where an option would give help, version or status 2. Only the
    // first -- is taken as the end of the options, so the second is a file name. An option that
    // needs a value takes the next word whatever it looks like, even -h or --. Arguments are
    // judged from left to right, so --bogus is reported before -h can ask for help.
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
