// UTF-8 as the programs meet it in operators' files and on consoles: the one reading of
// its lead bytes and of what makes a character.
#pragma once

#include <cstddef>
#include <string_view>

// How many bytes the character that starts with `lead` has: 1 for ASCII, 2 to 4, or 0 for
// a byte that starts none in the shortest form (a continuation byte, 0xC0, 0xC1, 0xF5 up).
std::size_t utf8_length(unsigned char lead);

// Whether `bytes`, a character's lead byte and what follows of it (as many as its length,
// or fewer at the end of the text), can be a character: continuation bytes only, no
// overlong form, no surrogate, nothing past U+10FFFF.
bool utf8_so_far(std::string_view bytes);

// Where `text` stops being UTF-8, or npos when it is UTF-8 throughout.
std::size_t utf8_error(std::string_view text);

// The code point of the whole character `bytes` (as utf8_so_far holds it).
char32_t utf8_decode(std::string_view bytes);
