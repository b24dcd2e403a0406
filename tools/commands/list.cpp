/*
 * Turns a loaded board into one ForumList and writes that as text, CSV, JSON or a web page.
 * forum_list does the reading of the door's data and passes the title and the names through
 * shown_text, so the four renderers receive UTF-8 and add just the quoting of their own format.
 * They share nothing but the list, and each keeps the forums no menu lists apart from the
 * networks. run_list loads the board first, then sets the output's mode, and writes last.
 */
#include "tools/commands/list.hpp"

#include <cstdio>

#include "board/load_board.hpp"
#include "menu/cp437.hpp"
#include "menu/frame.hpp"
#include "platform/console.hpp"
#include "platform/files.hpp"
#include "tools/input.hpp"
#include "tools/messages.hpp"
#include "tools/text/columns.hpp"
#include "tools/text/csv.hpp"
#include "tools/text/html_page.hpp"

namespace {

constexpr unsigned char delete_byte = 0x7F;

// The heading every format's page or report starts with, as qdx's headings put it.
std::string board_heading(const ForumList& list) {
    // The title goes in front of the word, so "Harbour Lights" gives "Harbour Lights Forums"; an
    // empty title leaves the word alone.
    return list.title.empty() ? std::string("Forums") : list.title + " Forums";
}

std::string forums_counted(std::size_t count) {
    if (count == 0) return "no forums";
    return std::to_string(count) + (count == 1 ? " forum" : " forums");
}

std::string json_string(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

const char* json_bool(bool value) { return value ? "true" : "false"; }

// A listed forum stands inside its network's object, so the index is left out; an unlisted one has
// no such object and needs with_network to carry it.
std::string json_forum(const ListedForum& forum, bool with_network) {
    std::string out = "{\"number\": " + std::to_string(forum.number);
    if (with_network) out += ", \"network\": " + std::to_string(forum.network);
    out += ", \"name\": " + json_string(forum.name) + ", \"p\": " + json_bool(forum.p_marker) +
           ", \"f\": " + json_bool(forum.f_marker) + "}";
    return out;
}

}  // namespace

// The extern declaration in the header gives this constant external linkage, so it has to stay
// outside the unnamed namespaces on either side.
const std::string_view list_style =
    ":root { color-scheme: light dark; }\n"
    "body { margin: 0; padding: 1rem; font-family: system-ui, sans-serif; }\n"
    "h1 { margin: 0 0 1rem; font-size: 1.5rem; }\n"
    "h2 { margin: 1.5rem 0 0.5rem; font-size: 1.2rem; }\n"
    "table { border-collapse: collapse; }\n"
    "th, td { padding: 0.2rem 0.75rem; text-align: left; border-bottom: 1px solid #8888; }\n"
    "tbody th { font-weight: normal; }\n"
    ".number { text-align: right; font-variant-numeric: tabular-nums; }\n";

namespace {

// with_network has to agree with the head of the table the row goes into, or the cells shift
// against their columns. Only the name needs escaping, as the other cells hold digits or fixed
// letters.
void html_forum_row(std::string& out, const ListedForum& forum, bool with_network) {
    out += "<tr><th scope=\"row\" class=\"number\">" + std::to_string(forum.number) + "</th>";
    if (with_network) out += "<td class=\"number\">" + std::to_string(forum.network) + "</td>";
    out += "<td>" + html_escape(forum.name) + "</td><td>" + (forum.p_marker ? "P" : "") +
           "</td><td>" + (forum.f_marker ? "F" : "") + "</td></tr>\n";
}

// The match is exact, case included. An unknown name returns false and leaves `format` untouched,
// so the caller's default survives.
bool parse_format(std::string_view name, ListFormat& format) {
    const std::pair<std::string_view, ListFormat> names[] = {{"text", ListFormat::text},
                                                             {"csv", ListFormat::csv},
                                                             {"json", ListFormat::json},
                                                             {"html", ListFormat::html}};
    for (const auto& [known, value] : names) {
        if (name == known) {
            format = value;
            return true;
        }
    }
    return false;
}

}  // namespace

std::string shown_text(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        unsigned char byte = static_cast<unsigned char>(c);
        // The sum runs from 0x80 to 0x9F, within the range of a UTF-8 continuation byte, so the
        // first two bytes never change: a tab (0x09) gives E2 90 89, U+2409.
        if (byte < 0x20) {
            // U+2400 + byte, in UTF-8: E2 90 80 + byte
            out += "\xE2\x90";
            out += static_cast<char>(0x80 + byte);
        } else if (byte == delete_byte) {
            // 0x7F breaks the pattern above: its picture is U+2421, not U+2400 plus the byte.
            out += "\xE2\x90\xA1";
        } else {
            out += cp437_glyph(byte);
        }
    }
    return out;
}

ForumList forum_list(const MenuSettings& settings, const DoorData& door) {
    ForumList list;
    list.title = shown_text(settings.title);
    // The index is both the argument of network_forums and the number shown, and a network without
    // forums still gets its entry, with an empty vector.
    for (std::size_t j = 0; j < door.network_count; ++j) {
        ListedNetwork network;
        network.index = j;
        network.name = shown_text(door.networks[j].name);
        for (const ForumRecord& forum : network_forums(door, j))
            network.forums.push_back({forum_number(forum), j, shown_text(forum_name(door, forum)),
                                      shows_p_marker(forum), shows_f_marker(forum)});
        list.networks.push_back(std::move(network));
    }
    // No loop index exists here, so the network comes from the forum's link entry; door.links is
    // indexed by the forum number as it stands, with nothing subtracted.
    for (const ForumRecord& forum : unlisted_forums(door))
        list.unlisted.push_back({forum_number(forum), door.links[forum_number(forum)].network,
                                 shown_text(forum_name(door, forum)), shows_p_marker(forum),
                                 shows_f_marker(forum)});
    return list;
}

std::string list_text(const ForumList& list) {
    std::string out = board_heading(list) + "\n";
    for (const ListedNetwork& network : list.networks) {
        out += "\nNetwork " + std::to_string(network.index) + ": " + network.name + " (" +
               forums_counted(network.forums.size()) + ")\n";
        if (network.forums.empty()) continue;
        out += "  forum  P F  name\n";
        for (const ListedForum& forum : network.forums)
            out += "  " + right(forum.number, 5) + "  " + (forum.p_marker ? "P" : " ") + " " +
                   (forum.f_marker ? "F" : " ") + "  " + forum.name + "\n";
    }
    if (!list.unlisted.empty()) {
        out += "\nForums in no menu, as their network does not exist (" +
               forums_counted(list.unlisted.size()) + ")\n  forum  network  P F  name\n";
        // The widths 5 and 7 are those of "forum" and "network" in the column line above, and a
        // missing marker becomes a space, so the columns stay aligned.
        for (const ListedForum& forum : list.unlisted)
            out += "  " + right(forum.number, 5) + "  " + right(forum.network, 7) + "  " +
                   (forum.p_marker ? "P" : " ") + " " + (forum.f_marker ? "F" : " ") + "  " +
                   forum.name + "\n";
    }
    return out;
}

std::string list_csv(const ForumList& list) {
    std::string out = "listed,network,network_name,forum,name,p,f\r\n";
    // Names go through csv_field, since they may hold commas or quotes; the numbers, the markers
    // and `listed` cannot and are joined as they are.
    auto row = [&out](const char* listed, const ListedForum& forum, std::string_view network) {
        out += std::string(listed) + "," + std::to_string(forum.network) + "," +
               csv_field(network) + "," + std::to_string(forum.number) + "," +
               csv_field(forum.name) + "," + (forum.p_marker ? "P" : "") + "," +
               (forum.f_marker ? "F" : "") + "\r\n";
    };
    // A network without forums yields no row here, unlike in the other three formats.
    for (const ListedNetwork& network : list.networks)
        for (const ListedForum& forum : network.forums) row("yes", forum, network.name);
    for (const ListedForum& forum : list.unlisted) row("no", forum, "");
    return out;
}

std::string list_json(const ForumList& list) {
    std::string out = "{\n  \"networks\": [";
    for (std::size_t n = 0; n < list.networks.size(); ++n) {
        const ListedNetwork& network = list.networks[n];
        // The separator goes in front of its element, so none trails the last one, which JSON
        // forbids.
        out += n == 0 ? "\n" : ",\n";
        out += "    {\n      \"index\": " + std::to_string(network.index) +
               ",\n      \"name\": " + json_string(network.name) + ",\n      \"forums\": [";
        for (std::size_t i = 0; i < network.forums.size(); ++i)
            out += (i == 0 ? "\n        " : ",\n        ") + json_forum(network.forums[i], false);
        // An empty array closes at once, as "forums": [], while a filled one closes on a line of
        // its own; the endings of "networks" and "unlisted" below follow the same pattern.
        out += network.forums.empty() ? "]\n    }" : "\n      ]\n    }";
    }
    out += list.networks.empty() ? "],\n  \"unlisted\": [" : "\n  ],\n  \"unlisted\": [";
    for (std::size_t i = 0; i < list.unlisted.size(); ++i)
        out += (i == 0 ? "\n    " : ",\n    ") + json_forum(list.unlisted[i], true);
    out += list.unlisted.empty() ? "]\n}\n" : "\n  ]\n}\n";
    return out;
}

std::string list_html(const ForumList& list) {
    std::string out = page_start(board_heading(list), list_style);
    // Ends the head row and opens the body, so it has to come last, after the leading columns in
    // which the two kinds of table differ.
    const std::string columns = "<th scope=\"col\">Name</th><th scope=\"col\">P</th>"
                                "<th scope=\"col\">F</th></tr>\n</thead>\n<tbody>\n";
    for (const ListedNetwork& network : list.networks) {
        // Built from the index rather than the name, so it stays unique when two networks share a
        // name.
        const std::string id = "network-" + std::to_string(network.index);
        out += "<h2 id=\"" + id + "\">" + html_escape(network.name) + "</h2>\n";
        if (network.forums.empty()) {
            out += "<p>No forums.</p>\n";
            continue;
        }
        out += "<table aria-labelledby=\"" + id +
               "\">\n<thead>\n<tr><th scope=\"col\" "
               "class=\"number\">Forum</th>" +
               columns;
        for (const ListedForum& forum : network.forums) html_forum_row(out, forum, false);
        out += "</tbody>\n</table>\n";
    }
    if (!list.unlisted.empty()) {
        out += "<h2 id=\"unlisted\">In no menu</h2>\n"
               "<p>These forums' network does not exist.</p>\n"
               "<table aria-labelledby=\"unlisted\">\n<thead>\n<tr><th scope=\"col\" "
               "class=\"number\">Forum</th><th scope=\"col\" class=\"number\">Network</th>" +
               columns;
        for (const ListedForum& forum : list.unlisted) html_forum_row(out, forum, true);
        out += "</tbody>\n</table>\n";
    }
    out += page_end;
    return out;
}

// Needs at least one operand, the CONFIGFILE. A board that fails to load ends the run before
// anything goes to `out`.
int run_list(const CommandLine& line, std::ostream& out, std::ostream& err) {
    ListFormat format = ListFormat::text;
    if (has_option(line, "--format")) parse_format(option_value(line, "--format"), format);
    Board board;
    BoardError error;
    note_working_on("list", line.operands[0]);
    if (!load_board(line.operands[0], board, error)) {
        err << message_start("list") << board_error_text(error) << "\n";
        return tool_status::file_failed;
    }
    const ForumList list = forum_list(board.settings, board.door);
    // The text report is for people, written as check's and inspect's are (on Windows in
    // the console's code page with CR LF). CSV (its own CR LF), JSON and the page are
    // UTF-8, as their readers want, so they go out exactly as made.
    if (format != ListFormat::text) binary_standard_output();
    switch (format) {
    case ListFormat::text: out << list_text(list); break;
    case ListFormat::csv: out << list_csv(list); break;
    case ListFormat::json: out << list_json(list); break;
    case ListFormat::html: out << list_html(list); break;
    }
    return finish_output(out, err, "list", "the list", tool_status::done);
}
