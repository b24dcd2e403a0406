// qdxtool: the operator's companion to qdx. It shows menu files as callers see them,
// reports what qdx reads, and writes a sample board; it uses qdx's own readers.
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "platform/console.hpp"
#include "platform/files.hpp"
#include "tools/board_report.hpp"
#include "tools/convert.hpp"
#include "tools/html.hpp"
#include "tools/list.hpp"
#include "tools/sample.hpp"
#include "tools/show.hpp"
#include "version.hpp"

namespace {

constexpr int usage_status = 2;
constexpr int file_status = 1;

const std::string version_text = "qdxtool " + std::string(qdx_version) + "\n";

const char* const show_usage = "usage: qdxtool show [--plain] [--no-pause] MENUFILE...\n";
const char* const inspect_usage = "usage: qdxtool inspect CONFIGFILE\n";
const char* const sample_usage = "usage: qdxtool sample DIR\n";

const char* const help_text =
    "usage: qdxtool COMMAND [ARGUMENT...]\n"
    "\n"
    "The operator's companion to qdx.\n"
    "\n"
    "commands:\n"
    "  show [--plain] [--no-pause] MENUFILE...\n"
    "                      show menu files as a caller's terminal shows them\n"
    "  inspect CONFIGFILE  report what qdx reads from a configuration and the door's files\n"
    "  sample DIR          write a sample board (configuration, door files, headers) into DIR\n"
    "  html [--ice] [--title TEXT] MENUFILE...\n"
    "                      write the menu files' screens as one web page\n"
    "  list [--format text|csv|json|html] CONFIGFILE\n"
    "                      write the forums by network as text, CSV, JSON or a web page\n"
    "  convert [--ice] [--colour-only] [--force] ART.ANS OUT\n"
    "                      write the header pair OUT (plain) and OUTG (colour) from ANSI art\n"
    "\n"
    "options:\n"
    "  --help              show this text, or a command's usage after the command\n"
    "  --version           show the version\n"
    "\n"
    "Exit status: 0 done, 1 a file could not be read or written, 2 a usage error.\n";

int usage_error(const std::string& why, const char* usage) {
    std::cerr << "qdxtool: " << why << "\n" << usage;
    return usage_status;
}

bool wants_help(const std::vector<std::string>& args) {
    for (const std::string& arg : args)
        if (arg == "--help") return true;
    return false;
}

// Waits for the caller's answer at "@MORE"; false when it is N.
bool more_prompt() {
    std::cout << "\x1B[0m-- More: Enter goes on, N stops -- " << std::flush;
    std::string answer;
    if (!std::getline(std::cin, answer)) return false;
    std::cout << "\x1B[1A\r\x1B[2K";  // the prompt's line is the caller's again
    return answer.empty() || (answer[0] != 'n' && answer[0] != 'N');
}

int show_command(const std::vector<std::string>& args) {
    if (wants_help(args)) {
        std::cout << show_usage;
        return 0;
    }
    ShowOptions options;
    const char* no_color = std::getenv("NO_COLOR");
    options.colour = no_color == nullptr || *no_color == '\0';
    bool no_pause = false;
    std::vector<std::string> files;
    for (const std::string& arg : args) {
        if (arg == "--plain") {
            options.colour = false;
        } else if (arg == "--no-pause") {
            no_pause = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return usage_error("show: unknown option '" + arg + "'", show_usage);
        } else {
            files.push_back(arg);
        }
    }
    if (files.empty()) return usage_error("show: no menu file named", show_usage);
    options.terminal = output_is_terminal();
    options.pause = !no_pause && options.terminal && input_is_terminal();
    for (const std::string& file : files) {
        std::string menu;
        if (!read_whole_file(file, menu)) {
            std::cout.flush();
            std::cerr << "qdxtool show: cannot read " << file << "\n";
            return file_status;
        }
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

int one_argument_command(const std::vector<std::string>& args, const char* usage,
                         const char* name) {
    if (wants_help(args)) {
        std::cout << usage;
        return 0;
    }
    if (args.size() != 1 || (args[0].size() > 1 && args[0][0] == '-'))
        return usage_error(std::string(name) + " takes exactly one argument", usage);
    return -1;
}

}  // namespace

int main(int argc, char* argv[]) {
    prepare_console();
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return usage_error("no command given", help_text);
    const std::string command = args[0];
    args.erase(args.begin());
    if (command == "--help" || command == "help") {
        std::cout << help_text;
        return 0;
    }
    if (command == "--version") {
        std::cout << version_text;
        return 0;
    }
    if (command == "show") return show_command(args);
    if (command == "inspect") {
        int status = one_argument_command(args, inspect_usage, "inspect");
        return status >= 0 ? status : inspect(args[0], std::cout, std::cerr);
    }
    if (command == "sample") {
        int status = one_argument_command(args, sample_usage, "sample");
        return status >= 0 ? status : write_sample(args[0], std::cout, std::cerr);
    }
    if (command == "html" || command == "list") {
        binary_standard_output();  // the page and CSV's CR LF go out exactly as made
        return command == "html" ? html_command(args, std::cout, std::cerr)
                                 : list_command(args, std::cout, std::cerr);
    }
    if (command == "convert") return convert_command(args, std::cout, std::cerr);
    return usage_error("unknown command '" + command + "'", help_text);
}
