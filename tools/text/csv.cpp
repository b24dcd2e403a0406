/*
 * Turns one text into one CSV field, quoting only where needed.
 */
#include "tools/text/csv.hpp"

std::string csv_field(std::string_view text) {
    const bool formula = !text.empty() &&
                         (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@');
    if (!formula && text.find_first_of("\",\r\n") == std::string_view::npos)
        return std::string(text);
    // The text ="a" becomes "'=""a""": apostrophe first, inner quotes doubled.
    std::string out = formula ? "\"'" : "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}
