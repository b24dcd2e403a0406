// The boxed layout: 79 columns, two entries a row inside a double-line frame.
#include "menu/drawing.hpp"
#include "menu/layout.hpp"

namespace {

constexpr std::string_view prompt = "<Enter> for more or <N>o to select a forum";
// The plain closing line comes to 79 columns: a blank, the corner, these 29, "[ ", the prompt's
// 42, " ]" and the two right-hand characters.
constexpr std::size_t closing_rule = 29;   // "═" between "╚" and "["
// The 30 columns of an entry (number 4, ") " 2, name 20, blanks 2, markers 2) and the 4 blanks
// before the frame.
constexpr std::size_t filler_blanks = 34;  // in place of a missing second entry

std::string str(std::string_view text) { return std::string(text); }

}  // namespace

Layout boxed_layout(Variant variant, const MenuSettings& settings) {
    const std::string& title = settings.title;
    const std::string rule = repeated(double_horizontal, closing_rule);
    const std::string top = str(double_top_left) + str(double_horizontal) + "[";
    const std::string right_end = str(double_horizontal) + str(double_bottom_right) + "\n@MORE\n";
    Layout layout;
    layout.fill = str(double_horizontal);
    layout.network_tail = str(double_horizontal) + str(double_top_right);
    layout.no_marker = " ";
    layout.after_entry[0] = "   " + str(single_vertical) + "    ";
    layout.entries_per_row = 2;
    // Eighteen full rows. Keep it a multiple of entries_per_row: append_menu closes a full page
    // without a filler.
    layout.entries_per_page = 36;
    if (variant == Variant::plain) {
        layout.title = "@CLS " + top + " " + title + " Forums ]";
        // Widths count bytes. The 4 of "@CLS" take no column, so 54 gives 50 columns, and with 27
        // for the label and 2 for the tail the heading spans 79.
        layout.title_width = 54;
        layout.label_open = "[ Network: ";
        layout.label_close = " ]";
        layout.network_width = 27;
        layout.closing = " " + str(double_bottom_left) + rule + "[ " + str(prompt) + " ]" +
                         right_end;
        layout.row_start = " " + str(double_vertical) + "    ";
        layout.after_number = ") ";
        layout.after_name = "  ";
        layout.p_marker = "P";
        layout.f_marker = "F";
        layout.after_entry[1] = "    " + str(double_vertical) + "\n";
        layout.filler[1] = std::string(filler_blanks, ' ') + str(double_vertical) + "\n";
        return layout;
    }
    auto c = [&settings](int slot) { return colour_code(settings, slot); };
    layout.title = c(1) + "@CLS " + c(2) + top + c(4) + " " + title + " Forums " + c(2) + "]";
    // With two-byte slots, four colour codes and "@CLS" take 20 of these 70 bytes, which leaves
    // the plain menu's 50 columns. The label's two codes likewise raise 27 to 35.
    layout.title_width = 70;
    layout.label_open = "[" + c(4) + " Network: ";
    layout.label_close = " " + c(2) + "]";
    layout.network_width = 35;
    layout.closing = c(1) + " " + c(2) + str(double_bottom_left) + rule + "[" + c(4) + " " +
                     str(prompt) + " " + c(2) + "]" + right_end;
    layout.row_start = c(1) + " " + c(2) + str(double_vertical) + "    ";
    layout.number_lead = c(5);
    layout.after_number = c(3) + ") " + c(6);
    layout.after_name = c(3) + "  ";
    // Both markers go back to slot 3, so the separator after the first entry keeps one colour
    // whether or not a marker shows.
    layout.p_marker = c(7) + "P" + c(3);
    layout.f_marker = c(8) + "F" + c(3);
    layout.after_entry[1] = "    " + c(2) + str(double_vertical) + "\n";
    layout.filler[1] = std::string(filler_blanks, ' ') + c(2) + str(double_vertical) + "\n";
    return layout;
}
