// Reads the positional configuration file into MenuSettings.
#pragma once

#include <string>
#include <string_view>

#include "settings/menu_settings.hpp"

// The reading state; bytes may arrive in any number of pieces.
struct SettingsReader {
    MenuSettings settings;
    int value_lines = 0;      // value lines stored so far; reading stops at 9
    std::string piece;        // the line being cut, at most 79 bytes
    bool pending_cr = false;  // a carriage return waiting to see whether a line feed follows
    bool ended = false;       // a Ctrl-Z was met: the text ends there
};

// Takes the next bytes of the file; true once nothing more is wanted.
bool feed_settings(SettingsReader& reader, std::string_view bytes);

// The file has ended: the last, unfinished line counts too.
void finish_settings(SettingsReader& reader);

// Reads a whole configuration held in memory.
MenuSettings parse_settings(std::string_view bytes);

enum class SettingsStatus { ok, cannot_open, read_failed };

// Opens and reads the configuration file at `path`, stopping after value line 9.
SettingsStatus read_settings(const std::string& path, MenuSettings& settings);
