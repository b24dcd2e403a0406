// Reads the positional configuration file into MenuSettings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_types.hpp"
#include "settings/menu_settings.hpp"

// The facts of the file's format, for its reader and for the tools that check or write it.
constexpr std::size_t line_piece_limit = 79;  // bytes one read of a line takes, line feed included
constexpr std::size_t longest_line = line_piece_limit - 1;  // longer lines are cut in pieces
constexpr std::size_t title_limit = 32;  // bytes of value line 3 that the menus show
constexpr int value_line_count = 9;      // reading stops after the ninth value line
constexpr char ctrl_z = 0x1A;            // ends the text, as it ends any DOS text
constexpr std::size_t head_limit = 512;  // bytes of the file kept as they are, to tell what it is

// Where a value line was read from, for reports on the file; qdx itself never looks.
struct ValueLineSource {
    int line = 0;            // the file's line it was cut from, counted from 1
    std::size_t column = 0;  // bytes of that line cut off before it: 0, 79, 158, ...
    std::string bytes;       // the piece as read, its line feed included when it fits
};

// The reading state; bytes may arrive in any number of pieces.
struct SettingsReader {
    MenuSettings settings;
    int value_lines = 0;      // value lines stored so far; reading stops at value_line_count
    std::string piece;        // the line being cut, at most 79 bytes
    bool pending_cr = false;  // a carriage return waiting to see whether a line feed follows
    bool ended = false;       // a Ctrl-Z was met: the text ends there
    int line = 1;             // the file's line being cut
    std::size_t column = 0;   // bytes of it already taken in pieces
    std::vector<ValueLineSource> sources;  // one a value line stored, in order
    std::string head;        // the file's first bytes, untranslated, at most head_limit
    std::uint64_t size = 0;  // the file's size in bytes, when sized
    bool sized = false;      // read_settings learnt the size from the system
    HostError error;         // why the file could not be opened or read, from the failing call
};

// Takes the next bytes of the file; true once nothing more is wanted.
bool feed_settings(SettingsReader& reader, std::string_view bytes);

// The file has ended: the last, unfinished line counts too.
void finish_settings(SettingsReader& reader);

// Reads a whole configuration held in memory.
MenuSettings parse_settings(std::string_view bytes);

enum class SettingsStatus { ok, cannot_open, read_failed };

// "QDX.CFG:7": where value line `number` (from 1) stands in the configuration
// `config_path` that `reader` read; the path alone when the file has no such line.
std::string value_line_where(const std::string& config_path, const SettingsReader& reader,
                             int number);

// The text that value line `number` gives, for 3 to 7: the title, or one of the four paths.
const std::string& value_line_text(const MenuSettings& settings, int number);

// Opens and reads the configuration file at `path`, stopping after value line 9.
SettingsStatus read_settings(const std::string& path, MenuSettings& settings);

// The same, keeping the whole reading state (the settings and where they came from).
SettingsStatus read_settings(const std::string& path, SettingsReader& reader);
