// qdxtool: the operator's companion to qdx. It shows menu files as callers see them,
// reports what qdx reads, and writes a sample board; it uses qdx's own readers.
#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "platform/arguments.hpp"
#include "platform/console.hpp"
#include "platform/files.hpp"
#include "tools/board_report.hpp"
#include "tools/check.hpp"
#include "tools/convert.hpp"
#include "tools/html.hpp"
#include "tools/list.hpp"
#include "tools/sample.hpp"
#include "tools/show.hpp"
#include "tools/tool_input.hpp"
#include "version.hpp"

namespace {

constexpr int usage_status = 2;
constexpr int file_status = 1;

const std::string version_text = "qdxtool " + std::string(qdx_version) + "\n";

const char* const show_usage =
    "usage: qdxtool show [--color=auto|always|never] [--plain] [--ice] [--no-pause] MENUFILE...\n";
const char* const show_help =
    "  --color=WHEN  when to show colours: auto (the default: on a terminal only), always\n"
    "                or never; also --colour=WHEN. NO_COLOR set and not empty means\n"
    "                never, unless --color=always\n"
    "  --plain       no colours, as --color=never\n"
    "  --ice         a background digit of 8 or more is a bright background, not blinking\n"
    "  --no-pause    go through without waiting at @MORE or clearing the screen at @CLS\n"
    "At @MORE on a terminal, any key goes on; N, Q or Escape stops.\n";
const char* const inspect_usage = "usage: qdxtool inspect CONFIGFILE\n";
const char* const sample_usage = "usage: qdxtool sample [--force] DIR\n";
const char* const check_usage = "usage: qdxtool check CONFIGFILE\n";

const char* const help_text =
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
    "  convert [--ice] [--colour-only] [--no-pause] [--force] ART.ANS OUT\n"
    "                      write the header pair OUT (plain) and OUTG (colour) from ANSI art\n"
    "\n"
    "options:\n"
    "  -h, --help          show this text, or a command's usage after the command\n"
    "  -V, --version       show the version\n"
    "\n"
    "Exit status: 0 done, 1 a file could not be read or written, 2 a usage error;\n"
    "check: 0 nothing found, 1 findings reported (or a file could not be read).\n";

int usage_error(const std::string& why, const char* usage) {
    std::cerr << "qdxtool: " << why << "\n" << usage;
    return usage_status;
}

enum class Asked { nothing, help, version };

// Whether a command's arguments ask for its usage or the version before any "--".
Asked help_or_version(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        if (arg == "--") break;
        if (arg == "--help" || arg == "-h") return Asked::help;
        if (arg == "--version" || arg == "-V") return Asked::version;
    }
    return Asked::nothing;
}

bool is_option(const std::string& arg) { return arg.size() > 1 && arg[0] == '-'; }

// Waits for the caller's key at "@MORE"; false when it stops the showing.
bool more_prompt() {
    std::cout << "\x1B[0m-- More: any key goes on, N or Q stops -- " << std::flush;
    int key = read_key_raw();
    std::cout << "\r\x1B[2K";  // the prompt's line is the caller's again
    return !key_stops_showing(key);
}

enum class ColourWhen { automatic, always, never };

int show_command(const std::vector<std::string>& args) {
    ShowOptions options;
    ColourWhen when = ColourWhen::automatic;
    bool no_pause = false;
    bool options_end = false;
    std::vector<std::string> files;
    for (const std::string& arg : args) {
        if (options_end || !is_option(arg)) {
            files.push_back(arg);
        } else if (arg == "--") {
            options_end = true;
        } else if (arg == "--plain") {
            when = ColourWhen::never;
        } else if (arg.starts_with("--color=") || arg.starts_with("--colour=")) {
            const std::string value = arg.substr(arg.find('=') + 1);
            if (value == "auto") {
                when = ColourWhen::automatic;
            } else if (value == "always") {
                when = ColourWhen::always;
            } else if (value == "never") {
                when = ColourWhen::never;
            } else {
                return usage_error("show: " + arg.substr(0, arg.find('=')) +
                                       " takes auto, always or never, not '" + value + "'",
                                   show_usage);
            }
        } else if (arg == "--ice") {
            options.ice = true;
        } else if (arg == "--no-pause") {
            no_pause = true;
        } else {
            return usage_error("show: unknown option '" + arg + "'", show_usage);
        }
    }
    if (files.empty()) return usage_error("show: no menu file named", show_usage);
    const bool terminal = output_is_terminal();
    const char* no_color = std::getenv("NO_COLOR");
    const bool colour_refused = no_color != nullptr && *no_color != '\0';
    options.colour = when == ColourWhen::always ||
                     (when == ColourWhen::automatic && terminal && !colour_refused);
    options.pause = !no_pause && terminal && input_is_terminal();
    for (const std::string& file : files) {
        std::string menu;
        std::cout.flush();  // what the files before showed comes before a reason
        if (!read_tool_input("show", file, menu, std::cerr)) return file_status;
        ShowPosition position;
        for (;;) {
            std::string out;
            ShowStop stop = show_until_pause(menu, position, options, out);
            std::cout << out;
            if (stop == ShowStop::end) break;
            if (!more_prompt()) return 0;
        }
    }
    std::cout.flush();
    return 0;
}

// The one argument of inspect, check or sample; false after a usage error.
bool one_argument(const std::vector<std::string>& args, const char* usage, const char* name,
                  std::string& argument, int& status) {
    std::vector<std::string> rest;
    bool options_end = false;
    for (const std::string& arg : args) {
        if (!options_end && arg == "--") {
            options_end = true;
        } else if (!options_end && is_option(arg)) {
            status = usage_error(std::string(name) + ": unknown option '" + arg + "'", usage);
            return false;
        } else {
            rest.push_back(arg);
        }
    }
    if (rest.size() != 1) {
        status = usage_error(std::string(name) + " takes exactly one argument", usage);
        return false;
    }
    argument = rest[0];
    return true;
}

// Runs the command that `args` names; returns the exit status. `texts` are the same
// arguments as UTF-8.
int run_command(std::vector<std::string> args, std::vector<std::string> texts) {
    if (args.empty()) return usage_error("no command given", help_text);
    const std::string command = args[0];
    args.erase(args.begin());
    if (command == "--help" || command == "-h" || command == "help") {
        std::cout << help_text;
        return 0;
    }
    if (command == "--version" || command == "-V") {
        std::cout << version_text;
        return 0;
    }
    if (command == "html" || command == "list" || command == "convert") {
        // These read their own options; -h and -V mean here what they mean everywhere.
        if (help_or_version(args) == Asked::version) {
            std::cout << version_text;
            return 0;
        }
        for (std::string& arg : args) {
            if (arg == "--") break;
            if (arg == "-h") arg = "--help";
        }
        if (command == "convert") return convert_command(args, std::cout, std::cerr);
        binary_standard_output();  // the page and CSV's CR LF go out exactly as made
        texts.erase(texts.begin(), texts.begin() + std::min<std::size_t>(1, texts.size()));
        return command == "html" ? html_command(args, texts, std::cout, std::cerr)
                                 : list_command(args, std::cout, std::cerr);
    }
    const char* usage = command == "show"      ? show_usage
                        : command == "inspect" ? inspect_usage
                        : command == "check"   ? check_usage
                        : command == "sample"  ? sample_usage
                                               : nullptr;
    if (usage == nullptr) return usage_error("unknown command '" + command + "'", help_text);
    switch (help_or_version(args)) {
    case Asked::help: std::cout << usage << (command == "show" ? show_help : ""); return 0;
    case Asked::version: std::cout << version_text; return 0;
    case Asked::nothing: break;
    }
    if (command == "show") return show_command(args);
    bool force = false;
    for (auto arg = args.begin(); command == "sample" && arg != args.end() && *arg != "--";) {
        if (*arg == "--force") {
            force = true;
            arg = args.erase(arg);
        } else {
            ++arg;
        }
    }
    std::string argument;
    int status = 0;
    if (!one_argument(args, usage, command.c_str(), argument, status)) return status;
    if (command == "inspect") return inspect(argument, std::cout, std::cerr);
    if (command == "check") return check(argument, std::cout, std::cerr);
    return write_sample(argument, force, std::cout, std::cerr);
}

}  // namespace

int main(int argc, char* argv[]) {
    report_out_of_memory();
    prepare_console();
    std::vector<std::string> texts = utf8_arguments(argc, argv);
    texts.erase(texts.begin(), texts.begin() + std::min<std::size_t>(1, texts.size()));
    int status = run_command(std::vector<std::string>(argv + 1, argv + argc), std::move(texts));
    // A full disk loses what was shown or reported: say so, unless the command has
    // already failed and said why. A reader that has left (`| head`, `| more` quit early)
    // ends the run quietly, with the status of a failed write.
    if (!std::cout.flush() && status == 0) {
        if (output_reader_gone()) return file_status;
        const std::string reason = system_reason();
        std::cerr << "qdxtool: cannot write the standard output: " << reason << "\n";
        return file_status;
    }
    return status;
}
