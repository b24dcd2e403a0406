// qdxtool: the operator's companion to qdx. It shows menu files as callers see them,
// reports what qdx reads, and writes a sample board; it uses qdx's own readers.
#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/arguments.hpp"
#include "platform/console.hpp"
#include "platform/files.hpp"
#include "tools/command_line.hpp"
#include "tools/commands/board_report.hpp"
#include "tools/commands/check.hpp"
#include "tools/commands/convert.hpp"
#include "tools/commands/html.hpp"
#include "tools/commands/list.hpp"
#include "tools/commands/sample.hpp"
#include "tools/commands/show.hpp"
#include "tools/input.hpp"
#include "tools/messages.hpp"
#include "version.hpp"

namespace {

// The version and what built it: "qdxtool 1.1 (commit 1a2b3c4 of 2026-12-25, for Linux x86_64)".
const std::string version_text = "qdxtool " + std::string(qdx_version) + " (" +
                                 std::string(qdx_build) + ")\n";

// run_show asks for these options by the names in the first column, so a name changed here must
// change there too. It takes a --color value other than "always" or "never" as automatic.
const OptionRule show_options[] = {
    {"--color", "--colour", true, "auto|always|never"},
    {"--plain"},
    {"--ice"},
    {"--no-pause"},
};
const OptionRule sample_options[] = {{"--force"}};
const OptionRule html_options[] = {{"--ice"}, {"--title", nullptr, true}};
const OptionRule list_options[] = {{"--format", nullptr, true, "text|csv|json|html"}};
const OptionRule convert_options[] = {
    {"--ice"}, {"--colour-only"}, {"--no-pause"}, {"--force"}, {"--utf8"}};

// Every command: its options, operands, usage and help, and its lines in qdxtool's help.
const CommandEntry commands[] = {
    {"show", CommandId::show, show_options, 1, many, "no menu file named",
     "usage: qdxtool show [--color=auto|always|never] [--plain] [--ice] [--no-pause] MENUFILE...\n",
     "  --color=WHEN  when to show colours: auto (the default: on a terminal only), always\n"
     "                or never; also --colour=WHEN. NO_COLOR set and not empty means\n"
     "                never, unless --color=always\n"
     "  --plain       no colours, as --color=never\n"
     "  --ice         a background digit of 8 or more is a bright background, not blinking\n"
     "  --no-pause    go through without waiting at @MORE or clearing the screen at @CLS\n"
     "At @MORE on a terminal, any key goes on; N, Q or Escape stops. A MENUFILE named\n"
     "*.CFG (in any case) is a configuration: the colour menu qdx would write from it now\n"
     "is shown (with --plain the plain one), and nothing is written.\n",
     "  show [--color=WHEN] [--plain] [--ice] [--no-pause] MENUFILE...\n"
     "                      show menu files as a caller's terminal shows them\n"},
    {"check",
     CommandId::check,
     {},
     1,
     1,
     "takes exactly one configuration file",
     "usage: qdxtool check CONFIGFILE\n",
     "Reports on standard output, one a line, all that will make the menus differ from\n"
     "what was meant; when there is nothing, one line says what the run will make.\n"
     "Exit status: 0 nothing found, 1 findings reported (or the configuration cannot be\n"
     "read), 2 a usage error.\n",
     "  check CONFIGFILE    report all that will make the menus differ from what was meant\n"},
    {"inspect",
     CommandId::inspect,
     {},
     1,
     1,
     "takes exactly one configuration file",
     "usage: qdxtool inspect CONFIGFILE\n",
     "Reports the settings as read, the door's header counts, each network's forums and\n"
     "pages, and the forums that no menu lists.\n",
     "  inspect CONFIGFILE  report what qdx reads from a configuration and the door's files\n"},
    {"sample", CommandId::sample, sample_options, 1, 1, "takes exactly one folder",
     "usage: qdxtool sample [--force] DIR\n",
     "  --force       overwrite files that are already there\n",
     "  sample [--force] DIR\n"
     "                      write a sample board (configuration, door files, headers) into DIR;\n"
     "                      an existing file is overwritten only with --force\n"},
    {"html", CommandId::html, html_options, 1, many, "no menu file named",
     "usage: qdxtool html [--ice] [--title TEXT] MENUFILE...\n",
     "  --ice         a background digit of 8 or more is a bright background, not blinking\n"
     "  --title TEXT  the page's title and heading, UTF-8; the default is Forums\n"
     "A MENUFILE named *.CFG (in any case) is a configuration: the page shows the colour\n"
     "menu qdx would write from it now, and nothing is written.\n",
     "  html [--ice] [--title TEXT] MENUFILE...\n"
     "                      write the menu files' screens as one web page\n",
     true},
    {"list", CommandId::list, list_options, 1, 1, "takes exactly one configuration file",
     "usage: qdxtool list [--format text|csv|json|html] CONFIGFILE\n",
     "  --format FORMAT  text (the default), csv, json or html\n",
     "  list [--format text|csv|json|html] CONFIGFILE\n"
     "                      write the forums by network as text, CSV, JSON or a web page\n"},
    {"convert", CommandId::convert, convert_options, 2, 2,
     "takes exactly two names, ART.ANS and OUT",
     "usage: qdxtool convert [--ice] [--utf8] [--colour-only] [--no-pause] [--force] ART.ANS "
     "OUT\n",
     "  --ice          read the art in iCE mode, whatever its SAUCE record says\n"
     "  --utf8         read the art's text as UTF-8, as today's editors save it, not CP437\n"
     "  --colour-only  write only OUT, with the colour codes: the compact layout's header\n"
     "  --no-pause     end neither header with @MORE, for one followed by a pause of its own\n"
     "  --force        replace headers that exist\n",
     "  convert [--ice] [--utf8] [--colour-only] [--no-pause] [--force] ART.ANS OUT\n"
     "                      write the header pair OUT (plain) and OUTG (colour) from ANSI art\n"},
};

// "help" is no command of the table: what "help help" (or "help --help") shows of it.
const std::string help_usage = "usage: qdxtool help [COMMAND]\n"
                               "Shows this program's help, or COMMAND's usage and options as\n"
                               "COMMAND --help does.\n";

// Puts the `listing` of each row between the fixed texts, in the table's order, so a new command
// shows up here once its row exists.
std::string help_text() {
    std::string text = "usage: qdxtool COMMAND [ARGUMENT...]\n"
                       "\n"
                       "The operator's companion to qdx.\n"
                       "\n"
                       "commands:\n";
    for (const CommandEntry& command : commands) text += command.listing;
    text += "\n"
            "options:\n"
            "  -h, --help          show this text, or a command's usage after the command\n"
            "  -V, --version       show the version\n"
            "An option's value follows it after = or as the next argument (--title=TEXT or\n"
            "--title TEXT); -- ends the options.\n"
            "\n"
            "Exit status: 0 done, 1 a file could not be read or written, 2 a usage error;\n"
            "check: 0 nothing found, 1 findings reported (or a file could not be read).\n";
    return text;
}

// Walks the table for an exact match, case included. The pointer leads into the table itself, so
// it stays good for the whole run. "help" has no row and gives nullptr, so run_command deals with
// that word before it looks here.
const CommandEntry* find_command(const std::string& name) {
    for (const CommandEntry& command : commands)
        if (name == command.name) return &command;
    return nullptr;
}

// How many single-character edits, or swaps of two neighbours, turn `a` into `b`.
std::size_t edit_distance(std::string_view a, std::string_view b) {
    // d[i][j] is the distance between the first i bytes of `a` and the first j bytes of `b`. The
    // extra row and column stand for the empty beginnings, and the last cell is the answer. It
    // compares bytes, so a character of several bytes can count as several edits.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    // Reaching an empty beginning takes one removal for each byte, and starting from one takes one
    // addition for each byte.
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
            // The three ways to get here: remove a byte of `a`, add a byte of `b`, or change one
            // into the other, which costs nothing when they are equal. All three cells are already
            // filled, because the loops go up row by row.
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
            // Two neighbours swapped count as one edit instead of two changes. For "shwo" and
            // "show" at i = 4, j = 4, the crossed letters match, so the cell becomes d[2][2] + 1 =
            // 1.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

// The command that `lower` (as typed) was probably meant to be: the nearest within two edits (a
// letter left out, added, changed or two swapped; "SHOW" is show), or the one command
// that it starts, in three letters or more; empty when none is near.
std::string_view meant_command(std::string lower) {
    // Only A to Z are lowered, so the other bytes of the word stay as they are. `lower` is the
    // function's own copy, which leaves the caller's word as typed for the message.
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // "help" is added by hand because it has no row in the table, yet "hepl" should still find it.
    std::vector<std::string_view> names = {"help"};
    for (const CommandEntry& command : commands) names.push_back(command.name);
    std::string_view nearest;
    // One more than the largest distance accepted, so the first name must be within 2. After that
    // only a strictly nearer name replaces it, and of two equally near names the earlier one
    // stays.
    std::size_t best = 3;
    std::string_view started;
    int starts = 0;
    for (std::string_view name : names) {
        const std::size_t distance = edit_distance(lower, name);
        // The distance must also be less than the word's length, or a very short word would match
        // by having nearly everything replaced or added. "ls" is 2 edits from "list" but only 2
        // bytes long, so it suggests nothing.
        if (distance < best && distance < lower.size()) {
            best = distance;
            nearest = name;
        }
        // Catches shortened names that are too far off by edits: "conv" is 3 edits from "convert",
        // but starts that name alone.
        if (lower.size() >= 3 && name.starts_with(lower)) {
            started = name;
            ++starts;
        }
    }
    // A name found by edits wins over one found by its beginning. A beginning that several names
    // share is no answer, so it gives an empty result.
    if (!nearest.empty()) return nearest;
    return starts == 1 ? started : std::string_view();
}

// The command named after other arguments ("qdxtool QDX.CFG check"), or nullptr.
const CommandEntry* command_after_first(const std::vector<std::string>& args) {
    // Starts at 1 because the caller has already looked up the first argument and found no command
    // there. The first match in the order typed is the one returned.
    for (std::size_t i = 1; i < args.size(); ++i)
        if (const CommandEntry* command = find_command(args[i])) return command;
    return nullptr;
}

// The command line with the command first: what "qdxtool QDX.CFG check" meant.
std::string in_order(const std::vector<std::string>& args, const CommandEntry& command) {
    std::string line = "qdxtool " + std::string(command.name);
    bool moved = false;
    for (const std::string& arg : args) {
        // Only the first argument equal to the name is taken out, since it has already been
        // written at the front. A later one with the same text is an operand and keeps its place.
        if (!moved && arg == command.name) {
            moved = true;
            continue;
        }
        // Without quotes an empty argument would vanish from the suggested line, and one with a
        // space would read as two: MY BOARD.CFG is shown as 'MY BOARD.CFG'.
        const bool quote = arg.empty() || arg.find_first_of(" \t'\"") != std::string::npos;
        line += quote ? " '" + arg + "'" : " " + arg;
    }
    return line;
}

// Runs the command of `line`, as its row names it.
int run_parsed(const CommandLine& line, std::ostream& out, std::ostream& err) {
    // `line.command` is followed unchecked, so this is for a line that parse_command_line has
    // called ready. There is no default case, so a compiler that warns about unhandled enumerators
    // points here when a CommandId is added.
    switch (line.command->id) {
    case CommandId::show: return run_show(line, out, err);
    case CommandId::check: return run_check(line, out, err);
    case CommandId::inspect: return run_inspect(line, out, err);
    case CommandId::sample: return run_sample(line, out, err);
    case CommandId::html: return run_html(line, out, err);
    case CommandId::list: return run_list(line, out, err);
    case CommandId::convert: return run_convert(line, out, err);
    }
    // Reached only by an id without a case above.
    return tool_status::usage;
}

// The command that `args` names, for its messages; empty when they name none.
std::string_view command_named(const std::vector<std::string>& args) {
    // The same test for "help COMMAND" as in run_command; the two must stay alike, or a message
    // would name another command than the one that ran. "help show" gives "show", while "help"
    // alone or "--version" gives an empty name.
    const bool help_of = !args.empty() && args[0] == "help" && args.size() > 1;
    const CommandEntry* command = args.empty() ? nullptr : find_command(args[help_of ? 1 : 0]);
    return command == nullptr ? std::string_view() : std::string_view(command->name);
}

// Runs the command that `args` names; returns the exit status. `texts` are the same
// arguments as UTF-8.
int run_command(const std::vector<std::string>& args, const std::vector<std::string>& texts) {
    // Everything below reads args[0], so an empty list has to leave here. This help goes to
    // standard error because nobody asked for it.
    if (args.empty()) {
        std::cerr << message_start("") << "no command given\n" << help_text();
        return tool_status::usage;
    }
    // "help COMMAND" is "COMMAND --help".
    const bool help_of = args[0] == "help" && args.size() > 1;
    // The size test in `help_of` makes args[1] valid. Arguments after the command in "help
    // COMMAND" are not looked at.
    const std::string& word = help_of ? args[1] : args[0];
    // Only the first argument counts here; "show --help" passes by and is answered after
    // parse_command_line.
    if (!help_of && (word == "--help" || word == "-h" || word == "help" || word == "/?")) {
        std::cout << help_text();
        return tool_status::done;
    }
    // After "help" a command is expected, so "help --version" goes on and ends as an unknown
    // command.
    if (!help_of && (word == "--version" || word == "-V")) {
        std::cout << version_text;
        return tool_status::done;
    }
    if (help_of && (word == "help" || word == "--help" || word == "-h")) {
        std::cout << help_usage;
        return tool_status::done;
    }
    const CommandEntry* command = find_command(word);
    if (command == nullptr) {
        // A lone "-" is too short to count as an option and is handled as a command word.
        const bool option = !help_of && word.size() > 1 && word[0] == '-';
        // Not tried after "help" or for an option: "--ice show" is told that the option is
        // unknown, not that the order is wrong.
        const CommandEntry* later = help_of || option ? nullptr : command_after_first(args);
        if (later != nullptr) {
            std::cerr << message_start("") << "the command comes first: " << in_order(args, *later)
                      << "\n";
            return tool_status::usage;
        }
        // Comes after the search for a real command further on, which is surer than a guess at
        // spelling. An option gets no guess, since only command names are compared.
        const std::string_view meant = option ? std::string_view() : meant_command(word);
        if (!meant.empty()) {
            std::cerr << message_start("") << "unknown command '" << word << "'; did you mean '"
                      << meant << "'?\n";
            return tool_status::usage;
        }
        // The whole help follows only here, where neither a later command nor a near name gave a
        // shorter answer.
        std::cerr << message_start("") << "unknown " << (option ? "option '" : "command '") << word
                  << "'\n"
                  << help_text();
        return tool_status::usage;
    }
    // Help that was asked for goes to standard output with status 0, unlike the help shown after a
    // mistake.
    if (help_of) {
        std::cout << command->usage << command->help;
        return tool_status::done;
    }
    CommandLine line;
    std::string why;
    std::vector<std::string> after(args.begin() + 1, args.end());
    std::vector<std::string> after_texts;
    // The UTF-8 copies are used only when there is one for each argument, so that the same index
    // means the same argument in both lists. Otherwise `after_texts` stays empty.
    if (texts.size() == args.size()) after_texts.assign(texts.begin() + 1, texts.end());
    // Only `ready` goes on to run the command; the other results finish here. `why` is the reason
    // that usage_error passes on.
    switch (parse_command_line(*command, after, after_texts, line, why)) {
    case Parsed::help: std::cout << command->usage << command->help; return tool_status::done;
    case Parsed::version: std::cout << version_text; return tool_status::done;
    case Parsed::usage_error: return usage_error(*command, why, std::cerr);
    case Parsed::ready: break;
    }
    // Has to come before the command writes its first byte. Of the rows in the table, only html
    // sets this.
    if (command->binary_output) binary_standard_output();  // CR LF goes out exactly as made
    // From here on, running out of memory is said with the command and what it works on;
    // each command names its file again as it reads it.
    note_working_on(command->name, line.operands.empty() ? std::string_view() : line.operands[0]);
    // The commands get their streams as parameters, and what they leave buffered in std::cout is
    // flushed by main.
    return run_parsed(line, std::cout, std::cerr);
}

}  // namespace

int main(int argc, char* argv[]) {
    report_out_of_memory();
    prepare_console();
    read_names_in_oem_code_page();  // the paths of QDX.CFG as qdx and the DOS host read them
    std::vector<std::string> texts = utf8_arguments(argc, argv);
    if (!texts.empty()) texts.erase(texts.begin());  // the program's own name
    std::vector<std::string> args = path_arguments(argc, argv);
    if (!args.empty()) args.erase(args.begin());
    const int status = run_command(args, texts);
    // A full disk loses what was shown or reported: say so, unless the command has
    // already failed and said why.
    if (status != tool_status::done) {
        std::cout.flush();
        return status;
    }
    return finish_output(std::cout, std::cerr, command_named(args), "the standard output", status);
}
