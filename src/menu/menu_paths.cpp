/*
 * Derives the plain and colour paths of the menus and their headers from the settings.
 */
#include "menu/menu_paths.hpp"

namespace {

constexpr std::string_view colour_suffix = "G";

}  // namespace

MenuPaths menu_paths(const MenuSettings& settings) {
    MenuPaths paths;
    paths.plain = settings.menu_path;
    paths.colour = colour_path(settings.menu_path);
    paths.plain_header = settings.header_path;
    paths.colour_header = settings.header_path;
    // An empty header path stays empty, as "G" alone would name a file.
    if (!settings.compact_layout && !settings.header_path.empty())
        paths.colour_header = colour_path(settings.header_path);
    return paths;
}

std::string colour_path(const std::string& plain) { return plain + std::string(colour_suffix); }
