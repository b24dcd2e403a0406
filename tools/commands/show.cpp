#include "tools/commands/show.hpp"

#include <cstdlib>
#include <iostream>

#include "menu/host_codes.hpp"
#include "platform/console.hpp"
#include "tools/art/ansi_art.hpp"
#include "tools/input.hpp"
#include "tools/messages.hpp"
#include "tools/status.hpp"
#include "menu/cp437.hpp"

namespace {

// The ANSI sequence for a PC text attribute (background in the high digit): bright
// foregrounds are 90 to 97, bright (iCE) backgrounds 100 to 107, blinking is 5.
std::string ansi_colour(unsigned attribute, bool ice) {
    const CellColour cell = cell_colour(attribute, ice);
    unsigned fg = (cell.foreground & 8 ? 90 : 30) + ansi_of_pc(cell.foreground);
    unsigned bg = (cell.background & 8 ? 100 : 40) + ansi_of_pc(cell.background);
    return "\x1B[0;" + std::to_string(fg) + ";" + std::to_string(bg) + (cell.blink ? ";5m" : "m");
}

// Waits for the caller's key at "@MORE"; false when it stops the showing. In colour the
// prompt is in the terminal's own colours; without, no colour code is written at all.
bool more_prompt(std::ostream& out, bool colour) {
    out << (colour ? "\x1B[0m" : "") << "-- More: any key goes on, N or Q stops -- " << std::flush;
    int key = read_key_raw();
    out << "\r\x1B[2K";  // the prompt's line is the caller's again
    return !key_stops_showing(key);
}

enum class ColourWhen { automatic, always, never };

// A menu's byte as the caller's terminal shows it: a bell shows nothing, and a tab goes to
// the terminal as it stands, which moves the cursor to its next stop without drawing, over
// whatever colours, cursor moves and overwrites came before, as the caller's does.
void show_character(unsigned char byte, std::string& out) {
    if (byte == '\a') return;
    if (byte == '\t') out.push_back('\t');
    else out += cp437_glyph(byte);
}

}  // namespace

const std::string_view clear_marker =
    "\u2500\u2500\u2500\u2500 new screen \u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500"
    "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500"
    "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500"
    "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500"
    "\u2500\u2500\u2500\u2500\u2500\n";
const std::string_view more_marker = "\u2500\u2500\u2500\u2500 more \u2500\u2500\u2500\u2500";

ShowStop show_until_pause(std::string_view menu, ShowPosition& position, const ShowOptions& options,
                          std::string& out) {
    std::size_t& at = position.at;
    while (at < menu.size()) {
        const HostCode code = read_host_code(menu, at);
        std::string_view bytes = menu.substr(at, code.length);
        at += code.length;
        switch (code.kind) {
        case HostCodeKind::line_end: out.push_back('\n'); break;
        case HostCodeKind::carriage_return: out.push_back('\r'); break;
        case HostCodeKind::escape: {
            bool sets_colour = bytes.back() == 'm';
            if (options.colour || !sets_colour) out.append(bytes);
            if (options.colour && sets_colour) position.coloured = true;
            break;
        }
        case HostCodeKind::colour:
            if (options.colour) {
                out += ansi_colour(code.attribute, options.ice);
                position.coloured = true;
            }
            break;
        case HostCodeKind::clear:
            out += options.pause ? std::string_view("\x1B[H\x1B[2J") : clear_marker;
            break;
        case HostCodeKind::more:
            if (options.pause) return ShowStop::more;
            out += more_marker;
            break;
        case HostCodeKind::character:
            show_character(static_cast<unsigned char>(bytes[0]), out);
            break;
        }
    }
    if (position.coloured) {
        out += "\x1B[0m";
        position.coloured = false;
    }
    return ShowStop::end;
}

std::string show_menu(std::string_view menu, const ShowOptions& options) {
    ShowOptions once = options;
    once.pause = false;
    ShowPosition position;
    std::string out;
    show_until_pause(menu, position, once, out);
    return out;
}

bool key_stops_showing(int key) {
    constexpr int escape = 0x1B;
    constexpr int ctrl_c = 0x03;  // as a Windows console reads it; elsewhere it interrupts
    constexpr int ctrl_d = 0x04;
    return key == key_none || key == 'n' || key == 'N' || key == 'q' || key == 'Q' ||
           key == escape || key == ctrl_c || key == ctrl_d;
}

int run_show(const CommandLine& line, std::ostream& out, std::ostream& err) {
    ShowOptions options;
    options.ice = has_option(line, "--ice");
    const bool no_pause = has_option(line, "--no-pause");
    // The menu a configuration makes: the plain one with --plain, wherever it stands.
    const Variant variant = has_option(line, "--plain") ? Variant::plain : Variant::colour;
    // Of --plain and --color, the last given says when colours are shown.
    ColourWhen when = ColourWhen::automatic;
    if (const GivenOption* last = last_given(line, {"--plain", "--color"}); last != nullptr) {
        const std::string_view value = last->value;
        when = std::string_view(last->rule->name) == "--plain" ? ColourWhen::never
               : value == "always"                             ? ColourWhen::always
               : value == "never"                              ? ColourWhen::never
                                                               : ColourWhen::automatic;
    }
    const std::vector<std::string>& files = line.operands;
    const bool terminal = output_is_terminal();
    const char* no_color = std::getenv("NO_COLOR");
    const bool colour_refused = no_color != nullptr && *no_color != '\0';
    options.colour = when == ColourWhen::always ||
                     (when == ColourWhen::automatic && terminal && !colour_refused);
    options.pause = !no_pause && terminal && input_is_terminal();
    for (const std::string& file : files) {
        std::string menu;
        out.flush();  // what the files before showed comes before a reason
        if (!read_menu_input("show", file, variant, menu, err)) return tool_status::file_failed;
        ShowPosition position;
        for (;;) {
            std::string shown;
            ShowStop stop = show_until_pause(menu, position, options, shown);
            out << shown;
            if (stop == ShowStop::end) break;
            if (!more_prompt(out, options.colour)) return tool_status::done;
        }
    }
    out.flush();
    return tool_status::done;
}
