// The small facts every layer words alike: counts in words, and what UTF-8 is.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "text/utf8.hpp"
#include "text/words.hpp"

namespace {

// The plural s goes on the end of the whole phrase, and nought counts as plural.
TEST(Words, CountsInThePluralButForOne) {
    EXPECT_EQ(counted(0, "network"), "0 networks");
    EXPECT_EQ(counted(1, "forum"), "1 forum");
    EXPECT_EQ(counted(2, "forum record"), "2 forum records");
    EXPECT_EQ(counted(65534, "forum"), "65534 forums");
}

TEST(Utf8, TellsWhereTextStopsBeingUtf8) {
    struct Case {
        const char* name;
        std::string_view text;
        std::size_t error;  // npos: UTF-8 throughout
    };
    constexpr std::size_t whole = std::string_view::npos;
    // The expected number is the offset where the faulty sequence begins, not the byte that spoils
    // it: in the character past U+10FFFF, 0xF4 is a valid lead and 0x90 breaks it, yet the answer
    // is 1, where 0xF4 stands.
    const Case cases[] = {
        {"ASCII", "Harbour Lights", whole},
        {"an accent", "Caf\xC3\xA9", whole},
        {"a box corner", "\xE2\x95\x94", whole},
        {"the last code point", "\xF4\x8F\xBF\xBF", whole},
        {"a character past U+10FFFF", "a\xF4\x90\x80\x80", 1},
        {"a lone continuation byte", "ab\x80", 2},
        {"an overlong slash", "\xC0\xAF", 0},
        {"an overlong three-byte form", "\xE0\x80\xAF", 0},
        {"a surrogate", "x\xED\xA0\x80", 1},
        {"a character cut at the end", "Caf\xC3", 3},
        {"a lead byte that starts none", "\xF5\x80\x80\x80", 0},
        {"CP437 text", "Caf\x82", 3},
    };
    for (const Case& c : cases) EXPECT_EQ(utf8_error(c.text), c.error) << c.name;
}

// One sample for each length from one byte to four. For the two-byte one, 0xC3 gives the bits
// 00011 and 0xA9 gives 101001, which join to 0xE9.
TEST(Utf8, DecodesWholeCharacters) {
    EXPECT_EQ(utf8_decode("A"), U'A');
    EXPECT_EQ(utf8_decode("\xC3\xA9"), U'\u00E9');
    EXPECT_EQ(utf8_decode("\xE2\x95\x94"), U'\u2554');
    EXPECT_EQ(utf8_decode("\xF0\x9F\x98\x80"), U'\U0001F600');
}

}  // namespace
