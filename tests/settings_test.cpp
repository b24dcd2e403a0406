// The configuration reader on bytes in memory.
#include <gtest/gtest.h>

#include <array>

#include "settings/read_settings.hpp"
#include "support/support.hpp"

namespace {

using namespace std::string_literals;

struct Expected {
    std::string title;
    std::string door_config_path;
    std::string forum_file_path;
    std::string menu_path;
    std::string header_path;
    bool compact_layout;
    // The ninth value line cut into pieces of two bytes, eight at most. Its line feed is not taken
    // off first: "0102\n" gives "01", "02", "\n" and five empty slots.
    std::array<std::string, 8> colours;
};

const std::array<std::string, 8> standard_colours = {"01", "02", "03", "04",
                                                     "05", "06", "07", "08"};
const std::array<std::string, 8> no_colours = {};

// Value lines 1 to 9 of an ordinary file, each ended by a line feed.
std::string nine_lines() {
    // The order of the lines is what gives them meaning, as they carry no keys. An extra or
    // missing value line moves every later value to another field.
    return "one\ntwo\nMy Board\nVPDAT.CNF\nFORUM.DAT\nFORUMS\nHEADER\nBoxed\n0102030405060708\n";
}

// What nine_lines() should give. It copies standard_colours as it is initialised, so it has to
// stay below that array: namespace-scope objects in one file are initialised in the order they are
// defined.
const Expected standard = {"My Board", "VPDAT.CNF", "FORUM.DAT",     "FORUMS",
                           "HEADER",   false,       standard_colours};

// One row of the table. The bytes are a std::string so that they can hold zero bytes; a literal
// with a zero inside needs the s suffix, or the conversion from const char* would stop at the
// zero.
struct Case {
    const char* name;
    std::string bytes;
    Expected expected;
};

// Changes a copy of standard, so the shared value stays as it is for the other cases.
Expected with_title(std::string title) {
    Expected e = standard;
    e.title = std::move(title);
    return e;
}

// The table that both the whole and the byte-by-byte test run, so a case added here is checked
// both ways. An expectation usually starts as a copy of standard and changes only what the odd
// input affects.
std::vector<Case> cases() {
    const std::string x40(40, 'x');
    std::vector<Case> all;
    all.push_back({"plain nine lines", nine_lines(), standard});
    all.push_back({"three comments first", ";a\n;b\n; c\n" + nine_lines(), standard});
    all.push_back({"comment between lines 4 and 5",
                   "one\ntwo\nMy Board\nVPDAT.CNF\n;comment\nFORUM.DAT\nFORUMS\nHEADER\nBoxed\n"
                   "0102030405060708\n",
                   standard});
    all.push_back({"CR LF line ends",
                   [] {
                       // Puts a CR before each line feed of nine_lines(); the expected settings
                       // are unchanged, so no CR may be left at the end of a value.
                       std::string s;
                       for (char c : nine_lines())
                           s += c == '\n' ? std::string("\r\n") : std::string(1, c);
                       return s;
                   }(),
                   standard});
    // With its line feed the line is 41 bytes, more than 32, so the first 32 are kept.
    all.push_back(
        {"title of 40 is cut to 32",
         "one\ntwo\n" + x40 + "\nVPDAT.CNF\nFORUM.DAT\nFORUMS\nHEADER\nBoxed\n0102030405060708\n",
         with_title(std::string(32, 'x'))});
    // The upper side of the limit: 32 bytes and a line feed make 33, which is cut to 32, and that
    // cut alone removes the line feed.
    all.push_back({"title of 32 is whole",
                   "one\ntwo\n" + std::string(32, 'x') +
                       "\nVPDAT.CNF\nFORUM.DAT\nFORUMS\nHEADER\nBoxed\n0102030405060708\n",
                   with_title(std::string(32, 'x'))});
    // The lower side of the limit: 31 bytes and a line feed make 32, which is not over the limit,
    // so only the last byte, the line feed, goes.
    all.push_back({"title of 31 is whole",
                   "one\ntwo\n" + std::string(31, 'x') +
                       "\nVPDAT.CNF\nFORUM.DAT\nFORUMS\nHEADER\nBoxed\n0102030405060708\n",
                   with_title(std::string(31, 'x'))});
    all.push_back(
        {"lone CR stays in the text",
         "one\ntwo\nMy\rBoard\nVPDAT.CNF\nFORUM.DAT\nFORUMS\nHEADER\nBoxed\n0102030405060708\n",
         with_title("My\rBoard")});
    // Only the CR directly before the line feed belongs to the line end; the one before it is part
    // of the title.
    all.push_back(
        {"CR CR LF keeps the first CR",
         "one\ntwo\nMy Board\r\r\nVPDAT.CNF\nFORUM.DAT\nFORUMS\nHEADER\nBoxed\n0102030405060708\n",
         with_title("My Board\r")});
    all.push_back(
        {"blanks belong to the value",
         "one\ntwo\n My Board \nVPDAT.CNF\nFORUM.DAT\nFORUMS\nHEADER\nBoxed\n0102030405060708\n",
         with_title(" My Board ")});
    {
        // 85 bytes: a piece of 79 (less its last byte) and a piece of 6 that is the next line.
        std::string line = std::string(79, 'a') + "bbbbb";
        Expected e = standard;
        e.door_config_path = std::string(78, 'a');
        e.forum_file_path = "bbbbb";
        e.menu_path = "FORUM.DAT";
        e.header_path = "FORUMS";
        e.compact_layout = false;  // "HEADER"
        e.colours = {"Bo", "xe", "d\n", "", "", "", "", ""};
        // The 84 characters and their line feed split as 79 + 6, which makes two value lines out
        // of one. From there each value sits one field late: FORUM.DAT becomes the menu path,
        // HEADER the layout and "Boxed\n" the colours, while the real colour line comes tenth and
        // is ignored.
        all.push_back({"value line of 85 is two lines",
                       "one\ntwo\nMy Board\n" + line +
                           "\nFORUM.DAT\nFORUMS\nHEADER\nBoxed\n0102030405060708\n",
                       e});
    }
    {
        // 79 bytes fill one read: the last byte is lost and the line feed is an empty line.
        Expected e = standard;
        e.door_config_path = std::string(78, 'a');
        e.forum_file_path = "";
        e.menu_path = "FORUM.DAT";
        e.header_path = "FORUMS";
        e.compact_layout = false;
        e.colours = {"Bo", "xe", "d\n", "", "", "", "", ""};
        // The 78 letters and the Z are 79 bytes, so the line feed is left for the next piece. That
        // piece holds nothing else and still counts as a value line, which empties forum_file_path
        // and moves the rest along by one.
        all.push_back({"value line of 79 loses its last byte",
                       "one\ntwo\nMy Board\n" + std::string(78, 'a') +
                           "Z\nFORUM.DAT\nFORUMS\nHEADER\nBoxed\n0102030405060708\n",
                       e});
    }
    {
        // Only the first 79 bytes of a long comment are a comment; the rest is value line 1.
        Expected e = standard;
        e.title = "two";
        e.door_config_path = "My Board";
        e.forum_file_path = "VPDAT.CNF";
        e.menu_path = "FORUM.DAT";
        e.header_path = "FORUMS";
        e.compact_layout = false;
        e.colours = {"Bo", "xe", "d\n", "", "", "", "", ""};
        all.push_back({"long comment's rest is a value line",
                       ";" + std::string(99, '-') + "\n" + nine_lines(), e});
    }
    {
        Expected e = standard;
        e.door_config_path = "VP";  // up to the zero byte, less its last byte: "VPD" -> "VP"
        all.push_back(
            {"zero byte ends a path line",
             "one\ntwo\nMy Board\nVPD\0AT.CNF\nFORUM.DAT\nFORUMS\nHEADER\nBoxed\n0102030405060708\n"s,
             e});
    }
    {
        Expected e = standard;
        e.title = "My B";  // "My Bo", less its last byte
        all.push_back(
            {"zero byte ends the title line",
             "one\ntwo\nMy Bo\0ard\nVPDAT.CNF\nFORUM.DAT\nFORUMS\nHEADER\nBoxed\n0102030405060708\n"s,
             e});
    }
    {
        // Cut at the zero byte the title is 32 bytes, not longer than 32: it loses its last.
        Expected e = standard;
        e.title = std::string(31, 'x');
        // The 20 y's after the zero byte do not count towards the length. Compare "title of 32 is
        // whole", where the line feed makes the 33rd byte and the title keeps all 32.
        all.push_back({"zero byte after 32 title bytes",
                       "one\ntwo\n" + std::string(32, 'x') + "\0"s + std::string(20, 'y') +
                           "\nVPDAT.CNF\nFORUM.DAT\nFORUMS\nHEADER\nBoxed\n0102030405060708\n",
                       e});
    }
    {
        Expected e = standard;
        e.forum_file_path = "FO";
        // "FOR" is what stands before the zero byte, and taking off its last byte leaves "FO". The
        // rest of the line, "UM.DAT", is dropped and does not become a value line of its own.
        all.push_back(
            {"zero byte ends the forum file line",
             "one\ntwo\nMy Board\nVPDAT.CNF\nFOR\0UM.DAT\nFORUMS\nHEADER\nBoxed\n0102030405060708\n"s,
             e});
    }
    {
        Expected e = standard;
        e.menu_path = "FORUM";  // the zero byte takes the line feed's place
        all.push_back(
            {"zero byte ends the menu line",
             "one\ntwo\nMy Board\nVPDAT.CNF\nFORUM.DAT\nFORUMS\0.BBS\nHEADER\nBoxed\n0102030405060708\n"s,
             e});
    }
    {
        Expected e = standard;
        e.header_path = "";
        // With nothing before the zero byte there is no last byte to take off, so the path is
        // empty, as for an empty line.
        all.push_back(
            {"zero byte first in the header line leaves none",
             "one\ntwo\nMy Board\nVPDAT.CNF\nFORUM.DAT\nFORUMS\n\0HEADER\nBoxed\n0102030405060708\n"s,
             e});
    }
    {
        Expected e = standard;
        // The literal is split after \0 because "\02" would be read as a single octal escape, and
        // the length 2 is given because the constructor would otherwise stop at the zero. The same
        // split is needed in the input below.
        e.colours = {"01",
                     std::string("\0"
                                 "2",
                                 2),
                     "03",
                     "04",
                     "05",
                     "06",
                     "07",
                     "08"};
        all.push_back({"zero byte in the colour line is kept",
                       "one\ntwo\nMy Board\nVPDAT.CNF\nFORUM.DAT\nFORUMS\nHEADER\nBoxed\n01\0"
                       "2030405060708\n"s,
                       e});
    }
    {
        Expected e = standard;
        e.menu_path = "FORUM";  // the last byte is taken for the line feed that is not there
        e.header_path = "";
        e.colours = no_colours;
        // The final S goes although it is text: the last byte is taken off whatever it is. The
        // header, layout and colour lines never come, so those fields stay empty or false.
        all.push_back({"last line without a line feed",
                       "one\ntwo\nMy Board\nVPDAT.CNF\nFORUM.DAT\nFORUMS", e});
    }
    {
        Expected e = standard;
        e.header_path = "";  // the CR is the line's final byte and goes, as a line feed would
        e.colours = no_colours;
        all.push_back({"last line ends in a lone CR",
                       "one\ntwo\nMy Board\nVPDAT.CNF\nFORUM.DAT\nFORUMS\r", e});
    }
    {
        Expected e = standard;
        e.menu_path = "FORUM";
        e.header_path = "";
        e.colours = no_colours;
        // Ctrl-Z ends the input in the middle of a line, so the menu path loses its S just as at a
        // real end of file, and the lines after it are not read.
        all.push_back({"Ctrl-Z ends the file",
                       "one\ntwo\nMy Board\nVPDAT.CNF\nFORUM.DAT\nFORUMS\x1A\nHEADER\nBoxed\n"
                       "0102030405060708\n",
                       e});
    }
    {
        Expected e = standard;
        e.colours = {"01", "02", "\n", "", "", "", "", ""};
        all.push_back({"short colour line",
                       "one\ntwo\nMy Board\nVPDAT.CNF\nFORUM.DAT\nFORUMS\nHEADER\nBoxed\n0102\n",
                       e});
    }
    {
        Expected e = standard;
        e.colours = {"01", "02", "03", "04", "05", "06", "07", "0"};
        // Unlike a path, the colour line loses no last byte: 15 digits fill seven slots and leave
        // a single "0" in the eighth.
        all.push_back(
            {"colour line of 15 without a line feed",
             "one\ntwo\nMy Board\nVPDAT.CNF\nFORUM.DAT\nFORUMS\nHEADER\nBoxed\n010203040506070",
             e});
    }
    {
        Expected e = standard;
        e.colours = no_colours;
        all.push_back({"no colour line",
                       "one\ntwo\nMy Board\nVPDAT.CNF\nFORUM.DAT\nFORUMS\nHEADER\nBoxed\n", e});
    }
    {
        Expected e = standard;
        e.header_path = "";
        all.push_back(
            {"empty header line means none",
             "one\ntwo\nMy Board\nVPDAT.CNF\nFORUM.DAT\nFORUMS\n\nBoxed\n0102030405060708\n", e});
    }
    // Once nine value lines are in, further text, comments and Ctrl-Z change none of the settings.
    all.push_back({"a tenth line has no effect", nine_lines() + "tenth\n;more\n\x1A", standard});
    all.push_back({"empty file", "", {"", "", "", "", "", false, no_colours}});
    return all;
}

// Uses EXPECT and not ASSERT, so one run reports each field that differs; the name tells which
// case or test it came from.
void expect_settings(const MenuSettings& got, const Expected& want, const std::string& name) {
    EXPECT_EQ(got.title, want.title) << name;
    EXPECT_EQ(got.door_config_path, want.door_config_path) << name;
    EXPECT_EQ(got.forum_file_path, want.forum_file_path) << name;
    EXPECT_EQ(got.menu_path, want.menu_path) << name;
    EXPECT_EQ(got.header_path, want.header_path) << name;
    EXPECT_EQ(got.compact_layout, want.compact_layout) << name;
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_EQ(got.colours.pair[i], want.colours[i]) << name << ", slot C" << i + 1;
}

TEST(Settings, ReadsEachCase) {
    for (const Case& c : cases()) expect_settings(parse_settings(c.bytes), c.expected, c.name);
}

// Feeding single bytes puts a boundary at every possible place, so the reader must carry its state
// between calls: the bytes counted towards 79, a CR whose line feed may follow, and the value line
// reached. finish_settings comes after the last byte, because only then is it known that a final
// CR or an unended line has nothing after it.
TEST(Settings, ByteByByteReadsTheSameAsWhole) {
    for (const Case& c : cases()) {
        SettingsReader reader;
        for (char byte : c.bytes) feed_settings(reader, std::string_view(&byte, 1));
        finish_settings(reader);
        expect_settings(reader.settings, c.expected, c.name);
    }
}

TEST(Settings, LayoutLetter) {
    const std::pair<const char*, bool> cases[] = {
        {"compact", true}, {"Compact", true}, {"c", true}, {"C", true},
        {"Boxed", false},  {"x", false},      {"", false}, {" compact", false},
    };
    for (const auto& [line, compact] : cases) {
        std::string bytes = "1\n2\nT\nV\nF\nM\nH\n" + std::string(line) + "\n0102030405060708\n";
        EXPECT_EQ(parse_settings(bytes).compact_layout, compact) << "'" << line << "'";
    }
}

TEST(Settings, ReadsAFileAcrossItsReadBoundaries) {
    // The file is read 4096 bytes at a time; a CR LF split between two reads is still
    // one line feed.
    std::string text;
    while (text.size() + 78 <= 4056) text += ";" + std::string(76, '-') + "\n";
    // The loop stops at 52 comments of 78 bytes, 4056 in all. This one adds a semicolon and 38
    // dashes to reach 4095, so the CR is the last byte of the first read and the line feed the
    // first of the second. Each comment stays within 79 bytes, so none spills into a value line.
    text += ";" + std::string(4095 - text.size() - 1, '-') + "\r\n";
    // Guards the arithmetic above: if the filler changes and the pair moves off the boundary, the
    // test stops here instead of passing without testing the split.
    ASSERT_EQ(text.substr(4095, 2), "\r\n");
    text += "one\r\ntwo\r\nMy Board\r\nVPDAT.CNF\r\nFORUM.DAT\r\nFORUMS\r\nHEADER\r\nBoxed\r\n"
            "0102030405060708\r\n";
    TempFolder folder;
    write_bytes(folder / "QDX.CFG", text);
    MenuSettings settings;
    ASSERT_EQ(read_settings(folder / "QDX.CFG", settings), SettingsStatus::ok);
    expect_settings(settings, standard, "CR LF across a read boundary");
}

TEST(Settings, KeepsWhereEachValueLineCameFrom) {
    // A comment, a comment cut after 79 bytes whose rest is value line 1, CR LF line
    // ends, a value line cut twice, a zero byte, and a last line without a line feed.
    const std::string long_comment = ";" + std::string(78, '-');
    // 160 bytes, read as pieces of 79, 79 and 2 with the line feed, so one line of the file yields
    // three value lines.
    const std::string long_value = std::string(79, 'a') + std::string(79, 'b') + "cc";
    const std::string bytes = "; first\n" + long_comment + "one\r\ntwo\n; x\nMy\0Board\n"s +
                              long_value + "\nFORUMS\nHEADER";
    struct Source {
        int line;
        std::size_t column;
        std::string bytes;
    };
    const Source expected[] = {
        {2, 79, "one\n"},
        {3, 0, "two\n"},
        {5, 0, "My\0Board\n"s},
        {6, 0, std::string(79, 'a')},
        {6, 79, std::string(79, 'b')},
        {6, 158, "cc\n"},
        {7, 0, "FORUMS\n"},
        {8, 0, "HEADER"},
    };
    SettingsReader whole;
    feed_settings(whole, bytes);
    finish_settings(whole);
    SettingsReader piecewise;
    for (char byte : bytes) feed_settings(piecewise, std::string_view(&byte, 1));
    finish_settings(piecewise);
    for (const SettingsReader* reader : {&whole, &piecewise}) {
        // An ASSERT, since the loop below indexes sources by the expected count.
        ASSERT_EQ(reader->sources.size(), std::size(expected));
        for (std::size_t i = 0; i < std::size(expected); ++i) {
            EXPECT_EQ(reader->sources[i].line, expected[i].line) << "value line " << i + 1;
            EXPECT_EQ(reader->sources[i].column, expected[i].column) << "value line " << i + 1;
            EXPECT_EQ(reader->sources[i].bytes, expected[i].bytes) << "value line " << i + 1;
        }
        EXPECT_EQ(reader->line, 8);
        EXPECT_EQ(reader->column, 6u);
    }
    // What the settings hold is what they held before anyone kept the sources.
    expect_settings(whole.settings,
                    {"M", std::string(78, 'a'), std::string(78, 'b'), "cc", "FORUMS", false, {}},
                    "sources kept");
}

// The first bytes stay as they were in the file, before CR LF and Ctrl-Z are read as text
// and past the ninth value line, so that what the file is can still be told.
TEST(Settings, KeepsTheFilesFirstBytesAndItsSize) {
    const std::string nine =
        "\xEF\xBB\xBF; a\r\none\r\ntwo\r\nT\r\nV\r\nF\r\nM\r\n\r\nB\r\n0102\r\n";
    // 642 bytes in all, with Ctrl-Z at offset 41. The head must therefore run on past Ctrl-Z to
    // its limit of 512, and the size must count the whole file.
    const std::string bytes = nine + "\x1A" + std::string(600, 'x');
    TempFolder folder;
    write_bytes(folder / "QDX.CFG", bytes);
    SettingsReader reader;
    ASSERT_EQ(read_settings(folder / "QDX.CFG", reader), SettingsStatus::ok);
    EXPECT_EQ(reader.head, bytes.substr(0, 512));
    EXPECT_TRUE(reader.sized);
    EXPECT_EQ(reader.size, bytes.size());
    SettingsReader piecewise;
    // finish_settings is not called here: the head has to be complete from feeding alone.
    for (char byte : bytes) feed_settings(piecewise, std::string_view(&byte, 1));
    EXPECT_EQ(piecewise.head, reader.head);
    EXPECT_FALSE(piecewise.sized);  // bytes from memory have no file to size
}

TEST(Settings, FileThatFailsPartWayIsAReadFailure) {
    // /proc/self/mem opens, and reading its first page (never mapped) fails.
    if (!exists("/proc/self/mem")) GTEST_SKIP() << "no /proc/self/mem here";
    MenuSettings settings;
    // The open succeeds and the read does not, which must be told apart from both a file that
    // cannot be opened and an empty file, whose settings are simply empty.
    EXPECT_EQ(read_settings("/proc/self/mem", settings), SettingsStatus::read_failed);
}

TEST(Settings, MissingFileCannotBeOpened) {
    TempFolder folder;
    MenuSettings settings;
    EXPECT_EQ(read_settings(folder / "NONE.CFG", settings), SettingsStatus::cannot_open);
    // A folder counts as not openable, although on Linux opening a directory for reading can
    // succeed and only the read then fails.
    EXPECT_EQ(read_settings(folder.path, settings), SettingsStatus::cannot_open);
}

}  // namespace
