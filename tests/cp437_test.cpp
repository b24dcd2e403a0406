// CP437 bytes as the text and paths the reports show.
#include <gtest/gtest.h>

#include <string>

#include "menu/cp437.hpp"

namespace {

TEST(Cp437, EveryByteIsItsOwnCharacter) {
    const std::pair<unsigned char, const char*> known[] = {
        {0x00, " "},      {0x01, "\u263A"}, {0x1A, "\u2192"}, {0x41, "A"},
        {0x7F, "\u2302"}, {0x80, "\u00C7"}, {0xB3, "\u2502"}, {0xC4, "\u2500"},
        {0xC9, "\u2554"}, {0xE1, "\u00DF"}, {0xFE, "\u25A0"}, {0xFF, "\u00A0"},
    };
    for (const auto& [byte, glyph] : known) EXPECT_EQ(cp437_glyph(byte), glyph) << int{byte};
    std::set<std::string_view> seen;
    for (int byte = 1; byte < 256; ++byte)
        seen.insert(cp437_glyph(static_cast<unsigned char>(byte)));
    EXPECT_EQ(seen.size(), 255u) << "two bytes share a character";
}

// A path is quoted as text is, but a Windows path's backslashes are its separators and are
// shown as typed; on POSIX a backslash can be in a name and is escaped, as in text.
TEST(Cp437, PathsShowBackslashesAsTheSystemReadsThem) {
    struct Case {
        const char* name;
        std::string path;
        PathStyle style;
        std::string shown;
    };
    const Case cases[] = {
        {"a Windows folder", "wh\\HEADER.BBSG", PathStyle::windows, "\"wh\\HEADER.BBSG\""},
        {"a Windows drive and two folders", "C:\\BBS\\QDX\\QDX.CFG", PathStyle::windows,
         "\"C:\\BBS\\QDX\\QDX.CFG\""},
        {"a POSIX name holding a backslash", "wh\\HEADER.BBSG", PathStyle::posix,
         "\"wh\\\\HEADER.BBSG\""},
        {"a DOS path on POSIX, as the operator wrote it", "C:\\VP\\VPDAT.CNF", PathStyle::posix,
         "\"C:\\VP\\VPDAT.CNF\""},
        {"a POSIX name that only holds a colon", "C:x\\y", PathStyle::posix, "\"C:x\\\\y\""},
        {"a quote is escaped on Windows too", "a\"b\\c", PathStyle::windows, "\"a\\\"b\\c\""},
        {"controls are escaped on Windows too", "a\tb\x01\\c", PathStyle::windows,
         "\"a\\tb\\x01\\c\""},
        {"CP437 on Windows", "\x80\\x", PathStyle::windows, "\"\u00C7\\x\""},
    };
    for (const Case& c : cases) EXPECT_EQ(visible_path(c.path, c.style), c.shown) << c.name;
    EXPECT_EQ(visible("wh\\HEADER.BBSG"), "\"wh\\\\HEADER.BBSG\"") << "text escapes it";
}

}  // namespace
