// The configuration reader on arbitrary bytes, whole and in pieces.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "settings/read_settings.hpp"

// Parses the input in one call as the reference, checks its limits, then feeds the same bytes to a
// reader piece by piece and compares the fields. Any difference aborts, which libFuzzer reports as
// a crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    MenuSettings whole = parse_settings(bytes);
    if (whole.title.size() > 32) std::abort();
    for (const std::string& pair : whole.colours.pair)
        if (pair.size() > 2) std::abort();
    for (const std::string* path :
         {&whole.door_config_path, &whole.forum_file_path, &whole.menu_path, &whole.header_path})
        if (path->size() > 78 || path->find('\0') != std::string::npos) std::abort();

    // Fed in pieces of any size, the reader reads the same.
    SettingsReader reader;
    // The first byte picks a piece of 1 to 7 bytes: 81 gives 81 % 7 + 1 = 5. Empty input has no
    // first byte to read, so it takes 1.
    std::size_t piece = size == 0 ? 1 : data[0] % 7 + 1;
    // substr cuts the last piece short at the end of the input.
    for (std::size_t at = 0; at < size; at += piece) feed_settings(reader, bytes.substr(at, piece));
    finish_settings(reader);
    const MenuSettings& pieces = reader.settings;
    if (pieces.title != whole.title || pieces.door_config_path != whole.door_config_path ||
        pieces.forum_file_path != whole.forum_file_path || pieces.menu_path != whole.menu_path ||
        pieces.header_path != whole.header_path || pieces.compact_layout != whole.compact_layout ||
        pieces.colours.pair != whole.colours.pair)
        std::abort();
    return 0;
}
