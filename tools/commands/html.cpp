#include "tools/commands/html.hpp"

#include <cstdio>

#include "menu/cp437.hpp"
#include "menu/host_codes.hpp"
#include "platform/console.hpp"
#include "platform/files.hpp"
#include "text/utf8.hpp"
#include "tools/input.hpp"
#include "tools/messages.hpp"
#include "tools/text/html_page.hpp"
#include "tools/text/screen.hpp"

namespace {

// The classes of a cell's colours; none for grey on black, the screen's own.
std::string colour_classes(unsigned attribute, bool ice) {
    const CellColour colour = cell_colour(attribute, ice);
    std::string classes;
    auto add = [&classes](char kind, unsigned number) {
        if (!classes.empty()) classes += ' ';
        classes += kind;
        classes += std::to_string(number);
    };
    if (colour.foreground != 7) add('f', colour.foreground);
    if (colour.background != 0) add('b', colour.background);
    if (colour.blink) classes += classes.empty() ? "blink" : " blink";
    return classes;
}

// A screen as a grid: its rows one a line, one element for each run of cells of one
// colour (a run may go on past a row's end), none around grey on black. A browser drops
// a line feed straight after "<pre>", so one is written there for a first row that is empty.
void append_screen(std::string& out, const Screen& screen, bool ice) {
    out += "<pre class=\"screen\">\n";
    unsigned open = default_attribute;  // the colour of the element open now, if any
    for (std::size_t r = 0; r < screen.rows.size(); ++r) {
        if (r > 0) out += '\n';
        for (const Cell& cell : screen.rows[r]) {
            if (cell.attribute != open) {
                if (open != default_attribute) out += "</span>";
                if (cell.attribute != default_attribute)
                    out += "<span class=\"" + colour_classes(cell.attribute, ice) + "\">";
                open = cell.attribute;
            }
            append_escaped(out, cp437_glyph(cell.character));
        }
    }
    if (open != default_attribute) out += "</span>";
    out += "</pre>\n";
}

// Shows the screen written so far, unless nothing was written on it, and starts a new one
// in the colour the last left.
void end_screen(std::string& out, Screen& screen, bool ice, bool paused) {
    if (!screen.rows.empty()) {
        append_screen(out, screen, ice);
        if (paused) out += "<hr class=\"more\">\n";
    }
    const unsigned attribute = screen.attribute;
    screen = Screen{};
    screen.attribute = attribute;
    screen.wraps_at_once = true;
}

}  // namespace

const std::string_view menu_style =
    ":root { color-scheme: dark; }\n"
    "body { margin: 0; padding: 1rem; background: #202020; color: #e0e0e0;"
    " font-family: system-ui, sans-serif;"
    " -webkit-text-size-adjust: 100%; text-size-adjust: 100%; }\n"
    "h1 { margin: 0 0 1rem; font-size: 1.25rem; font-weight: normal; }\n"
    // The grid: a font whose box-drawing characters fill the whole line, at a line height
    // no taller than the font's own (its ascent and descent each rounded to whole pixels,
    // as the browser lays them out), so that the rows' lines touch instead of leaving a
    // seam. Font sizes are whole pixels for the same reason. Every character is one cell
    // of 1ch (0.602em in these fonts), so 80ch is the screen's width. A narrower page
    // takes the largest whole size whose 80 columns fit beside the page's margins (and a
    // scroll bar), down to a phone's 360 px, each at a line height in whole pixels no
    // taller than that size's own; only a page too narrow even for 5 px scrolls sideways.
    ".menu { overflow-x: auto; margin: 0 0 2rem;"
    " font-family: \"DejaVu Sans Mono\", Menlo, \"Bitstream Vera Sans Mono\", monospace;"
    " font-size: 16px; line-height: 1.15; }\n"
    "@media (max-width: 818px) { .menu { font-size: 15px; line-height: 17px; } }\n"
    "@media (max-width: 770px) { .menu { font-size: 14px; line-height: 16px; } }\n"
    "@media (max-width: 722px) { .menu { font-size: 13px; line-height: 15px; } }\n"
    "@media (max-width: 674px) { .menu { font-size: 12px; line-height: 14px; } }\n"
    "@media (max-width: 626px) { body { padding: 0.5rem; } }\n"
    "@media (max-width: 609px) { .menu { font-size: 11px; line-height: 12px; } }\n"
    "@media (max-width: 561px) { .menu { font-size: 10px; line-height: 11px; } }\n"
    "@media (max-width: 513px) { .menu { font-size: 9px; line-height: 10px; } }\n"
    "@media (max-width: 465px) { .menu { font-size: 8px; line-height: 9px; } }\n"
    "@media (max-width: 417px) { .menu { font-size: 7px; line-height: 8px; } }\n"
    "@media (max-width: 369px) { .menu { font-size: 6px; line-height: 7px; } }\n"
    "@media (max-width: 321px) { .menu { font-size: 5px; line-height: 6px; } }\n"
    ".screen { box-sizing: content-box; width: 80ch; margin: 0 0 0.75em; padding: 0;"
    " overflow: hidden; white-space: pre; font: inherit;"
    " font-kerning: none; font-variant-ligatures: none; color: #aaaaaa; background: #000000; }\n"
    ".more { width: 80ch; margin: 0 0 0.75em; border: 0; border-top: 1px solid #808080; }\n"
    ".f0 { color: #000000; } .f1 { color: #0000aa; } .f2 { color: #00aa00; }"
    " .f3 { color: #00aaaa; }\n"
    ".f4 { color: #aa0000; } .f5 { color: #aa00aa; } .f6 { color: #aa5500; }"
    " .f7 { color: #aaaaaa; }\n"
    ".f8 { color: #555555; } .f9 { color: #5555ff; } .f10 { color: #55ff55; }"
    " .f11 { color: #55ffff; }\n"
    ".f12 { color: #ff5555; } .f13 { color: #ff55ff; } .f14 { color: #ffff55; }"
    " .f15 { color: #ffffff; }\n"
    ".b0 { background: #000000; } .b1 { background: #0000aa; } .b2 { background: #00aa00; }"
    " .b3 { background: #00aaaa; }\n"
    ".b4 { background: #aa0000; } .b5 { background: #aa00aa; } .b6 { background: #aa5500; }"
    " .b7 { background: #aaaaaa; }\n"
    ".b8 { background: #555555; } .b9 { background: #5555ff; } .b10 { background: #55ff55; }"
    " .b11 { background: #55ffff; }\n"
    ".b12 { background: #ff5555; } .b13 { background: #ff55ff; } .b14 { background: #ffff55; }"
    " .b15 { background: #ffffff; }\n"
    // A blinking character vanishes into its background half the time, as on the PC.
    ".blink { animation: blink 1s step-end infinite; }\n"
    "@keyframes blink { 50% { color: transparent; } }\n"
    "@media (prefers-reduced-motion: reduce) { .blink { animation: none; } }\n";

std::string menu_section(std::string_view menu, bool ice) {
    std::string out = "<section class=\"menu\">\n";
    // As the DOS console draws it, and the callers' terminals that follow it: a full row's
    // line end shows a blank row.
    Screen screen;
    screen.wraps_at_once = true;
    for (std::size_t at = 0; at < menu.size();) {
        const HostCode code = read_host_code(menu, at);
        switch (code.kind) {
        case HostCodeKind::character:
            draw_byte(screen, static_cast<unsigned char>(menu[at]));
            break;
        case HostCodeKind::line_end: next_line(screen); break;
        case HostCodeKind::carriage_return: screen.column = 0; break;
        case HostCodeKind::escape: screen.complete = false; break;  // it takes no cell
        case HostCodeKind::colour: screen.attribute = code.attribute; break;
        case HostCodeKind::clear: end_screen(out, screen, ice, false); break;
        case HostCodeKind::more: end_screen(out, screen, ice, true); break;
        }
        at += code.length;
    }
    end_screen(out, screen, ice, false);
    out += "</section>\n";
    return out;
}

std::string menu_page(const std::vector<std::string>& menus, const HtmlOptions& options) {
    std::string out = page_start(options.title, menu_style);
    for (const std::string& menu : menus) out += menu_section(menu, options.ice);
    out += page_end;
    return out;
}

namespace {

// Where UTF-8 `text` holds a control character, which a page may not hold as text: C0
// (0x00 to 0x1F, the tab and line end too, as a title is one line), DEL (0x7F), or C1
// (U+0080 to U+009F, written 0xC2 0x80 to 0xC2 0x9F); npos when it holds none. `length`
// is its length in bytes.
std::size_t control_at(std::string_view text, std::size_t& length) {
    for (std::size_t at = 0; at < text.size(); ++at) {
        const unsigned char byte = static_cast<unsigned char>(text[at]);
        length = 1;
        if (byte < 0x20 || byte == 0x7F) return at;
        const unsigned char next = at + 1 < text.size() ? static_cast<unsigned char>(text[at + 1])
                                                        : 0;
        length = 2;
        if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) return at;
    }
    return std::string_view::npos;
}

// "byte 0x1B" or "bytes 0xC2 0x85": the bytes of `text` from `at`.
std::string bytes_named(std::string_view text, std::size_t at, std::size_t length) {
    std::string named = length == 1 ? "byte" : "bytes";
    for (std::size_t i = 0; i < length; ++i) {
        char byte[8];
        std::snprintf(byte, sizeof byte, " 0x%02X", static_cast<unsigned char>(text[at + i]));
        named += byte;
    }
    return named;
}

}  // namespace

int run_html(const CommandLine& line, std::ostream& out, std::ostream& err) {
    HtmlOptions options;
    options.ice = has_option(line, "--ice");
    // The title is text for the page: its UTF-8 form, where the system has another.
    if (has_option(line, "--title")) options.title = option_text(line, "--title");
    if (std::size_t bad = utf8_error(options.title); bad != std::string_view::npos) {
        return usage_error(*line.command,
                           "--title is not UTF-8: " + bytes_named(options.title, bad, 1) +
                               " at offset " + std::to_string(bad),
                           err);
    }
    std::size_t length = 0;
    if (std::size_t bad = control_at(options.title, length); bad != std::string_view::npos) {
        return usage_error(
            *line.command,
            "--title holds a control character: " + bytes_named(options.title, bad, length) +
                " at offset " + std::to_string(bad),
            err);
    }
    const std::vector<std::string>& files = line.operands;
    std::vector<std::string> menus(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!read_menu_input("html", files[i], Variant::colour, menus[i], err))
            return tool_status::file_failed;
    }
    out << menu_page(menus, options);
    return finish_output(out, err, "html", "the page", tool_status::done);
}
