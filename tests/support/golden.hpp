// Reviewed menu files under tests/golden, kept as UTF-8 text with LF line ends so that
// a reviewer can read them against the column tables; compared as the CP437, CR LF
// bytes the program writes.
#pragma once

#include <string>

// The drawing characters as CP437 bytes, every line feed as CR LF.
std::string cp437_menu(const std::string& utf8);

// The other way round; false when `bytes` holds a byte with no picture here.
bool utf8_menu(const std::string& bytes, std::string& utf8);

// The bytes of golden file `name` as the program writes them.
std::string golden_bytes(const std::string& name);

// Compares `actual` with the golden file `name`; with QDX_UPDATE_GOLDEN set in the
// environment, writes it instead (for review before it is committed).
void expect_golden(const std::string& name, const std::string& actual);

// The bytes of the golden text file `name`, with its extension.
std::string golden_text(const std::string& name);

// The same for a file of UTF-8 text, `name` with its extension, compared byte for byte.
void expect_golden_text(const std::string& name, const std::string& actual);
