/*
 * Words a count with its noun, adding a plain "s" except for 1.
 */
#include "text/words.hpp"

std::string counted(std::size_t count, std::string_view one) {
    std::string text = std::to_string(count);
    text += ' ';
    text += one;
    if (count != 1) text += 's';
    return text;
}
