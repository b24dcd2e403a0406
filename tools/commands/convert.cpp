// The art is played onto the screen grid as a terminal draws it: 80 columns, rows growing
// as the art goes down (there is no bottom to scroll at), a full row wrapping at the next
// character. Characters take the colour the art last chose (the pen); cursor moves, saving
// and restoring the cursor, and erasing in the line or the screen act on the grid. What
// such a screen cannot show the same on every terminal is refused with the place it stands:
// a scroll region, a mode change, erasing with a coloured background (some terminals fill
// it, some do not), and the bytes terminals act on instead of drawing them.
//
// The headers are the final picture, its rows top to bottom, drawn the same on terminals
// that move the cursor to the next row as soon as a character fills the 80th column (the
// DOS console and the BBS terminals that follow it) and on those that wait for the next
// character (xterm and its kin): a full row is never followed by a line end, which would
// show a blank row on the first kind, so the next row's first character wraps to it on
// both, however the art got there; a blank row after a full row is written as its first
// blank and a line end, which both kinds draw alike. Every other row ends with CR LF, and
// the last row is the one the cursor stands on, or the lowest drawn. Each cell's character is
// written after an "@X" code when its attribute differs from the one the colour header last set; a
// blank only when its background differs (exactly: a background of 8 blinks on black on one
// terminal and is grey on another). Cells nothing drew are blanks of the default colour, NUL is a
// blank, and in the plain header, which has no colours to hide it, text drawn black on black
// is blanks. Both headers end with the host's pause, or the first page's "@CLS" would clear
// the art away before a caller could see it.
#include "tools/commands/convert.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <system_error>
#include <utility>

#include "board/board_notes.hpp"
#include "menu/cp437.hpp"
#include "menu/host_codes.hpp"
#include "menu/menu_paths.hpp"
#include "platform/files.hpp"
#include "replace/replacement.hpp"
#include "settings/read_settings.hpp"
#include "text/utf8.hpp"
#include "text/words.hpp"
#include "tools/art/ansi_art.hpp"
#include "tools/art/sauce.hpp"
#include "tools/input.hpp"
#include "tools/messages.hpp"
#include "tools/text/screen.hpp"

namespace {

constexpr std::size_t last_column = screen_columns - 1;

// Where in the art a '@' on the screen came from, to check that the host will not read a
// code of its own where the headers hold it.
struct Origin {
    std::size_t offset;  // in the art
    std::size_t line;    // from 1
};

// The art being drawn.
struct Drawing {
    Screen screen;
    AnsiPen pen;
    std::size_t saved_row = 0;  // ESC[s; the top left until then, as terminals have it
    std::size_t saved_column = 0;
    std::map<std::pair<std::size_t, std::size_t>, Origin> at_signs;  // by row and column
    std::vector<std::string> modes;  // the modes taken that change no picture, each once
    bool ice_asked = false;          // ESC[?33h: a background of 8 and up is bright, not blinking
    unsigned mapped = 0;             // colours of 256 or 24 bits drawn as the nearest PC one
};

// The modes art files set in their first bytes that change nothing a menu screen shows:
// the line wrapping terminals do anyway (ESC[?7h, ESC[=7h), the cursor hidden and shown,
// and ESC[?33h, which asks for bright backgrounds where others blink (the art is then
// read in iCE mode, as its SAUCE flag would have it).
bool changes_no_picture(const AnsiCode& code) {
    const std::string_view p = code.parameters;
    if (code.final == 'h') return p == "?7" || p == "=7" || p == "?25" || p == "?33";
    return code.final == 'l' && p == "?25";
}

unsigned background(unsigned attribute) { return attribute >> 4 & 0x0F; }

void draw_character(Drawing& drawing, unsigned char character, Origin origin) {
    Screen& screen = drawing.screen;
    if (character == '\0') character = ' ';  // art editors draw NUL as a blank
    put_character(screen, character);
    if (character == '@') drawing.at_signs[{screen.row, screen.column - 1}] = origin;
}

// The column a move starts from: a full row's cursor stands on its last column.
std::size_t cursor_column(const Screen& screen) { return std::min(screen.column, last_column); }

// Erasing with the default colour leaves the cells as nothing had drawn them.
void erase_in_line(Screen& screen, std::size_t row, unsigned part) {
    if (row >= screen.rows.size()) return;
    std::vector<Cell>& cells = screen.rows[row];
    const std::size_t column = cursor_column(screen);
    if (part == 0) {
        // A full row keeps its last character: the art meant the cursor to be past it.
        if (screen.column < cells.size()) cells.resize(screen.column);
    } else if (part == 1) {
        for (std::size_t c = 0; c <= column && c < cells.size(); ++c) cells[c] = screen.blank;
    } else {
        cells.clear();
    }
}

void erase_in_display(Screen& screen, unsigned part) {
    if (part == 2) {
        screen.rows.clear();
        screen.row = 0;  // and home, as the PC's ANSI driver and ANSI renderers go
        screen.column = 0;
        return;
    }
    erase_in_line(screen, screen.row, part);
    if (part == 0 && screen.rows.size() > screen.row + 1) screen.rows.resize(screen.row + 1);
    if (part == 1)
        for (std::size_t row = 0; row < screen.row && row < screen.rows.size(); ++row)
            screen.rows[row].clear();
}

std::string sequence_text(const AnsiCode& code) {
    return "ESC[" + std::string(code.parameters) + code.final;
}

const char* control_name(char final) {
    switch (final) {
    case 'A': return "cursor up";
    case 'B': return "cursor down";
    case 'C': return "cursor forward";
    case 'D': return "cursor back";
    case 'E': return "cursor to the next line";
    case 'F': return "cursor to the previous line";
    case 'G': return "cursor to a column";
    case 'H':
    case 'f': return "cursor position";
    case 'J': return "erasing the screen";
    case 'K': return "erasing the line";
    case 'L': return "inserting lines";
    case 'M': return "deleting lines";
    case 'P': return "deleting characters";
    case '@': return "inserting characters";
    case 'S': return "scrolling up";
    case 'T': return "scrolling down";
    case 'r': return "a scroll region";
    case 's': return "saving the cursor";
    case 'u': return "restoring the cursor";
    case 'h':
    case 'l': return "a screen mode";
    case 'm': return "a colour";
    case 'n': return "a request for the cursor's place";
    default: return "a control sequence";
    }
}

std::string rendition_name(unsigned number) {
    switch (number) {
    case 2: return "faint";
    case 3: return "italic";
    case 4: return "underline";
    case 6: return "rapid blink";
    case 7: return "reverse video";
    case 8: return "hidden text";
    case 9: return "crossed-out text";
    case 38: return "an extended foreground colour";
    case 48: return "an extended background colour";
    default: return "rendition " + std::to_string(number);
    }
}

// An array, not a string: qdxtool needs no memory before main sets what running out does.
constexpr char cannot_keep[] = " cannot be kept on a menu screen";
constexpr char cannot_keep_as_text[] = ", so it cannot be kept on a menu screen";

// Acts on one control sequence; an empty result, or why it is refused.
std::string control(Drawing& drawing, const AnsiCode& code) {
    Screen& screen = drawing.screen;
    if (changes_no_picture(code)) {
        const std::string text = sequence_text(code);
        if (std::find(drawing.modes.begin(), drawing.modes.end(), text) == drawing.modes.end())
            drawing.modes.push_back(text);
        drawing.ice_asked = drawing.ice_asked || text == "ESC[?33h";
        return {};
    }
    std::vector<unsigned> numbers;
    const std::string named = std::string(control_name(code.final)) + " (" + sequence_text(code) +
                              ")";
    if (!ansi_numbers(code.parameters, numbers)) return named + cannot_keep;
    const bool one = numbers.size() == 1;
    const unsigned count = std::max(numbers[0], 1u);  // a count of 0 moves by one
    const bool black = background(pen_attribute(drawing.pen)) == 0;
    switch (code.final) {
    case 'm': {
        unsigned unknown = 0;
        if (!apply_sgr(drawing.pen, numbers, unknown, drawing.mapped))
            return rendition_name(unknown) + " (" + sequence_text(code) + ")" + cannot_keep;
        screen.attribute = pen_attribute(drawing.pen);
        return {};
    }
    case 'A':
        if (!one) break;
        screen.row -= std::min<std::size_t>(screen.row, count);
        screen.column = cursor_column(screen);
        return {};
    case 'B':
        if (!one) break;
        screen.row += count;
        screen.column = cursor_column(screen);
        return {};
    case 'C':
        // Forward within the row, to its last column at most; a full row stays full.
        if (!one) break;
        if (screen.column < screen_columns)
            screen.column = std::min<std::size_t>(screen.column + count, last_column);
        return {};
    case 'D':
        if (!one) break;
        screen.column = cursor_column(screen) - std::min<std::size_t>(cursor_column(screen), count);
        return {};
    case 'H':
    case 'f':
        if (numbers.size() > 2) break;
        screen.row = std::max(numbers[0], 1u) - 1;
        screen.column = std::min<std::size_t>(std::max(numbers.size() > 1 ? numbers[1] : 0, 1u) - 1,
                                              last_column);
        return {};
    case 's':
        if (!code.parameters.empty()) break;
        drawing.saved_row = screen.row;
        drawing.saved_column = screen.column;
        return {};
    case 'u':
        if (!code.parameters.empty()) break;
        screen.row = drawing.saved_row;
        screen.column = drawing.saved_column;
        return {};
    case 'J':
    case 'K':
        if (!one || numbers[0] > 2) break;
        if (!black) return named + " on a coloured background" + cannot_keep;
        if (code.final == 'J') erase_in_display(screen, numbers[0]);
        else erase_in_line(screen, screen.row, numbers[0]);
        return {};
    default: break;
    }
    return named + cannot_keep;
}

Converted refusal(std::size_t offset, std::size_t line, std::string reason) {
    Converted refused;
    refused.refused = true;
    refused.offset = offset;
    refused.line = line;
    refused.reason = std::move(reason);
    return refused;
}

bool is_host_code(std::string_view header, std::size_t at) {
    HostCodeKind kind = read_host_code(header, at).kind;
    return kind == HostCodeKind::colour || kind == HostCodeKind::clear ||
           kind == HostCodeKind::more;
}

// "@X" and the attribute's two hex digits, background first.
std::string colour_code(unsigned attribute) {
    const char* const digits = "0123456789ABCDEF";
    return std::string("@X") + digits[attribute >> 4 & 0x0F] + digits[attribute & 0x0F];
}

// A '@' as the headers hold it.
struct AtSign {
    Origin origin;
    std::size_t plain_at;   // in the plain header
    std::size_t colour_at;  // in the colour header
};

// The two headers of the final picture, and where each '@' on it stands in them.
struct Headers {
    std::string plain;
    std::string colour;
    std::vector<AtSign> at_signs;
};

Headers write_headers(const Drawing& drawing, bool ice) {
    const Screen& screen = drawing.screen;
    Headers headers;
    headers.colour = colour_code(default_attribute);
    unsigned shown = default_attribute;  // the attribute the colour header last set
    const std::size_t rows = std::max(screen.rows.size(), screen.row + 1);
    std::size_t above = 0;  // the width of the row above
    for (std::size_t row = 0; row < rows; ++row) {
        std::size_t width = row < screen.rows.size() ? screen.rows[row].size() : 0;
        // A blank row under a full one is reached by its first blank, which wraps to it on
        // both kinds of terminal, and then a line end.
        if (above == screen_columns && width == 0 && row + 1 < rows) width = 1;
        for (std::size_t column = 0; column < width; ++column) {
            const Cell cell = screen_cell(screen, row, column);
            const bool blank = cell.character == ' ';
            if (blank ? background(shown) != background(cell.attribute) : shown != cell.attribute) {
                headers.colour += colour_code(cell.attribute);
                shown = cell.attribute;
            }
            const CellColour seen = cell_colour(cell.attribute, ice);
            const bool invisible = seen.foreground == 0 && seen.background == 0;
            if (cell.character == '@') {
                const auto origin = drawing.at_signs.find({row, column});
                if (origin != drawing.at_signs.end())
                    headers.at_signs.push_back(
                        {origin->second, headers.plain.size(), headers.colour.size()});
            }
            headers.plain += invisible ? ' ' : static_cast<char>(cell.character);
            headers.colour += static_cast<char>(cell.character);
        }
        // A full row's cursor is on the next row already, or goes there with the next
        // character: a line end would be a second move down on one kind of terminal.
        if (row + 1 < rows && width < screen_columns) {
            headers.plain += "\r\n";
            headers.colour += "\r\n";
        }
        above = width;
    }
    headers.colour += colour_code(default_attribute);
    return headers;
}

// UTF-8 art as the CP437 bytes that draw it, each byte's offset in the file kept; or the
// first character that no CP437 byte draws.
struct DecodedArt {
    std::string bytes;
    std::vector<std::size_t> from;  // from[i]: where in the file byte i of `bytes` came from
    bool refused = false;
    std::size_t offset = 0;  // refused: where the character starts
    std::string reason;      // refused: what it is
};

DecodedArt decode_utf8_art(std::string_view art) {
    DecodedArt decoded;
    constexpr std::string_view mark = "\xEF\xBB\xBF";  // editors may start the text with it
    std::size_t at = art.substr(0, mark.size()) == mark ? mark.size() : 0;
    while (at < art.size()) {
        const auto lead = static_cast<unsigned char>(art[at]);
        if (lead < 0x80) {  // the same in both, controls and all
            decoded.bytes += art[at];
            decoded.from.push_back(at++);
            continue;
        }
        std::size_t length = utf8_length(lead);
        for (std::size_t i = 1; i < length; ++i)
            if (at + i >= art.size() || (static_cast<unsigned char>(art[at + i]) & 0xC0) != 0x80)
                length = 0;
        decoded.offset = at;
        if (length == 0) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X", lead);
            decoded.refused = true;
            decoded.reason = std::string("the byte ") + hex +
                             " is not UTF-8 text (art saved as CP437 needs no --utf8)";
            return decoded;
        }
        const std::string_view character = art.substr(at, length);
        const int byte = cp437_byte(character);
        // A character drawn by a byte that terminals act on (a line feed, an escape, a Ctrl-Z
        // that ends the text) cannot stand in the header as that byte.
        const char drawn = static_cast<char>(byte);
        const bool acted_on =
            byte >= 0 && byte < 0x20 &&
            (byte == ctrl_z ||  // the header is copied whole, but check and a caller stop there
             read_ansi_code(std::string_view(&drawn, 1), 0).kind != AnsiKind::character);
        if (byte < 0 || acted_on) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned>(byte & 0xFF));
            decoded.refused = true;
            decoded.reason =
                "the character \"" + std::string(character) + "\"" +
                (byte < 0 ? std::string(" is not in CP437")
                          : std::string(" is CP437's byte ") + hex + ", which terminals act on") +
                cannot_keep_as_text;
            return decoded;
        }
        decoded.bytes += drawn;
        decoded.from.push_back(at);
        at += length;
    }
    decoded.from.push_back(art.size());  // the end, where a refusal at the end stands
    return decoded;
}

std::size_t line_at(std::string_view art, std::size_t offset) {
    return 1 + static_cast<std::size_t>(std::count(art.begin(), art.begin() + offset, '\n'));
}

Converted draw_art(std::string_view art, const Sauce& sauce, const ConvertOptions& options);

}  // namespace

Converted convert_art(std::string_view file, const ConvertOptions& options) {
    const Sauce sauce = read_sauce(file);
    const std::string_view art = file.substr(0, sauce.art_end);
    if (!options.utf8) {
        Converted converted = draw_art(art, sauce, options);
        if (const Utf8Character drawing = utf8_drawing(art); drawing.found && !converted.refused)
            converted.notes.insert(
                converted.notes.begin(),
                "the art's bytes read as UTF-8 text of box and block characters (\"" +
                    std::string(drawing.character) + "\" at offset " +
                    std::to_string(drawing.offset) + "), which callers see as the CP437 " +
                    "characters " + visible(drawing.character) +
                    "; if it was saved as UTF-8, convert it with --utf8");
        return converted;
    }
    const DecodedArt decoded = decode_utf8_art(art);
    if (decoded.refused)
        return refusal(decoded.offset, line_at(art, decoded.offset), decoded.reason);
    Converted converted = draw_art(decoded.bytes, sauce, options);
    if (converted.refused) converted.offset = decoded.from[converted.offset];
    return converted;
}

namespace {

// "A, B and C".
std::string listed(const std::vector<std::string>& items) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i)
        text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
    return text;
}

bool bright_background(const Screen& screen) {
    for (const std::vector<Cell>& row : screen.rows)
        for (const Cell& cell : row)
            if (background(cell.attribute) >= 8) return true;
    return false;
}

// What the headers are made of beyond the art's own bytes, for the operator to hear.
std::vector<std::string> drawing_notes(const Drawing& drawing, bool ice, std::size_t rows) {
    std::vector<std::string> notes;
    const bool one = drawing.modes.size() == 1;
    if (!drawing.modes.empty())
        notes.push_back("left out " + std::string(one ? "the screen mode " : "the screen modes ") +
                        listed(drawing.modes) + (one ? ", which changes" : ", which change") +
                        " no picture; the headers hold " +
                        (one ? "no trace of it" : "none of them"));
    if (drawing.mapped > 0)
        notes.push_back(
            "drew " + counted(drawing.mapped, "colour") +
            " of 256 or of 24 bits (ESC[38;5;Nm, ESC[48;2;R;G;Bm) in the nearest of the sixteen "
            "PC colours, a background in the nearest of the eight that do not blink");
    if (ice && bright_background(drawing.screen))
        notes.push_back("the art uses bright backgrounds (iCE colours), which the host shows as "
                        "blinking text on a dark background");
    if (const std::string tall = tall_header_text(rows); !tall.empty()) notes.push_back(tall);
    return notes;
}

Converted draw_art(std::string_view art, const Sauce& sauce, const ConvertOptions& options) {
    Drawing drawing;
    std::size_t line = 1;
    for (std::size_t at = 0; at < art.size();) {
        const AnsiCode code = read_ansi_code(art, at);
        std::string refused;
        switch (code.kind) {
        case AnsiKind::character:
            draw_character(drawing, static_cast<unsigned char>(art[at]), {at, line});
            break;
        case AnsiKind::line_end:
            next_line(drawing.screen);
            ++line;
            break;
        case AnsiKind::tab: drawing.screen.column = tab_stop(drawing.screen.column); break;
        case AnsiKind::carriage_return:
            // Terminals go back to the first column, ANSI renderers ignore it.
            refused = "a carriage return without a line feed moves the cursor back";
            break;
        case AnsiKind::backspace: refused = "a backspace moves the cursor back"; break;
        case AnsiKind::terminal_control:
            refused = std::string(terminal_control_name(static_cast<unsigned char>(art[at]))) +
                      cannot_keep;
            break;
        case AnsiKind::bad_escape:
            refused = std::string("an escape that starts no control sequence") + cannot_keep;
            break;
        case AnsiKind::control: refused = control(drawing, code); break;
        }
        if (!refused.empty()) return refusal(at, line, refused);
        at += code.length;
    }
    const bool ice = options.ice || sauce.ice || drawing.ice_asked;
    Headers headers = write_headers(drawing, ice);
    // The host reads its codes in the headers, not in the art: a '@' the art drew may start
    // one there. The first such '@' in the art is the one named.
    const AtSign* first = nullptr;
    std::string text;
    for (const AtSign& sign : headers.at_signs) {
        for (auto [header, at] : {std::pair{&headers.plain, sign.plain_at},
                                  std::pair{&headers.colour, sign.colour_at}}) {
            if (!is_host_code(*header, at)) continue;
            if (first != nullptr && first->origin.offset <= sign.origin.offset) continue;
            first = &sign;
            text = header->substr(at, read_host_code(*header, at).length);
        }
    }
    if (first != nullptr)
        return refusal(first->origin.offset, first->origin.line,
                       "the text \"" + text + "\" would be read as a code of the host's");
    if (options.pause) {
        headers.plain += "@MORE";
        headers.colour += "@MORE";
    }
    Converted converted;
    converted.notes = drawing_notes(drawing, ice, header_rows(headers.plain));
    converted.plain = std::move(headers.plain);
    converted.colour = std::move(headers.colour);
    converted.ice = ice;
    return converted;
}

}  // namespace

namespace {

struct Output {
    std::string path;
    std::string bytes;
};

// Why `path` may not be written, or nothing when it may.
std::string output_refusal(const std::string& path, const std::string& art_path, bool force) {
    std::error_code ignored;
    std::filesystem::file_status status = std::filesystem::symlink_status(path, ignored);
    if (!std::filesystem::exists(status)) return {};
    if (same_file(path, art_path)) return "is the art file itself; nothing was written";
    const std::filesystem::file_status target = std::filesystem::status(path, ignored);
    if (std::filesystem::is_directory(target)) return "is a folder; nothing was written";
    // A pipe or a device would take the header and keep nothing qdx can read back; a link
    // that leads nowhere yet is written through, as the header it will be.
    if (names_pipe_or_device(path))
        return "not a regular file (qdx reads only regular files as headers); nothing was "
               "written";
    if (!force) return std::string(exists_refusal);
    return {};
}

}  // namespace

int run_convert(const CommandLine& line, std::ostream& out, std::ostream& err) {
    ConvertOptions options;
    options.ice = has_option(line, "--ice");
    options.pause = !has_option(line, "--no-pause");
    options.utf8 = has_option(line, "--utf8");
    const bool colour_only = has_option(line, "--colour-only");
    const bool force = has_option(line, "--force");
    const std::vector<std::string>& names = line.operands;
    const std::string& art_path = names[0];
    const std::string& out_path = names[1];

    std::string art;
    if (!read_input("convert", art_path, art, err)) return tool_status::file_failed;
    Converted converted = convert_art(art, options);
    if (converted.refused) {
        err << message_start("convert") << art_path << ": offset " << converted.offset << ", line "
            << converted.line << ": " << converted.reason << "\n";
        return tool_status::file_failed;
    }

    std::vector<Output> outputs;
    if (colour_only) {
        outputs.push_back({out_path, std::move(converted.colour)});
    } else {
        outputs.push_back({out_path, std::move(converted.plain)});
        outputs.push_back({colour_path(out_path), std::move(converted.colour)});
    }
    for (const Output& output : outputs) {
        std::string refused = output_refusal(output.path, art_path, force);
        if (!refused.empty()) {
            err << message_start("convert") << output.path << ": " << refused << "\n";
            return tool_status::file_failed;
        }
    }
    // Both files are complete beside their targets before either is put in place, and
    // the commit puts both in place or neither; what is not committed goes with
    // `replacement`, and an interruption removes it too.
    std::vector<WholeFile> whole;
    whole.reserve(outputs.size());
    for (const Output& output : outputs) whole.push_back({output.path, output.bytes});
    ReplaceFailure failure;
    if (replace_files(whole, {art_path}, program_name("convert"), err, failure) !=
        ReplaceStatus::ok) {
        err << message_start("convert") << "cannot write " << failure.path << ": " << failure.reason
            << "\n";
        return tool_status::file_failed;
    }
    for (const std::string& note : converted.notes)
        err << message_start("convert") << art_path << ": " << note << "\n";
    out << "Wrote " << outputs[0].path;
    if (outputs.size() > 1) out << " and " << outputs[1].path;
    out << "\n";
    return tool_status::done;
}
