/*
 * Pads report numbers through snprintf, for widths up to 23.
 */
#include "tools/text/columns.hpp"

#include <cstdio>

std::string right(std::size_t number, int width) {
    char text[24];
    std::snprintf(text, sizeof text, "%*zu", width, number);
    return text;
}
