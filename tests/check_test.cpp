// qdxtool check: a clean board says in one line what the run will make; each thing that makes the
// menus differ from what was meant is one line, and nothing else is said.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/board.hpp"

namespace {

using namespace std::string_literals;

// The configuration file of a board whose values are `lines`, the first two unused.
std::string value_lines(const std::vector<std::string>& lines) {
    std::string text = "; test board\n";
    // A line feed follows the last value too, so a row that needs text without one appends it to
    // the result. The text is a std::string throughout, so a zero byte inside a value reaches the
    // file as long as the row makes it with the s suffix.
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// One board and the complete text expected of check. The members with defaults come last, so a row
// about the configuration alone stops after `found`; a row that needs `files` must spell out
// `door` before it, because the rows are filled in by position.
struct CheckCase {
    const char* name;
    std::string config;  // QDX.CFG; the door's files are beside it
    // Compared whole, so a finding too many fails the row as surely as one too few. Text that
    // depends on where the test runs is written as {relative}; the row goes through with_folder()
    // with the temporary folder's path before it is compared.
    std::string found;   // everything check writes
    DoorPlan door = three_forums();
    std::vector<std::pair<std::string, std::string>> files =
        {};  // a name ending in "/" is a folder
};

// File lines of value_lines(): value line n is on line n + 1.
const std::string title = "Harbour Lights";
// Sixteen hex digits, read in pairs as the colour codes C1 to C8: C1 is 0F, C2 is 09, and C8 is
// 0A. A line of 14 digits therefore lacks C8, and one of 3 digits gives C1 and leaves C2 to C8
// wrong.
const std::string clean_colours = "0F09070E0B0F0C0A";

// What check says of a clean board of three forums in one network.
const std::string ready = "QDX.CFG: ready: 3 forums in 1 network, boxed, 1 page in each menu\n";
// Differs from `ready` in the layout word alone. Rows that use the compact layout also need fewer
// header files: both of its menus share one header, so HEADER.BBSG plays no part in them.
const std::string ready_compact =
    "QDX.CFG: ready: 3 forums in 1 network, compact, 1 page in each menu\n";

// Whether check's output says the board is clean, for which it exits 0.
bool says_ready(const std::string& output) { return output.find(": ready: ") != std::string::npos; }

std::string board(const std::string& title_line, const std::string& menu = "FORUMS",
                  const std::string& header = "", const std::string& layout = "Boxed",
                  const std::string& colours = clean_colours) {
    // The order of this list is the order qdx reads the values in, so moving an entry changes the
    // meaning of those after it and the line numbers in the expected findings.
    return value_lines(
        {"one", "two", title_line, "VPDAT.CNF", "FORUM.DAT", menu, header, layout, colours});
}

// A table test: a row's files are laid out in a folder of their own, check is run there, and its
// output, standard error and exit status are compared. The variables ahead of the table are boards
// and message parts that several rows share or that need more than one statement to build.
TEST(Check, SaysEachFindingOnceAndNothingElse) {
    DoorPlan lost = three_forums();
    lost.networks = {"Local", "Fido", "Rime"};
    // Index 1 is the second forum, and the finding calls it forum 2: forums are counted from 1 in
    // the messages, networks from 0. Three networks make the door's range "networks 0 to 2", and 7
    // is well outside it.
    lost.forums[1] = {"Lost one", 7};
    DoorPlan short_forums = three_forums();
    // A forum record is 213 bytes, so three take 639. A cut at 300 falls inside the second record,
    // and check must report the file as short without going on to judge the forums in it.
    short_forums.forum_cut = 300;
    DoorPlan short_door = three_forums();
    short_door.config_cut = 400;
    // The text before the Ctrl-Z is 9 bytes, "Hi", a line end and @MORE, which gives the "after 9
    // bytes" of the finding. "SAUCE00" and 121 blanks make 128 bytes, the size of a SAUCE record,
    // so the record ends exactly where the file does.
    const std::string saucy = "Hi\r\n@MORE\x1A"
                              "SAUCE00" +
                              std::string(121, ' ');
    // Twelve bytes long: 5 for the word, 2 for the line end and 5 for the code. A row that appends
    // a Ctrl-Z to it expects "after 12 bytes", so changing this text changes that finding.
    const std::string hello = "Hello\r\n@MORE";  // a header that pauses for the caller
    const std::string x80(80, 'x');
    // Builds the finding from what comes after the full row, "a line end" or "a carriage return".
    // The caller puts the file name and line in front, since one header can give several of these
    // findings.
    const auto full_row_end = [](const std::string& end) {
        return "a full 80-column row is followed by " + end +
               "; terminals differ on it: the DOS console and the BBS terminals like it show a "
               "blank row after it, xterm and its kin do not (qdxtool convert writes headers "
               "that draw alike on both)\n";
    };
    // Expected where a header draws something that no later @MORE holds on the screen. A pause at
    // the start does not help, nor does one followed by a single dot, while blanks, line ends and
    // colour codes after the pause do no harm because they draw nothing.
    const std::string wiped =
        "the first page clears the screen before a caller can read the header; end it with "
        "@MORE\n";
    DoorPlan coded = three_forums();
    // A code at the very start of a name, with the name running on directly after it: the two hex
    // digits end the code, so "@X0E" is reported and "Local" is not part of it.
    coded.networks = {"@X0ELocal"};
    // Two codes in one name must give one finding that lists both, in the order they stand, with
    // the plural wording "codes" and "them".
    coded.forums[1] = {"Chat @CLS @MORE", 0};
    // Neither @ here starts a code: "@home" is none of the host's, and "@X" lacks its two hex
    // digits. The expected text has no line for forum 3, which is what this name is for.
    coded.forums[2] = {"me@home @X", 0};
    DoorPlan coded_short = coded;          // the networks are read; the forums are not
    DoorPlan coded_last = three_forums();  // the last forum's name holds a code
    coded_last.forums[2] = {"Last @X1F", 0};
    // Set on the copy, so `coded` itself keeps its whole FORUM.DAT. Check is expected to report
    // the unreadable forum file first and still report the code in the network's name, which comes
    // from the other file; the codes in the forums' names go unmentioned.
    coded_short.forum_cut = 300;
    // The system's own words for a missing file differ between the Windows build and POSIX, so the
    // rows take them from here and share one expected text.
    const std::string missing = missing_file_reason();
    // An empty path is its own case on Windows, where the reason speaks of the path and not of the
    // file. It is used by the row with an empty configuration, whose menu path is "".
    const std::string no_path = testing_windows_build() ? "Path not found" : missing;  // ""
    const std::string kept_blank =
        testing_windows_build() ? "which DOS drops, and Windows drops only at the end of a name"
                                : "which DOS drops and this system keeps";
    // One of everything, to pin the singular forms: "1 forum", "1 network" and "1 page".
    DoorPlan one_forum;
    one_forum.networks = {"Local"};
    one_forum.forums = {{"Only one", 0}};
    DoorPlan pages_and_an_empty_network;  // 37 forums: two pages, and one for the empty network
    pages_and_an_empty_network.networks = {"Local", "Quiet"};
    // The forums go to network 0 and leave network 1 empty. The expected 3 pages are two for the
    // 37 forums and one for the network without any, so a count that skips empty networks gives 2
    // and fails.
    pages_and_an_empty_network.forums = numbered_forums(37, 0);
    DoorPlan no_forums;  // an empty network still has its page
    no_forums.networks = {"Local"};
    DoorPlan compact_pages;  // 55 forums: two compact pages
    compact_pages.networks = {"Local"};
    compact_pages.forums = numbered_forums(55, 0);
    DoorPlan two_lost = three_forums();  // one network; forums 1 and 3 on the one past it
    // Both lost forums have the same name on purpose: the findings can be told apart by forum
    // number alone, and neither may be dropped as a repeat of the other. Network 1 is the nearest
    // wrong number, one past the door's only network, 0.
    two_lost.forums[0] = {"Gone", 1};
    two_lost.forums[2] = {"Gone", 1};
    DoorPlan none_there = three_forums();
    // With an empty table even network 0 does not exist. This gives the third wording of the
    // range, "the door has none", beside "networks 0 to 2" and "network 0 only".
    none_there.networks = {};
    none_there.forums = {{"Alone", 0}};
    const CheckCase cases[] = {
        {"a clean board", board(title), ready},
        {"one forum in one network", board(title),
         "QDX.CFG: ready: 1 forum in 1 network, boxed, 1 page in each menu\n", one_forum},
        {"no forums", board(title),
         "QDX.CFG: ready: 0 forums in 1 network, boxed, 1 page in each menu\n", no_forums},
        {"two boxed pages and an empty network", board(title),
         "QDX.CFG: ready: 37 forums in 2 networks, boxed, 3 pages in each menu\n",
         pages_and_an_empty_network},
        {"two compact pages", board(title, "FORUMS", "", "Compact"),
         "QDX.CFG: ready: 55 forums in 1 network, compact, 2 pages in each menu\n", compact_pages},
        {"a title of 32 bytes", board(std::string(32, 'T')), ready},
        {"a header and its colour header",
         board(title, "FORUMS", "HEADER.BBS"),
         ready,
         three_forums(),
         {{"HEADER.BBS", hello}, {"HEADER.BBSG", "@X0EHello\r\n@MORE@X07\r\n \t\r\n"}}},
        {"headers that do not end with a pause",
         board(title, "FORUMS", "HEADER.BBS"),
         "HEADER.BBS: " + wiped + "HEADER.BBSG: " + wiped,
         three_forums(),
         {{"HEADER.BBS", "Hello\r\n"}, {"HEADER.BBSG", "@MORE\r\n@X0EHello\r\n@X07"}}},
        {"a header drawing after its pause",
         board(title, "FORUMS", "HEADER.BBS", "Compact"),
         "HEADER.BBS: " + wiped,
         three_forums(),
         {{"HEADER.BBS", "Hello@MORE\r\n."}}},
        {"a header that draws nothing needs no pause",
         board(title, "FORUMS", "HEADER.BBS", "Compact"),
         ready_compact,
         three_forums(),
         {{"HEADER.BBS", "@X07 \r\n\r\n"}}},
        {"full rows followed by a line end or a CR, named by their lines",
         board(title, "FORUMS", "HEADER.BBS", "Compact"),
         "HEADER.BBS:1: " + full_row_end("a line end") + "HEADER.BBS:3: " +
             full_row_end("a line end") + "HEADER.BBS:4: " + full_row_end("a carriage return"),
         three_forums(),
         {{"HEADER.BBS", x80 + "\r\n" + std::string(79, 'y') + "\r\n@X1E" + x80 + x80 + "\r\n\t" +
                             x80.substr(8) + "\r\r\n@MORE"}}},
        {"full rows that run on, or end in a pause, are drawn alike",
         board(title, "FORUMS", "HEADER.BBS", "Compact"),
         ready_compact,
         three_forums(),
         {{"HEADER.BBS", x80 + x80 + "y\r\n" + x80 + "@MORE"}}},
        {"a row after an ANSI sequence is not counted",
         board(title, "FORUMS", "HEADER.BBS", "Compact"),
         ready_compact,
         three_forums(),
         {{"HEADER.BBS", "\x1B[2;1H" + x80 + "\r\n@MORE"}}},
        {"a pause inside a SAUCE record does not count",
         board(title, "FORUMS", "HEADER.BBS", "Compact"),
         "HEADER.BBS: a Ctrl-Z and a SAUCE record after 4 bytes; qdx copies them into the middle "
         "of the menu; end the header there (qdxtool convert's headers do)\n"
         "HEADER.BBS: " +
             wiped,
         three_forums(),
         {{"HEADER.BBS", "Hi\r\n\x1A"
                         "SAUCE00@MORE" +
                             std::string(116, ' ')}}},
        {"host codes in the title", board("Harbour @X1FLights@CLS"),
         "QDX.CFG:4: the title \"Harbour @X1FLights@CLS\" holds the host's codes \"@X1F\" and "
         "\"@CLS\"; the menus keep them and the host acts on them\n"},
        {"host codes in the names of a network and forums", board(title),
         "VPDAT.CNF: network 0 \"@X0ELocal\" holds the host's code \"@X0E\"; the menus keep it "
         "and the host acts on it\n"
         "FORUM.DAT: forum 2 \"Chat @CLS @MORE\" holds the host's codes \"@CLS\" and \"@MORE\"; "
         "the menus keep them and the host acts on them\n",
         coded},
        {"host codes in the last forum's name", board(title),
         "FORUM.DAT: forum 3 \"Last @X1F\" holds the host's code \"@X1F\"; the menus keep it and "
         "the host acts on it\n",
         coded_last},
        {"host codes in a network's name when FORUM.DAT cannot be read", board(title),
         "QDX.CFG:6: cannot read the forum file \"FORUM.DAT\": the file holds fewer than 3 forum "
         "records; the door may be writing it, or it belongs with another VPDAT.CNF: run qdx again once the door is done\n"
         "VPDAT.CNF: network 0 \"@X0ELocal\" holds the host's code \"@X0E\"; the menus keep it "
         "and the host acts on it\n",
         coded_short},
        {"a title of 40 bytes", board(std::string(40, 'T')),
         "QDX.CFG:4: the title is 40 bytes; menus show its first 32\n"},
        {"a line cut at 79 bytes, its rest the next value",
         board(title, "FORUMS", "", "Boxed" + std::string(74, ' ') + clean_colours, "junk"),
         "QDX.CFG:9: the line is longer than 78 bytes; qdx cuts it after 79 and reads the rest as "
         "value line 9\n"},
        {"a comment cut at 79 bytes",
         std::string(";").append(78, '-').append("one\n") + board(title).substr(17),
         "QDX.CFG:1: the line is longer than 78 bytes; qdx cuts it after 79 and reads the rest as "
         "value line 1\n"},
        {"a cut line whose rest is a comment", board(std::string(79, 'T') + ";"),
         "QDX.CFG:4: the line is longer than 78 bytes; qdx cuts it after 79 and skips the rest as "
         "a comment\n"
         "QDX.CFG:4: the title is longer than 78 bytes; menus show its first 32\n"},
        {"a zero byte in the title", board("Harbour\0 Lights"s),
         "QDX.CFG:4: a zero byte after 7 bytes ends the value; qdx keeps \"Harbou\"\n"},
        {"no line feed after the last value line",
         value_lines({"one", "two", title, "VPDAT.CNF", "FORUM.DAT"}) + "FORUMS",
         "QDX.CFG:7: the text ends without a line feed; qdx drops the line's last byte and keeps "
         "\"FORUM\"\n"
         "QDX.CFG: the file ends after value line 6; value lines 7 to 9 are empty\n"},
        {"a Ctrl-Z in the configuration",
         value_lines({"one", "two", title, "VPDAT.CNF", "FORUM.DAT", "FORUMS"}) + "\x1A" +
             "HEADER\n",
         "QDX.CFG:8: a Ctrl-Z ends the text after value line 6; value lines 7 to 9 are empty; "
         "remove the Ctrl-Z (the byte 0x1A) so that qdx reads the lines after it\n"},
        {"colour codes that are not two hex digits",
         board(title, "FORUMS", "", "Boxed", "0G09070E0B0F0C"),
         "QDX.CFG:10: colour code C1 is \"0G\", not two hex digits\n"
         "QDX.CFG:10: the colour line is 14 bytes, not 16; C8 is not two hex digits\n"},
        {"a colour line of 3 bytes", board(title, "FORUMS", "", "Boxed", "0F0"),
         "QDX.CFG:10: the colour line is 3 bytes, not 16; C2 to C8 are not two hex digits\n"},
        {"a missing header", board(title, "FORUMS", "NONE.BBS"),
         "QDX.CFG:8: cannot read the header \"NONE.BBS\": " + missing +
             "{relative}; the plain menu goes without one\n"
             "QDX.CFG:8: cannot read the colour menu's header \"NONE.BBSG\": " +
             missing + "; the colour menu goes without one\n"},
        {"a missing colour header",
         board(title, "FORUMS", "HEADER.BBS"),
         "QDX.CFG:8: cannot read the colour menu's header \"HEADER.BBSG\": " + missing +
             "{relative}; the colour menu goes without one\n",
         three_forums(),
         {{"HEADER.BBS", hello}}},
        {"a missing header of the compact layout", board(title, "FORUMS", "NONE.BBS", "Compact"),
         "QDX.CFG:8: cannot read the header \"NONE.BBS\": " + missing +
             "{relative}; both menus go without one\n"},
        {"a header with a Ctrl-Z",
         board(title, "FORUMS", "HEADER.BBS"),
         "HEADER.BBS: a Ctrl-Z after 12 bytes; qdx copies it and all that follows into the middle "
         "of the menu; end the header there (qdxtool convert's headers do)\n",
         three_forums(),
         {{"HEADER.BBS", hello + "\x1A"}, {"HEADER.BBSG", hello}}},
        {"a header with a SAUCE record and no Ctrl-Z",
         board(title, "FORUMS", "HEADER.BBS", "Compact"),
         "HEADER.BBS: a SAUCE record after 9 bytes; qdx copies it into the middle of the menu; end "
         "the header there (qdxtool convert's headers do)\n",
         three_forums(),
         {{"HEADER.BBS", "Hi\r\n@MORE"
                         "SAUCE00" +
                             std::string(121, ' ')}}},
        {"a header with a SAUCE record",
         board(title, "FORUMS", "HEADER.BBS", "Compact"),
         "HEADER.BBS: a Ctrl-Z and a SAUCE record after 9 bytes; qdx copies them into the middle "
         "of the menu; end the header there (qdxtool convert's headers do)\n",
         three_forums(),
         {{"HEADER.BBS", saucy}}},
        {"a forum whose network does not exist", board(title),
         "VPDAT.CNF: forum 2 \"Lost one\" is on network 7, which does not exist (the door has "
         "networks 0 to 2); no menu lists it\n",
         lost},
        {"two forums of one name lost on the network one past the last", board(title),
         "VPDAT.CNF: forum 1 \"Gone\" is on network 1, which does not exist (the door has "
         "network 0 only); no menu lists it\n"
         "VPDAT.CNF: forum 3 \"Gone\" is on network 1, which does not exist (the door has "
         "network 0 only); no menu lists it\n",
         two_lost},
        {"a forum of a door with no networks", board(title),
         "VPDAT.CNF: forum 1 \"Alone\" is on network 0, which does not exist (the door has "
         "none); no menu lists it\n",
         none_there},
        {"a configuration of eight value lines",
         value_lines({"one", "two", title, "VPDAT.CNF", "FORUM.DAT", "FORUMS", "", "Boxed"}),
         "QDX.CFG: the file ends after value line 8; value line 9 is empty\n"},
        {"a blank before compact in lower case", board(title, "FORUMS", "", " compact"),
         "QDX.CFG:9: the layout starts with a blank, so qdx chooses the boxed layout; only a line "
         "starting with C chooses the compact one\n"},
        {"a tab before Compact", board(title, "FORUMS", "", "\tCompact"),
         "QDX.CFG:9: the layout starts with a blank, so qdx chooses the boxed layout; only a line "
         "starting with C chooses the compact one\n"},
        {"a blank before Boxed is the boxed layout anyway", board(title, "FORUMS", "", " Boxed"),
         ready},
        {"compact in lower case is the compact layout", board(title, "FORUMS", "", "compact"),
         ready_compact},
        {"a missing door configuration",
         value_lines(
             {"one", "two", title, "NONE.CNF", "FORUM.DAT", "FORUMS", "", "Boxed", clean_colours}),
         "QDX.CFG:5: cannot read the door configuration \"NONE.CNF\": " + missing + "{relative}\n"},
        {"both door files missing",
         value_lines(
             {"one", "two", title, "NONE.CNF", "NONE.DAT", "FORUMS", "", "Boxed", clean_colours}),
         "QDX.CFG:5: cannot read the door configuration \"NONE.CNF\": " + missing +
             "{relative}\n"
             "QDX.CFG:6: cannot read the forum file \"NONE.DAT\": " +
             missing + "\n"},
        {"an empty configuration", "",
         "QDX.CFG: the file holds no value line; every value is empty\n"
         "QDX.CFG: value line 4 is empty; it should hold the path of the door's VPDAT.CNF\n"
         "QDX.CFG: value line 5 is empty; it should hold the path of the door's FORUM.DAT\n"
         "QDX.CFG: cannot write the plain menu \"\": " +
             no_path + "\n"},
        {"an empty door configuration path",
         value_lines({"one", "two", title, "", "FORUM.DAT", "FORUMS", "", "Boxed", clean_colours}),
         "QDX.CFG:5: value line 4 is empty; it should hold the path of the door's VPDAT.CNF\n"},
        {"an empty forum file path",
         value_lines({"one", "two", title, "VPDAT.CNF", "", "FORUMS", "", "Boxed", clean_colours}),
         "QDX.CFG:6: value line 5 is empty; it should hold the path of the door's FORUM.DAT\n"},
        {"a short forum file", board(title),
         "QDX.CFG:6: cannot read the forum file \"FORUM.DAT\": the file holds fewer than 3 forum "
         "records; the door may be writing it, or it belongs with another VPDAT.CNF: run qdx again once the door is done\n",
         short_forums},
        {"a short door configuration", board(title),
         "QDX.CFG:5: cannot read the door configuration \"VPDAT.CNF\": the file ends before its "
         "network table does\n",
         short_door},
        {"a menu that is an input",
         board(title, "HEADER.BBS", "HEADER.BBS"),
         "QDX.CFG:7: the plain menu \"HEADER.BBS\" is the header; qdx refuses it and writes "
         "neither menu\n"
         "QDX.CFG:7: the colour menu \"HEADER.BBSG\" is the colour menu's header; qdx refuses it "
         "and writes neither menu\n",
         three_forums(),
         {{"HEADER.BBS", hello}, {"HEADER.BBSG", hello}}},
        {"a menu whose folder is missing", board(title, "NOWHERE/FORUMS"),
         "QDX.CFG:7: cannot write the plain menu \"NOWHERE/FORUMS\": the folder NOWHERE does not "
         "exist\n"
         "QDX.CFG:7: cannot write the colour menu \"NOWHERE/FORUMSG\": the folder NOWHERE does not "
         "exist\n"},
        {"a folder in the way of the menu",
         board(title),
         "QDX.CFG:7: cannot write the plain menu \"FORUMS\": " + folder_in_the_way_reason() + "\n",
         three_forums(),
         {{"FORUMS/", ""}}},
        {"a header that is a folder",
         board(title, "FORUMS", "HEADER.BBS"),
         "QDX.CFG:8: cannot read the header \"HEADER.BBS\": " + folder_in_the_way_reason() +
             "; the plain menu goes without one\n",
         three_forums(),
         {{"HEADER.BBS/", ""}, {"HEADER.BBSG", hello}}},
        {"a layout with a blank before Compact", board(title, "FORUMS", "", " Compact"),
         "QDX.CFG:9: the layout starts with a blank, so qdx chooses the boxed layout; only a line "
         "starting with C chooses the compact one\n"},
    };
    // A new folder for each row, so a header or menu left by one row cannot satisfy or spoil the
    // next.
    for (const CheckCase& c : cases) {
        TempFolder folder;
        write_board(folder, {}, c.door);
        // Comes after write_board() so that the row's own text is what stands in QDX.CFG when
        // check runs.
        write_bytes(folder / "QDX.CFG", c.config);
        for (const auto& [name, bytes] : c.files) {
            // The slash marks a folder and its bytes are ignored. back() needs a name of at least
            // one character, so a row must not give an empty one.
            if (name.back() == '/') mkdir((folder / name).c_str(), 0777);
            else write_bytes(folder / name, bytes);
        }
        // Runs inside the board's folder and names the file without a path, so the findings start
        // with plain "QDX.CFG" and the relative paths in the configuration find the files just
        // written.
        RunResult result = run_program(qdxtool_program(), {"check", "QDX.CFG"},
                                       in_folder(folder.path));
        EXPECT_EQ(result.output, with_folder(c.found, folder.path)) << c.name;
        // Findings are check's result, not an error of the tool, so they belong on standard
        // output, and standard error stays empty even for a board full of faults.
        EXPECT_EQ(result.errors, "") << c.name;
        // The expected status follows from the expected text: 0 for a row that holds the ready
        // line, 1 for a row of findings. A new row needs no status of its own.
        EXPECT_EQ(result.status, says_ready(c.found) ? 0 : 1) << c.name;
    }
}

// Root may write in any folder, so a suite run as root runs check as nobody.
TEST(Check, SaysAMenuFolderCannotBeWritten) {
    if (testing_windows_build()) GTEST_SKIP() << "folder modes are POSIX ones";
    std::string why;
    // An empty result means that no run without root's rights can be arranged here, and `why` then
    // holds the reason, which becomes the skip message. Otherwise it is the program to run in
    // place of qdxtool_program().
    const std::string checker = unprivileged(qdxtool_program(), why);
    if (checker.empty()) GTEST_SKIP() << why;
    TempFolder folder;
    write_board(folder, {}, three_forums());
    write_bytes(folder / "QDX.CFG", board(title, "MENUS/FORUMS"));
    // Check may run as another user below, who must be able to reach the folder and read the board
    // in it. Without this the run could fail on the configuration and not get as far as the menu
    // folder.
    open_to_everyone(folder, 0755);
    // Mode 0555 lets the folder be listed and entered but not written in. The folder exists, so
    // the reason has to be the permission and not a missing folder.
    ASSERT_EQ(mkdir((folder / "MENUS").c_str(), 0555), 0);
    RunResult result = run_program(checker, {"check", "QDX.CFG"}, in_folder(folder.path));
    // The two menus are two files to create in the same folder, so the one cause gives two
    // findings, the plain menu's first.
    EXPECT_EQ(result.output,
              "QDX.CFG:7: cannot write the plain menu \"MENUS/FORUMS\": Permission denied in the "
              "folder MENUS\n"
              "QDX.CFG:7: cannot write the colour menu \"MENUS/FORUMSG\": Permission denied in "
              "the folder MENUS\n");
    EXPECT_EQ(result.status, 1);
}

TEST(Check, SaysAMenuLinkLoopCannotBeWritten) {
    if (testing_windows_build()) GTEST_SKIP() << "symbolic links are POSIX ones";
    TempFolder folder;
    write_board(folder, {}, three_forums());
    // The colour menu's path is this one with a G, "LOOPG". Nothing stands there and the folder
    // can be written in, so a single finding is expected, for the plain menu.
    write_bytes(folder / "QDX.CFG", board(title, "LOOP"));
    // The link's target is its own name, taken from the folder the link is in, so following it
    // leads back to itself until the system gives up with the error text expected below.
    ASSERT_EQ(symlink("LOOP", (folder / "LOOP").c_str()), 0);
    RunResult result = run_program(qdxtool_program(), {"check", "QDX.CFG"}, in_folder(folder.path));
    EXPECT_EQ(
        result.output,
        "QDX.CFG:7: cannot write the plain menu \"LOOP\": Too many levels of symbolic links\n");
    EXPECT_EQ(result.status, 1);
}

// check words a menu path it cannot write as qdx then refuses it: the same reason, from
// the checks the write itself makes.
TEST(Check, RefusesAMenuPathInQdxsOwnWords) {
    if (testing_windows_build()) GTEST_SKIP() << "links and devices are POSIX ones here";
    // Unlike the first table, a row holds no expected reason: the reason is taken from what qdx
    // itself prints, and check is held to it. Rewording the message in both programs together
    // needs no change here.
    struct Case {
        const char* name;
        std::string menu;     // configuration line 6
        // Not the same as `menu` in the device row. /dev/null itself is accepted as the plain
        // menu, and the refusal falls on its twin, /dev/nullG, which would have to be created in
        // /dev.
        std::string refused;  // the path qdx refuses first
        const char* which;    // "plain" or "colour"
        // The two flags say what the machine must offer for the row to mean something; a row whose
        // need is not met is noted and passed over, and the others still run.
        bool needs_devices;   // /dev must be a file system of devices
        bool needs_non_root;  // permissions must bind the runs
    };
    const Case cases[] = {
        {"a missing folder", "NOWHERE/FORUMS", "NOWHERE/FORUMS", "plain", false, false},
        {"a folder in the way", "MENU", "MENU", "plain", false, false},
        {"a link loop", "LOOP", "LOOP", "plain", false, false},
        {"a device, whose twin would be a new file among devices", "/dev/null", "/dev/nullG",
         "colour", true, false},
        {"a folder that may be written in but not listed", "UNLISTED/FORUMS", "UNLISTED/FORUMS",
         "plain", false, true},
    };
    // Collects the reasons for rows left out. GTEST_SKIP() inside the loop would return from the
    // whole test and drop the rows after it, so it is called once, after the loop.
    SkippedRows skipped;
    for (const Case& c : cases) {
        if (c.needs_devices && !dev_holds_devices()) {
            skipped.add(c.name, "/dev is no file system of devices here");
            continue;
        }
        // Root is not bound by the folder's mode, so qdx would write the menu there and there
        // would be no refusal to compare.
        if (c.needs_non_root && geteuid() == 0) {
            skipped.add(c.name, "root may list any folder");
            continue;
        }
        TempFolder folder;
        write_board(folder, {}, three_forums());
        write_bytes(folder / "QDX.CFG", board(title, c.menu));
        // The folder, the unlisted folder and the link are made for each row, whichever of them
        // its menu path uses; the others lie unused.
        mkdir((folder / "MENU").c_str(), 0777);
        ASSERT_EQ(mkdir((folder / "UNLISTED").c_str(), 0700), 0);
        // Write and enter, but not read: a file could be created in the folder, yet its names
        // cannot be listed. chmod() sets exactly this mode, while the mode given to mkdir() is
        // first reduced by the umask.
        ASSERT_EQ(chmod((folder / "UNLISTED").c_str(), 0333), 0);
        ASSERT_EQ(symlink("LOOP", (folder / "LOOP").c_str()), 0);
        // Both programs see the same board. The qdx run is expected to be refused, so it should
        // leave no menu behind that would change what check finds afterwards.
        const RunResult qdx = run_qdx(folder);
        const RunResult found = run_program(qdxtool_program(), {"check", "QDX.CFG"},
                                            in_folder(folder.path));
        // Stands before the assertions on purpose: a failed ASSERT returns from the test at once,
        // and the folder would then be removed while this one still could not be listed.
        chmod((folder / "UNLISTED").c_str(), 0700);  // so that the folder can be removed
        // Status 3 is qdx's refusal to write a menu. An ASSERT, because with another outcome there
        // is no reason to take from the message and the comparison below would mislead.
        ASSERT_EQ(qdx.status, 3) << c.name;
        const std::string lead = "qdx: " + c.refused + ": ";
        // rfind() with position 0 looks at the start of the text alone, so this asks whether the
        // message begins with `lead`. The substr() below relies on it.
        ASSERT_EQ(qdx.errors.rfind(lead, 0), 0u) << c.name << ": " << qdx.errors;
        // What stands between the lead and the end of the first line. For LOOP the lead "qdx:
        // LOOP: " is 11 bytes, so the reason starts at byte 11 and its length is the position of
        // the line feed less 11.
        const std::string reason = qdx.errors.substr(lead.size(),
                                                     qdx.errors.find('\n') - lead.size());
        // Looks for the finding within the output, because check may say more than qdx: it reports
        // both menus of a missing folder, where the expected message of qdx names the first path
        // it refuses. On failure both outputs are printed side by side.
        EXPECT_NE(found.output.find("QDX.CFG:7: cannot write the " + std::string(c.which) +
                                    " menu \"" + c.refused + "\": " + reason + "\n"),
                  std::string::npos)
            << c.name << ": check says\n"
            << found.output << "qdx says\n"
            << qdx.errors;
        EXPECT_EQ(found.status, 1) << c.name;
    }
    if (!skipped.said.empty()) GTEST_SKIP() << skipped.said;
}

// Covers what stands at a path and not what its bytes say: pipes, devices, oversized files and
// links. Reading some of these would block or not end, so a wrong check shows up here as a hang or
// as running out of memory.
TEST(Check, ReadsTheHeaderAsQdxDoesAndSeesMenusThatAreOneFile) {
    if (testing_windows_build()) GTEST_SKIP() << "pipes, devices and links are POSIX ones here";
    // What stands at a path: a FIFO, a link, a sparse file past 16 MiB.
    struct Made {
        std::string name;
        std::string kind;  // "fifo", "link", "huge" or "file"
        // For a link the path it points to, and for a "file" the bytes to write. A fifo and a huge
        // file use neither and leave it empty.
        std::string target;
    };
    struct Case {
        const char* name;
        std::string config;
        std::vector<Made> made;
        std::string found;
    };
    const std::string header_board = board(title, "FORUMS", "HEADER.BBS");
    // In the link rows the plain menu may not exist yet, and the link may spell it "./FORUMS".
    // Neither comparing the two names nor comparing two existing files is enough there. The last
    // row is the counterpart: two links to two different files, neither of them present, make a
    // clean board.
    const Case cases[] = {
        {"a header that is a pipe",
         header_board,
         {{"HEADER.BBS", "fifo", ""}, {"HEADER.BBSG", "file", "Hi\r\n@MORE\r\n"}},
         "QDX.CFG:8: the header \"HEADER.BBS\" is not a regular file; qdx leaves it out\n"},
        {"a colour header that links to /dev/zero",
         header_board,
         {{"HEADER.BBS", "file", "Hi\r\n@MORE\r\n"}, {"HEADER.BBSG", "link", "/dev/zero"}},
         "QDX.CFG:8: the colour menu's header \"HEADER.BBSG\" is not a regular file; qdx leaves "
         "it out\n"},
        {"a compact layout's header that is a pipe",
         board(title, "FORUMS", "HEADER.BBS", "Compact"),
         {{"HEADER.BBS", "fifo", ""}},
         "QDX.CFG:8: the header \"HEADER.BBS\" is not a regular file; qdx leaves it out\n"},
        {"a header past 16 MiB",
         header_board,
         {{"HEADER.BBS", "huge", ""}, {"HEADER.BBSG", "file", "Hi\r\n@MORE\r\n"}},
         "QDX.CFG:8: the header \"HEADER.BBS\" is larger than 16 MiB; qdx copies it whole into "
         "the plain menu\n"},
        {"a forum file that is a pipe, the door configuration missing",
         value_lines({"one", "two", title, "MISSING.CNF", "PIPE.DAT", "FORUMS", "", "Boxed",
                      clean_colours}),
         {{"PIPE.DAT", "fifo", ""}},
         "QDX.CFG:5: cannot read the door configuration \"MISSING.CNF\": No such file or "
         "directory{relative}\n"},
        {"a colour menu that links to the plain menu",
         board(title),
         {{"FORUMS", "file", "old"}, {"FORUMSG", "link", "FORUMS"}},
         "QDX.CFG:7: the plain menu \"FORUMS\" and the colour menu \"FORUMSG\" are one file; qdx "
         "refuses them and writes neither menu\n"},
        {"a colour menu that links to a plain menu not there yet",
         board(title),
         {{"FORUMSG", "link", "FORUMS"}},
         "QDX.CFG:7: the plain menu \"FORUMS\" and the colour menu \"FORUMSG\" are one file; qdx "
         "refuses them and writes neither menu\n"},
        {"a colour menu that links to a plain menu not there yet, spelled another way",
         board(title),
         {{"FORUMSG", "link", "./FORUMS"}},
         "QDX.CFG:7: the plain menu \"FORUMS\" and the colour menu \"FORUMSG\" are one file; qdx "
         "refuses them and writes neither menu\n"},
        {"both menus linking to one file elsewhere",
         board(title),
         {{"FORUMS", "link", "MENU"}, {"FORUMSG", "link", "./MENU"}, {"MENU", "file", "old"}},
         "QDX.CFG:7: the plain menu \"FORUMS\" and the colour menu \"FORUMSG\" are one file; qdx "
         "refuses them and writes neither menu\n"},
        {"menus that link to two files",
         board(title),
         {{"FORUMS", "link", "PLAIN"}, {"FORUMSG", "link", "COLOUR"}},
         ready},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        write_board(folder, {}, three_forums());
        write_bytes(folder / "QDX.CFG", c.config);
        for (const Made& made : c.made) {
            const std::string path = folder / made.name;
            // Opening a pipe for reading waits for a writer, and none comes in this test. The
            // finding must therefore come from what kind of file it is, without an ordinary open.
            if (made.kind == "fifo") {
                ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << c.name;
            } else if (made.kind == "link") {
                // The target is stored as text and need not exist. A relative one is looked up
                // from the folder the link is in, so "FORUMS" means the file beside it.
                ASSERT_EQ(symlink(made.target.c_str(), path.c_str()), 0) << c.name;
            } else if (made.kind == "huge") {
                write_bytes(path, "");
                // 16 << 20 is 16,777,216 bytes, and the one added makes the smallest size that is
                // past the limit. truncate() needs an existing file, hence the empty write first;
                // it extends the file without writing data, so the row costs little disk space.
                ASSERT_EQ(truncate(path.c_str(), (16 << 20) + 1), 0) << c.name;
            } else {
                // Here `target` is the content of an ordinary file, such as a header that ends
                // with its pause and so brings no finding of its own.
                write_bytes(path, made.target);
            }
        }
        RunOptions options = in_folder(folder.path);
        // In bytes, 256 MiB: ample for the header one byte past 16 MiB, while an attempt to read
        // /dev/zero to its end fails soon and does not use up the machine's memory.
        options.memory_limit = 256LL << 20;  // far below what /dev/zero would fill
#if defined(__SANITIZE_ADDRESS__)
        options.memory_limit = -1;  // a limit on address space stops a sanitized program
#endif
        RunResult result = run_program(qdxtool_program(), {"check", "QDX.CFG"}, options);
        EXPECT_EQ(result.output, with_folder(c.found, folder.path)) << c.name;
        EXPECT_EQ(result.errors, "") << c.name;
        EXPECT_EQ(result.status, says_ready(c.found) ? 0 : 1) << c.name;
    }
}

// A pipe named as the forum file or a header is told by its name and never opened, so a
// writer waiting on it (the operator's own feeder) is left waiting, as qdx leaves it.
TEST(Check, LeavesAWriterWaitingOnAPipeAlone) {
    if (testing_windows_build()) GTEST_SKIP() << "a named pipe is a POSIX one here";
    TempFolder folder;
    write_board(folder, {}, three_forums());
    // The same pipe is named twice, as the forum file and as the header, so one writer watches
    // both places where check might open it. The door configuration is missing, so a finding is
    // expected in any case.
    write_bytes(folder / "QDX.CFG", value_lines({"one", "two", title, "MISSING.CNF", "PIPE.DAT",
                                                 "FORUMS", "PIPE.DAT", "Boxed", clean_colours}));
    ASSERT_EQ(mkfifo((folder / "PIPE.DAT").c_str(), 0644), 0);
    const pid_t writer = fork();
    // The child must leave through _exit() and not fall out of this block, or a second copy of the
    // test would run on and report its own results.
    if (writer == 0) {
        // Blocks until a reader opens the pipe; a reader that then leaves ends it by SIGPIPE.
        int fd = open((folder / "PIPE.DAT").c_str(), O_WRONLY);
        const char bytes[4096] = {};
        // 64 blocks of 4096 bytes are 262,144, more than a pipe holds by default on Linux, so the
        // child cannot finish by filling the buffer: someone has to read. If the open failed, the
        // loop is skipped, the child ends, and the test below sees that it is gone.
        for (int i = 0; i < 64 && fd >= 0; ++i)
            if (write(fd, bytes, sizeof bytes) < 0) _exit(2);
        _exit(0);
    }
    const RunResult result = run_program(qdxtool_program(), {"check", "QDX.CFG"},
                                         in_folder(folder.path));
    int status = 0;
    // With WNOHANG, 0 means that the child has not ended. Had check opened the pipe and closed it
    // again, the child's next write would have ended it, and its process number would come back
    // here.
    EXPECT_EQ(waitpid(writer, &status, WNOHANG), 0) << "the writer was let go";
    // Let the writer finish: a reader that takes what it writes.
    int reader = open((folder / "PIPE.DAT").c_str(), O_RDONLY | O_NONBLOCK);
    char sink[4096];
    // Reads until the child has ended and waitpid() has collected it, pausing a millisecond when
    // the pipe has nothing to give. If the child was already collected above, waitpid() returns
    // -1, which is not 0, so the loop ends at once and does not wait for a process that is gone.
    while (waitpid(writer, &status, WNOHANG) == 0)
        if (reader < 0 || read(reader, sink, sizeof sink) <= 0) usleep(1000);
    // The result of check is judged below, after the child is collected and the pipe is closed, so
    // a failed expectation leaves no process behind.
    if (reader >= 0) close(reader);
    EXPECT_EQ(result.status, 1);
    // Compares the start of the output and leaves out the system's reason for the missing file,
    // which other tests cover.
    EXPECT_EQ(result.output.rfind("QDX.CFG:5: cannot read the door configuration", 0), 0u)
        << result.output;
}

// On Linux a write to /dev/full fails as if the disk were full. Check must notice this and not
// exit as though its answer had been delivered.
TEST(Check, SaysWhenTheFindingsCannotBeWritten) {
    if (testing_windows_build() || !exists("/dev/full")) GTEST_SKIP() << "needs /dev/full";
    const std::pair<const char*, std::string> cases[] = {
        {"findings", board(std::string(40, 'T'))},
        {"none", board(title)},
    };
    for (const auto& [name, config] : cases) {
        TempFolder folder;
        write_board(folder, {}, three_forums());
        write_bytes(folder / "QDX.CFG", config);
        // The shell is there for the redirection. The argument after the script becomes $0, so the
        // program's path needs no quoting inside the script. Standard output alone goes to
        // /dev/full, and the complaint on standard error is still caught.
        RunResult result = run_program("sh",
                                       {"-c", "\"$0\" check QDX.CFG >/dev/full", qdxtool_program()},
                                       in_folder(folder.path));
        const bool found = std::string(name) == "findings";
        // Status 1 for the clean board too: a script that trusts the status must not take a report
        // that was lost for a board that is ready.
        EXPECT_EQ(result.status, 1) << name;
        // The message names what was lost: the findings of a board that has some, or the one-line
        // report of a clean one.
        EXPECT_EQ(result.errors,
                  found ? "qdxtool check: cannot write the findings: No space left on device\n"
                        : "qdxtool check: cannot write the report: No space left on device\n")
            << name;
    }
}

// Ties two commands together: the board that sample writes has to pass check without a finding. A
// change to the sample's forums, networks or layout has to be carried into the counts expected
// here.
TEST(Check, FindsNothingInTheSampleBoardAndSaysWhatItMakes) {
    TempFolder folder;
    RunResult made = run_program(qdxtool_program(), {"sample", "board"}, in_folder(folder.path));
    ASSERT_EQ(made.status, 0) << made.errors;
    // Run from the folder above the board, so the report opens with the path as it was given,
    // "board/QDX.CFG", and not with the bare file name.
    RunResult result = run_program(qdxtool_program(), {"check", "board/QDX.CFG"},
                                   in_folder(folder.path));
    EXPECT_EQ(result.output,
              "board/QDX.CFG: ready: 104 forums in 4 networks, boxed, 6 pages in each menu\n");
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(result.status, 0);
}

}  // namespace

namespace {

// `text` as Notepad's "Unicode" saves it: UTF-16, little-endian after its mark, or
// big-endian without one.
std::string utf16(const std::string& text, bool little_endian) {
    // The little-endian form starts with the mark FF FE, and the other has none, so that one has
    // to be recognised by its zero bytes alone.
    std::string bytes = little_endian ? "\xFF\xFE" : "";
    // Puts a zero byte beside each byte of the text: "A" becomes 41 00 in little-endian and 00 41
    // in big-endian. That is right for the ASCII text the rows pass in; a character of several
    // UTF-8 bytes would come out as several characters.
    for (char c : text) {
        if (little_endian) bytes.append({c, '\0'});
        else bytes.append({'\0', c});
    }
    return bytes;
}

// One board, given to check and then to qdx, with what is expected of both. As in CheckCase the
// members are filled in by position, so a row that sets `checked` must also give the status, the
// written files, the door and the files before it.
struct RealFileCase {
    const char* name;
    std::string config;  // QDX.CFG
    std::string found;   // everything check writes
    // Often the text of `found` with "qdx: " in front. It is empty for the rows about what a
    // header holds: check reports those, and qdx copies the header without a word.
    std::string notes;   // what qdx's standard error starts with: its notes
    int qdx_status = 0;  // 0: a run that writes the menus, and says nothing but the notes
    std::vector<std::string> written = {};  // files qdx leaves besides the board's own
    DoorPlan door = three_forums();
    std::vector<std::pair<std::string, std::string>> files = {};
    // The rows that hand over the wrong file set this. The board beside it is a good one, so what
    // is reported is due to the file named here.
    const char* checked = "QDX.CFG";        // the file given to check and to qdx
    std::vector<std::string> folders = {};  // folders made beside the board first
};

}  // namespace

// What operators' real files bring beyond what qdx reads is one finding each in check, said
// first where it is the cause of the findings after it, and said by qdx on standard error;
// qdx's run is what it always was.
TEST(Check, SaysWhatRealFilesBringAndQdxSaysItToo) {
    // Decides the expected text and not whether a row runs: Windows and POSIX treat blanks at the
    // end of a name, backslashes, letter case and code pages differently, and both outcomes are
    // spelled out.
    const bool windows = testing_windows_build();
    const std::string missing = missing_file_reason();
    const std::string kept = windows
                                 ? "which DOS drops, and Windows drops only at the end of a name"
                                 : "which DOS drops and this system keeps";
    // The G of the colour menu goes after the blank, giving "FORUMS G", where the blank is inside
    // the name and stays on Windows too. The plain menu's blank is at the end, so Windows writes
    // "FORUMS". The row that renames the configuration uses substr(7) to drop the 7 letters of
    // "QDX.CFG" and puts its own file name there.
    const std::string blank_menu = "QDX.CFG:7: the path \"FORUMS \" ends in a blank, " + kept +
                                   ": qdx writes the plain menu to \"" +
                                   (windows ? "FORUMS" : "FORUMS ") +
                                   "\" and the colour menu to \"FORUMS G\"; remove the blank\n";
    // On Windows the blank falls away and the board works, so this finding is the only one. On
    // POSIX no file has that name, so the finding that it cannot be read follows, and qdx stops
    // with status 1.
    const std::string blank_door = "QDX.CFG:5: the path \"VPDAT.CNF \" ends in a blank, " + kept +
                                   ": qdx reads the door configuration from \"" +
                                   (windows ? "VPDAT.CNF" : "VPDAT.CNF ") +
                                   "\"; remove the blank\n";
    // Says "both menus' header" because the row uses the compact layout. A header that cannot be
    // read does not stop qdx, so its status is 0 here on both systems, unlike for the door
    // configuration.
    const std::string blank_header = "QDX.CFG:8: the path \"HEADER.BBS \" ends in a blank, " +
                                     kept + ": qdx copies both menus' header from \"" +
                                     (windows ? "HEADER.BBS" : "HEADER.BBS ") +
                                     "\"; remove the blank\n";
    const std::string bom = "\xEF\xBB\xBF";
    const std::string shifted =
        "QDX.CFG:1: saved with a byte order mark (the bytes EF BB BF): qdx reads the comment on "
        "line 1 as value line 1, so every value moves down a line; save it as plain text\n";
    // Said once for the whole file, with no findings about single values after it: those would
    // follow from the encoding and hide the cause. qdx does go on to its usual error after the
    // same note.
    const std::string unicode =
        "QDX.CFG: saved as UTF-16 (\"Unicode\"), two bytes a character, where qdx reads one: no "
        "value line holds what was written; save it as plain text\n";
    const std::string hello = "Hello\r\n@MORE";
    // The folder "MEN\x9A" ("MENÜ" in CP437) of a path saved by DOS's EDIT: Windows reads it
    // in the OEM code page, CP437 here, and Wine keeps the name as UTF-8 on the disk; POSIX
    // takes its bytes as they are. In Windows' ANSI code page the letter is \xDC, which
    // CP437 shows as "▄". Messages name a path in its own bytes, read back here as CP437.
    const std::string cp437_folder = windows ? "MEN\u00dc" : "MEN\x9A";
    const std::string ansi_folder = windows ? "MEN\u2584" : "MEN\xDC";
    DoorPlan longer_records = three_forums();  // four records, of which VPDAT.CNF names three
    // Four records of 213 bytes are 852, where the three forums named in VPDAT.CNF take 639.
    // Divided among three forums, 852 bytes give 284 each, the record size the finding suggests
    // for another version of the door.
    longer_records.forums.push_back({"Fourth", 0});
    longer_records.link_count = 4;
    // In the row with the tall header, 28 line feeds take 28 rows, 81 signs take two, and the
    // prompt of @MORE takes one: 31, of which a screen of 25 loses the first 6. The offsets in the
    // UTF-8 rows count bytes from the start of the header, so art right after the three-byte mark
    // is at offset 3.
    const RealFileCase cases[] = {
        {"a blank after the menu path",
         board(title, "FORUMS "),
         blank_menu,
         "qdx: " + blank_menu,
         0,
         {windows ? "FORUMS" : "FORUMS ", "FORUMS G"}},
        {"a blank after the door configuration's path",
         value_lines({"one", "two", title, "VPDAT.CNF ", "FORUM.DAT", "FORUMS", "", "Boxed",
                      clean_colours}),
         blank_door + (windows ? ""
                               : "QDX.CFG:5: cannot read the door configuration \"VPDAT.CNF \": " +
                                     missing + "{relative}\n"),
         "qdx: " + blank_door + (windows ? "" : "qdx: VPDAT.CNF : " + missing + "{relative}\n"),
         windows ? 0 : 1},
        {"a blank after the header's path",
         board(title, "FORUMS", "HEADER.BBS ", "Compact"),
         blank_header + (windows ? ""
                                 : "QDX.CFG:8: cannot read the header \"HEADER.BBS \": " + missing +
                                       "{relative}; both menus go without one\n"),
         "qdx: " + blank_header,
         0,
         {},
         three_forums(),
         {{"HEADER.BBS", hello}}},
        {"a byte order mark before a comment", bom + board(title),
         shifted + "QDX.CFG:4: cannot read the door configuration \"Harbour Lights\": " + missing +
             "{relative}\n"
             "QDX.CFG:7: cannot read the header \"FORUMS\": " +
             missing +
             "; the plain menu goes without one\n"
             "QDX.CFG:7: cannot read the colour menu's header \"FORUMSG\": " +
             missing +
             "; the colour menu goes without one\n"
             "QDX.CFG:9: colour code C1 is \"Bo\", not two hex digits\n"
             "QDX.CFG:9: colour code C2 is \"xe\", not two hex digits\n"
             "QDX.CFG:9: the colour line is 5 bytes, not 16; C3 to C8 are not two hex digits\n",
         "qdx: " + shifted + "qdx: Harbour Lights: " + missing + "{relative}\n", 1},
        {"a byte order mark before a value line",
         bom + value_lines({"one", "two", title, "VPDAT.CNF", "FORUM.DAT", "FORUMS", "", "Boxed",
                            clean_colours})
                   .substr(std::string("; test board\n").size()),
         "QDX.CFG:1: saved with a byte order mark (the bytes EF BB BF): qdx reads them as the start "
         "of value line 1; save it as plain text\n",
         "qdx: QDX.CFG:1: saved with a byte order mark (the bytes EF BB BF): qdx reads them as the "
         "start of value line 1; save it as plain text\n"},
        {"UTF-16 with its mark", utf16(board(title), true), unicode,
         "qdx: " + unicode +
             "qdx: QDX.CFG: value line 4 is empty; it should hold the path of the door's "
             "VPDAT.CNF\n",
         1},
        {"UTF-16, big-endian, without a mark", utf16(board(title), false), unicode,
         "qdx: " + unicode, 1},
        {"FORUM.DAT given as the configuration",
         board(title),
         "FORUM.DAT: this is not a configuration text; it looks like the door's FORUM.DAT: 3 "
         "records of 213 bytes\n",
         "qdx: FORUM.DAT: this is not a configuration text; it looks like the door's FORUM.DAT: 3 "
         "records of 213 bytes\n",
         1,
         {},
         three_forums(),
         {},
         "FORUM.DAT"},
        {"VPDAT.CNF given as the configuration",
         board(title),
         "VPDAT.CNF: this is not a configuration text; it looks like the door's VPDAT.CNF: its "
         "header names 3 forums in 1 network\n",
         "qdx: VPDAT.CNF: this is not a configuration text; it looks like the door's VPDAT.CNF: "
         "its header names 3 forums in 1 network\n",
         1,
         {},
         three_forums(),
         {},
         "VPDAT.CNF"},
        {"a menu given as the configuration",
         board(title),
         "FORUMS: this is not a configuration text; it looks like a menu or a header: its lines "
         "start with the host's codes\n",
         "qdx: FORUMS: this is not a configuration text; it looks like a menu or a header: its "
         "lines start with the host's codes\n",
         1,
         {},
         three_forums(),
         {{"FORUMS", "@CLS \xC9\xCD[ Test Forums ]\xCD\xCD\xBB\r\n \xC8\xCD\xBC\r\n@MORE\r\n"}},
         "FORUMS"},
        {"ANSI art given as the configuration",
         board(title),
         "ART.ANS: this is not a configuration text; it looks like ANSI art: it holds a "
         "terminal's control sequences\n",
         "qdx: ART.ANS: this is not a configuration text; it looks like ANSI art: it holds a "
         "terminal's control sequences\n",
         1,
         {},
         three_forums(),
         {{"ART.ANS", "\x1B[0m\x1B[1;33m\x1B[44mHi\x1B[0m\r\n"}},
         "ART.ANS"},
        {"a program given as the configuration",
         board(title),
         "QDX: this is not a configuration text; it looks like a program\n",
         "qdx: QDX: this is not a configuration text; it looks like a program\n",
         1,
         {},
         three_forums(),
         {{"QDX", "\x7F"
                  "ELF\x02\x01\x01" +
                      std::string(57, '\0') + "\n\n\n"}},
         "QDX"},
        {"a FORUM.DAT longer than the forums VPDAT.CNF names",
         board(title),
         "FORUM.DAT: the file holds 852 bytes, and the 3 forums of VPDAT.CNF take 639 (213 bytes "
         "each); it may come from another version of the door, whose records are 284 bytes; qdx "
         "reads the first 639\n",
         "qdx: FORUM.DAT: the file holds 852 bytes, and the 3 forums of VPDAT.CNF take 639 (213 "
         "bytes each); it may come from another version of the door, whose records are 284 bytes; "
         "qdx reads the first 639\n",
         0,
         {},
         longer_records},
        {"a header saved as UTF-8",
         board(title, "FORUMS", "HEADER.BBS", "Compact"),
         "HEADER.BBS: the header's bytes read as UTF-8 text of box and block characters (\"╔\" at "
         "offset 2): callers see each as the CP437 characters \"Γòö\"; save it as CP437, or make "
         "it with qdxtool convert --utf8\n",
         "",
         0,
         {},
         three_forums(),
         {{"HEADER.BBS", "  ╔═╗ Hi\r\n  ▀▀▀\r\n@MORE"}}},
        {"a title typed in UTF-8", board("Caf\xC3\xA9 Harbour"),
         "QDX.CFG:4: the title \"Caf\xC3\xA9 Harbour\" is UTF-8 text, as today's editors save it: "
         "callers see \"Caf\u251C\u2310 Harbour\"; save it as CP437: in a DOS editor (EDIT), or "
         "with iconv -f UTF-8 -t CP437\n",
         "qdx: QDX.CFG:4: the title \"Caf\xC3\xA9 Harbour\" is UTF-8 text, as today's editors save "
         "it: callers see \"Caf\u251C\u2310 Harbour\"; save it as CP437: in a DOS editor (EDIT), "
         "or with iconv -f UTF-8 -t CP437\n"},
        {"a title in CP437 accents", board("Caf\x82 Harbour"), ready, ""},
        {"a header with UTF-8 accents",
         board(title, "FORUMS", "HEADER.BBS", "Compact"),
         "HEADER.BBS: the header's bytes read as UTF-8 text (\"\xC3\xA9\" at offset 3): callers "
         "see each such character as the CP437 characters of its bytes (\"\u251C\u2310\"); save "
         "it as CP437: in a DOS editor (EDIT), or with iconv -f UTF-8 -t CP437\n",
         "",
         0,
         {},
         three_forums(),
         {{"HEADER.BBS", "Caf\xC3\xA9 Harbour\r\n@MORE"}}},
        {"a header starting with a byte order mark",
         board(title, "FORUMS", "HEADER.BBS", "Compact"),
         "HEADER.BBS: the header starts with a byte order mark (the bytes EF BB BF): callers see "
         "\"\u2229\u2557\u2510\" before it; save it as CP437, without the mark\n",
         "",
         0,
         {},
         three_forums(),
         {{"HEADER.BBS", "\xEF\xBB\xBFHello\r\n@MORE"}}},
        {"a header drawn in UTF-8 after a byte order mark",
         board(title, "FORUMS", "HEADER.BBS", "Compact"),
         "HEADER.BBS: the header starts with a byte order mark (the bytes EF BB BF): callers see "
         "\"\u2229\u2557\u2510\" before it; save it as CP437, without the mark\n"
         "HEADER.BBS: the header's bytes read as UTF-8 text of box and block characters (\"╔\" at "
         "offset 3): callers see each as the CP437 characters \"Γòö\"; save it as CP437, or make "
         "it with qdxtool convert --utf8\n",
         "",
         0,
         {},
         three_forums(),
         {{"HEADER.BBS", "\xEF\xBB\xBF╔═╗\r\n@MORE"}}},
        {"a header saved as UTF-16, its @MORE in two-byte characters",
         board(title, "FORUMS", "HEADER.BBS", "Compact"),
         "HEADER.BBS: the header is saved as UTF-16 (\"Unicode\"), two bytes a character, where "
         "callers' terminals and the host read one: callers see a zero byte beside every "
         "character, and the host finds none of its codes; save it as CP437\n",
         "",
         0,
         {},
         three_forums(),
         {{"HEADER.BBS", utf16("Hello\r\n@MORE", true)}}},
        {"a DOS path copied to this system",
         value_lines({"one", "two", title, "C:\\VP\\VPDAT.CNF", "FORUM.DAT", "FORUMS", "", "Boxed",
                      clean_colours}),
         windows
             ? "QDX.CFG:5: cannot read the door configuration \"C:\\VP\\VPDAT.CNF\": Path not "
               "found\n"
             : "QDX.CFG:5: the path \"C:\\VP\\VPDAT.CNF\" is a DOS path, which this system reads "
               "as one name, backslashes and all, in the folder qdx runs in: qdx reads the "
               "door configuration from \"C:\\VP\\VPDAT.CNF\"; write it as this system names "
               "the file, with / between the folders, as /srv/bbs/vp/VPDAT.CNF is written\n"
               "QDX.CFG:5: cannot read the door configuration \"C:\\VP\\VPDAT.CNF\": " +
                   missing + "{relative}\n",
         windows
             ? std::string("qdx: C:\\VP\\VPDAT.CNF: Path not found\n")
             : "qdx: QDX.CFG:5: the path \"C:\\VP\\VPDAT.CNF\" is a DOS path, which this system "
               "reads as one name, backslashes and all, in the folder qdx runs in: qdx reads "
               "the door configuration from \"C:\\VP\\VPDAT.CNF\"; write it as this system "
               "names the file, with / between the folders, as /srv/bbs/vp/VPDAT.CNF is "
               "written\nqdx: C:\\VP\\VPDAT.CNF: " +
                   missing + "{relative}\n",
         1},
        {"a menu in a folder that does not exist", board(title, "b/NEW/FORUMS.BBS"),
         "QDX.CFG:7: cannot write the plain menu \"b/NEW/FORUMS.BBS\": the folder b/NEW does not "
         "exist\n"
         "QDX.CFG:7: cannot write the colour menu \"b/NEW/FORUMS.BBSG\": the folder b/NEW does not "
         "exist\n",
         "qdx: b/NEW/FORUMS.BBS: the folder b/NEW does not exist\n", 3},
        {"a menu folder named in CP437, as DOS's EDIT saves it",
         board(title, "MEN\x9A/FORUMS.BBS"),
         ready,
         "",
         0,
         {cp437_folder + "/FORUMS.BBS", cp437_folder + "/FORUMS.BBSG"},
         three_forums(),
         {},
         "QDX.CFG",
         {cp437_folder}},
        {"that folder named in the ANSI code page, as Notepad saves it",
         board(title, "MEN\xDC/FORUMS.BBS"),
         "QDX.CFG:7: cannot write the plain menu \"MEN▄/FORUMS.BBS\": the folder " + ansi_folder +
             " does not exist\n"
             "QDX.CFG:7: cannot write the colour menu \"MEN▄/FORUMS.BBSG\": the folder " +
             ansi_folder + " does not exist\n",
         "qdx: " + ansi_folder + "/FORUMS.BBS: the folder " + ansi_folder + " does not exist\n",
         3,
         {},
         three_forums(),
         {},
         "QDX.CFG",
         {cp437_folder}},
        {"a configuration named beyond ASCII on the command line",
         board(title),
         "MENÜ.CFG" + blank_menu.substr(7),
         "qdx: MENÜ.CFG" + blank_menu.substr(7),
         0,
         {windows ? "FORUMS" : "FORUMS ", "FORUMS G"},
         three_forums(),
         {{"MENÜ.CFG", board(title, "FORUMS ")}},
         "MENÜ.CFG"},
        {"the door configuration's name in other letter case",
         value_lines({"one", "two", title, "vpdat.cnf", "FORUM.DAT", "FORUMS", "hdr.bbs", "Compact",
                      clean_colours}),
         windows ? ready_compact
                 : "QDX.CFG:5: cannot read the door configuration \"vpdat.cnf\": " + missing +
                       "; \"VPDAT.CNF\" is there, its name differing only in letter case, which "
                       "this system tells apart{relative}\n"
                       "QDX.CFG:8: cannot read the header \"hdr.bbs\": " +
                       missing +
                       "; \"HDR.BBS\" is there, its name differing only in letter case, which "
                       "this system tells apart; both menus go without one\n",
         windows ? ""
                 : "qdx: vpdat.cnf: " + missing +
                       "; \"VPDAT.CNF\" is there, its name differing only in letter case, which "
                       "this system tells apart{relative}\n",
         windows ? 0 : 1,
         {},
         three_forums(),
         {{"HDR.BBS", hello}}},
        {"a header taller than a caller's screen, a row of 81 taking two",
         board(title, "FORUMS", "HEADER.BBS", "Compact"),
         "HEADER.BBS: the header takes 31 rows with its pause's prompt, and a caller's screen "
         "shows 25: its first 6 rows scroll away before a caller can read them; make it shorter "
         "(its row 25 ended without a line end takes the prompt), or put an @MORE in it\n",
         "",
         0,
         {},
         three_forums(),
         {{"HEADER.BBS", std::string(28, '\n') + std::string(81, '=') + "\r\n@MORE"}}},
        {"a header saved as UTF-8 whose only drawing is a black square",
         board(title, "FORUMS", "HEADER.BBS", "Compact"),
         "HEADER.BBS: the header's bytes read as UTF-8 text of box and block characters (\"■\" at "
         "offset 3): callers see each as the CP437 characters \"Γûá\"; save it as CP437, or make "
         "it with qdxtool convert --utf8\n",
         "",
         0,
         {},
         three_forums(),
         {{"HEADER.BBS", "Hi ■\r\n@MORE"}}},
        {"a header in CP437 box characters",
         board(title, "FORUMS", "HEADER.BBS", "Compact"),
         ready_compact,
         "",
         0,
         {},
         three_forums(),
         {{"HEADER.BBS", "\xC9\xCD\xBB Hi\r\n\xDF\xDF\xDF\r\n@MORE"}}},
    };
    for (const RealFileCase& c : cases) {
        TempFolder folder;
        write_board(folder, {}, c.door);
        // Made before either program runs. The row for the other code page makes the CP437 folder
        // as well, so that its path misses a folder that is there under different bytes.
        for (const std::string& made : c.folders) mkdir((folder / made).c_str(), 0755);
        write_bytes(folder / "QDX.CFG", c.config);
        for (const auto& [name, bytes] : c.files) write_bytes(folder / name, bytes);
        // Check goes first, on a board without fresh menus. qdx writes its menus into the same
        // folder, and they would otherwise be there when check looks at the menu paths.
        const RunResult checked = run_program(qdxtool_program(), {"check", c.checked},
                                              in_folder(folder.path));
        EXPECT_EQ(checked.output, with_folder(c.found, folder.path)) << c.name;
        EXPECT_EQ(checked.errors, "") << c.name;
        // A note is enough for status 1 from check even where qdx still writes both menus, as with
        // a blank after the menu path: check answers whether the board is clean, and not whether
        // the run succeeds.
        EXPECT_EQ(checked.status, says_ready(c.found) ? 0 : 1) << c.name;
        // The same file name is given to both programs, so the names at the front of the findings
        // and of the notes agree.
        const RunResult run = run_program(qdx_program(), {c.checked}, in_folder(folder.path));
        EXPECT_EQ(run.status, c.qdx_status) << c.name;
        const std::string notes = with_folder(c.notes, folder.path);
        // Compares the beginning alone, because a run that fails may go on to its own error after
        // the notes. If qdx wrote less than expected, substr() returns what there is, and the
        // comparison fails.
        EXPECT_EQ(run.errors.substr(0, notes.size()), notes) << c.name;
        if (c.qdx_status == 0) {
            // A run that succeeds must write the notes and nothing after them. For a row with
            // empty notes this means that standard error is empty.
            EXPECT_EQ(run.errors, notes) << c.name;
        }
        // Looks on the disk for the names qdx claims to write, such as "FORUMS G" with its blank,
        // or the menus inside the CP437 folder.
        for (const std::string& name : c.written) EXPECT_TRUE(exists(folder / name)) << c.name;
    }
}
