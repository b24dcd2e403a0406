#include "menu/frame.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "door/load_door.hpp"
#include "menu/drawing.hpp"

namespace {

constexpr std::size_t number_width = 4;

// `text` followed by fill characters while it is shorter than `width` bytes.
std::string filled_after(const std::string& text, std::size_t width, const std::string& fill) {
    return text.size() >= width ? text : text + repeated(fill, width - text.size());
}

// The heading line of the network named `name`, line ends as CR LF, made in `heading`
// (which keeps its room from one network to the next): the title part, already in CR LF
// form, fill up to the network width, the network label and the network tail.
void make_heading(std::string& heading, const Layout& layout, std::string_view title_part,
                  std::string_view name) {
    heading.assign(title_part);
    const std::size_t label = layout.label_open.size() + name.size() + layout.label_close.size();
    for (std::size_t filled = label; filled < layout.network_width; ++filled)
        append_text(heading, layout.fill);
    append_text(heading, layout.label_open);
    append_text(heading, name);
    append_text(heading, layout.label_close);
    append_text(heading, layout.network_tail);
    heading += "\r\n";
}

std::string crlf(std::string_view text) {
    std::string out;
    append_text(out, text);
    return out;
}

// What the entries of a row are made of, line ends already CR LF.
struct RowPieces {
    std::string lead[2][3];         // up to the name, blanks for the number: [five digits][column]
    std::size_t number_at[3] = {};  // where the number goes in a lead of column c
    std::string tail[2][2][3];      // after the name: [P marker shown][F marker shown][column]
    // A whole entry whose name fits its field, blanks for the number and the name:
    // [five digits][P marker shown][F marker shown][column]. The name goes in at the
    // lead's size.
    std::string entry[2][2][2][3];
    std::string filler[3];          // closes a last row holding n entries
    std::size_t longest_entry = 0;  // the most bytes an entry takes, its name included
};

// A name is at most a record's bytes, and twice that when every byte is a line feed.
constexpr std::size_t longest_name = std::max(name_field_width, 2 * forum_record_size);

RowPieces row_pieces(const Layout& layout) {
    RowPieces rows;
    std::size_t longest_lead = 0;
    std::size_t longest_tail = 0;
    for (std::size_t column = 0; column < 3; ++column) {
        const std::string head = (column == 0 ? layout.row_start : "") + layout.number_lead;
        rows.number_at[column] = crlf(head).size();
        for (std::size_t five = 0; five < 2; ++five) {
            std::string& lead = rows.lead[five][column];
            lead = crlf(head + std::string(number_width + five, ' ') + layout.after_number);
            longest_lead = std::max(longest_lead, lead.size());
        }
    }
    for (int p = 0; p < 2; ++p) {
        for (int f = 0; f < 2; ++f) {
            for (std::size_t column = 0; column < 3; ++column) {
                std::string& tail = rows.tail[p][f][column];
                tail = crlf(layout.after_name + (p ? layout.p_marker : layout.no_marker) +
                            (f ? layout.f_marker : layout.no_marker) + layout.after_entry[column]);
                longest_tail = std::max(longest_tail, tail.size());
            }
        }
    }
    for (std::size_t five = 0; five < 2; ++five)
        for (int p = 0; p < 2; ++p)
            for (int f = 0; f < 2; ++f)
                for (std::size_t column = 0; column < 3; ++column)
                    rows.entry[five][p][f][column] = rows.lead[five][column] +
                                                     std::string(name_field_width, ' ') +
                                                     rows.tail[p][f][column];
    for (std::size_t n = 0; n < 3; ++n) rows.filler[n] = crlf(layout.filler[n]);
    rows.longest_entry = longest_lead + longest_name + longest_tail;
    return rows;
}

// Puts `text` with every line feed as carriage return and line feed.
void put_lines(SinkRoom& room, std::string_view text) {
    for (std::size_t end; (end = text.find('\n')) != std::string_view::npos;) {
        put(room, text.substr(0, end));
        put(room, "\r\n");
        text.remove_prefix(end + 1);
    }
    put(room, text);
}

// Puts one entry: the lead with the number in its room, the name padded with blanks to
// 20 bytes, and what follows the name.
void put_entry(SinkRoom& room, const RowPieces& rows, std::size_t column, const ForumRecord& forum,
               const DoorData& door) {
    const bool five = forum.number_field[0] != ' ';
    char* const at = room.to;
    if (forum.field_is_name) {
        // The entry as one piece, then the number and the field written into it; the
        // field, blanks and all, is a copy of a size known here, which the compiler makes
        // a few moves rather than a call.
        put(room, rows.entry[five][shows_p_marker(forum)][shows_f_marker(forum)][column]);
        std::memcpy(at + rows.lead[five][column].size(), forum.name_field, name_field_width);
    } else {
        put(room, rows.lead[five][column]);
        const std::string_view name = forum_name(door, forum);
        put_lines(room, name);
        if (name.size() < name_field_width) put_blanks(room, name_field_width - name.size());
        put(room, rows.tail[shows_p_marker(forum)][shows_f_marker(forum)][column]);
    }
    // Four digits' columns, or five; copies of sizes known here, a move or two each.
    if (five) std::memcpy(at + rows.number_at[column], forum.number_field, 5);
    else std::memcpy(at + rows.number_at[column], forum.number_field + 1, 4);
}

}  // namespace

void append_menu(MenuSink& sink, const Layout& layout, const DoorData& door) {
    const std::string closing = crlf(layout.closing);
    const RowPieces rows = row_pieces(layout);
    const std::string title_part =
        crlf(filled_after(layout.title, layout.title_width, layout.fill));
    std::string heading;
    for (std::size_t j = 0; j < door.network_count; ++j) {
        make_heading(heading, layout, title_part, door.networks[j].name);
        put(sink, heading);
        const std::span<const ForumRecord> forums = network_forums(door, j);
        std::size_t column = 0;
        for (std::size_t at = 0; at < forums.size();) {
            // Room is made once a page: an entry is too small to pay for making its own.
            const std::size_t page_end = std::min(forums.size(), at + layout.entries_per_page);
            SinkRoom room = take_room(sink, (page_end - at) * rows.longest_entry);
            for (; at < page_end; ++at) {
                put_entry(room, rows, column, forums[at], door);
                if (++column == layout.entries_per_row) column = 0;
            }
            hand_back(sink, room);
            // A full page ends with its row; another page follows only when forums do.
            if (at < forums.size()) {
                put(sink, closing);
                put(sink, heading);
            }
        }
        if (column > 0) put(sink, rows.filler[column]);
        put(sink, closing);
    }
}

std::string menu_text(const Layout& layout, const DoorData& door) {
    MenuSink sink;
    append_menu(sink, layout, door);
    return std::string(sink.buffer.bytes, sink.used);
}
