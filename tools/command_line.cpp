/*
 * Turns the words after a command into a CommandLine by checking them against that command's table
 * row, then answers questions about the result. Each word is an operand, the "--" that ends the
 * options, or an option looked up by its exact spelling, with its value taken from after "=" or
 * from the next word. Parsing stops at the first help, version or error, so the line is complete
 * only when Parsed::ready comes back. The query functions compare with the rule's main name, so a
 * caller asks for "--color" even when "--colour" was typed.
 */
#include "tools/command_line.hpp"

#include "tools/messages.hpp"

namespace {

// An option is a word of two bytes or more starting with "-"; "-" alone and the empty
// word are operands.
bool looks_like_option(const std::string& arg) { return arg.size() > 1 && arg[0] == '-'; }

// Only whole names match; abbreviations do not. The pointer leads into the command's own table,
// which must outlive every GivenOption that keeps it.
const OptionRule* find_option(const CommandEntry& command, std::string_view name) {
    for (const OptionRule& option : command.options)
        if (name == option.name || (option.also != nullptr && name == option.also)) return &option;
    return nullptr;
}

// "auto, always or never", from "auto|always|never".
std::string listed(std::string_view choices) {
    std::string out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t bar = choices.find('|', start);
        // For the last choice bar is npos, and bar - start is still at least as long as what is
        // left, so substr stops at the end of the text.
        const std::string_view choice = choices.substr(start, bar - start);
        if (start > 0) out += bar == std::string_view::npos ? " or " : ", ";
        out += choice;
        if (bar == std::string_view::npos) return out;
        start = bar + 1;
    }
}

// Compares whole pieces, so "auto|always|never" refuses "al" and also an empty value.
bool is_choice(std::string_view choices, std::string_view value) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t bar = choices.find('|', start);
        if (choices.substr(start, bar - start) == value) return true;
        if (bar == std::string_view::npos) return false;
        start = bar + 1;
    }
}

}  // namespace

Parsed parse_command_line(const CommandEntry& command, const std::vector<std::string>& args,
                          const std::vector<std::string>& texts, CommandLine& line,
                          std::string& why) {
    const std::vector<std::string>& utf8 = texts.size() == args.size() ? texts : args;
    line = CommandLine{};
    line.command = &command;
    bool options_end = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (options_end || !looks_like_option(arg)) {
            line.operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_end = true;
            continue;
        }
        // Splits at the first "=", so "--title=a=b" gives "a=b"; without one, equals is npos and
        // spelled is the whole word.
        const std::size_t equals = arg.find('=');
        const std::string spelled = arg.substr(0, equals);
        const bool help = spelled == "-h" || spelled == "--help";
        if ((help || spelled == "-V" || spelled == "--version") && equals != std::string::npos) {
            why = spelled + " takes no value";
            return Parsed::usage_error;
        }
        if (help) return Parsed::help;
        if (spelled == "-V" || spelled == "--version") return Parsed::version;
        // Words with a single dash are not looked up, so apart from -h and -V they end as unknown
        // options.
        const OptionRule* option = spelled.starts_with("--") ? find_option(command, spelled)
                                                             : nullptr;
        if (option == nullptr) {
            why = "unknown option '" + spelled + "'";
            return Parsed::usage_error;
        }
        GivenOption given{option, spelled, {}, {}};
        if (!option->takes_value) {
            if (equals != std::string::npos) {
                why = spelled + " takes no value";
                return Parsed::usage_error;
            }
        } else if (equals != std::string::npos) {
            given.value = arg.substr(equals + 1);
            // The name is ASCII, so it starts the text alike wherever the two agree.
            given.text = utf8[i].starts_with(arg.substr(0, equals + 1)) ? utf8[i].substr(equals + 1)
                                                                        : given.value;
        } else if (i + 1 < args.size()) {
            // Moving i on keeps the value from being read again as an option or operand, and keeps
            // utf8[i] in step with it.
            given.value = args[++i];  // whatever it looks like: "--title -V" titles "-V"
            given.text = utf8[i];
        } else {
            why = spelled + " needs a value";
            return Parsed::usage_error;
        }
        if (option->choices != nullptr && !is_choice(option->choices, given.value)) {
            why = spelled + " takes " + listed(option->choices) + ", not '" + given.value + "'";
            return Parsed::usage_error;
        }
        line.options.push_back(std::move(given));
    }
    // Counted after the loop, so a help request wins over a wrong number of operands. With most
    // set to many the second test cannot be true.
    if (line.operands.size() < command.fewest || line.operands.size() > command.most) {
        why = command.operand_error;
        return Parsed::usage_error;
    }
    return Parsed::ready;
}

bool has_option(const CommandLine& line, std::string_view option) {
    for (const GivenOption& given : line.options)
        if (given.rule->name == option) return true;
    return false;
}

// Later values overwrite earlier ones. An empty result also comes from "--title=", which
// has_option tells apart from an option not given.
std::string option_value(const CommandLine& line, std::string_view option) {
    std::string value;
    for (const GivenOption& given : line.options)
        if (given.rule->name == option) value = given.value;
    return value;
}

std::string option_text(const CommandLine& line, std::string_view option) {
    std::string text;
    for (const GivenOption& given : line.options)
        if (given.rule->name == option) text = given.text;
    return text;
}

// The outer loop follows the order typed, so the order of `options` does not matter. The pointer
// leads into line.options and is good only while that vector stays unchanged.
const GivenOption* last_given(const CommandLine& line,
                              std::initializer_list<std::string_view> options) {
    const GivenOption* last = nullptr;
    for (const GivenOption& given : line.options)
        for (std::string_view option : options)
            if (given.rule->name == option) last = &given;
    return last;
}

int usage_error(const CommandEntry& command, std::string_view why, std::ostream& err) {
    err << message_start(command.name) << why << "\n" << command.usage;
    return tool_status::usage;
}
