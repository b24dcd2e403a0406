#include "menu/frame.hpp"

#include <initializer_list>

#include "menu/text.hpp"

namespace {

constexpr std::size_t name_width = 20;
constexpr std::size_t number_width = 4;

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

void append_entry(std::string& out, const Layout& pieces, unsigned number,
                  const ForumRecord& forum) {
    out.append(pieces.number_lead);
    append_number(out, number, number_width);
    out.append(pieces.after_number);
    append_text(out, forum.name);
    if (forum.name.size() < name_width) out.append(name_width - forum.name.size(), ' ');
    out.append(pieces.after_name);
    out.append(forum.p_field == 'N' ? pieces.p_marker : pieces.no_marker);
    out.append(forum.f_field != 0 ? pieces.f_marker : pieces.no_marker);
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

void append_menu(std::string& out, const Layout& layout, const DoorData& door,
                 const ForumGroups& groups) {
    const std::string title_part = filled_after(layout.title, layout.title_width, layout.fill);
    const std::string closing = crlf(layout.closing);
    const Layout pieces = with_crlf_rows(layout);
    for (std::size_t j = 0; j < door.network_count; ++j) {
        std::string label = layout.label_open + door.networks[j].name + layout.label_close;
        const std::string heading =
            crlf(title_part + filled_before(label, layout.network_width, layout.fill) +
                 layout.network_tail + "\n");
        out.append(heading);
        const std::uint32_t first = groups.start[j];
        const std::uint32_t last = groups.start[j + 1];
        std::size_t on_row = 0;
        std::size_t on_page = 0;
        for (std::uint32_t at = first; at < last; ++at) {
            unsigned number = groups.numbers[at];
            if (on_row == 0) out.append(pieces.row_start);
            append_entry(out, pieces, number, door.forums[number - 1]);
            out.append(pieces.after_entry[on_row]);
            ++on_page;
            if (++on_row < layout.entries_per_row) continue;
            on_row = 0;
            if (on_page < layout.entries_per_page) continue;
            on_page = 0;
            if (at + 1 < last) out.append(closing).append(heading);
        }
        if (on_row > 0) out.append(pieces.filler[on_row]);
        out.append(closing);
    }
}
