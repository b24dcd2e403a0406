// Code page 437 bytes as the characters they stand for, in UTF-8.
#pragma once

#include <string>
#include <string_view>

#include "platform/path_style.hpp"

// The UTF-8 of the character `byte` shows as on a PC screen.
std::string_view cp437_glyph(unsigned char byte);

// The byte whose character has the UTF-8 `character`, or -1 when no byte shows it; a blank
// is 0x20, never the 0x00 that also shows as one.
int cp437_byte(std::string_view character);

// `bytes` in double quotes with every odd byte made visible: control bytes as C escapes
// or \xHH, CP437 bytes from 0x80 as the characters they stand for.
std::string visible(std::string_view bytes);

// `bytes` with only their control bytes made visible, as visible() shows them, and no
// quotes: a line of standard error that names a file as it was written.
std::string visible_controls(std::string_view bytes);

// A path as visible() shows text, except that in the Windows style, and in a DOS path
// ("C:\VP\VPDAT.CNF") in either, a backslash is shown as it is: there it is the separator
// the operator typed.
std::string visible_path(std::string_view path, PathStyle style = host_path_style);
