// A menu layout as data: the texts, widths and counts that the frame walks.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "settings/menu_settings.hpp"

enum class Variant { plain, colour };

// Every text is code page 437 bytes with "\n" for a line end, already filled in with
// the title and the colour codes of one file.
struct Layout {
    std::string title;                       // the heading's title part before any fill
    std::size_t title_width = 0;             // fill is added while the title part is shorter
    std::string fill;                        // the one fill character of headings
    std::string label_open;                  // the network label up to the name
    std::string label_close;                 // the network label after the name
    std::size_t network_width = 0;           // fill goes before the label up to this width
    std::string network_tail;                // ends the heading, before its line end
    std::string closing;                     // ends every page, "@MORE" line included
    std::string row_start;                   // before the first entry of a row
    std::string number_lead;                 // before the forum number
    std::string after_number;                // between the number and the name
    std::string after_name;                  // after the name, padded to 20
    std::string p_marker;                    // after the name when p_field is "N"
    std::string f_marker;                    // after that when f_field is not 0
    std::string no_marker;                   // in place of an absent marker
    std::array<std::string, 3> after_entry;  // after an entry in column c; the last ends the row
    std::array<std::string, 3> filler;       // closes a last row holding n entries
    std::size_t entries_per_row = 0;
    std::size_t entries_per_page = 0;
};

// Two columns in a double-line frame, with the P and F markers, 36 forums a page.
Layout boxed_layout(Variant variant, const MenuSettings& settings);

// Three columns between single-line rules, 54 forums a page.
Layout compact_layout(Variant variant, const MenuSettings& settings);

// The layout of a run's menus, boxed or compact.
inline Layout menu_layout(bool compact, Variant variant, const MenuSettings& settings) {
    return compact ? compact_layout(variant, settings) : boxed_layout(variant, settings);
}

// The pages a network of `forums` takes in `layout`: an empty network has a page too.
inline std::size_t page_count(const Layout& layout, std::size_t forums) {
    const std::size_t page = layout.entries_per_page;
    return forums == 0 ? 1 : (forums + page - 1) / page;
}
