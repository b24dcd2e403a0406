#include "menu/frame.hpp"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "door/load_door.hpp"
#include "menu/text.hpp"

namespace {

constexpr std::size_t name_width = 20;
constexpr std::size_t number_width = 4;
constexpr std::size_t widest_number = 5;  // forum numbers stop at 65534

// `text` followed by fill characters while it is shorter than `width` bytes.
std::string filled_after(const std::string& text, std::size_t width, const std::string& fill) {
    return text.size() >= width ? text : text + repeated(fill, width - text.size());
}

// Fill characters up to `width` bytes in all, then `text`.
std::string filled_before(const std::string& text, std::size_t width, const std::string& fill) {
    return text.size() >= width ? text : repeated(fill, width - text.size()) + text;
}

std::string crlf(std::string_view text) {
    std::string out;
    append_text(out, text);
    return out;
}

// The layout with the pieces written for every entry already in CR LF form.
Layout with_crlf_rows(Layout layout) {
    for (std::string* piece : {&layout.row_start, &layout.number_lead, &layout.after_number,
                               &layout.after_name, &layout.p_marker, &layout.f_marker,
                               &layout.no_marker})
        *piece = crlf(*piece);
    for (std::string& piece : layout.after_entry) piece = crlf(piece);
    for (std::string& piece : layout.filler) piece = crlf(piece);
    return layout;
}

// The number right-aligned in four columns, in room already made; a fifth digit
// widens it.
void put_number(MenuSink& sink, unsigned number) {
    char digits[widest_number];
    std::size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number != 0 && count < widest_number);
    if (count < number_width) put_blanks(sink, number_width - count);
    char* to = sink.buffer.get() + sink.used;
    for (std::size_t i = 0; i < count; ++i) to[i] = digits[count - 1 - i];
    sink.used += count;
}

// A forum name, its line feeds as CR LF, padded with blanks to 20 bytes as read.
// `plain` says no name on the board holds a line feed.
void put_name(MenuSink& sink, std::string_view name, bool plain) {
    if (plain || std::memchr(name.data(), '\n', name.size()) == nullptr) {
        put(sink, name);
    } else {
        std::string translated;
        append_text(translated, name);
        put(sink, translated);
    }
    if (name.size() < name_width) put_blanks(sink, name_width - name.size());
}

// What follows a name: the blanks after it, the two markers or their absence, and what
// ends its column, made once for each combination.
struct EntryTails {
    std::string tail[2][2][3];  // [P marker shown][F marker shown][column]
};

EntryTails entry_tails(const Layout& pieces) {
    EntryTails tails;
    for (int p = 0; p < 2; ++p)
        for (int f = 0; f < 2; ++f)
            for (std::size_t column = 0; column < 3; ++column)
                tails.tail[p][f][column] = pieces.after_name +
                                           (p ? pieces.p_marker : pieces.no_marker) +
                                           (f ? pieces.f_marker : pieces.no_marker) +
                                           pieces.after_entry[column];
    return tails;
}

std::size_t longest(const std::array<std::string, 3>& pieces) {
    std::size_t size = 0;
    for (const std::string& piece : pieces) size = std::max(size, piece.size());
    return size;
}

// Bytes an entry adds at the most, besides its name: its own pieces, the pieces that
// start and end its row, and a page break.
std::size_t entry_room(const Layout& pieces, const EntryTails& tails, std::size_t page_break) {
    std::size_t tail = 0;
    for (const auto& by_p : tails.tail)
        for (const auto& by_f : by_p) tail = std::max(tail, longest({by_f[0], by_f[1], by_f[2]}));
    return pieces.row_start.size() + pieces.number_lead.size() + widest_number +
           pieces.after_number.size() + name_width + tail + longest(pieces.filler) + page_break;
}

// About the bytes the blocks will take, so that text kept in memory is allocated once.
std::size_t size_hint(const Layout& pieces, const EntryTails& tails, std::size_t page_size,
                      const DoorData& door, const ForumGroups& groups) {
    std::size_t entry = pieces.number_lead.size() + number_width + pieces.after_number.size() +
                        name_width + tails.tail[0][0][0].size() +
                        pieces.row_start.size() / pieces.entries_per_row;
    std::size_t forums = groups.numbers.size();
    return forums * entry + (door.network_count + forums / pieces.entries_per_page) * page_size;
}

}  // namespace

ForumGroups group_forums(const DoorData& door) {
    std::size_t networks = door.network_count;
    std::size_t forums = forum_count(door);
    ForumGroups groups;
    groups.start.assign(networks + 1, 0);
    for (std::size_t k = 1; k <= forums; ++k)
        if (door.links[k].network < networks) ++groups.start[door.links[k].network + 1u];
    for (std::size_t j = 0; j < networks; ++j) groups.start[j + 1] += groups.start[j];
    groups.numbers.resize(groups.start[networks]);
    std::vector<std::uint32_t> next(groups.start.begin(), groups.start.end() - 1);
    for (std::size_t k = 1; k <= forums; ++k) {
        std::uint8_t network = door.links[k].network;
        if (network < networks) groups.numbers[next[network]++] = static_cast<std::uint16_t>(k);
    }
    return groups;
}

void append_menu(MenuSink& sink, const Layout& layout, const DoorData& door,
                 const ForumGroups& groups) {
    const std::string title_part = filled_after(layout.title, layout.title_width, layout.fill);
    const std::string closing = crlf(layout.closing);
    const Layout pieces = with_crlf_rows(layout);
    const EntryTails tails = entry_tails(pieces);
    const std::size_t page_size = 2 * (title_part.size() + network_record_size) + closing.size();
    const std::size_t first_room = sink.file != nullptr
                                       ? sink_flush_size
                                       : size_hint(pieces, tails, page_size, door, groups);
    make_room(sink, first_room);
    const bool plain_names = door.forum_names.find('\n') == std::string::npos;
    for (std::size_t j = 0; j < door.network_count; ++j) {
        std::string label = layout.label_open + door.networks[j].name + layout.label_close;
        const std::string heading =
            crlf(title_part + filled_before(label, layout.network_width, layout.fill) +
                 layout.network_tail + "\n");
        const std::size_t room = entry_room(pieces, tails, closing.size() + heading.size());
        make_room(sink, heading.size() + room);
        put(sink, heading);
        const std::uint32_t last = groups.start[j + 1];
        std::size_t on_row = 0;
        std::size_t on_page = 0;
        for (std::uint32_t at = groups.start[j]; at < last; ++at) {
            const unsigned number = groups.numbers[at];
            const ForumRecord& forum = door.forums[number - 1];
            make_room(sink, room + 2 * forum.name_size);
            if (on_row == 0) put(sink, pieces.row_start);
            put(sink, pieces.number_lead);
            put_number(sink, number);
            put(sink, pieces.after_number);
            put_name(sink, forum_name(door, number), plain_names);
            put(sink, tails.tail[shows_p_marker(forum)][shows_f_marker(forum)][on_row]);
            ++on_page;
            if (++on_row < layout.entries_per_row) continue;
            on_row = 0;
            if (on_page < layout.entries_per_page) continue;
            on_page = 0;
            if (at + 1 < last) {
                put(sink, closing);
                put(sink, heading);
            }
        }
        if (on_row > 0) put(sink, pieces.filler[on_row]);
        put(sink, closing);
    }
}

std::string menu_text(const Layout& layout, const DoorData& door, const ForumGroups& groups) {
    MenuSink sink;
    append_menu(sink, layout, door, groups);
    return std::string(sink.buffer.get(), sink.used);
}
