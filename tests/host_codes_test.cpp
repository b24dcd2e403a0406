// The reader of the host's codes in menu files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "menu/host_codes.hpp"

namespace {

// The parts of a HostCode that the tests compare. Codes that carry no colour are expected with
// attribute 0.
struct Read {
    HostCodeKind kind;
    std::size_t length;
    unsigned attribute;
};

// Every code read from the start of `menu` to its end.
std::vector<Read> read_all(std::string_view menu) {
    std::vector<Read> codes;
    // Each code's length moves the position on, so every code must take at least one byte or the
    // loop would not end.
    for (std::size_t at = 0; at < menu.size();) {
        HostCode code = read_host_code(menu, at);
        codes.push_back({code.kind, code.length, code.attribute});
        at += code.length;
    }
    return codes;
}

// It stands in the same namespace as Read, so that comparing two vectors of Read inside EXPECT_EQ
// can find it.
bool operator==(const Read& a, const Read& b) {
    return a.kind == b.kind && a.length == b.length && a.attribute == b.attribute;
}

using K = HostCodeKind;

TEST(HostCodes, ReadsEveryCodeAndLeavesOtherTextAsCharacters) {
    struct Case {
        const char* name;
        std::string menu;
        std::vector<Read> codes;
    };
    // A code that fails to match gives up only its '@' as one character, and reading goes on at
    // the next byte: "@X1G" gives four characters, not one of length 4.
    const Case cases[] = {
        {"colour, both digit cases", "@X1f@XA0", {{K::colour, 4, 0x1F}, {K::colour, 4, 0xA0}}},
        {"@X with a non-hex digit is text",
         "@X1G",
         {{K::character, 1, 0}, {K::character, 1, 0}, {K::character, 1, 0}, {K::character, 1, 0}}},
        {"@X cut by the end is text",
         "@X1",
         {{K::character, 1, 0}, {K::character, 1, 0}, {K::character, 1, 0}}},
        {"clear and more", "@CLS@MORE", {{K::clear, 4, 0}, {K::more, 5, 0}}},
        {"@MOR is text",
         "@MOR",
         {{K::character, 1, 0}, {K::character, 1, 0}, {K::character, 1, 0}, {K::character, 1, 0}}},
        {"line ends",
         "\r\n\n\r",
         {{K::line_end, 2, 0}, {K::line_end, 1, 0}, {K::carriage_return, 1, 0}}},
        {"ANSI sequence", "\x1B[1;31mA", {{K::escape, 7, 0}, {K::character, 1, 0}}},
        {"lone ESC is a character",
         "\x1B"
         "A",
         {{K::character, 1, 0}, {K::character, 1, 0}}},
        {"CP437 byte", "\xC9", {{K::character, 1, 0}}},
    };
    for (const Case& c : cases) EXPECT_EQ(read_all(c.menu), c.codes) << c.name;
}

// 0x9E has background digit 9 and foreground 14. Without iCE, the top bit means blinking and
// leaves 9 - 8 = 1; with it, 9 stays a colour. 0x7F stays below 8 and never blinks.
TEST(HostCodes, HighBackgroundBlinksUnlessIce) {
    CellColour blink = cell_colour(0x9E, false);
    EXPECT_EQ(blink.background, 1u);
    EXPECT_EQ(blink.foreground, 14u);
    EXPECT_TRUE(blink.blink);
    CellColour ice = cell_colour(0x9E, true);
    EXPECT_EQ(ice.background, 9u);
    EXPECT_FALSE(ice.blink);
    EXPECT_FALSE(cell_colour(0x7F, false).blink);
}

}  // namespace
