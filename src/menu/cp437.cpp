// Code page 437 as the PC shows it, every byte a character.
#include "menu/cp437.hpp"

#include <cstdio>

namespace {

// UTF-8 of the character each byte stands for; 0x00 shows as a blank. Eight a line.
// clang-format off
const char* const glyphs[256] = {
    " ", "\xE2\x98\xBA", "\xE2\x98\xBB", "\xE2\x99\xA5", "\xE2\x99\xA6", "\xE2\x99\xA3", "\xE2\x99\xA0", "\xE2\x80\xA2",
    "\xE2\x97\x98", "\xE2\x97\x8B", "\xE2\x97\x99", "\xE2\x99\x82", "\xE2\x99\x80", "\xE2\x99\xAA", "\xE2\x99\xAB", "\xE2\x98\xBC",
    "\xE2\x96\xBA", "\xE2\x97\x84", "\xE2\x86\x95", "\xE2\x80\xBC", "\xC2\xB6", "\xC2\xA7", "\xE2\x96\xAC", "\xE2\x86\xA8",
    "\xE2\x86\x91", "\xE2\x86\x93", "\xE2\x86\x92", "\xE2\x86\x90", "\xE2\x88\x9F", "\xE2\x86\x94", "\xE2\x96\xB2", "\xE2\x96\xBC",
    " ", "!", "\"", "#", "$", "%", "&", "'",
    "(", ")", "*", "+", ",", "-", ".", "/",
    "0", "1", "2", "3", "4", "5", "6", "7",
    "8", "9", ":", ";", "<", "=", ">", "?",
    "@", "A", "B", "C", "D", "E", "F", "G",
    "H", "I", "J", "K", "L", "M", "N", "O",
    "P", "Q", "R", "S", "T", "U", "V", "W",
    "X", "Y", "Z", "[", "\\", "]", "^", "_",
    "`", "a", "b", "c", "d", "e", "f", "g",
    "h", "i", "j", "k", "l", "m", "n", "o",
    "p", "q", "r", "s", "t", "u", "v", "w",
    "x", "y", "z", "{", "|", "}", "~", "\xE2\x8C\x82",
    "\xC3\x87", "\xC3\xBC", "\xC3\xA9", "\xC3\xA2", "\xC3\xA4", "\xC3\xA0", "\xC3\xA5", "\xC3\xA7",
    "\xC3\xAA", "\xC3\xAB", "\xC3\xA8", "\xC3\xAF", "\xC3\xAE", "\xC3\xAC", "\xC3\x84", "\xC3\x85",
    "\xC3\x89", "\xC3\xA6", "\xC3\x86", "\xC3\xB4", "\xC3\xB6", "\xC3\xB2", "\xC3\xBB", "\xC3\xB9",
    "\xC3\xBF", "\xC3\x96", "\xC3\x9C", "\xC2\xA2", "\xC2\xA3", "\xC2\xA5", "\xE2\x82\xA7", "\xC6\x92",
    "\xC3\xA1", "\xC3\xAD", "\xC3\xB3", "\xC3\xBA", "\xC3\xB1", "\xC3\x91", "\xC2\xAA", "\xC2\xBA",
    "\xC2\xBF", "\xE2\x8C\x90", "\xC2\xAC", "\xC2\xBD", "\xC2\xBC", "\xC2\xA1", "\xC2\xAB", "\xC2\xBB",
    "\xE2\x96\x91", "\xE2\x96\x92", "\xE2\x96\x93", "\xE2\x94\x82", "\xE2\x94\xA4", "\xE2\x95\xA1", "\xE2\x95\xA2", "\xE2\x95\x96",
    "\xE2\x95\x95", "\xE2\x95\xA3", "\xE2\x95\x91", "\xE2\x95\x97", "\xE2\x95\x9D", "\xE2\x95\x9C", "\xE2\x95\x9B", "\xE2\x94\x90",
    "\xE2\x94\x94", "\xE2\x94\xB4", "\xE2\x94\xAC", "\xE2\x94\x9C", "\xE2\x94\x80", "\xE2\x94\xBC", "\xE2\x95\x9E", "\xE2\x95\x9F",
    "\xE2\x95\x9A", "\xE2\x95\x94", "\xE2\x95\xA9", "\xE2\x95\xA6", "\xE2\x95\xA0", "\xE2\x95\x90", "\xE2\x95\xAC", "\xE2\x95\xA7",
    "\xE2\x95\xA8", "\xE2\x95\xA4", "\xE2\x95\xA5", "\xE2\x95\x99", "\xE2\x95\x98", "\xE2\x95\x92", "\xE2\x95\x93", "\xE2\x95\xAB",
    "\xE2\x95\xAA", "\xE2\x94\x98", "\xE2\x94\x8C", "\xE2\x96\x88", "\xE2\x96\x84", "\xE2\x96\x8C", "\xE2\x96\x90", "\xE2\x96\x80",
    "\xCE\xB1", "\xC3\x9F", "\xCE\x93", "\xCF\x80", "\xCE\xA3", "\xCF\x83", "\xC2\xB5", "\xCF\x84",
    "\xCE\xA6", "\xCE\x98", "\xCE\xA9", "\xCE\xB4", "\xE2\x88\x9E", "\xCF\x86", "\xCE\xB5", "\xE2\x88\xA9",
    "\xE2\x89\xA1", "\xC2\xB1", "\xE2\x89\xA5", "\xE2\x89\xA4", "\xE2\x8C\xA0", "\xE2\x8C\xA1", "\xC3\xB7", "\xE2\x89\x88",
    "\xC2\xB0", "\xE2\x88\x99", "\xC2\xB7", "\xE2\x88\x9A", "\xE2\x81\xBF", "\xC2\xB2", "\xE2\x96\xA0", "\xC2\xA0",
};
// clang-format on

}  // namespace

// The view points into a string literal, so it stays valid for the whole run. The parameter's type
// keeps the index inside the 256 entries, and byte 0x00 gives a blank rather than an empty view.
std::string_view cp437_glyph(unsigned char byte) { return glyphs[byte]; }

// A linear search of the table that cp437_glyph() indexes, matching the exact UTF-8 only: 0xE6 is
// the micro sign C2 B5, so the Greek mu CE BC gives -1, as do an empty text and two characters
// together.
int cp437_byte(std::string_view character) {
    // The counter runs past 0xFF and is masked, so 0x20 to 0xFF are tried before 0x01 to 0x1F. A
    // blank therefore stops at 0x20, while E2 98 BA matches at 0x101 and returns 1.
    for (int byte = 0x20; byte < 0x120; ++byte)
        if (glyphs[byte & 0xFF] == character && byte != 0x100) return byte & 0xFF;
    return -1;
}

namespace {

// `bytes` with their odd bytes shown; `quote`: in double quotes, a quote and (with
// `escape_backslash`) a backslash escaped, CP437 bytes from 0x80 as their characters.
std::string shown(std::string_view bytes, bool quote, bool escape_backslash) {
    std::string out = quote ? "\"" : "";
    for (char c : bytes) {
        // Where char is signed, 0x82 would be negative and pass the test for control bytes below;
        // as unsigned it reaches the table as 130.
        unsigned char byte = static_cast<unsigned char>(c);
        // Without quotes nothing is escaped here, so a backslash goes out as it came.
        if (quote && (c == '"' || (c == '\\' && escape_backslash))) {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            // The longest result is four characters and the terminating null, since only bytes up
            // to 0x7F get here: 0x1B gives \x1B.
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            out += hex;
        } else if (quote) {
            // Control bytes were taken above, so their table pictures never appear. ASCII maps to
            // itself, and 0x82 becomes the two bytes C3 A9.
            out += cp437_glyph(byte);
        } else {
            // Bytes from 0x80 stay as they are, so a name already in UTF-8 remains readable;
            // through the table its C3 A9 would turn into two unrelated characters.
            out += c;
        }
    }
    // Empty input gives a bare pair of quotes, or nothing when unquoted.
    return quote ? out + "\"" : out;
}

}  // namespace

// Doubling the backslash keeps a typed backslash and n, shown as \\n, apart from a line feed,
// shown as \n.
std::string visible(std::string_view bytes) { return shown(bytes, true, true); }

std::string visible_controls(std::string_view bytes) { return shown(bytes, false, false); }

// Only the backslash rule depends on the path: quotes and control bytes are escaped in either
// style. A POSIX name a\b that is no DOS path shows as "a\\b".
std::string visible_path(std::string_view path, PathStyle style) {
    // A DOS path's backslashes are the separators the operator typed, on POSIX too.
    return shown(path, true, style == PathStyle::posix && !dos_path(path));
}
