// The bytes a layout draws with: the frame characters, line ends, repeats and colour codes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "settings/menu_settings.hpp"

// The drawing characters of code page 437.
inline constexpr std::string_view double_top_left = "\xC9";
inline constexpr std::string_view double_top_right = "\xBB";
inline constexpr std::string_view double_bottom_left = "\xC8";
inline constexpr std::string_view double_bottom_right = "\xBC";
inline constexpr std::string_view double_horizontal = "\xCD";
inline constexpr std::string_view double_vertical = "\xBA";
inline constexpr std::string_view single_horizontal = "\xC4";
inline constexpr std::string_view single_vertical = "\xB3";

// Appends `text`, writing every line feed as carriage return and line feed.
void append_text(std::string& out, std::string_view text);

// `text` repeated `count` times.
std::string repeated(std::string_view text, std::size_t count);

// The host's colour code for slot 1 to 8: "@X" and the slot's bytes.
std::string colour_code(const MenuSettings& settings, int slot);
