// qdxtool's command line: what a command's table row says, and the one parser of its
// options and operands.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/status.hpp"

// One option of a command. A value follows it as "--title=TEXT" or as the next
// argument, whatever that looks like.
struct OptionRule {
    const char* name;            // "--color"
    const char* also = nullptr;  // another spelling of it ("--colour"), or none
    bool takes_value = false;
    const char* choices = nullptr;  // the values allowed, "auto|always|never"; none: any
};

enum class CommandId { show, check, inspect, sample, html, list, convert };

// A row of the table of commands.
struct CommandEntry {
    const char* name;  // as typed after qdxtool
    CommandId id;
    std::span<const OptionRule> options;
    std::size_t fewest;          // operands
    std::size_t most;            // operands; many: no limit
    const char* operand_error;   // said when their number is wrong
    const char* usage;           // "usage: qdxtool ...\n"
    const char* help;            // shown after the usage by --help
    const char* listing;         // its lines in qdxtool's own help
    bool binary_output = false;  // writes CR LF or bytes as made, also on Windows
};

constexpr std::size_t many = static_cast<std::size_t>(-1);

struct GivenOption {
    const OptionRule* rule = nullptr;
    std::string spelled;  // as typed, without its value: "--colour"
    std::string value;    // empty for an option without one
    std::string text;     // the value as UTF-8, for text a command shows rather than opens
};

// A command line as parsed against its command's row.
struct CommandLine {
    const CommandEntry* command = nullptr;
    std::vector<GivenOption> options;   // in the order given
    std::vector<std::string> operands;  // in the order given
};

enum class Parsed { ready, help, version, usage_error };

// Parses the arguments after the command. The first of -h/--help, -V/--version or a
// usage error ends it; a usage error leaves why in `why`. `texts` are the same arguments
// as UTF-8 (utf8_arguments), which the options' texts are taken from; when their number
// differs, or none are given, the texts are the values themselves.
Parsed parse_command_line(const CommandEntry& command, const std::vector<std::string>& args,
                          const std::vector<std::string>& texts, CommandLine& line,
                          std::string& why);

// Whether `option` was given; the last value given for it, or empty.
bool has_option(const CommandLine& line, std::string_view option);
std::string option_value(const CommandLine& line, std::string_view option);
std::string option_text(const CommandLine& line, std::string_view option);
// The last given of `options`, or nullptr when none is.
const GivenOption* last_given(const CommandLine& line,
                              std::initializer_list<std::string_view> options);

// Says `why` and the command's usage on `err`; returns tool_status::usage.
int usage_error(const CommandEntry& command, std::string_view why, std::ostream& err);
