#include "menu/frame.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "door/load_door.hpp"
#include "menu/text.hpp"

namespace {

constexpr std::size_t name_width = 20;
constexpr std::size_t number_width = 4;
constexpr std::size_t widest_number = 5;  // forum numbers stop at 65534
constexpr unsigned five_digits = 10000;   // the first number that widens its column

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

// Where a piece of row text lies in RowPieces::block.
struct Piece {
    std::size_t at = 0;
    std::size_t size = 0;
};

// What the entries of a row are made of, line ends already CR LF, one piece after
// another in one block that ends in spare bytes, so that any piece may be copied as a
// whole block that reads past its end (put_padded).
struct RowPieces {
    std::string block;
    Piece lead[2][3];          // up to the name, blanks for the number: [five digits][column]
    std::size_t number_at[3];  // where the number goes in a lead of column c
    Piece tail[2][2][3];       // after the name: [P marker shown][F marker shown][column]
    Piece filler[3];           // closes a last row holding n entries
};

Piece add_piece(RowPieces& rows, std::string_view text) {
    Piece piece{rows.block.size(), 0};
    append_text(rows.block, text);
    piece.size = rows.block.size() - piece.at;
    return piece;
}

RowPieces row_pieces(const Layout& layout) {
    RowPieces rows;
    for (std::size_t column = 0; column < 3; ++column) {
        const std::string head = (column == 0 ? layout.row_start : "") + layout.number_lead;
        rows.number_at[column] = crlf(head).size();
        for (std::size_t five = 0; five < 2; ++five)
            rows.lead[five][column] = add_piece(
                rows, head + std::string(number_width + five, ' ') + layout.after_number);
    }
    for (int p = 0; p < 2; ++p)
        for (int f = 0; f < 2; ++f)
            for (std::size_t column = 0; column < 3; ++column)
                rows.tail[p][f][column] =
                    add_piece(rows, layout.after_name + (p ? layout.p_marker : layout.no_marker) +
                                        (f ? layout.f_marker : layout.no_marker) +
                                        layout.after_entry[column]);
    for (std::size_t n = 0; n < 3; ++n) rows.filler[n] = add_piece(rows, layout.filler[n]);
    rows.block.append(padded_copy_size, '\0');
    return rows;
}

// "00" to "99", so that a number is written two digits at a time.
constexpr std::array<char, 200> make_digit_pairs() {
    std::array<char, 200> pairs{};
    for (int n = 0; n < 100; ++n) {
        pairs[2 * n] = static_cast<char>('0' + n / 10);
        pairs[2 * n + 1] = static_cast<char>('0' + n % 10);
    }
    return pairs;
}
constexpr std::array<char, 200> digit_pairs = make_digit_pairs();

// Writes the number right-aligned in four columns at `to`; a fifth digit widens it.
void put_number(char* to, unsigned number) {
    unsigned low = number;
    if (number >= five_digits) {
        *to++ = static_cast<char>('0' + number / five_digits);
        low = number % five_digits;
    }
    std::memcpy(to, &digit_pairs[2 * (low / 100)], 2);
    std::memcpy(to + 2, &digit_pairs[2 * (low % 100)], 2);
    // Zeros before the first digit show as blanks.
    if (number < 1000) to[0] = ' ';
    if (number < 100) to[1] = ' ';
    if (number < 10) to[2] = ' ';
}

// Bytes a name of at most 20 is copied in: whole moves.
constexpr std::size_t name_copy = 32;

// A forum name at `to`, its line feeds as CR LF, padded with blanks to 20 bytes as
// read, in room with name_copy bytes to spare; `names` is the board's pool of names.
// `plain` says no name on the board holds a line feed. Returns the end of the name.
char* put_name(char* to, std::string_view names, const ForumRecord& forum, bool plain) {
    const std::size_t size = forum.name_size;
    const char* name = names.data() + forum.name_at;
    if (plain && size <= name_width && forum.name_at + name_copy <= names.size()) {
        // A block copied, then blanks from the name's end on: two fixed-size moves.
        std::memcpy(to, name, name_copy);
        std::memset(to + size, ' ', name_copy);
        return to + name_width;
    }
    std::string translated;
    if (!plain && std::memchr(name, '\n', size) != nullptr) {
        append_text(translated, std::string_view(name, size));
        name = translated.data();
    }
    const std::size_t written = translated.empty() ? size : translated.size();
    std::memcpy(to, name, written);
    to += written;
    if (size < name_width) {
        std::memset(to, ' ', name_width - size);
        to += name_width - size;
    }
    return to;
}

std::string_view piece(const char* block, Piece piece) {
    return std::string_view(block + piece.at, piece.size);
}

// About the bytes the blocks will take, so that text kept in memory is allocated once.
std::size_t size_hint(const Layout& layout, const RowPieces& rows, std::size_t page_size,
                      const DoorData& door, const ForumGroups& groups) {
    std::size_t entry = rows.lead[0][1].size + name_width + rows.tail[0][0][0].size +
                        (rows.lead[0][0].size - rows.lead[0][1].size) / layout.entries_per_row;
    std::size_t forums = groups.numbers.size();
    return forums * entry + (door.network_count + forums / layout.entries_per_page) * page_size;
}

}  // namespace

ForumGroups group_forums(const DoorData& door) {
    const std::size_t networks = door.network_count;
    const std::size_t forums = forum_count(door);
    const ForumLink* const links = door.links.data();
    // Forums are counted under every network index a link can hold, with no test; the
    // count of indexes past the last network is then left out.
    std::array<std::uint32_t, 257> start{};
    for (std::size_t k = 1; k <= forums; ++k) ++start[links[k].network + 1u];
    for (std::size_t j = 0; j < networks; ++j) start[j + 1] += start[j];
    ForumGroups groups;
    groups.start.assign(start.begin(), start.begin() + networks + 1);
    groups.numbers.resize(start[networks]);
    for (std::size_t k = 1; k <= forums; ++k) {
        const std::uint8_t network = links[k].network;
        if (network < networks) groups.numbers[start[network]++] = static_cast<std::uint16_t>(k);
    }
    return groups;
}

void append_menu(MenuSink& sink, const Layout& layout, const DoorData& door,
                 const ForumGroups& groups) {
    const std::string title_part = filled_after(layout.title, layout.title_width, layout.fill);
    const std::string closing = crlf(layout.closing);
    const RowPieces rows = row_pieces(layout);
    const std::size_t page_size = 2 * (title_part.size() + network_record_size) + closing.size();
    const std::string_view names = name_pool(door);
    const bool plain_names = names.find('\n') == std::string_view::npos;
    const char* const block = rows.block.data();
    const std::uint16_t* const numbers = groups.numbers.data();
    const ForumRecord* const forums = door.forums.data();
    const std::size_t per_row = layout.entries_per_row;
    const std::size_t per_page = layout.entries_per_page;
    // The most an entry takes: the pieces with their spare bytes are more than one
    // entry's pieces, and a name with every byte a line feed doubles.
    const std::size_t entry_room =
        rows.block.size() + widest_number + 2 * forum_record_size + name_copy;
    // With a file the buffer holds what is gathered before it is handed on and a page
    // more, so that it never grows; in memory, about the whole text.
    make_room(sink, sink.file != nullptr ? sink_flush_size + per_page * entry_room
                                         : size_hint(layout, rows, page_size, door, groups));
    const std::string title_crlf = crlf(title_part);
    std::string heading;
    for (std::size_t j = 0; j < door.network_count; ++j) {
        make_heading(heading, layout, title_crlf, door.networks[j].name);
        make_room(sink, heading.size() + closing.size());
        put(sink, heading);
        const std::uint32_t last = groups.start[j + 1];
        std::size_t on_row = 0;
        for (std::uint32_t at = groups.start[j]; at < last;) {
            // A page at a time: room for all of it, then its entries through a cursor
            // of their own, as a store through a char pointer could change the sink,
            // which would then be read again after every store.
            const std::uint32_t page_end =
                static_cast<std::uint32_t>(std::min<std::size_t>(last, at + per_page));
            make_room(sink, (page_end - at) * entry_room + closing.size() + heading.size() +
                                rows.block.size());
            char* to = sink.buffer.get() + sink.used;
            for (; at < page_end; ++at) {
                // The lead, the number in its room, the name, what follows the name.
                const unsigned number = numbers[at];
                const ForumRecord& forum = forums[number - 1];
                char* const number_to = to + rows.number_at[on_row];
                to = put_padded<48>(to, piece(block, rows.lead[number >= five_digits][on_row]));
                put_number(number_to, number);
                to = put_name(to, names, forum, plain_names);
                const Piece& tail = rows.tail[shows_p_marker(forum)][shows_f_marker(forum)][on_row];
                to = put_padded<48>(to, piece(block, tail));
                if (++on_row == per_row) on_row = 0;
            }
            sink.used = static_cast<std::size_t>(to - sink.buffer.get());
            // A full page ends with its row; another page follows only when forums do.
            if (at < last) {
                put(sink, closing);
                put(sink, heading);
            }
        }
        if (on_row > 0) put(sink, piece(block, rows.filler[on_row]));
        put(sink, closing);
    }
}

std::string menu_text(const Layout& layout, const DoorData& door, const ForumGroups& groups) {
    MenuSink sink;
    append_menu(sink, layout, door, groups);
    return std::string(sink.buffer.get(), sink.used);
}
