// qdxtool's option parser: an option's text is taken from the UTF-8 arguments, the
// operands and values from the system's own, as a Windows command line gives them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/command_line.hpp"

namespace {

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

TEST(CommandLine, TextsComeFromTheUtf8Arguments) {
    struct Case {
        const char* name;
        std::vector<std::string> args;   // as the ANSI code page gives them
        std::vector<std::string> texts;  // as the wide command line gives them
        std::string value;               // --title's value, and its text
        std::string text;
        std::vector<std::string> operands;
    };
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
        EXPECT_EQ(line.operands, c.operands) << c.name;
    }
}

}  // namespace
