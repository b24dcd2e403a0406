// The configuration reader on arbitrary bytes, whole and in pieces: both keep the same
// values, the same lines and columns and bytes of each value line, and the same state.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "settings/read_settings.hpp"

namespace {

bool same_settings(const MenuSettings& a, const MenuSettings& b) {
    return a.title == b.title && a.door_config_path == b.door_config_path &&
           a.forum_file_path == b.forum_file_path && a.menu_path == b.menu_path &&
           a.header_path == b.header_path && a.compact_layout == b.compact_layout &&
           a.colours.pair == b.colours.pair;
}

bool same_sources(const std::vector<ValueLineSource>& a, const std::vector<ValueLineSource>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].line != b[i].line || a[i].column != b[i].column || a[i].bytes != b[i].bytes)
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    MenuSettings parsed = parse_settings(bytes);
    if (parsed.title.size() > 32) std::abort();
    for (const std::string& pair : parsed.colours.pair)
        if (pair.size() > 2) std::abort();
    for (const std::string* path : {&parsed.door_config_path, &parsed.forum_file_path,
                                    &parsed.menu_path, &parsed.header_path})
        if (path->size() > 78 || path->find('\0') != std::string::npos) std::abort();

    // The whole text in one piece.
    SettingsReader whole;
    feed_settings(whole, bytes);
    finish_settings(whole);
    if (!same_settings(whole.settings, parsed)) std::abort();
    if (whole.sources.size() != static_cast<std::size_t>(whole.value_lines)) std::abort();
    if (whole.head != bytes.substr(0, head_limit)) std::abort();
    int line = 0;
    for (const ValueLineSource& source : whole.sources) {
        // Lines go forward; a value line is at most one read of 79 bytes, cut at a column
        // that is a whole number of reads.
        if (source.line < line || source.line < 1) std::abort();
        if (source.bytes.size() > line_piece_limit || source.column % line_piece_limit != 0)
            std::abort();
        line = source.line;
    }

    // Fed in pieces of any size, the reader reads the same and ends in the same state.
    SettingsReader reader;
    std::size_t piece = size == 0 ? 1 : data[0] % 7 + 1;
    for (std::size_t at = 0; at < size; at += piece) feed_settings(reader, bytes.substr(at, piece));
    finish_settings(reader);
    if (!same_settings(reader.settings, whole.settings) ||
        !same_sources(reader.sources, whole.sources) || reader.value_lines != whole.value_lines ||
        reader.ended != whole.ended || reader.line != whole.line || reader.column != whole.column ||
        reader.head != whole.head)
        std::abort();
    return 0;
}
