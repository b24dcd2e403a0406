// The SAUCE record that ANSI art editors put at the end of a file to describe the art.
#pragma once

#include <cstddef>
#include <string_view>

struct Sauce {
    bool found = false;       // the file ends in a SAUCE record
    bool ice = false;         // character art asking for iCE colours: bright backgrounds, no blink
    std::size_t art_end = 0;  // where the art ends: the first Ctrl-Z, or where the SAUCE begins
};

// What the end of `file` says about the art before it.
Sauce read_sauce(std::string_view file);
