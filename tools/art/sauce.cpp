// A SAUCE record is the last 128 bytes of the file:
//
//   offset  size  field
//        0     5  "SAUCE", the record's mark
//        5     2  version, "00"
//        7    35  title
//       42    20  author
//       62    20  group
//       82     8  date, CCYYMMDD
//       90     4  size of the art before it, little-endian
//       94     1  data type: 1 is character art (ASCII, ANSI, ANSI animation)
//       95     1  file type within the data type: 1 is ANSI
//       96     8  four 2-byte numbers about the type; for character art width, lines
//      104     1  comment lines: how many 64-byte lines stand before the record
//      105     1  flags; for character art bit 0 asks for iCE colours (no blink)
//      106    22  font name
//
// A comment block, "COMNT" and that many 64-byte lines, may stand right before the
// record, and the end-of-file mark Ctrl-Z (0x1A) before both; nothing after the mark is
// art. The record's own sizes are not trusted: only its mark is checked.
#include "tools/art/sauce.hpp"

#include "settings/read_settings.hpp"

namespace {

constexpr std::size_t record_size = 128;
constexpr std::size_t data_type_at = 94;
constexpr std::size_t comment_lines_at = 104;
constexpr std::size_t flags_at = 105;
constexpr std::size_t comment_mark_size = 5;  // "COMNT"
constexpr std::size_t comment_line_size = 64;
constexpr unsigned char character_art = 1;
constexpr unsigned char ice_flag = 0x01;

unsigned char byte_at(std::string_view record, std::size_t at) {
    return static_cast<unsigned char>(record[at]);
}

}  // namespace

Sauce read_sauce(std::string_view file) {
    Sauce sauce;
    sauce.art_end = file.size();
    if (file.size() >= record_size && file.substr(file.size() - record_size, 5) == "SAUCE") {
        sauce.found = true;
        std::size_t start = file.size() - record_size;
        std::string_view record = file.substr(start);
        sauce.ice = byte_at(record, data_type_at) == character_art &&
                    (byte_at(record, flags_at) & ice_flag);
        std::size_t comments = comment_mark_size +
                               comment_line_size * byte_at(record, comment_lines_at);
        if (byte_at(record, comment_lines_at) > 0 && start >= comments &&
            file.substr(start - comments, comment_mark_size) == "COMNT")
            start -= comments;
        sauce.art_end = start;
    }
    std::size_t mark = file.find(ctrl_z);
    if (mark < sauce.art_end) sauce.art_end = mark;
    return sauce;
}
