// What an operator's real files bring beyond what qdx reads: the habits of DOS editors,
// the encodings of today's editors, the files of other versions of the door. qdx reads
// every file exactly as it always has; these are found here, once, for qdx to say on
// standard error and for check to report, and never fixed in silence.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "board/load_board.hpp"
#include "settings/read_settings.hpp"

struct BoardNote {
    std::string where;        // "QDX.CFG:5" for a line of the configuration, or the file's path
    std::string text;         // what the file holds and what qdx makes of it
    int value_line = 0;       // the value line it is about, or 0 for the file as a whole
    bool whole_file = false;  // the file is not text as qdx reads it: nothing else is worth saying
};

enum class TextEncoding {
    plain,     // bytes, as a DOS editor saves them
    utf8_bom,  // starts with the UTF-8 byte order mark EF BB BF
    utf16,     // two bytes a character, with or without a byte order mark
};

// How the configuration whose first bytes are `head` was saved.
TextEncoding text_encoding(std::string_view head);

// What a file that is no configuration text looks like ("the door's FORUM.DAT: 3 records
// of 213 bytes"), from its first bytes and, when `size` is not 0, its size; empty for a
// text that may be a configuration.
std::string foreign_file(std::string_view head, std::size_t size);

// The notes on the configuration read by `reader` from `config_path`: how it was saved,
// and the paths that end in a blank. Empty for a plain text without such paths.
std::vector<BoardNote> configuration_notes(const std::string& config_path,
                                           const SettingsReader& reader);

// The notes on the door's files once both are read: a FORUM.DAT larger than the forums
// VPDAT.CNF names.
std::vector<BoardNote> door_notes(const Board& board);

// A character found in bytes read as UTF-8: its offset and its bytes; `found` false for
// bytes that do not read so, or hold no such character.
struct Utf8Character {
    bool found = false;
    std::size_t offset = 0;
    std::string_view character;
};

// Where a header's bytes read as UTF-8 text of box and block characters: the first one.
Utf8Character utf8_drawing(std::string_view bytes);

// The rows of a caller's screen, the PC's 80 by 25.
constexpr std::size_t caller_screen_rows = 25;

// How many rows of a caller's 80-column screen a header takes up to its first "@MORE" (or
// its end), the row the pause's prompt stands on included: a row runs on past 80
// characters, a line end starts the next, "@CLS" starts again at the top.
std::size_t header_rows(std::string_view bytes);

// "the header takes 41 rows with its pause's prompt, and a caller's screen shows 25: ...";
// empty for a header of `rows` that fits.
std::string tall_header_text(std::size_t rows);

// The notes on a header's bytes (its art, before any SAUCE record), said of `path`: saved
// as UTF-16 (a note of the whole file, after which nothing else is worth saying), with a
// byte order mark, or in UTF-8, drawn with box characters or with accented letters; and
// taller than a caller's screen before its pause.
std::vector<BoardNote> header_notes(const std::string& path, std::string_view bytes);
