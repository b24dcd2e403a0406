// Writes the fuzzers' seed corpus from the boards the tests and the sample use:
//   qdx_fuzz_corpus DIR           (writes DIR/settings, DIR/door, DIR/menu, DIR/convert,
//                                  DIR/check, DIR/list, DIR/html, DIR/html_page,
//                                  DIR/board_report, DIR/show, DIR/run and DIR/console_text:
//                                  the committed corpus)
//   qdx_fuzz_corpus --large DIR   (writes DIR/replay/TARGET: boards of the largest sizes the
//                                  formats allow, each run once; and DIR/seed/TARGET: one
//                                  board just past the sizes where the reading and writing
//                                  change (FORUM.DAT past the run buffer, the rows in huge
//                                  pages, a header longer than the run buffer), to fuzz
//                                  from; made at build time rather than committed)
#include <cstdio>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "door/load_door.hpp"
#include "fuzz_input.hpp"
#include "menu/frame.hpp"
#include "menu/layout.hpp"
#include "platform/files.hpp"
#include "replace/replacement.hpp"
#include "settings/read_settings.hpp"
#include "tools/commands/sample.hpp"
#include "tools/door/door_builder.hpp"

using namespace std::string_literals;

namespace {

std::string two_parts(const std::string& first, const std::string& second) {
    return join_parts(first, second);
}

// Writes one seed whole: `head`, then `body`.
void write_seed(const std::string& path, const std::string& head, const std::string& body) {
    const std::string bytes = head + body;
    ReplaceFailure failure;
    if (replace_files({{path, bytes}}, {}, "qdx_fuzz_corpus", std::cerr, failure) !=
        ReplaceStatus::ok)
        std::cerr << "qdx_fuzz_corpus: cannot write " << failure.path << ": " << failure.reason
                  << "\n";
}

// The largest door the formats allow: both skipped tables full, 65,535 link entries, so
// 65,534 forums with five-digit numbers, and 255 networks.
DoorPlan largest_door() {
    DoorPlan door;
    for (int n = 0; n < 255; ++n) door.networks.push_back("Network " + std::to_string(n));
    door.forums = numbered_forums(65534, 0);
    for (std::size_t k = 0; k < door.forums.size(); ++k)
        door.forums[k].network = static_cast<std::uint8_t>(k % 256);  // 255: no network
    door.first_table_count = 255;
    door.second_table_count = 255;
    return door;
}

// A board of 12,000 forums in one network: five-digit numbers and menus past the sink's
// first hand-over, each run quick enough for the fuzzer to mutate it.
DoorPlan wide_door() {
    DoorPlan door;
    door.networks = {"Local", "Fido"};
    door.forums = numbered_forums(12000, 0);
    return door;
}

// A board just past the sizes where qdx reads and writes differently: 19,500 forums, so
// that FORUM.DAT (4,153,500 bytes) is read in several pieces of the 1 MiB run buffer and
// the rows (27 bytes a forum) pass the 512 KiB from which they take huge pages; five-digit
// numbers.
DoorPlan threshold_door() {
    DoorPlan door;
    door.networks = {"Local", "Fido", "Rime"};
    door.forums = numbered_forums(19500, 0);
    for (std::size_t k = 0; k < door.forums.size(); ++k)
        door.forums[k].network = static_cast<std::uint8_t>(k % 3);
    return door;
}

// Boards of the largest sizes to replay, and one just past the thresholds to fuzz from.
int write_large_corpus(const std::string& root) {
    const char* targets[] = {"door", "menu", "check", "list", "board_report", "run"};
    for (const char* part : {"", "/replay", "/seed"}) {
        mkdir((root + part).c_str(), 0777);
        if (*part == '\0') continue;
        for (const char* target : targets) mkdir((root + part + "/" + target).c_str(), 0777);
    }
    const std::string configuration =
        "one\ntwo\nMy Board\nVPDAT.CNF\nFORUM.DAT\nFORUMS\nHEADER\nBoxed\n0F09070E0B0F0C0A\n";
    const std::string compact =
        "one\ntwo\nMy Board\nVPDAT.CNF\nFORUM.DAT\nFORUMS\nHEADER\nCompact\n0F09070E0B0F0C0A\n";
    // A header longer than the run buffer (1 MiB), so that it takes a second read.
    std::string header;
    while (header.size() < (std::size_t{1} << 20) + 4096)
        header += "\x1B[1;33mWelcome to the board\r\n\xC9\xCD\xBB\r\n";
    header += "@MORE\r\n";
    const auto write_board = [&](const std::string& folder, const std::string& name,
                                 const DoorPlan& door, bool short_header) {
        const std::string files = two_parts(build_door_config(door), build_forum_file(door));
        write_seed(folder + "/door/" + name, "", files);
        write_seed(folder + "/menu/" + name, "",
                   two_parts(two_parts(configuration, header), files));
        // check reads the header whole, not through the run buffer: a short one will do.
        write_seed(folder + "/check/" + name, "",
                   two_parts(two_parts(compact, short_header ? "Hi\r\n@MORE\r\n" : header), files));
        write_seed(folder + "/list/" + name, "", two_parts(configuration, files));
        write_seed(folder + "/board_report/" + name, "", two_parts(configuration, files));
        write_seed(folder + "/run/" + name, "", two_parts(two_parts(configuration, header), files));
    };
    write_board(root + "/replay", "large-1", largest_door(), false);
    write_board(root + "/replay", "large-2", wide_door(), false);
    write_board(root + "/seed", "threshold", threshold_door(), true);
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc == 3 && std::string(argv[1]) == "--large") return write_large_corpus(argv[2]);
    if (argc != 2) {
        std::fprintf(stderr, "usage: qdx_fuzz_corpus [--large] DIR\n");
        return 2;
    }
    const std::string root = argv[1];
    for (const char* sub :
         {"", "/settings", "/door", "/menu", "/convert", "/check", "/list", "/html", "/html_page",
          "/board_report", "/show", "/run", "/console_text"})
        mkdir((root + sub).c_str(), 0777);

    const std::vector<std::string> configurations = {
        sample_configuration("board"),
        "one\ntwo\nMy Board\nVPDAT.CNF\nFORUM.DAT\nFORUMS\nHEADER\nBoxed\n0102030405060708\n",
        "one\r\ntwo\r\nMy\rBoard\r\nV\r\nF\r\nM\r\n\r\ncompact\r\n0F0\x1A",
        ";" + std::string(99, '-') + "\n1\n2\n" + std::string(40, 'x') +
            "\nVP\0D\nF\nM\nH\nc\n%s%d\n"s,
        std::string(79, 'a') + "bbbbb\n;x\n\n\n\n\n\n\n\n\n",
    };
    std::vector<DoorPlan> doors;
    doors.push_back(sample_door());
    DoorPlan small;
    small.networks = {"Local", "Empty", std::string(85, 'W')};
    small.forums = {{"Sysops", 0, 'N', 0},
                    {"Lost", 7, ' ', 1},
                    {"Long name of twenty-five", 2, 'N', 2},
                    {"100% %s", 0, ' ', 0},
                    {"Line\nfeed", 2, ' ', 0}};
    small.first_table_count = 1;
    small.second_table_count = 2;
    doors.push_back(small);
    DoorPlan page;
    page.networks = {"Net"};
    page.forums = numbered_forums(55, 0);
    doors.push_back(page);
    DoorPlan none;
    none.link_count = 0;
    none.networks = {"A", "B"};
    doors.push_back(none);

    int n = 0;
    for (const std::string& configuration : configurations)
        write_seed(root + "/settings/seed-" + std::to_string(++n), "", configuration);
    n = 0;
    for (const DoorPlan& door : doors)
        write_seed(root + "/door/seed-" + std::to_string(++n), "",
                   two_parts(build_door_config(door), build_forum_file(door)));
    n = 0;
    const std::string header = "\x1B[1;33mWelcome\r\n\xC9\xCD\xBB\x1A";
    for (const std::string& configuration : configurations)
        for (const DoorPlan& door : doors)
            write_seed(root + "/menu/seed-" + std::to_string(++n), "",
                       two_parts(two_parts(configuration, header),
                                 two_parts(build_door_config(door), build_forum_file(door))));

    // ANSI art for the converter, after the byte whose low bit asks for iCE mode.
    std::string sauce = "SAUCE00" + std::string(87, ' ') + "\x01\x01\x50\0\x19\0\0\0\0\0\0\x01"s +
                        std::string(22, '\0');
    const std::vector<std::string> arts = {
        "\0\x1B[0m\x1B[2J\x1B[1;33;44mHarbour\x1B[0m \xC4 \x1B[5;31mLights\x1B[K\r\n"s,
        "\x01\x1B[44m \x1B[5m \x1B[3C\x1B[91;104m@X\tx\r\r\n" + std::string(80, '\xDB') + "\n",
        "\0\x1B[32mboat\x1B[A\x1B[;1mz\x1A"s + sauce,
        "\0Hi\r\nCOMNT"s + std::string(64, 'c') + sauce.substr(0, 104) + "\x01" + sauce.substr(105),
        // --no-pause; invisible ink, NUL, the blink bit on blanks, glyphs, joined files
        "\x02\x1B[30mink\x1B[0m\0\x1B[44m \x1B[5m \x01\x1F\r\nend\x1A"s + sauce +
            "\x1B[Ajoined\x1A" + sauce,
        "\0ring\x07\x0B\x0C"s,
        // tabs past the last stop, and on a full row
        "\0"s + std::string(75, 'a') + "\ty\r\n" + std::string(80, 'b') + "\t\tz\r\n",
    };
    n = 0;
    for (const std::string& art : arts)
        write_seed(root + "/convert/seed-" + std::to_string(++n), "", art);

    // Boards for check, whose files are all in its own folder: a clean one and ones with
    // something to find in the configuration, the door files or the header.
    const std::vector<std::string> local_configurations = {
        "one\ntwo\nMy Board\nVPDAT.CNF\nFORUM.DAT\nFORUMS\nHEADER\nBoxed\n0F09070E0B0F0C0A\n",
        "; a board\none\ntwo\nMy Board\nVPDAT.CNF\nFORUM.DAT\nFORUMS\nHEADER\nCompact\n0F09070E0B0F0C0A\n",
        "1\n2\n" + std::string(40, 'T') + "\nVPDAT.CNF\nFORUM.DAT\nHEADER\nHEADER\n Compact\n0G0\n",
        "1\r\n2\r\nTitle\r\nVPDAT.CNF\r\nNONE.DAT\r\nFORUMS\r\n\x1A\r\n",
    };
    const std::vector<std::string> headers = {
        "Welcome\r\n@MORE\r\n",
        "\x1B[1;33mArt\r\n\x1A" + sauce,
        "",
    };
    n = 0;
    for (std::size_t c = 0; c < local_configurations.size(); ++c)
        for (std::size_t d = 0; d < doors.size(); ++d)
            write_seed(
                root + "/check/seed-" + std::to_string(++n), "",
                two_parts(two_parts(local_configurations[c], headers[(c + d) % headers.size()]),
                          two_parts(build_door_config(doors[d]), build_forum_file(doors[d]))));

    n = 0;
    for (const std::string& configuration : {configurations[0], local_configurations[2]})
        for (const DoorPlan& door : doors)
            write_seed(root + "/list/seed-" + std::to_string(++n), "",
                       two_parts(configuration,
                                 two_parts(build_door_config(door), build_forum_file(door))));

    // Menu files for html and show, after the byte that chooses their options: the sample
    // board's four menus, a header's ANSI art and the host's codes at their edges.
    std::vector<std::string> menus;
    DoorData sample;
    decode_door_config(build_door_config(sample_door()), sample);
    decode_forum_file(build_forum_file(sample_door()), sample);
    const MenuSettings sample_settings = parse_settings(sample_configuration("board"));
    for (Variant variant : {Variant::plain, Variant::colour}) {
        menus.push_back(menu_text(boxed_layout(variant, sample_settings), sample));
        menus.push_back(menu_text(compact_layout(variant, sample_settings), sample));
    }
    menus.push_back(header + "\r\n@MORE\r\n@CLS@X1Fblue@X8Eblink@XF0@Xzz@X1@\r\n");
    menus.push_back(std::string(81, '\xDB') + "\rback\nlone\r\n\x1B[2J\x1B[0;5;31mred\x1B[99\x1B" +
                    "@MORE@more@CLS");
    // tabs to the next stop, past the last one, and on a full row
    menus.push_back("ab\tc\r\n" + std::string(75, 'a') + "\ty\r\n" + std::string(80, 'b') +
                    "\t\tz\r\n");
    for (const char* options : {"\x00", "\x01", "\x02", "\x03"}) {
        n = 0;
        for (const std::string& menu : menus) {
            for (const char* target : {"/html/", "/show/"}) {
                if (target[1] == 'h' && (options[0] & 2) != 0) continue;  // html takes bit 0 only
                write_seed(root + target + "seed-" + std::to_string(n + 1) + "-" +
                               std::to_string(static_cast<unsigned char>(options[0])),
                           "", std::string(1, options[0]) + menu);
            }
            ++n;
        }
    }

    // The whole page: titles to escape, refuse or keep, before one or two menus.
    const std::vector<std::string> titles = {"Harbour <Lights> & \"Friends\"",
                                             "Caf\xC3\xA9 \xE2\x95\x94", "bad \xC9 byte",
                                             "tab\there", "C1 \xC2\x85"};
    n = 0;
    for (const std::string& title : titles)
        write_seed(root + "/html_page/seed-" + std::to_string(++n), "",
                   "\x02" + two_parts(title, two_parts(menus[1], menus[4])));
    write_seed(root + "/html_page/seed-untitled", "", "\x01" + two_parts("", menus[0]));

    // The board files inspect reports on, as list reads them.
    n = 0;
    for (const std::string& configuration : {configurations[0]})
        for (const DoorPlan& door : doors)
            write_seed(root + "/board_report/seed-" + std::to_string(++n), "",
                       two_parts(configuration,
                                 two_parts(build_door_config(door), build_forum_file(door))));

    // Art saved as UTF-8, read with --utf8 (the options' third bit).
    const std::vector<std::string> utf8_arts = {
        "\x04\xEF\xBB\xBF\x1B[1;33m\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 Harbour\r\n\xE2\x96\x88"
        "\xE2\x96\x88\x1B[0m\r\n",
        "\x06"
        "caf\xC3\xA9 \xE2\x82\xAC \xC9\r\n",
    };
    n = 0;
    for (const std::string& art : utf8_arts)
        write_seed(root + "/convert/utf8-" + std::to_string(++n), "", art);

    // The menu pair replaced over what a killed run left, one step refused: the header's
    // last byte chooses the leftovers (its value mod 4), the step (its quarter mod 10,
    // 9 none) and the name it is refused on (its value / 40 mod 6); bit 7 makes a refused
    // link mean that no hard link can be made here.
    const std::string small_door = two_parts(build_door_config(doors[1]),
                                             build_forum_file(doors[1]));
    std::vector<unsigned> choices;
    for (unsigned step = 0; step < 10; ++step)
        for (unsigned kind = 0; kind < 4; ++kind)
            choices.push_back(kind + 4 * step + 40 * ((step + kind) % 6));
    for (unsigned kind = 1; kind < 4; ++kind) choices.push_back(132 + kind);  // no hard links
    for (unsigned choice : choices)
        write_seed(root + "/menu/pair-" + std::to_string(choice), "",
                   two_parts(two_parts(configurations[1],
                                       "Hi\r\n@MORE" + std::string(1, static_cast<char>(choice))),
                             small_door));

    // qdx's run on the boards check reads, whose files are all in its own folder: ready,
    // an input named as the menu, a missing door file, a cut one.
    n = 0;
    for (std::size_t c = 0; c < local_configurations.size(); ++c)
        for (std::size_t d = 0; d < doors.size(); ++d)
            write_seed(
                root + "/run/seed-" + std::to_string(++n), "",
                two_parts(two_parts(local_configurations[c], headers[(c + d) % headers.size()]),
                          two_parts(build_door_config(doors[d]), build_forum_file(doors[d]))));
    DoorPlan cut = doors[0];
    cut.forum_cut = 300;
    for (const char* menu : {"VPDAT.CNF", "FORUMS"})
        write_seed(root + "/run/" + (menu[0] == 'V' ? "input-as-menu" : "cut-forum-file"), "",
                   two_parts(two_parts("1\n2\nBoard\nVPDAT.CNF\nFORUM.DAT\n"s + menu +
                                           "\n\nCompact\n0F09070E0B0F0C0A\n",
                                       ""),
                             two_parts(build_door_config(cut), build_forum_file(cut))));

    // What the programs write to a console, after the byte of options: bit 0 the
    // sequences as text (a console that takes them), bit 1 CR LF line ends, the rest the
    // size of the pieces it is written in.
    const std::vector<std::string> console_texts = {
        "\x00\u2554\u2550\u2557\n\u2551 Quorvindelbrasko \u2551\n",
        "\x02a\nb\n\xF0\x9F\x98\x80 MEN\x9A.BBS \xC0\xAF \xED\xA0\x80 \xE2"
        "A"s,
        "\x04\x1B[0;93;44mHi\x1B[0;37;40;5m!\x1B[6m\x1B[25m\x1B[1;31mX\x1B[22mY\x1B[7m \x1B[27m"
        "\x1B[31;42m\x1B[39m\x1B[49m\x1B[m\x1B[91;104m"s,
        "\x08\x1B[H\x1B[2J\r\x1B[2K\x1B[5;10H\x1B[3C\x1B[A\x1B[2B\x1B[D\x1B[J\x1B[1K"
        "a\x1B[?25lb\x1B"
        "7c\x1B["s,
        "\x01\x1B[0;93;44mHi\r\n\u2554\x1B[2J",
        "\x0C\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97\x1B[0;1;5;7m\x1B[99;12345678901m\xE2\x95"s,
    };
    n = 0;
    for (const std::string& text : console_texts)
        write_seed(root + "/console_text/seed-" + std::to_string(++n), "", text);
    return 0;
}
