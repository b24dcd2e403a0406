#include "board/board_notes.hpp"

#include <cstdint>

#include "door/load_door.hpp"
#include "menu/cp437.hpp"
#include "menu/host_codes.hpp"
#include "menu/menu_paths.hpp"
#include "settings/read_settings.hpp"
#include "text/utf8.hpp"
#include "text/words.hpp"

namespace {

#ifdef _WIN32
constexpr bool host_drops_final_blanks = true;  // Windows drops blanks at the end of a name
#else
constexpr bool host_drops_final_blanks = false;
#endif

constexpr std::string_view utf8_mark = "\xEF\xBB\xBF";

// substr stops at the end of `bytes`, so text shorter than `start` compares unequal and needs no
// length check first.
bool starts_with(std::string_view bytes, std::string_view start) {
    return bytes.substr(0, start.size()) == start;
}

// Goes through unsigned char so that bytes from 0x80 up do not turn negative where char is signed.
// The caller makes sure that `at` is inside `bytes`.
unsigned byte_at(std::string_view bytes, std::size_t at) {
    return static_cast<unsigned char>(bytes[at]);
}

// Without a mark, UTF-16 text of Latin letters is every other byte zero.
bool zero_every_other_byte(std::string_view head) {
    // At most the first 64 bytes, 32 pairs, are looked at, and an odd last byte is left out. Fewer
    // than two pairs is too little to judge by.
    const std::size_t pairs = std::min<std::size_t>(head.size(), 64) / 2;
    if (pairs < 2) return false;
    bool low = true;   // the second byte of every pair is zero: little-endian
    bool high = true;  // the first is: big-endian
    for (std::size_t i = 0; i < pairs; ++i) {
        const bool first = head[2 * i] == '\0';
        const bool second = head[2 * i + 1] == '\0';
        // Each pair must have exactly one zero, on the same side throughout: "A\0B\0" keeps `low`.
        // A pair of two zeros or of two letters clears both flags, so a run of zero bytes does not
        // count as UTF-16.
        low = low && !first && second;
        high = high && first && !second;
    }
    return low || high;
}

// A path as check and qdx show it: in quotes, its odd bytes visible.
std::string quoted(std::string_view path) { return visible_path(path); }

// The name the host opens for `path`.
std::string opened_name(std::string_view path) {
    if (host_drops_final_blanks)
        while (!path.empty() && path.back() == ' ') path.remove_suffix(1);
    return quoted(path);
}

// What qdx does with the path of value line `number` (4 to 7).
std::string path_use(const MenuSettings& settings, int number) {
    const MenuPaths paths = menu_paths(settings);
    switch (number) {
    case 4: return "reads the door configuration from " + opened_name(settings.door_config_path);
    case 5: return "reads the forum file from " + opened_name(settings.forum_file_path);
    case 6:
        return "writes the plain menu to " + opened_name(paths.plain) + " and the colour menu to " +
               opened_name(paths.colour);
    default:
        // Where both menus share one header file, a single name is given instead of the same name
        // twice.
        if (paths.colour_header == paths.plain_header)
            return "copies both menus' header from " + opened_name(paths.plain_header);
        return "copies the plain menu's header from " + opened_name(paths.plain_header) +
               " and the colour menu's from " + opened_name(paths.colour_header);
    }
}

void add_blank_ended_paths(std::vector<BoardNote>& notes, const std::string& config_path,
                           const SettingsReader& reader) {
    const std::string dropped = host_drops_final_blanks
                                    ? "which DOS drops, and Windows drops only at the end of a name"
                                    : "which DOS drops and this system keeps";
    for (int number = 4; number <= 7; ++number) {
        const std::string& path = value_line_text(reader.settings, number);
        if (path.empty() || path.back() != ' ') continue;
        notes.push_back({value_line_where(config_path, reader, number),
                         "the path " + quoted(path) + " ends in a blank, " + dropped + ": qdx " +
                             path_use(reader.settings, number) + "; remove the blank",
                         number});
    }
}

// The paths of value lines 4 to 7 of the example board on Linux.
constexpr const char* linux_example[] = {"/srv/bbs/vp/VPDAT.CNF", "/srv/bbs/vp/FORUM.DAT",
                                         "/srv/bbs/text/FORUMS.BBS", "/srv/bbs/text/FORUMHDR.BBS"};

// On POSIX, a path of value lines 4 to 7 written as DOS writes it, "C:\VP\VPDAT.CNF":
// one name, backslashes and all, in the folder qdx runs in.
void add_dos_paths(std::vector<BoardNote>& notes, const std::string& config_path,
                   const SettingsReader& reader) {
    if (host_path_style != PathStyle::posix) return;
    for (int number = 4; number <= 7; ++number) {
        const std::string& path = value_line_text(reader.settings, number);
        if (!dos_path(path)) continue;
        notes.push_back({value_line_where(config_path, reader, number),
                         "the path " + quoted(path) +
                             " is a DOS path, which this system reads as one name, backslashes "
                             "and all, in the folder qdx runs in: qdx " +
                             path_use(reader.settings, number) +
                             "; write it as this system names the file, with / between the "
                             "folders, as " +
                             linux_example[number - 4] + " is written",
                         number});
    }
}

// Bytes no text holds: zero bytes and the controls that editors never write.
bool binary_byte(unsigned char byte) {
    // Tab, line feed, carriage return, Ctrl-Z and escape are let through. Escape has to be, so
    // that ANSI art can reach its own test in foreign_file.
    return byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r' && byte != ctrl_z &&
           byte != 0x1B;
}

// A line of the text that starts with the host's "@CLS" or "@MORE", as menus' lines do.
bool menu_lines(std::string_view head) {
    for (std::size_t at = 0; at < head.size(); at = head.find('\n', at) + 1) {
        const std::string_view line = head.substr(at);
        if (starts_with(line, "@CLS") || starts_with(line, "@MORE")) return true;
        // On the last line find gives npos, and npos + 1 wraps to 0: without this break the loop
        // would start again at the first line and never end.
        if (head.find('\n', at) == std::string_view::npos) break;
    }
    return false;
}

// Forum records: a run of 213 bytes each, each starting with a name that a zero byte ends
// before any line feed.
bool forum_records(std::string_view head, std::size_t size) {
    // The whole file must be an exact number of records, such as 426 bytes for two. A size of 0,
    // which configuration_notes passes when the size is unknown, is refused here.
    if (size == 0 || size % forum_record_size != 0) return false;
    // `head` may end inside a record, so just the records that lie wholly in it are checked.
    for (std::size_t at = 0; at + forum_record_size <= head.size(); at += forum_record_size) {
        const std::string_view record = head.substr(at, forum_record_size);
        const std::size_t zero = record.find('\0');
        if (zero == std::string_view::npos ||
            record.substr(0, zero).find('\n') != std::string_view::npos)
            return false;
    }
    // With less than one whole record in `head` the loop has checked nothing, and that must not
    // pass as a match.
    return head.size() >= forum_record_size;
}

// The length of the UTF-8 character of more than one byte at `at`, its code point in
// `point`; 0 where the bytes start none (a plain byte, a stray or cut-off sequence).
std::size_t utf8_character(std::string_view bytes, std::size_t at, unsigned& point) {
    const std::size_t length = utf8_length(static_cast<unsigned char>(bytes[at]));
    if (length == 0 || at + length > bytes.size() || !utf8_so_far(bytes.substr(at, length)))
        return 0;
    point = static_cast<unsigned>(utf8_decode(bytes.substr(at, length)));
    return length;
}

// The first character from `low` to `high` in `bytes` when every byte from 0x80 is part of
// a character of more than one byte, as in UTF-8 text; not found for plain ASCII, for
// CP437 bytes, or where no character is in the range.
Utf8Character first_utf8_character(std::string_view bytes, unsigned low, unsigned high) {
    Utf8Character first;
    for (std::size_t at = 0; at < bytes.size();) {
        if (byte_at(bytes, at) < 0x80) {
            ++at;
            continue;
        }
        unsigned point = 0;
        const std::size_t length = utf8_character(bytes, at, point);
        if (length == 0) return {};
        if (!first.found && point >= low && point <= high)
            first = {true, at, bytes.substr(at, length)};
        at += length;
    }
    return first;
}

// Any character of more than one byte, as in UTF-8 text.
Utf8Character utf8_text(std::string_view bytes) {
    return first_utf8_character(bytes, 0x80, 0x10FFFF);
}

// How a file in UTF-8 is made CP437, said after what callers see.
constexpr const char* save_as_cp437 =
    "save it as CP437: in a DOS editor (EDIT), or with iconv -f UTF-8 -t CP437";

std::string records(std::size_t count, std::size_t size) {
    return counted(count, "record") + " of " + std::to_string(size) + " bytes";
}

}  // namespace

// The marks are tested before the zero bytes are counted, so a marked file is settled by its first
// two or three bytes.
TextEncoding text_encoding(std::string_view head) {
    if (starts_with(head, utf8_mark)) return TextEncoding::utf8_bom;
    if (starts_with(head, "\xFF\xFE") || starts_with(head, "\xFE\xFF") ||
        zero_every_other_byte(head))
        return TextEncoding::utf16;
    return TextEncoding::plain;
}

// Names what the file looks like, or gives an empty string when nothing foreign shows. `head` is
// the start of the file and `size` its full size, 0 if unknown, which turns off both door file
// tests. The order matters: door files also hold zero bytes, so they are tried before the general
// test for binary data.
std::string foreign_file(std::string_view head, std::size_t size) {
    std::size_t binary = 0;
    std::size_t drawing = 0;
    for (char c : head) {
        const auto byte = static_cast<unsigned char>(c);
        if (binary_byte(byte)) ++binary;
        // Code page 437 has its shades, box lines and blocks at 0xB0 to 0xDF.
        if (byte >= 0xB0 && byte <= 0xDF) ++drawing;
    }
    if (forum_records(head, size))
        return "it looks like the door's FORUM.DAT: " +
               records(size / forum_record_size, forum_record_size);
    // The door's header holds no line feed, and its counts fit the file's size.
    if (size > 0 && head.size() >= door_header_size &&
        head.substr(0, door_header_size).find('\n') == std::string_view::npos &&
        door_config_size(head) <= size)
        return "it looks like the door's VPDAT.CNF: its header names " +
               counted(std::max(1u, unsigned{byte_at(head, 4) | byte_at(head, 5) << 8}) - 1,
                       "forum") +
               " in " + counted(byte_at(head, 6), "network");
    // Takes at least four such bytes and at least one in eight: 4 are enough in 32 bytes, but 512
    // bytes need 64. A few stray control bytes thus do not make a text binary.
    if (binary >= 4 && binary * 8 >= head.size()) {
        // Asked only once the bytes have proved binary, so a text that happens to begin with "MZ"
        // is not called a program.
        if (starts_with(head, "MZ")) return "it looks like a DOS or Windows program";
        // The literal is split because E is a hex digit and would otherwise be read as part of the
        // \x7F escape.
        if (starts_with(head, "\x7F"
                              "ELF"))
            return "it looks like a program";
        return "it holds binary data (" + std::to_string(binary) +
               " zero or control bytes in its first " + std::to_string(head.size()) + ")";
    }
    if (head.find("\x1B[") != std::string_view::npos)
        return "it looks like ANSI art: it holds a terminal's control sequences";
    if (menu_lines(head))
        return "it looks like a menu or a header: its lines start with the host's codes";
    // Fewer than eight may be just some accented or special characters in a title or path.
    if (drawing >= 8) return "it looks like a menu or a header: it is drawn with box characters";
    return {};
}

std::vector<BoardNote> configuration_notes(const std::string& config_path,
                                           const SettingsReader& reader) {
    std::vector<BoardNote> notes;
    const std::string_view head = reader.head;
    const TextEncoding encoding = text_encoding(head);
    if (encoding == TextEncoding::utf16) {
        notes.push_back({config_path,
                         "saved as UTF-16 (\"Unicode\"), two bytes a character, where qdx reads "
                         "one: no value line holds what was written; save it as plain text",
                         0, true});
        return notes;
    }
    const std::size_t size =
        reader.sized && reader.size >= head.size() ? static_cast<std::size_t>(reader.size) : 0;
    if (const std::string looks = foreign_file(head, size); !looks.empty()) {
        notes.push_back({config_path, "this is not a configuration text; " + looks, 0, true});
        return notes;
    }
    if (encoding == TextEncoding::utf8_bom) {
        // The mark keeps a comment on the first line from being one.
        const bool comment = head.size() > utf8_mark.size() && head[utf8_mark.size()] == ';';
        notes.push_back(
            {config_path + ":1",
             std::string("saved with a byte order mark (the bytes EF BB BF): ") +
                 (comment ? "qdx reads the comment on line 1 as value line 1, so every value "
                            "moves down a line"
                          : "qdx reads them as the start of value line 1") +
                 "; save it as plain text"});
    }
    if (const Utf8Character title = utf8_text(reader.settings.title); title.found)
        notes.push_back({value_line_where(config_path, reader, 3),
                         "the title \"" + reader.settings.title +
                             "\" is UTF-8 text, as today's editors save it: callers see " +
                             visible(reader.settings.title) + "; " + save_as_cp437,
                         3});
    add_blank_ended_paths(notes, config_path, reader);
    add_dos_paths(notes, config_path, reader);
    return notes;
}

std::vector<BoardNote> door_notes(const Board& board) {
    std::vector<BoardNote> notes;
    const DoorData& door = board.door;
    const std::size_t forums = forum_count(door);
    const std::uint64_t expected = std::uint64_t{forums} * forum_record_size;
    if (!door.forum_file_sized || forums == 0 || door.forum_file_size == expected) return notes;
    std::string text = "the file holds " + std::to_string(door.forum_file_size) +
                       " bytes, and the " + counted(forums, "forum") + " of VPDAT.CNF take " +
                       std::to_string(expected) + " (" + std::to_string(forum_record_size) +
                       " bytes each); it may come from another version of the door";
    if (door.forum_file_size % forums == 0)
        text += ", whose records are " + std::to_string(door.forum_file_size / forums) + " bytes";
    text += "; qdx reads the first " + std::to_string(expected);
    notes.push_back({board.settings.forum_file_path, text});
    return notes;
}

Utf8Character utf8_drawing(std::string_view bytes) {
    // Box drawing, block elements and the shapes beside them: what art is drawn with.
    return first_utf8_character(bytes, 0x2500, 0x25A0);
}

std::size_t header_rows(std::string_view bytes) {
    constexpr std::size_t columns = 80;
    std::size_t rows = 0;    // rows above the cursor's
    std::size_t column = 0;  // the cursor's; `columns` once a row is full
    for (std::size_t at = 0; at < bytes.size();) {
        const HostCode code = read_host_code(bytes, at);
        at += code.length;
        switch (code.kind) {
        case HostCodeKind::more:
            return rows + (column == columns ? 2 : 1);  // a full row's prompt wraps
        case HostCodeKind::clear: rows = column = 0; break;
        case HostCodeKind::line_end:
            ++rows;
            column = 0;
            break;
        case HostCodeKind::carriage_return: column = 0; break;
        case HostCodeKind::character:
            if (column == columns) {  // the full row wraps at the next character
                ++rows;
                column = 0;
            }
            ++column;
            break;
        case HostCodeKind::escape:
        case HostCodeKind::colour: break;
        }
    }
    return rows + 1;
}

std::string tall_header_text(std::size_t rows) {
    if (rows <= caller_screen_rows) return {};
    const std::size_t gone = rows - caller_screen_rows;
    return "the header takes " + std::to_string(rows) +
           " rows with its pause's prompt, and a caller's screen shows " +
           std::to_string(caller_screen_rows) +
           (gone == 1 ? std::string(": its first row scrolls away before a caller can read it")
                      : ": its first " + std::to_string(gone) +
                            " rows scroll away before a caller can read them") +
           "; make it shorter (its row " + std::to_string(caller_screen_rows) +
           " ended without a line end takes the prompt), or put an @MORE in it";
}

std::vector<BoardNote> header_notes(const std::string& path, std::string_view bytes) {
    std::vector<BoardNote> notes;
    const TextEncoding encoding = text_encoding(bytes);
    if (encoding == TextEncoding::utf16) {
        notes.push_back({path,
                         "the header is saved as UTF-16 (\"Unicode\"), two bytes a character, "
                         "where callers' terminals and the host read one: callers see a zero "
                         "byte beside every character, and the host finds none of its codes; "
                         "save it as CP437",
                         7, true});
        return notes;
    }
    if (encoding == TextEncoding::utf8_bom)
        notes.push_back({path,
                         "the header starts with a byte order mark (the bytes EF BB BF): callers "
                         "see " +
                             visible(utf8_mark) + " before it; save it as CP437, without the mark",
                         7});
    const std::string_view text = encoding == TextEncoding::utf8_bom ? bytes.substr(3) : bytes;
    const std::size_t skipped = bytes.size() - text.size();
    if (const Utf8Character drawing = utf8_drawing(text); drawing.found) {
        notes.push_back({path,
                         "the header's bytes read as UTF-8 text of box and block characters (\"" +
                             std::string(drawing.character) + "\" at offset " +
                             std::to_string(drawing.offset + skipped) +
                             "): callers see each as the CP437 characters " +
                             visible(drawing.character) +
                             "; save it as CP437, or make it with qdxtool convert --utf8",
                         7});
    } else if (const Utf8Character found = utf8_text(text); found.found) {
        notes.push_back({path,
                         "the header's bytes read as UTF-8 text (\"" +
                             std::string(found.character) + "\" at offset " +
                             std::to_string(found.offset + skipped) +
                             "): callers see each such character as the CP437 characters of its "
                             "bytes (" +
                             visible(found.character) + "); " + save_as_cp437,
                         7});
    }
    if (const std::string tall = tall_header_text(header_rows(bytes)); !tall.empty())
        notes.push_back({path, tall, 7});
    return notes;
}
