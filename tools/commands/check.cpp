#include "tools/commands/check.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "board/board_notes.hpp"
#include "board/load_board.hpp"
#include "menu/cp437.hpp"
#include "menu/frame.hpp"
#include "menu/host_codes.hpp"
#include "menu/layout.hpp"
#include "menu/menu_paths.hpp"
#include "platform/console.hpp"
#include "platform/files.hpp"
#include "replace/replacement.hpp"
#include "settings/read_settings.hpp"
#include "text/words.hpp"
#include "tools/art/sauce.hpp"
#include "tools/input.hpp"
#include "tools/messages.hpp"
#include "tools/status.hpp"
#include "tools/text/screen.hpp"

namespace {

struct Check {
    std::string config_path;
    SettingsReader reader;
    Board board;       // the door's files as qdx reads them
    BoardError error;  // why they cannot be, when they cannot
    bool loaded = false;
    std::string found;  // the findings so far, one a line
    int count = 0;
    std::vector<BoardNote> notes;  // what the configuration brings beyond what qdx reads
    bool folder_said = false;      // the folder relative paths are read from, said once
};

// After the reason a relative path is missing, the folder it was looked for in, the first
// time only.
std::string folder_once(Check& check, const std::string& path) {
    if (check.folder_said) return {};
    const std::string folder = missing_relative_folder(path);
    check.folder_said = !folder.empty();
    return folder.empty() ? folder : relative_folder_text(folder);
}

// After the reason a header is missing, the file beside it whose name differs only in
// letter case, if there is one.
std::string other_case_once(const std::string& path, const HostError& error) {
    if (error.fault != HostFault::missing) return {};
    const std::string other = other_case_file(path);
    return other.empty() ? other : other_case_text(other);
}

// Why the door's file failed, its folder said only the first time.
std::string failure_once(Check& check) {
    BoardError error = check.error;
    if (check.folder_said) error.folder.clear();
    check.folder_said = check.folder_said || !error.folder.empty();
    return board_failure_text(error);
}

void add(Check& check, const std::string& where, const std::string& what) {
    check.found += where + ": " + what + "\n";
    ++check.count;
}

const ValueLineSource* source_of(const Check& check, int number) {
    std::size_t index = static_cast<std::size_t>(number - 1);
    return index < check.reader.sources.size() ? &check.reader.sources[index] : nullptr;
}

// "QDX.CFG:7" for value line 7, or just "QDX.CFG" when the file has no such line.
std::string where(const Check& check, int number) {
    return value_line_where(check.config_path, check.reader, number);
}

// The value line as the operator wrote it: the piece without its line feed.
std::string_view written(const ValueLineSource& source) {
    std::string_view bytes = source.bytes;
    if (!bytes.empty() && bytes.back() == '\n') bytes.remove_suffix(1);
    return bytes;
}

// Whether the text ended with this piece: the file or a Ctrl-Z ended it, or reading
// stopped after value line 9.
bool ends_text(const Check& check, int number) {
    const ValueLineSource& source = *source_of(check, number);
    return static_cast<std::size_t>(number) == check.reader.sources.size() &&
           check.reader.line == source.line &&
           check.reader.column == source.column + source.bytes.size();
}

// Cuts at 79 bytes, zero bytes and a missing last line feed: how the line's pieces
// became values other than the line.
void check_cutting(Check& check, int number) {
    const ValueLineSource& source = *source_of(check, number);
    if (source.column > 0)
        add(check, where(check, number),
            "the line is longer than " + std::to_string(longest_line) +
                " bytes; qdx cuts it after " + std::to_string(source.column) +
                " and reads the rest as value line " + std::to_string(number));
    if (number < 3 || number > 7) return;  // 1 and 2 are unused; 8 and 9 take their first bytes
    const std::string_view text = written(source);
    const bool line_feed = source.bytes.back() == '\n';
    const ValueLineSource* next = source_of(check, number + 1);
    const bool continued = next != nullptr && next->line == source.line;
    const std::string_view value = value_line_text(check.reader.settings, number);
    const std::string kept = number == 3 ? visible(value) : visible_path(value);  // 4 to 7: paths
    if (auto zero = text.find('\0'); zero != std::string_view::npos) {
        add(check, where(check, number),
            "a zero byte after " + std::to_string(zero) + " bytes ends the value; qdx keeps " +
                kept);
    } else if (!line_feed && ends_text(check, number)) {
        if (number != 3 || text.size() <= title_limit)
            add(check, where(check, number),
                "the text ends without a line feed; qdx drops the line's last byte and keeps " +
                    kept);
    } else if (!line_feed && !continued) {
        add(check, where(check, number),
            "the line is longer than " + std::to_string(longest_line) +
                " bytes; qdx cuts it after " + std::to_string(source.column + source.bytes.size()) +
                " and skips the rest as a comment");
    }
}

void check_title(Check& check) {
    const ValueLineSource* source = source_of(check, 3);
    if (source == nullptr) return;
    std::string_view text = written(*source);
    text = text.substr(0, text.find('\0'));
    if (text.size() <= title_limit) return;
    const bool cut = source->bytes.back() != '\n' && !ends_text(check, 3);
    add(check, where(check, 3),
        (cut ? std::string("the title is longer than ") + std::to_string(longest_line)
             : "the title is " + std::to_string(text.size())) +
            " bytes; menus show its first " + std::to_string(title_limit));
}

void check_layout(Check& check) {
    const ValueLineSource* source = source_of(check, 8);
    if (source == nullptr) return;
    std::string_view text = written(*source);
    std::size_t first = text.find_first_not_of(" \t");
    if (first == 0 || first == std::string_view::npos) return;
    if (text[first] == 'C' || text[first] == 'c')
        add(check, where(check, 8),
            "the layout starts with a blank, so qdx chooses the boxed layout; only a line "
            "starting with C chooses the compact one");
}

// The notes the board module finds on value line `number` (0: the file as a whole).
void add_notes(Check& check, int number) {
    for (const BoardNote& note : check.notes)
        if (note.value_line == number) add(check, note.where, note.text);
}

void check_door_config(Check& check) {
    if (check.loaded || check.error.file != BoardFile::door_config) return;
    if (check.error.path.empty()) {
        add(check, where(check, 4), empty_path_text(BoardFile::door_config));
        return;
    }
    add(check, where(check, 4),
        "cannot read the door configuration " + visible_path(check.error.path) + ": " +
            failure_once(check));
}

// The forum file, and the forums that no menu lists.
void check_forum_file(Check& check) {
    const MenuSettings& settings = check.reader.settings;
    if (!check.loaded && check.error.file == BoardFile::door_config) {
        // Its records cannot be counted, but whether it can be opened at all can be told,
        // without waiting for the writer of a pipe.
        if (settings.forum_file_path.empty()) {
            add(check, where(check, 5), empty_path_text(BoardFile::forum_file));
            return;
        }
        InputFile file;
        const HostError error = open_regular(settings.forum_file_path, file);
        if (error && error.fault != HostFault::not_regular)
            add(check, where(check, 5),
                "cannot read the forum file " + visible_path(settings.forum_file_path) + ": " +
                    host_words(error) + folder_once(check, settings.forum_file_path));
        return;
    }
    if (!check.loaded && check.error.path.empty()) {
        add(check, where(check, 5), empty_path_text(BoardFile::forum_file));
        return;
    }
    if (!check.loaded) {
        add(check, where(check, 5),
            "cannot read the forum file " + visible_path(check.error.path) + ": " +
                failure_once(check));
        return;
    }
    const DoorData& door = check.board.door;
    if (unlisted_forums(door).empty()) return;
    const std::string networks = door.network_count == 0 ? std::string("the door has none")
                                 : door.network_count == 1
                                     ? std::string("the door has network 0 only")
                                     : "the door has networks 0 to " +
                                           std::to_string(door.network_count - 1);
    for (const ForumRecord& forum : unlisted_forums(door)) {
        const std::size_t k = forum_number(forum);
        add(check, settings.door_config_path,
            "forum " + std::to_string(k) + " " + visible(forum_name(door, forum)) +
                " is on network " + std::to_string(door.links[k].network) +
                ", which does not exist (" + networks + "); no menu lists it");
    }
}

struct NamedFile {
    const char* name;
    std::string path;
};

void check_menus(Check& check, const std::vector<NamedFile>& inputs) {
    const MenuPaths paths = menu_paths(check.reader.settings);
    const NamedFile menus[] = {{"the plain menu", paths.plain}, {"the colour menu", paths.colour}};
    if (same_replaced_file(menus[0].path, menus[1].path)) {
        add(check, where(check, 6),
            "the plain menu " + visible_path(menus[0].path) + " and the colour menu " +
                visible_path(menus[1].path) +
                " are one file; qdx refuses them and writes neither menu");
        return;
    }
    for (const NamedFile& menu : menus) {
        const NamedFile* input = nullptr;
        for (const NamedFile& candidate : inputs)
            if (input == nullptr && same_file(menu.path, candidate.path)) input = &candidate;
        if (input != nullptr) {
            add(check, where(check, 6),
                std::string(menu.name) + " " + visible_path(menu.path) + " is " + input->name +
                    "; qdx refuses it and writes neither menu");
        } else if (const std::string refusal = replace_refusal(menu.path); !refusal.empty()) {
            add(check, where(check, 6),
                std::string("cannot write ") + menu.name + " " + visible_path(menu.path) + ": " +
                    refusal);
        }
        for (const std::string& left : foreign_leftovers(menu.path))
            add(check, left,
                "another user's file, named like what a run of qdx leaves beside " +
                    std::string(menu.name) +
                    ", in a folder everyone may write; qdx leaves it as it is");
    }
}

// What a header holds after its text: a Ctrl-Z, the end of a DOS text, and the SAUCE
// record that drawing programs add after one. qdx copies the header whole.
void check_header_bytes(Check& check, const std::string& path, const std::string& bytes) {
    const Sauce sauce = read_sauce(bytes);
    if (sauce.art_end == bytes.size()) return;
    const bool ended = bytes[sauce.art_end] == ctrl_z;
    const std::string what = !sauce.found ? "a Ctrl-Z"
                             : ended      ? "a Ctrl-Z and a SAUCE record"
                                          : "a SAUCE record";
    add(check, path,
        what + " after " + std::to_string(sauce.art_end) + " bytes; qdx copies " +
            (sauce.found ? (ended ? "them" : "it") : "it and all that follows") +
            " into the middle of the menu; end the header there (qdxtool convert's headers do)");
}

// Whether a caller sees the header: the first page's heading starts with "@CLS", so
// whatever the header draws after its last "@MORE" is cleared away unread. Blanks, line
// ends and codes that draw nothing may follow the pause; what follows a Ctrl-Z is
// another finding's.
void check_header_pause(Check& check, const std::string& path, std::string_view bytes) {
    const std::string_view text = bytes.substr(0, read_sauce(bytes).art_end);
    bool unseen = false;  // something is drawn that no pause has shown yet
    for (std::size_t at = 0; at < text.size();) {
        const HostCode code = read_host_code(text, at);
        if (code.kind == HostCodeKind::more) unseen = false;
        else if (code.kind == HostCodeKind::character && text[at] != ' ' && text[at] != '\t')
            unseen = true;
        at += code.length;
    }
    if (unseen)
        add(check, path,
            "the first page clears the screen before a caller can read the header; end it with "
            "@MORE");
}

// A row of the header that a character fills to the 80th column, followed by a line end
// or a CR: the DOS console and the BBS terminals that follow it have moved the cursor to
// the next row as the row filled, so they show a blank row there that xterm and its kin do
// not. Each is named by the line it ends. After an ANSI sequence, which may move the
// cursor, rows are counted again from the next line end.
void check_header_full_rows(Check& check, const std::string& path, std::string_view bytes) {
    const std::string_view text = bytes.substr(0, read_sauce(bytes).art_end);
    std::size_t line = 1;
    std::size_t column = 0;
    bool counted = true;  // the column is known
    for (std::size_t at = 0; at < text.size();) {
        const HostCode code = read_host_code(text, at);
        const bool ends_row = code.kind == HostCodeKind::line_end ||
                              code.kind == HostCodeKind::carriage_return;
        if (ends_row && counted && column == screen_columns)
            add(check, path + ":" + std::to_string(line),
                std::string("a full 80-column row is followed by ") +
                    (code.kind == HostCodeKind::line_end ? "a line end" : "a carriage return") +
                    "; terminals differ on it: the DOS console and the BBS terminals like it "
                    "show a blank row after it, xterm and its kin do not (qdxtool convert "
                    "writes headers that draw alike on both)");
        switch (code.kind) {
        case HostCodeKind::line_end:
            ++line;
            column = 0;
            counted = true;
            break;
        case HostCodeKind::carriage_return: column = 0; break;
        case HostCodeKind::escape: counted = false; break;
        case HostCodeKind::clear: column = 0; break;
        case HostCodeKind::character:
            if (text[at] == '\t') {
                column = tab_stop(column);
            } else if (text[at] != '\a') {
                if (column == screen_columns) column = 0;  // wrapped to the next row
                ++column;
            }
            break;
        case HostCodeKind::colour:
        case HostCodeKind::more: break;
        }
        at += code.length;
    }
}

// How a header was saved, as the board module finds it; false for one saved as UTF-16,
// whose bytes say nothing more worth hearing.
bool check_header_encoding(Check& check, const std::string& path, std::string_view bytes) {
    bool whole = false;
    for (const BoardNote& note : header_notes(path, bytes.substr(0, read_sauce(bytes).art_end))) {
        add(check, note.where, note.text);
        whole = whole || note.whole_file;
    }
    return !whole;
}

void check_headers(Check& check) {
    const MenuSettings& settings = check.reader.settings;
    if (settings.header_path.empty()) return;
    const MenuPaths paths = menu_paths(settings);
    std::vector<NamedFile> headers;
    if (paths.colour_header == paths.plain_header) {
        headers.push_back({"both menus", paths.plain_header});
    } else {
        headers.push_back({"the plain menu", paths.plain_header});
        headers.push_back({"the colour menu", paths.colour_header});
    }
    for (const NamedFile& header : headers) {
        // Read as qdx opens it: regular files only, never waiting on a pipe.
        std::string bytes;
        const HostError error = read_regular_file(header.path, input_limit, bytes);
        const bool own = headers.size() == 1 || header.path == settings.header_path;
        const std::string named = (own ? "the header " : "the colour menu's header ") +
                                  visible_path(header.path);
        switch (error.fault) {
        case HostFault::none:
            if (!check_header_encoding(check, header.path, bytes)) break;
            check_header_bytes(check, header.path, bytes);
            check_header_pause(check, header.path, bytes);
            check_header_full_rows(check, header.path, bytes);
            break;
        case HostFault::not_regular:
            add(check, where(check, 7),
                named + " is " + read_failure(error) + "; qdx leaves it out");
            break;
        case HostFault::too_big:
            add(check, where(check, 7),
                named + " is " + read_failure(error) + "; qdx copies it whole into " + header.name);
            break;
        default:
            add(check, where(check, 7),
                "cannot read " + named + ": " + host_words(error) +
                    other_case_once(header.path, error) +
                    (error.fault == HostFault::missing ? folder_once(check, header.path) : "") +
                    "; " + header.name + (headers.size() == 1 ? " go" : " goes") + " without one");
            break;
        }
    }
}

// The host's codes in a text the menus copy: the host acts on them there, which may be
// what the operator meant, so the menus keep them and this only names them.
void check_codes_in(Check& check, const std::string& where, const std::string& what,
                    std::string_view text) {
    std::vector<std::string> codes;
    for (std::size_t at = 0; at < text.size();) {
        const HostCode code = read_host_code(text, at);
        if (code.kind == HostCodeKind::colour || code.kind == HostCodeKind::clear ||
            code.kind == HostCodeKind::more)
            codes.push_back(visible(text.substr(at, code.length)));
        at += code.length;
    }
    if (codes.empty()) return;
    std::string named = codes[0];
    for (std::size_t i = 1; i < codes.size(); ++i)
        named += (i + 1 == codes.size() ? " and " : ", ") + codes[i];
    const bool one = codes.size() == 1;
    add(check, where,
        what + " " + visible(text) + " holds the host's " + (one ? "code " : "codes ") + named +
            "; the menus keep " + (one ? "it" : "them") + " and the host acts on " +
            (one ? "it" : "them"));
}

void check_title_codes(Check& check) {
    if (source_of(check, 3) == nullptr) return;
    const std::string& title = check.reader.settings.title;
    check_codes_in(check, where(check, 3), "the title",
                   std::string_view(title).substr(0, title_limit));
}

void check_name_codes(Check& check) {
    const DoorData& door = check.board.door;
    // The networks are read once VPDAT.CNF is, the forums' names once every record is.
    if (check.loaded || check.error.file == BoardFile::forum_file)
        for (std::size_t n = 0; n < door.networks.size(); ++n)
            check_codes_in(check, check.reader.settings.door_config_path,
                           "network " + std::to_string(n), door.networks[n].name);
    if (!check.loaded) return;
    const std::vector<std::uint32_t> places = forum_places(door);
    for (std::size_t k = 1; k < places.size(); ++k)
        check_codes_in(check, check.reader.settings.forum_file_path, "forum " + std::to_string(k),
                       forum_name(door, door.forums[places[k]]));
}

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

void check_colours(Check& check) {
    const ValueLineSource* source = source_of(check, 9);
    if (source == nullptr) return;
    const ColourSlots& colours = check.reader.settings.colours;
    // A short line is one finding, not one for each code it leaves out.
    const std::size_t length = written(*source).size();
    const std::size_t whole = std::min(length / 2, colours.pair.size());
    for (std::size_t slot = 0; slot < whole; ++slot) {
        const std::string& pair = colours.pair[slot];
        if (is_hex(pair[0]) && is_hex(pair[1])) continue;
        add(check, where(check, 9),
            "colour code C" + std::to_string(slot + 1) + " is " + visible(pair) +
                ", not two hex digits");
    }
    if (whole == colours.pair.size()) return;
    std::string missing = "the colour line is " + std::to_string(length) + " bytes, not 16; ";
    if (whole + 1 == colours.pair.size()) {
        missing += "C8 is";
    } else {
        missing += 'C';
        missing += std::to_string(whole + 1);
        missing += " to C8 are";
    }
    add(check, where(check, 9), missing + " not two hex digits");
}

void check_ending(Check& check) {
    const int read = check.reader.value_lines;
    if (read == 0) {
        add(check, check.config_path, "the file holds no value line; every value is empty");
        return;
    }
    const std::string last = std::to_string(value_line_count);
    const std::string missing = read + 1 == value_line_count
                                    ? "value line " + last + " is empty"
                                    : "value lines " + std::to_string(read + 1) + " to " + last +
                                          " are empty";
    if (check.reader.ended)
        add(check, check.config_path + ":" + std::to_string(check.reader.line),
            "a Ctrl-Z ends the text after value line " + std::to_string(read) + "; " + missing +
                "; remove the Ctrl-Z (the byte 0x1A) so that qdx reads the lines after it");
    else
        add(check, check.config_path,
            "the file ends after value line " + std::to_string(read) + "; " + missing);
}

}  // namespace

namespace {

// What the run will make of a clean board: "QDX.CFG: ready: 104 forums in 4 networks,
// boxed, 6 pages in each menu", the forums and networks as the menus list them.
std::string ready_line(const Check& check) {
    const MenuSettings& settings = check.board.settings;
    const DoorData& door = check.board.door;
    const std::size_t networks = door.network_count;
    const Layout layout = menu_layout(settings.compact_layout, Variant::plain, settings);
    std::size_t pages = 0;
    for (std::size_t j = 0; j < networks; ++j)
        pages += page_count(layout, network_forums(door, j).size());
    return check.config_path + ": ready: " + counted(listed_count(door), "forum") + " in " +
           counted(networks, "network") + ", " + (settings.compact_layout ? "compact" : "boxed") +
           ", " + counted(pages, "page") + " in each menu\n";
}

// The status of a report written to `out`, said on `err` when it cannot be written.
int finish_report(std::ostream& out, std::ostream& err, bool clean) {
    return finish_output(out, err, "check", clean ? "the report" : "the findings",
                         clean ? tool_status::done : tool_status::findings);
}

}  // namespace

int run_check(const CommandLine& line, std::ostream& out, std::ostream& err) {
    const std::string& config_path = line.operands[0];
    Check check;
    check.config_path = config_path;
    note_working_on("check", config_path);
    InputFile held;
    if (!configuration_may_be_read("check", config_path, held, err))
        return tool_status::file_failed;
    check.loaded = load_board(config_path, check.reader, check.board, check.error);
    if (!check.loaded && check.error.file == BoardFile::configuration) {
        err << message_start("check") << board_error_text(check.error) << "\n";
        return tool_status::file_failed;
    }
    check.notes = configuration_notes(config_path, check.reader);
    if (!check.notes.empty() && check.notes[0].whole_file) {
        // Read as a configuration, such a file gives a page of findings that hide the cause.
        add_notes(check, 0);
        out << check.found;
        return finish_report(out, err, false);
    }
    if (check.loaded)
        for (BoardNote& note : door_notes(check.board)) {
            note.value_line = 5;
            check.notes.push_back(std::move(note));
        }
    add_notes(check, 0);
    const MenuSettings& settings = check.reader.settings;
    std::vector<NamedFile> inputs = {
        {"the configuration file", config_path},
        {"the door configuration", settings.door_config_path},
        {"the forum file", settings.forum_file_path},
    };
    const MenuPaths paths = menu_paths(settings);
    if (!paths.plain_header.empty()) {
        inputs.push_back({"the header", paths.plain_header});
        if (paths.colour_header != paths.plain_header)
            inputs.push_back({"the colour menu's header", paths.colour_header});
    }
    for (int number = 1; number <= value_line_count; ++number) {
        if (number == check.reader.value_lines + 1) check_ending(check);
        if (source_of(check, number) != nullptr) check_cutting(check, number);
        if (number < 5) add_notes(check, number);
        switch (number) {
        case 3:
            check_title(check);
            check_title_codes(check);
            break;
        case 4: check_door_config(check); break;
        case 5:
            check_forum_file(check);
            add_notes(check, 5);
            check_name_codes(check);
            break;
        case 6:
            add_notes(check, 6);
            check_menus(check, inputs);
            break;
        case 7:
            add_notes(check, 7);
            check_headers(check);
            break;
        case 8: check_layout(check); break;
        case 9: check_colours(check); break;
        default: break;
        }
    }
    // The findings are the report; a clean board says in one line that the run is ready.
    const bool clean = check.count == 0 && check.loaded;
    out << (clean ? ready_line(check) : check.found);
    return finish_report(out, err, check.count == 0);
}
