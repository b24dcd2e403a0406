// The compact layout: three entries a row between single-line rules, no markers.
#include "menu/drawing.hpp"
#include "menu/layout.hpp"

namespace {

constexpr std::string_view prompt = "<Enter> for more or <N>o to select a forum";
// The plain closing line comes to 79 columns: a blank, these 31, "[ ", the prompt's 42, " ]" and
// one last rule character.
constexpr std::size_t closing_rule = 31;  // "─" before "["

std::string str(std::string_view text) { return std::string(text); }

}  // namespace

Layout compact_layout(Variant variant, const MenuSettings& settings) {
    const std::string& title = settings.title;
    const std::string rule = repeated(single_horizontal, closing_rule);
    const std::string top = repeated(single_horizontal, 2) + "[";
    const std::string right_end = str(single_horizontal) + "\n@MORE\n";
    Layout layout;
    layout.title_width = 57;  // the colour heading keeps this width, codes and all
    layout.fill = str(single_horizontal);
    layout.network_tail = str(single_horizontal);
    layout.after_number = " ";
    layout.after_name = " ";
    layout.after_entry[2] = "\n";
    // The index is the number of entries already in the row. An entry takes 26 columns (number 4,
    // blank, name 20, blank), so one entry leaves 2 * 26 = 52 to fill and two leave 26.
    layout.filler[1] = std::string(52, ' ') + "\n";
    layout.filler[2] = std::string(26, ' ') + "\n";
    layout.entries_per_row = 3;
    // Eighteen full rows; a full page gets no filler, so this must stay a multiple of three.
    layout.entries_per_page = 54;
    if (variant == Variant::plain) {
        layout.title = "@CLS " + top + " " + title + " Forums ]";
        layout.label_open = "[ Network: ";
        layout.label_close = " ]";
        // Without the 4 bytes of "@CLS" the title shows 53 columns; 53 + 25 + 1 for the tail makes
        // 79.
        layout.network_width = 25;
        layout.closing = " " + rule + "[ " + str(prompt) + " ]" + right_end;
        layout.row_start = " ";
        return layout;
    }
    auto c = [&settings](int slot) { return colour_code(settings, slot); };
    layout.title = "@CLS " + c(2) + top + c(4) + " " + title + " Forums " + c(2) + "]";
    layout.label_open = "[" + c(4) + " Network: ";
    layout.label_close = " " + c(2) + "]";
    layout.network_width = 40;
    layout.closing = c(1) + " " + c(2) + rule + "[" + c(4) + " " + str(prompt) + " " + c(2) + "]" +
                     right_end;
    // Slot 3 colours the whole row, as no later piece of an entry sets another colour.
    layout.row_start = c(1) + " " + c(3);
    return layout;
}
