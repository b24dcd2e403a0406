// The configuration file is positional text. It is read as a DOS text stream: CR LF
// is one line feed, a lone CR is an ordinary byte and a Ctrl-Z (0x1A) ends the text.
// Lines are then cut as a fixed 80-byte line buffer cuts them: at most 79 bytes a
// piece, the line feed included when it fits, and every piece counts as a line. A
// piece starting with ";" is a comment; every other piece is the next value line.
#include "settings/read_settings.hpp"

#include "platform/files.hpp"

namespace {

constexpr std::size_t colour_bytes = 16;

// Value lines 1 to 7 end at a zero byte.
std::string_view up_to_zero(std::string_view line) {
    auto zero = line.find('\0');
    return zero == std::string_view::npos ? line : line.substr(0, zero);
}

// The line read less its final byte (for a whole line, its line feed).
std::string less_final(std::string_view line) {
    return std::string(line.substr(0, line.empty() ? 0 : line.size() - 1));
}

void store_value_line(MenuSettings& settings, int number, std::string_view line) {
    switch (number) {
    case 3: {
        std::string_view text = up_to_zero(line);
        settings.title = text.size() > title_limit ? std::string(text.substr(0, title_limit))
                                                   : less_final(text);
        break;
    }
    case 4: settings.door_config_path = less_final(up_to_zero(line)); break;
    case 5: settings.forum_file_path = less_final(up_to_zero(line)); break;
    case 6: settings.menu_path = less_final(up_to_zero(line)); break;
    case 7: settings.header_path = less_final(up_to_zero(line)); break;
    case 8: settings.compact_layout = !line.empty() && (line[0] == 'C' || line[0] == 'c'); break;
    case 9: {
        std::string_view bytes = line.substr(0, colour_bytes);
        for (std::size_t slot = 0; slot < settings.colours.pair.size(); ++slot) {
            std::size_t at = slot * 2;
            settings.colours.pair[slot] = at < bytes.size() ? std::string(bytes.substr(at, 2))
                                                            : std::string();
        }
        break;
    }
    default: break;  // lines 1 and 2 are read and not used
    }
}

void take_line(SettingsReader& reader) {
    std::string_view line = reader.piece;
    if (line.front() != ';' && reader.value_lines < value_line_count) {
        ++reader.value_lines;
        store_value_line(reader.settings, reader.value_lines, line);
        reader.sources.push_back({reader.line, reader.column, reader.piece});
    }
    if (line.back() == '\n') {
        ++reader.line;
        reader.column = 0;
    } else {
        reader.column += line.size();
    }
    reader.piece.clear();
}

void put_byte(SettingsReader& reader, char byte) {
    reader.piece.push_back(byte);
    if (byte == '\n' || reader.piece.size() == line_piece_limit) take_line(reader);
}

bool done(const SettingsReader& reader) {
    return reader.ended || reader.value_lines >= value_line_count;
}

}  // namespace

bool feed_settings(SettingsReader& reader, std::string_view bytes) {
    if (reader.head.size() < head_limit)
        reader.head.append(bytes.substr(0, head_limit - reader.head.size()));
    for (char byte : bytes) {
        if (done(reader)) break;
        if (reader.pending_cr) {
            reader.pending_cr = false;
            if (byte == '\n') {
                put_byte(reader, '\n');
                continue;
            }
            put_byte(reader, '\r');
            if (done(reader)) break;
        }
        if (byte == ctrl_z) {
            reader.ended = true;
        } else if (byte == '\r') {
            reader.pending_cr = true;
        } else {
            put_byte(reader, byte);
        }
    }
    return done(reader);
}

void finish_settings(SettingsReader& reader) {
    if (reader.value_lines >= value_line_count) return;
    if (reader.pending_cr) {
        reader.pending_cr = false;
        put_byte(reader, '\r');
    }
    if (!reader.piece.empty() && reader.value_lines < value_line_count) take_line(reader);
}

MenuSettings parse_settings(std::string_view bytes) {
    SettingsReader reader;
    feed_settings(reader, bytes);
    finish_settings(reader);
    return reader.settings;
}

std::string value_line_where(const std::string& config_path, const SettingsReader& reader,
                             int number) {
    const std::size_t index = static_cast<std::size_t>(number - 1);
    if (index >= reader.sources.size()) return config_path;
    return config_path + ":" + std::to_string(reader.sources[index].line);
}

const std::string& value_line_text(const MenuSettings& settings, int number) {
    switch (number) {
    case 3: return settings.title;
    case 4: return settings.door_config_path;
    case 5: return settings.forum_file_path;
    case 6: return settings.menu_path;
    default: return settings.header_path;
    }
}

SettingsStatus read_settings(const std::string& path, MenuSettings& settings) {
    SettingsReader reader;
    SettingsStatus status = read_settings(path, reader);
    if (status != SettingsStatus::cannot_open) settings = reader.settings;
    return status;
}

SettingsStatus read_settings(const std::string& path, SettingsReader& reader) {
    InputFile file;
    if ((reader.error = open_input(path, file))) return SettingsStatus::cannot_open;
    reader.sized = input_size(file, reader.size);
    constexpr std::size_t chunk = 4096;
    std::string bytes;
    SettingsStatus status = SettingsStatus::ok;
    for (;;) {
        bytes.clear();
        if ((reader.error = read_input(file, chunk, bytes))) {
            status = SettingsStatus::read_failed;
            break;
        }
        if (feed_settings(reader, bytes) || bytes.size() < chunk) break;
    }
    finish_settings(reader);
    return status;
}
