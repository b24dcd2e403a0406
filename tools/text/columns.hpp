// Numbers set in the columns of a text report.
#pragma once

#include <cstddef>
#include <string>

// `number` right-aligned in `width` characters; a wider number takes what it needs.
std::string right(std::size_t number, int width);
