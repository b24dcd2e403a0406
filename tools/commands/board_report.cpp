/*
 * Loads the board named by the command's first operand and prints what was found: its settings,
 * the counts in its door configuration, its networks with their page counts, and the forums no
 * network lists. Loading happens once, up front, and the report is then printed in stages. Before
 * each stage the kind of load error decides whether the data for it can be shown. A failure
 * therefore leaves the earlier stages on out, puts the reason on err and returns file_failed.
 */
#include "tools/commands/board_report.hpp"

#include <cstdio>

#include "board/load_board.hpp"
#include "door/load_door.hpp"
#include "menu/cp437.hpp"
#include "menu/frame.hpp"
#include "menu/layout.hpp"
#include "menu/menu_paths.hpp"
#include "tools/input.hpp"
#include "tools/messages.hpp"
#include "tools/status.hpp"
#include "tools/text/columns.hpp"

namespace {

// The length is that of the bytes as stored, not of the text visible makes of them.
std::string quoted_with_length(std::string_view bytes) {
    return visible(bytes) + " (" + std::to_string(bytes.size()) + " bytes)";
}

std::string path_with_length(std::string_view path) {
    return visible_path(path) + " (" + std::to_string(path.size()) + " bytes)";
}

void setting(std::ostream& out, const char* label, const std::string& value) {
    // Values line up 24 columns after the label starts, as do the labels padded by hand in
    // run_inspect. A label longer than 24 would wrap the unsigned subtraction and ask for an
    // enormous string; the longest here is 22.
    out << "  " << label << std::string(24 - std::char_traits<char>::length(label), ' ') << value
        << '\n';
}

void report_settings(std::ostream& out, const MenuSettings& settings) {
    // The two rows without a number in their label come from these paths; the others come straight
    // from the settings.
    const MenuPaths paths = menu_paths(settings);
    setting(out, "title (3)", quoted_with_length(settings.title));
    setting(out, "door configuration (4)", path_with_length(settings.door_config_path));
    setting(out, "forum file (5)", path_with_length(settings.forum_file_path));
    setting(out, "plain menu (6)", path_with_length(settings.menu_path));
    setting(out, "colour menu", visible_path(paths.colour));
    setting(out, "header file (7)",
            settings.header_path.empty() ? std::string("none")
                                         : path_with_length(settings.header_path));
    setting(out, "colour menu header",
            paths.colour_header.empty() ? std::string("none") : visible_path(paths.colour_header));
    setting(out, "layout (8)", settings.compact_layout ? "compact" : "boxed");
    std::string slots;
    // Slots count from 1, and adding to '0' gives the right character only while they stay a
    // single digit.
    for (int slot = 1; slot <= 8; ++slot) {
        if (slot > 1) slots += ' ';
        slots += 'C';
        slots += static_cast<char>('0' + slot);
        slots += '=';
        slots += visible(colour(settings, slot));
    }
    setting(out, "colours (9)", slots);
}

}  // namespace

int run_inspect(const CommandLine& line, std::ostream& out, std::ostream& err) {
    // Read without a check, so the command's table row has to demand at least one operand.
    const std::string& config_path = line.operands[0];
    Board board;
    BoardError error;
    note_working_on("inspect", config_path);
    const bool loaded = load_board(config_path, board, error);
    // The report goes as far as the board could be read, then says where it stopped.
    auto failed = [&err, &error] {
        err << message_start("inspect") << board_error_text(error) << "\n";
        return tool_status::file_failed;
    };
    // The three checks on loaded must stay in this order, each before the first use of what it
    // guards: settings need the configuration, door data needs the door configuration, and the
    // last stops on any failure left, so forum records are reported only after a full load.
    if (!loaded && error.file == BoardFile::configuration) return failed();
    const MenuSettings& settings = board.settings;
    out << "Configuration " << visible_path(config_path) << "\n";
    report_settings(out, settings);

    if (!loaded && error.file == BoardFile::door_config) return failed();
    const DoorData& door = board.door;
    // int{} makes a count kept in a character-sized type print as a number rather than as a
    // character.
    out << "\nDoor configuration " << visible_path(settings.door_config_path) << "\n"
        << "  first table             " << int{door.first_table_count} << " records of "
        << skipped_record_size << " bytes\n"
        << "  second table            " << int{door.second_table_count} << " records of "
        << skipped_record_size << " bytes\n"
        << "  link entries            " << door.link_count << ", so " << forum_count(door)
        << " forums\n"
        << "  networks                " << int{door.network_count} << "\n";

    if (!loaded) return failed();
    out << "  forum file              " << visible_path(settings.forum_file_path) << ", "
        << forum_count(door) << " records read\n";

    // The page size, and so the page counts below, are those of the plain menu's layout.
    const Layout layout = menu_layout(settings.compact_layout, Variant::plain, settings);
    out << "\nNetworks (pages of " << layout.entries_per_page << " forums)\n"
        << "  index  forums  pages  name\n";
    // The index is printed from 0, as the networks are stored, so it can be compared with the
    // network column of the unlisted forums. The column widths 5, 6 and 5 are the lengths of the
    // headings above.
    for (std::size_t j = 0; j < door.network_count; ++j) {
        const std::size_t forums = network_forums(door, j).size();
        const std::size_t pages = page_count(layout, forums);
        out << "  " << right(j, 5) << "  " << right(forums, 6) << "  " << right(pages, 5) << "  "
            << visible(door.networks[j].name) << "\n";
    }

    std::string unlisted;
    const std::size_t unlisted_count = unlisted_forums(door).size();
    for (const ForumRecord& forum : unlisted_forums(door)) {
        const std::size_t number = forum_number(forum);
        // The forum's number serves as its index into door.links, so each unlisted forum must have
        // a link entry at that position. The network shown is the index from that entry, since
        // there is no network to name.
        unlisted += "  " + right(number, 6) + "  " + right(door.links[number].network, 7) + "  " +
                    visible(forum_name(door, forum)) + "\n";
    }
    if (unlisted_count == 0) {
        out << "\nEvery forum is listed.\n";
    } else {
        out << "\nForums no menu lists, their network index being out of range (" << unlisted_count
            << ")\n"
            << "  number  network  name\n"
            << unlisted;
    }
    // Unlisted forums are reported but do not count as a failure.
    return tool_status::done;
}
